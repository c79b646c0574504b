// Searches for a series whose number of pulses is not known in advance:
// dynamic programming over the sets of admissible starts of a first pulse
// (omega_minus), of a later pulse (omega_tilda) and of a last pulse
// (omega_plus), made from the pulse-count range wMinPulses..wMaxPulses of
// the series and the Tmin and Tmax given.
//
// A chain longer than the series' wMaxPulses pulses (possible when Tmin is
// below the one the series was made with) is reported by its first
// wMaxPulses pulses; its distance stays that of the whole chain.
#pragma once

#include <cstdint>

#include "interval_list.h"
#include "msgbox.h"
#include "series_header.h"

struct ChainsHeader;

// Detection (a list of one etalon) or joint detection and identification:
// the best chain whose every pulse is the best etalon of the list and its
// best kept part at its start. 1 on success (also when no chain was found:
// 0 detected pulses), 0 after an out-of-memory message.
int32_t seekPulsesOfUnknownQuantity(OwnerWnd owner, const PulseHeader *etalons, uint16_t listCount,
                                    const uint16_t *list, uint16_t Tmin, uint16_t Tmax, uint16_t P,
                                    ChainsHeader *chains, SeriesHeader *series);

// Recognition: the same search once per candidate etalon of the list. The
// etalon number of the best candidate, 65535 when no candidate gave a chain
// whose total is below 9999999, 0 after an out-of-memory message. The series
// receives the best chain offered (chain 0 of the chains header); without a
// chains header the search keeps that chain itself.
uint16_t recognizePulsesOfUnknownQuantity(OwnerWnd owner, const PulseHeader *etalons, uint16_t listCount,
                                          const uint16_t *list, uint16_t Tmin, uint16_t Tmax, uint16_t P,
                                          ChainsHeader *chains, SeriesHeader *series);

// Tuple detection: the best chain whose pulses follow the tuple cyclically
// from its first etalon; writes the chain and its tuple bounds. The subset
// proceeding has no effect. While bDebugRepeat is set, shows the working
// tables after the first and the second pass. 1 (and bDebugRepeat cleared),
// or 0 after an out-of-memory message.
int32_t TuplesDetection(OwnerWnd owner, const PulseHeader *etalons, int32_t tupleLength, const int32_t *tuple,
                        uint16_t subsetProceeding, uint16_t Tmin, uint16_t Tmax, uint16_t P,
                        ChainsHeader *chains, SeriesHeader *series);

// As TuplesDetection, but clears the chains header only once its work blocks
// are had, and accepts a hypothesis without an end (0 pulses, one tuple from
// pulse 1 to pulse 0).
int32_t TuplesDetectionVariant(OwnerWnd owner, const PulseHeader *etalons, int32_t tupleLength,
                               const int32_t *tuple, uint16_t subsetProceeding, uint16_t Tmin, uint16_t Tmax,
                               uint16_t P, ChainsHeader *chains, SeriesHeader *series);

// Tuple recognition: the layered search once per candidate tuple (row t - 1
// of tuples, tupleLengths[t - 1] etalons). The 1-based number of the best
// candidate, 0 when none has an end below 999999999 or after an
// out-of-memory message.
int32_t recognizeTuplesOfUnknownQuantity(OwnerWnd owner, const PulseHeader *etalons,
                                         const int32_t *tupleLengths, const int32_t *const *tuples,
                                         int32_t candidateCount, uint16_t subsetProceeding, uint16_t Tmin,
                                         uint16_t Tmax, uint16_t P, ChainsHeader *chains,
                                         SeriesHeader *series);

// ---- shared by the searches ------------------------------------------------

// The position sets of one search call and the lists the passes run over.
struct UnknownCountSets {
    IntervalList *minus;      // omega_minus
    IntervalList *tilda;      // omega_tilda
    IntervalList *plus;       // omega_plus
    IntervalList *firstOnly;  // omega_minus - omega_tilda
    IntervalList *both;       // omega_minus x omega_tilda
    IntervalList *laterOnly;  // omega_tilda - omega_minus
    IntervalList *work[2];    // work lists of the intersection
};

// Makes the sets, each with room for the series' wMaxPulses intervals. 1, or
// 0 after the message "Нет памяти для <set>!" (no caption) with every list
// made so far freed.
int makeUnknownCountSets(OwnerWnd owner, const SeriesHeader *series, uint16_t Tmin, uint16_t Tmax,
                         UnknownCountSets *sets);
void freeUnknownCountSets(UnknownCountSets *sets);
