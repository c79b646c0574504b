// State of one run of the workbench: every setting, the working copies from
// which a series is built, the codes that steer processing and painting, the
// records the run holds, the window objects and the layout of the last paint.
// Each global is listed with its start value (its value after window
// creation); the load-time values are in app_state.cpp.
#pragma once

#include <windows.h>

#include <cstdint>

#include "run_globals.h"    // wEtalonAmplitude, wSubsetProceeding, wNoiseSeed, bDebugRepeat, sim times
#include "series_header.h"  // PulseHeader, SeriesHeader

struct ChainsHeader;
struct RestoreErrorHeader;
struct ParamsHeader;

// Room of the fixed arrays that hold one entry per etalon.
enum : uint16_t { ETALON_SLOTS = 20 };

// ---- codes -----------------------------------------------------------------

extern uint16_t wSeriesType;      // 8: 1, 2, 4, 8, 16, 32, 36, 40
extern uint16_t wTaskType;        // 2: 1 detection, 2 recognition, 4 joint, 64 series processing
extern uint16_t wProcessingTask;  // 2: the task, with 1 -> 36 and 2 -> 40 for series types 36, 40
extern int32_t dwScreenMode;      // 5: 5 alphabet, 6 results, 9 subset selection, 10 parameters chart
extern uint16_t wResultsView;     // 1: 1 series and results, 2 statistical simulation
extern int32_t dwStatGraphKind;   // 0: 0/1 restoring, 2/3 detection, 4/5 recognition, 12/13 with bounds

// ---- option lists ----------------------------------------------------------

struct OptionList {
    int32_t count;      // number of options (3)
    int32_t values[3];  // option values
    int32_t chosen;     // 1-based chosen option
};

extern OptionList seriesLengthOptions;  // 200, 600, 1200; chosen 3
extern OptionList noiseLevelOptions;    // 20, 35, 50; chosen 1
extern OptionList lostDataOptions;      // 0, 25, 50; chosen 2 for types 2 and 8, else 1

// ---- fixed parameters --------------------------------------------------------

extern uint16_t wEtalonCount;     // 20
extern uint16_t wEtalonSize;      // 20, the etalon length n
extern uint16_t wChainsCapacity;  // 10
// wEtalonAmplitude (128) lives in run_globals.h

// ---- series settings and the values of the series being built --------------

extern int32_t dwSeriesSizeSetting;       // 1200
extern int32_t dwBuiltSeriesSize;         // 1200
extern uint16_t wTmin;                    // 40
extern uint16_t wTmax;                    // 181
extern int16_t wNoiseSetting;             // 20
extern int16_t wNoiseBuilt;               // 20
extern int16_t wLostLevelSetting;         // 25
extern int16_t wLostLevelBuilt;           // 25
extern uint16_t wSavedEnergySetting;      // 75
extern uint16_t wSavedEnergyMake;         // 75
extern uint16_t wSavedEnergyProcSetting;  // 75
extern uint16_t wSavedEnergyProc;         // 75

// ---- pulse counts ------------------------------------------------------------

extern uint16_t wPulsesMin;        // 6
extern uint16_t wPulsesMax;        // 30
extern uint16_t wPulsesRequested;  // 18
extern uint16_t wPulsesInSeries;   // 14 after the first series
extern uint16_t wPulsesFrom;       // range of "Create series" and of the simulation set-up
extern uint16_t wPulsesTo;

// ---- etalons and selection ---------------------------------------------------

extern PulseHeader etalons[ETALON_SLOTS];
extern int16_t etalonSelected[ETALON_SLOTS];  // index = etalon number - 1
extern uint16_t *lpRequiredList;              // 1-based etalon numbers
extern uint16_t wRequiredCount;               // 20
extern uint16_t wRequiredCapacity;            // 20
extern int32_t dwEtalonNumber;                // 1, the current etalon
extern int32_t dwPrevEtalonNumber;            // the current etalon before the last alphabet click
extern int32_t dwEtalonNumberInput;           // 1, typed in "Create Series"; fill value of new slots

// ---- sequence of etalons -----------------------------------------------------

extern uint16_t *lpSequence;             // 30 entries, all 1
extern uint16_t wSequenceCapacity;       // 30
extern uint16_t *lpSequenceEdit;         // working copy, 30 entries, all 1
extern uint16_t wSequenceEditCapacity;   // 30

// ---- held records (null until made) -----------------------------------------

extern SeriesHeader *lpCutOffSeriesHeader;
extern ChainsHeader *lpChainsHeader;  // 10 chains
extern uint16_t wChainsPulses;        // 30, pulses per chain as last requested
extern RestoreErrorHeader *lpRestErrorHeader;
extern ParamsHeader *lpParamsHeader;

// ---- subset-selection arrays (null and zero until made) ----------------------

extern int32_t selectedSubsetCapacity;     // room of the subset being composed: 10 once made
extern int32_t selectedSubsetCount;        // etalons in the subset being composed
extern int32_t *selectedSubset;            // 2 x capacity: etalon numbers, then one mark each
extern int32_t *selectedSubsetMarks;       // second half of selectedSubset
extern RECT *possibleSubsetRect;           // [selectedSubsetCapacity] slots of the composed subset
extern int32_t selectedSubsetArrayCapacity;  // reserve places
extern int32_t reserveCapacityInit;        // 10, reserve places to make
extern int32_t selectedSubsetArrayCount;   // subsets stored in the reserve
extern int32_t *selectedSubsetArraySize;   // [selectedSubsetArrayCapacity] length of each stored subset
extern int32_t **selectedSubsetArray;      // rows of stored etalon numbers, row 0 starts the block
extern RECT **possibleSubsetArrayRect;     // rows: element boxes of a place, then its frame
extern RECT *subsetStripRect;              // selectedSubsetCapacity rectangles after the last row
extern int32_t chosenSubset;               // 1-based chosen stored subset, 0 none
extern int32_t markAllSelected;            // one-shot: mark every composed element at the next paint
extern RECT *ButtonsWhileSelectedSubsetRect;  // buttons of the subset screen last painted
extern int32_t buttonsCount;
extern const char *subsetButtonCaptions[5];
extern RECT subsetEtalonCellRect[ETALON_SLOTS];
extern RECT selectedSubsetPanelRect;       // the panel that holds the slots

// Makes the composed subset, its marks and slots and the reserve tables when
// they are not there yet. 1 when they are there, 0 after a message (then
// nothing is held and the next call starts again).
int32_t prepareSubsetArrays(HWND window);
// Releases every subset-selection array; counts, capacities and the chosen
// number become 0.
void freeSubsetArrays();

// ---- subset settings ---------------------------------------------------------

extern uint16_t wSubsetEmployment;    // 4: 1 single random .. 5 shifted complete
extern uint16_t wSubsetInitPosition;  // 1
// wSubsetProceeding (1) lives in run_globals.h

// ---- display settings --------------------------------------------------------

extern int32_t bFrameGraphFields;   // 1
extern int32_t bShadedOriginal;     // 1
extern int32_t bHighlightDetected;  // 1
extern int32_t bSpecialGraphSize;   // 0
extern uint16_t wHighlightTuples;   // 2: 0 none, 1 dotted frame, 2 coloured background
extern int32_t dwHandlingCase;      // 1: 1 restoring, 2 detection, 3 recognition error
extern int32_t dwViewCase;          // 1: 1 componentwise, 2 summary
extern int32_t bBoundsIncluded;     // 1
extern int32_t bFixedUpperBound;    // 0
extern double upperBound;           // 0.25

// ---- simulation settings -----------------------------------------------------

extern uint16_t wSimPulsesStep;      // 1
extern uint16_t wSimNoiseInitial;    // 0
extern uint16_t wSimNoiseSteps;      // 29, number of noise levels
extern uint16_t wSimNoiseIncrement;  // 5
extern uint16_t wSimRepeats;         // 100
extern uint16_t wSimPulseValues;     // number of simulated pulse counts
extern int32_t bFirstSimulation;     // 1 until the first simulation set-up
// dwSimStartTime, dwSimEndTime live in run_globals.h

// ---- dialog exchange ---------------------------------------------------------

extern int32_t bDialogOk;
extern int32_t dwNewSeriesSize;
extern uint16_t wNewTmin;
extern uint16_t wNewTmax;
extern uint16_t wNewSavedEnergyMake;  // 75
extern uint16_t wNewSavedEnergyProc;  // 75
extern uint16_t wNewPulses;
extern int16_t wNewNoiseLevel;
extern uint16_t wPulsesRequestedBackup;

// ---- repaint requests --------------------------------------------------------

extern int32_t bSeriesLengthPanelDirty;
extern int32_t bNoiseLevelPanelDirty;
extern int32_t bLostDataPanelDirty;
extern int32_t bButtonColumnDirty;
extern int32_t bNoEraseRepaint;  // next repaint of the drawing area keeps its pixels

// ---- window objects ------------------------------------------------------------

extern HINSTANCE hInst;  // module whose resources (menu, bitmaps, dialogs) are used
extern HWND hMainWnd;
extern HBITMAP hbmRestart;      // 103
extern HBITMAP hbmExit;         // 102
extern HBITMAP hbmNext;         // 101
extern HBITMAP hbmSelectAll;    // 109
extern HBITMAP hbmUnselectAll;  // 108
extern HFONT hTextFont;         // ANSI_VAR_FONT
extern HWND hTminEdit;          // child edit control 225

// ---- layout of the last paint (all zero before the first one) ---------------

extern TEXTMETRICA textMetric;
extern int32_t dwLineHeight;    // tmHeight + tmExternalLeading - 1
extern int32_t dwAveCharWidth;  // tmAveCharWidth
extern RECT drawingAreaRect;
extern uint16_t wEtalonCellWidth;
extern uint16_t wEtalonCellHeight;
extern uint16_t wEtalonBoxWidth;   // cell width - 10
extern uint16_t wEtalonBoxHeight;  // cell height - 10
extern RECT etalonCellRect[ETALON_SLOTS];  // index = etalon number - 1
extern RECT exitButtonRect;
extern RECT nextButtonRect;
extern RECT selectAllButtonRect;    // the slot shared with Unselect All
extern RECT unselectAllButtonRect;  // always equal to selectAllButtonRect
extern RECT restartButtonRect;
extern RECT buttonColumnRect;  // part of the button column above Next
extern int32_t bShowSelectAll; // 1: the shared slot shows Select All, 0: Unselect All
extern RECT seriesLengthPanelRect;
extern RECT noiseLevelPanelRect;
extern RECT lostDataPanelRect;
extern RECT seriesLengthItemRect[3];
extern RECT noiseLevelItemRect[3];
extern RECT lostDataItemRect[3];
extern HFONT hOldFont;

// ---- window and its handlers ---------------------------------------------------

extern const char kMainWindowClass[];  // "KelvaranMainFrame"

int registerMainWindowClass(HINSTANCE instance);
HWND createMainWindow(HINSTANCE instance, int showCommand);
LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int onCreate(HWND window, LPARAM creationData);
void onDestroy(HWND window);
void onPaint(HWND window);
void onCommand(HWND window, int id, HWND control, int notificationCode);
// Checks the menu item `checked` and unchecks the other items of ids.
void checkMenuChoice(HWND window, const UINT *ids, int count, UINT checked);

// ---- run-state rules shared by the commands ------------------------------------

// Effective task from wTaskType and wSeriesType.
uint16_t effectiveTask();
// Fewest and most pulses for series length N, etalon length n and the given
// bounds of the start-to-start distance (unsigned division; 0 if a bound is 0).
uint16_t fewestPulses(uint32_t N, uint16_t n, uint16_t tmax);
uint16_t mostPulses(uint32_t N, uint16_t n, uint16_t tmin);
// Restores the room of the sequence arrays and the chains header for
// wPulsesMax. Returns 0 when a sequence array could not be grown (after a
// message); the arrays then keep their old room.
int applyRoomRule(HWND window);
// Rebuilds the required list from etalonSelected in ascending order.
void rebuildRequiredList();
// 1 when number is an etalon number from 1 to wEtalonCount.
int isEtalonNumber(int32_t number);
// number when it is an etalon number, otherwise 1: the value used wherever
// a typed etalon number indexes the per-etalon arrays or fills a slot.
int32_t validEtalonNumber(int32_t number);
// 1 when every etalon of the alphabet holds its samples.
int etalonsReady();
// Series types whose pulse count the synthesis draws between the bounds (4, 8, 40).
bool unknownCountSeriesType();
// The synthesis for the series type: a series of length N from lpSequence with
// wPulsesInSeries pulses (drawn for the unknown-count types), the held
// lpCutOffSeriesHeader passed as the old record. Returns what the synthesis returns.
SeriesHeader *synthesizeSeries(HWND window, uint32_t N);
// The chosen value of an option list (the first value when the chosen index
// lies outside the list, the option the panel then marks).
int32_t optionValue(const OptionList &list);

// ---- repaint requests (InvalidateRect on the stored layout) -------------------

void requestRepaint(HWND window, const RECT &rect, int erase);
// The drawing area with its top raised by 10.
void requestDrawingAreaRepaint(HWND window, int erase);
// The button column grown by 1 at right and bottom, erased.
void requestButtonColumnRepaint(HWND window);
// The cell of an etalon (1-based) grown by 1 at left and top and by 3 at
// right and bottom, erased; nothing for a number outside the alphabet.
void requestEtalonCellRepaint(HWND window, int32_t number);

// ---- painting --------------------------------------------------------------------

// Lays the window out from its client rectangle and draws the screen of the
// current mode, its buttons and the option panels into hdc. onPaint calls it
// between BeginPaint and EndPaint; a test may call it with a memory DC.
void paintMainWindow(HWND window, HDC hdc);
