// Definitions of the run state with their load-time values. Window creation
// sets the settings again; nothing reads them earlier.
#include "app_state.h"

// Holds the single definition of the state that the command handlers and the painting share
// through globals. Definition order matters in the settings block: each option list feeds a
// setting, and the setting feeds the value of the series being built. Record and array pointers
// start null with their capacities at zero or guarded by a null test, so handlers can run before
// anything is allocated.
uint16_t wSeriesType = 8;
uint16_t wTaskType = 2;
// Selects the routine in runProcessing together with wSeriesType: 2 with type 8 runs
// recognizePulsesOfUnknownQuantity.
uint16_t wProcessingTask = 2;
int32_t dwScreenMode = 5;
uint16_t wResultsView = 1;
int32_t dwStatGraphKind = 0;

// The last number is 1-based, so 3 picks values[2], which is 1200.
OptionList seriesLengthOptions = {3, {200, 600, 1200}, 3};
OptionList noiseLevelOptions = {3, {20, 35, 50}, 1};
OptionList lostDataOptions = {3, {0, 25, 50}, 2};

uint16_t wEtalonCount = 20;
uint16_t wEtalonSize = 20;
uint16_t wChainsCapacity = 10;

// The values below follow from the option lists, in this order.
int32_t dwSeriesSizeSetting = seriesLengthOptions.values[seriesLengthOptions.chosen - 1];
// Commands change the setting; takeSettings copies it here when a series is made, so the held
// series keeps its own values until then.
int32_t dwBuiltSeriesSize = dwSeriesSizeSetting;
uint16_t wTmin = 40;
uint16_t wTmax = 181;
int16_t wNoiseSetting = static_cast<int16_t>(noiseLevelOptions.values[noiseLevelOptions.chosen - 1]);
int16_t wNoiseBuilt = wNoiseSetting;
int16_t wLostLevelSetting = static_cast<int16_t>(lostDataOptions.values[lostDataOptions.chosen - 1]);
int16_t wLostLevelBuilt = wLostLevelSetting;
// Percent left after the loss: 100 - 25 = 75. It reads wLostLevelBuilt, so it must stay below that
// definition.
uint16_t wSavedEnergySetting = static_cast<uint16_t>(100 - wLostLevelBuilt);
uint16_t wSavedEnergyMake = wSavedEnergySetting;
uint16_t wSavedEnergyProcSetting = static_cast<uint16_t>(100 - wLostLevelBuilt);
uint16_t wSavedEnergyProc = wSavedEnergyProcSetting;

uint16_t wPulsesMin = 6;
uint16_t wPulsesMax = 30;
// Midpoint of the bounds, (6 + 30) / 2 = 18, as meanOfBounds computes it.
uint16_t wPulsesRequested = 18;
uint16_t wPulsesInSeries = 14;
uint16_t wPulsesFrom = 0;
uint16_t wPulsesTo = 0;

PulseHeader etalons[ETALON_SLOTS];
int16_t etalonSelected[ETALON_SLOTS];
uint16_t *lpRequiredList = nullptr;
// Nonzero while the list is still null, so a count alone does not prove there are entries;
// newSequence tests both.
uint16_t wRequiredCount = 20;
uint16_t wRequiredCapacity = 20;
int32_t dwEtalonNumberInput = 1;
int32_t dwEtalonNumber = dwEtalonNumberInput;
// 0 is no etalon number, so requestEtalonCellRepaint skips it until a previous etalon exists.
int32_t dwPrevEtalonNumber = 0;

uint16_t *lpSequence = nullptr;
// Bounds the loops that write lpSequence and must match its real room.
uint16_t wSequenceCapacity = 0;
uint16_t *lpSequenceEdit = nullptr;
uint16_t wSequenceEditCapacity = 0;

// While this is null, processSeries only shows a message and stops.
SeriesHeader *lpCutOffSeriesHeader = nullptr;
ChainsHeader *lpChainsHeader = nullptr;
uint16_t wChainsPulses = 0;
RestoreErrorHeader *lpRestErrorHeader = nullptr;
ParamsHeader *lpParamsHeader = nullptr;

int32_t selectedSubsetCapacity = 0;
// At 0, tasks 36 and 40 open the subset-selection screen instead of processing.
int32_t selectedSubsetCount = 0;
int32_t *selectedSubset = nullptr;
int32_t *selectedSubsetMarks = nullptr;
RECT *possibleSubsetRect = nullptr;
int32_t selectedSubsetArrayCapacity = 0;
int32_t reserveCapacityInit = 10;
int32_t selectedSubsetArrayCount = 0;
int32_t *selectedSubsetArraySize = nullptr;
int32_t **selectedSubsetArray = nullptr;
// In each row the frame sits at index selectedSubsetCapacity, after the element boxes: index 10
// for a capacity of 10.
RECT **possibleSubsetArrayRect = nullptr;
RECT *subsetStripRect = nullptr;
int32_t chosenSubset = 0;
int32_t markAllSelected = 0;
RECT *ButtonsWhileSelectedSubsetRect = nullptr;
int32_t buttonsCount = 0;
const char *subsetButtonCaptions[5] = {" Delete All ", " Delete ", " Cancel ", " OK ", nullptr};
RECT subsetEtalonCellRect[ETALON_SLOTS];
RECT selectedSubsetPanelRect;

uint16_t wSubsetEmployment = 4;
uint16_t wSubsetInitPosition = 1;

int32_t bFrameGraphFields = 1;
int32_t bShadedOriginal = 1;
int32_t bHighlightDetected = 1;
int32_t bSpecialGraphSize = 0;
uint16_t wHighlightTuples = 2;
int32_t dwHandlingCase = 1;
int32_t dwViewCase = 1;
int32_t bBoundsIncluded = 1;
int32_t bFixedUpperBound = 0;
double upperBound = 0.25;

uint16_t wSimPulsesStep = 1;
uint16_t wSimNoiseInitial = 0;
uint16_t wSimNoiseSteps = 29;
uint16_t wSimNoiseIncrement = 5;
uint16_t wSimRepeats = 100;
uint16_t wSimPulseValues = 0;
int32_t bFirstSimulation = 1;

int32_t bDialogOk = 0;
int32_t dwNewSeriesSize = 0;
uint16_t wNewTmin = 0;
uint16_t wNewTmax = 0;
uint16_t wNewSavedEnergyMake = wSavedEnergySetting;
uint16_t wNewSavedEnergyProc = wSavedEnergyProcSetting;
uint16_t wNewPulses = 0;
int16_t wNewNoiseLevel = 0;
uint16_t wPulsesRequestedBackup = 0;

// One-shot flags: repaintAfterProcessing invalidates the flagged panel and clears its flag.
int32_t bSeriesLengthPanelDirty = 0;
int32_t bNoiseLevelPanelDirty = 0;
int32_t bLostDataPanelDirty = 0;
int32_t bButtonColumnDirty = 0;
int32_t bNoEraseRepaint = 0;

HINSTANCE hInst = nullptr;
HWND hMainWnd = nullptr;
HBITMAP hbmRestart = nullptr;
HBITMAP hbmExit = nullptr;
HBITMAP hbmNext = nullptr;
HBITMAP hbmSelectAll = nullptr;
HBITMAP hbmUnselectAll = nullptr;
HFONT hTextFont = nullptr;
HWND hTminEdit = nullptr;

TEXTMETRICA textMetric;
int32_t dwLineHeight = 0;
int32_t dwAveCharWidth = 0;
RECT drawingAreaRect;
uint16_t wEtalonCellWidth = 0;
uint16_t wEtalonCellHeight = 0;
uint16_t wEtalonBoxWidth = 0;
uint16_t wEtalonBoxHeight = 0;
RECT etalonCellRect[ETALON_SLOTS];
RECT exitButtonRect;
RECT nextButtonRect;
RECT selectAllButtonRect;
RECT unselectAllButtonRect;
RECT restartButtonRect;
RECT buttonColumnRect;
int32_t bShowSelectAll = 0;
RECT seriesLengthPanelRect;
RECT noiseLevelPanelRect;
RECT lostDataPanelRect;
RECT seriesLengthItemRect[3];
RECT noiseLevelItemRect[3];
RECT lostDataItemRect[3];
HFONT hOldFont = nullptr;

// The extern declaration in the header gives this const array external linkage; without it the
// name would be local to this source.
const char kMainWindowClass[] = "KelvaranMainFrame";
