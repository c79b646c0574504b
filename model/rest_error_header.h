// The record of one statistical simulation (its grid, repeats, six error
// tables and labels) and the simulation driver that fills it.
#pragma once

#include <cstdint>

#include "msgbox.h"

// ---- the error record -------------------------------------------------------

// Every table is addressed as table[noise level index][pulse count index].
struct RestoreErrorHeader {
    uint16_t wReservedPulses;      // pulse counts the values block was made for
    uint16_t wVariousPulses;       // P, pulse counts in use (columns)
    uint16_t wReservedLevels;      // noise levels the values block was made for
    uint16_t wNoiseLevels;         // L, noise levels in use (rows)
    int32_t repeats;               // runs per grid cell
    int16_t *wPulseValues;         // [P], inside the values block after the levels
    int16_t *lpNoiseLevels;        // [L], start of the values block
    int32_t **lpErrors;            // table 0, restoring error; start of the row-pointer block
    int32_t **lpDetectionErrors;   // table 1, detection error
    int32_t **lpSpareErrors1;      // table 2, always 0
    int32_t **lpRecognitionErrors; // table 3, runs with a wrong recognised tuple
    int32_t **lpSpareErrors2;      // table 4, always 0
    int32_t **lpSpareErrors3;      // table 5, always 0
    uint16_t wInfoLevel;           // 0 when made, 2 once labelled
    uint16_t wSeriesType;
    uint16_t wProcessingTask;
    const char *lpTaskName;        // constant text or nullptr
    const char *lpSeriesName;      // constant text or nullptr
    uint16_t wMakingEnergyLevel;
    uint16_t wProcessingEnergyLevel;
    uint16_t ifComplete;           // 1 once a simulation has filled the tables
    int32_t *lpErrorCells;         // the data block: six tables of L rows of P cells
};

// Makes a record (old == nullptr) or reuses and resizes one for P pulse
// counts and L noise levels; every value and cell is zeroed, labels kept.
// Null after a message; the record passed in is freed then.
RestoreErrorHeader *getRestErrHeader(OwnerWnd owner, uint16_t P, uint16_t L, int32_t repeats,
                                     RestoreErrorHeader *old);

// Fills the grid: pulse count i = firstPulses + pulsesStep * i, noise level
// k = firstLevel + levelStep * k; table 0 zeroed, ifComplete 0. 1, or 0
// after a message (record unchanged).
int initRestErrHeader(OwnerWnd owner, uint16_t P, uint16_t firstPulses, uint16_t pulsesStep, uint16_t L,
                      uint16_t firstLevel, uint16_t levelStep, int32_t repeats, RestoreErrorHeader *record);

// Labels the record with the series type, task and energy levels simulated.
// 1, or 0 after a message for a null record.
int addInitRestErrHeader(OwnerWnd owner, uint16_t seriesType, uint16_t task, uint16_t makingEnergy,
                         uint16_t processingEnergy, RestoreErrorHeader *record);

// Frees the three blocks and the record; accepts nullptr; returns 1.
int freeRestErrHeader(OwnerWnd owner, RestoreErrorHeader *record);

// Debugging dump in a message box; returns the box's result (0 and no box
// for a null record).
int aboutRestErrHeader(OwnerWnd owner, const RestoreErrorHeader *record);

// ---- the statistical simulation ---------------------------------------------

struct PulseHeader;
struct SeriesHeader;
struct ChainsHeader;

// statCutoffKelvaran's result when synthesis had to enlarge the series record
// and could not: the record passed in has been freed, and the caller must
// drop its pointer to it.
enum : int { SIM_SERIES_FREED = -1 };

// Runs one statistical simulation over the grid of the error record: for
// every pulse count and noise level, `repeats` runs of synthesis, noise and
// the processing that task and seriesType select, and per cell the mean
// restoring error, the summed detection error and the wrong recognitions.
// A run whose search found nothing counts every placed pulse as missed (its
// start measured from -1) in the detection error.
// 1 when the tables are filled (ifComplete 1); 0 after a message, with the
// series record still valid; SIM_SERIES_FREED (after a message) when the
// series record is gone. A simulation whose grid or set-up cannot be run
// (see the refusal messages in the source) is refused before anything is
// changed.
int statCutoffKelvaran(OwnerWnd owner, RestoreErrorHeader *errors, uint16_t etalonCount, PulseHeader *etalons,
                       uint16_t requiredCount, const uint16_t *requiredList, uint16_t seriesType,
                       uint16_t task, uint16_t makingEnergy, uint16_t processingEnergy, SeriesHeader *series);

// Sum of squared differences between the pure series and the series
// restored from its detected pulses (each covering wImpulseSize samples from
// its start, its kept window taken from its etalon), in stored order.
int32_t getRestoringError(OwnerWnd owner, const SeriesHeader *series);

// The same sum with the series restored from chain 0 of the chains header
// (wSeekingPulsesQuantity pulses). 0 for a null chains header or series.
int32_t getChainRestoringError(OwnerWnd owner, const ChainsHeader *chains, const SeriesHeader *series);

// The processing routines that the simulation calls once per run, one
// table of them; simSearchTable points at the one in use (the searches of
// the model unless a test points it elsewhere).
typedef int (*SimPulseSearch)(OwnerWnd, const PulseHeader *, uint16_t, const uint16_t *, uint16_t, uint16_t,
                              uint16_t, ChainsHeader *, SeriesHeader *);
typedef uint16_t (*SimPulseRecognition)(OwnerWnd, const PulseHeader *, uint16_t, const uint16_t *, uint16_t,
                                        uint16_t, uint16_t, ChainsHeader *, SeriesHeader *);
typedef int (*SimTupleSearch)(OwnerWnd, const PulseHeader *, int32_t, const int32_t *, uint16_t, uint16_t,
                              uint16_t, uint16_t, ChainsHeader *, SeriesHeader *);
typedef int (*SimTupleRecognition)(OwnerWnd, const PulseHeader *, const int32_t *, const int32_t *const *,
                                   int32_t, uint16_t, uint16_t, uint16_t, uint16_t, ChainsHeader *,
                                   SeriesHeader *);

struct SimSearchTable {
    SimPulseSearch seekPulsesOfKnownQuantity;
    SimPulseSearch recognizePulsesOfKnownQuantity;
    SimPulseSearch seekPulsesOfUnknownQuantity;
    SimPulseRecognition recognizePulsesOfUnknownQuantity;
    SimTupleSearch seekTuplesOfKnownQuantity;
    SimTupleSearch TuplesDetection;
    SimTupleRecognition recognizeTuplesOfKnownQuantity;
    SimTupleRecognition recognizeTuplesOfUnknownQuantity;
};

extern const SimSearchTable simModelSearches;
extern const SimSearchTable *simSearchTable;
