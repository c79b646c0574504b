// Etalons, random streams, the series record and series synthesis.
#pragma once

#include <cstdint>

#include "msgbox.h"

// ---- etalons -------------------------------------------------------------

struct PulseHeader {
    uint16_t wBufferSize;  // samples allocated in lpData
    uint16_t wSize;        // samples in use (etalon length n)
    uint16_t wNumber;      // index in the alphabet + 1
    int16_t *lpData;       // owned
};

extern uint16_t wRectangleLevel;  // 60

int makeEtalons(OwnerWnd owner, int16_t A, uint16_t count, uint16_t n, PulseHeader *records);
void makeHalfSinePulse(int16_t amplitude, int16_t n, int16_t *out);
void makeHalfSinePulseFromZero(int16_t amplitude, int16_t n, int16_t *out);
void makeSinePeriodPulse(int16_t amplitude, int16_t n, int16_t *out);
void makeRadioPulse(int16_t amplitude, int16_t front, int16_t periods, int16_t n, int16_t *out);
void makeVideoPulse(int16_t amplitude, int16_t front, int16_t n, int16_t *out);
int16_t resamplePulse(int16_t srcLength, const int16_t *src, int16_t dstLength, int16_t *dst);
int16_t resampleInvertedPulse(int16_t srcLength, const int16_t *src, int16_t dstLength, int16_t *dst);
PulseHeader *getPulseHeader(OwnerWnd owner, uint16_t n, uint16_t number, const int16_t *samples);
PulseHeader *freePulseHeader(OwnerWnd owner, PulseHeader *record);

// ---- random streams --------------------------------------------------------

extern uint16_t wPositionSeed;      // 12345
extern uint16_t wCutBeginSeed;      // 7737
extern uint16_t wCutEndSeed;        // 3373
extern uint16_t wPulseCountSeed;    // 13579
extern uint16_t wSubsetOffsetSeed;  // 11357
extern uint16_t wSubsetGapSeed;     // 11357
extern uint16_t wEtalonNoiseSeed;   // 123
// wNoiseSeed lives in run_globals.h

// 15-bit generator: advances *state and returns the new state (0..32767).
uint16_t getRandomUniform(uint16_t *state);
inline uint16_t getRandomUniform(int16_t *state)
{
    return getRandomUniform(reinterpret_cast<uint16_t *>(state));
}
// Sum S of 12 draws, scaled: floor((S - 196608) * sd / 32768) + mean. The
// product is formed in 64 bits (the same values as 32 bits up to sd 10922)
// and the result saturates at the 32-bit range.
int32_t getRandomGauss(uint16_t *state, int32_t mean, int32_t sd);
inline int32_t getRandomGauss(int16_t *state, int32_t mean, int32_t sd)
{
    return getRandomGauss(reinterpret_cast<uint16_t *>(state), mean, sd);
}

// to[i] = from[i] + (int16) getRandomGauss(state, 0, sd) for i = 0..count-1,
// the draws in order, each sum wrapped to 16 bits.
void addRandomGauss(uint16_t *state, int32_t sd, const int16_t *from, int16_t *to, uint32_t count);

// The etalon-sequence generator (32-bit state, start 1).
extern uint32_t dwSequenceSeed;
uint16_t getSequenceRandom();  // (state >> 16) & 0x7FFF after one step

// ---- the series record -----------------------------------------------------

struct SeriesHeader {
    uint32_t dwSeriesCapacity;
    uint32_t dwSeriesSize;
    uint16_t wTmin;
    uint16_t wTmax;
    int16_t *lpPureData;   // start of the one data block
    int16_t *lpNoisyData;
    uint16_t wImpulseSize;
    uint16_t wImpulseQuantity;
    uint16_t wMaxPulses;
    uint16_t wMinPulses;
    int16_t wNoiseLevel;
    int16_t wAmplitude;
    int16_t *lpPositions;
    int16_t *lpDetectedPositions;
    int16_t *lpMinPositions;
    int16_t *lpMaxPositions;
    PulseHeader *lpFirstPulse;
    int16_t *lpPulseEtalons;
    int16_t *lpDetectedEtalons;
    uint16_t wPulsesListCapacity;
    uint16_t wPulsesListSize;
    uint16_t wPulsesCapacity;
    PulseHeader **lpPulsesList;
    uint16_t wDetectedPulses;
    int16_t *lpCutBegins;
    int16_t *lpCutEnds;
    int16_t *lpDetectedCutBegins;
    int16_t *lpDetectedCutEnds;
    int16_t *lpCurrentSubset;
    uint16_t wCurrentSubsetSize;
    uint16_t wSubsetEmployment;
    uint16_t wSubsetInitPosition;
    uint16_t wDetectedTuples;
    int16_t *lpTupleFirst;
    int16_t *lpTupleLast;
    uint16_t wMaxSubsets;
    uint16_t wSubsets;
    uint16_t wMaxSubsetSize;
    uint16_t wRecognizedSubset;
    int16_t *selectedSubsetSize;    // the subset block
    int16_t **selectedSubsetList;   // row pointers into it
};

// Fewest pulses (N + n - 1) / Tmax (0 counts as 1) and most pulses
// (N - n + Tmin) / Tmin, unsigned; a zero Tmin or Tmax divides as 1.
void seriesPulseBounds(uint32_t N, uint16_t n, uint16_t Tmin, uint16_t Tmax, uint16_t *minPulses,
                       uint16_t *maxPulses);

SeriesHeader *getCutOffSeriesHeader(OwnerWnd owner, uint16_t etalonCount, uint16_t n, uint16_t Tmin,
                                    uint16_t Tmax, uint32_t N, SeriesHeader *old);
int freeSeriesHeader(OwnerWnd owner, SeriesHeader *record);
// The current subset: at most wMaxPulses entries are stored (the rest of
// lpCurrentSubset is cleared), wCurrentSubsetSize records the length handed
// over. Synthesis reads entries that are not stored as 0, which it then
// turns into etalon 1.
int setSelectedSubset(OwnerWnd owner, const int32_t *subset, uint16_t count, uint16_t employment,
                      uint16_t initPosition, SeriesHeader *record);
int addSomeSelectedSubsetToSeriesHeader(OwnerWnd owner, const int32_t *sizes, int32_t *const *subsets,
                                        int32_t count, int32_t maxSubsets, int32_t maxLength,
                                        int32_t chosen, uint16_t employment, uint16_t initPosition,
                                        SeriesHeader *record);

// ---- synthesis -------------------------------------------------------------

// Synthesis needs 1 <= Tmin <= Tmax, 1 <= n <= Tmax, n <= N <= 32767, at least
// one etalon, every etalon with n samples, and a sequence. Returns null when
// the parameters allow a series, otherwise a short description of the fault
// (a static buffer).
const char *seriesParametersProblem(uint16_t etalonCount, const PulseHeader *etalons, uint16_t n, uint16_t Tmin,
                                    uint16_t Tmax, uint32_t N, const uint16_t *sequence);
// The same test; a fault is shown in a warning box with the given caption and 0 returned.
int checkSeriesParameters(OwnerWnd owner, const char *caption, uint16_t etalonCount, const PulseHeader *etalons,
                          uint16_t n, uint16_t Tmin, uint16_t Tmax, uint32_t N, const uint16_t *sequence);

// Parameters that allow no series, and a pulse count outside the bounds, are
// refused with a message before the record is touched: the old record comes
// back unchanged, still holding the previous series (null when none was given).
// Null after a message also means the record could not be made (the old one
// is then freed).
SeriesHeader *getCutOffSeries(OwnerWnd owner, uint16_t etalonCount, PulseHeader *etalons, uint16_t n,
                              uint16_t Tmin, uint16_t Tmax, uint32_t N, uint16_t Q, uint16_t *sequence,
                              int16_t A, uint16_t E, SeriesHeader *old);
// Draws the pulse count between the bounds. When no count fits (most < fewest)
// the old record is freed and null returned without a message.
SeriesHeader *getRandomQuantityCutOffSeries(OwnerWnd owner, uint16_t etalonCount, PulseHeader *etalons,
                                            uint16_t n, uint16_t Tmin, uint16_t Tmax, uint32_t N,
                                            uint16_t Q, uint16_t *sequence, int16_t A, uint16_t E,
                                            SeriesHeader *old);
int makeExtSeries(OwnerWnd owner, uint16_t etalonCount, PulseHeader *etalons, uint16_t n, uint16_t Tmin,
                  uint16_t Tmax, uint32_t N, uint16_t Q, uint16_t *sequence, int16_t A, uint16_t E,
                  SeriesHeader *record);
// Left-to-right placement; the pulse count is the outcome. The sequence needs
// room for the most pulses (wMaxPulses) of the series.
SeriesHeader *getCutOffSeriesSequential(OwnerWnd owner, uint16_t etalonCount, PulseHeader *etalons,
                                        uint16_t n, uint16_t Tmin, uint16_t Tmax, uint32_t N, uint16_t Q,
                                        uint16_t *sequence, int16_t A, uint16_t E, SeriesHeader *old);
int makeExtSeriesSequential(OwnerWnd owner, uint16_t etalonCount, PulseHeader *etalons, uint16_t n,
                            uint16_t Tmin, uint16_t Tmax, uint32_t N, uint16_t Q, uint16_t *sequence,
                            int16_t A, uint16_t E, SeriesHeader *record);
void addNoiseToSeries(OwnerWnd owner, int16_t level, SeriesHeader *record, int16_t *state);
// A new list 1, 2, ..., count; the old list is freed first.
uint16_t *getRequiredList(OwnerWnd owner, uint16_t count, uint16_t *old);
void freeRequiredList(uint16_t *list);
