// Searches for a series whose number of pulses K (wImpulseQuantity) is known:
// the chain of K pulses of least total criterion, found by dynamic
// programming over the admissible starts of each pulse.
#pragma once

#include <cstdint>

#include "chains_header.h"
#include "msgbox.h"
#include "series_header.h"

// Result of the two seek searches (and the Range variant) when no run gives
// a defined chain: nothing is offered and the series records no detected
// pulse (wDetectedPulses 0, starts -1, etalons and kept parts 0).
enum : int { KNOWN_NO_CHAIN = 2 };

// Joint detection and identification (detection with a list of one etalon)
// in the series' own windows. 1 when the chain was written, KNOWN_NO_CHAIN,
// or 0 after an out-of-memory message.
int seekPulsesOfKnownQuantity(OwnerWnd owner, const PulseHeader *etalons, uint16_t listCount,
                              const uint16_t *list, uint16_t Tmin, uint16_t Tmax, uint16_t P,
                              ChainsHeader *chains, SeriesHeader *series);

// One chain search per candidate etalon of the list; the etalon number of the
// best candidate, or -1 when none gave a defined chain or after an
// out-of-memory message.
int recognizePulsesOfKnownQuantity(OwnerWnd owner, const PulseHeader *etalons, uint16_t listCount,
                                   const uint16_t *list, uint16_t Tmin, uint16_t Tmax, uint16_t P,
                                   ChainsHeader *chains, SeriesHeader *series);

// Tuple detection: the etalons follow the tuple cyclically from some phase
// (only phase 0 when proceeding is 1); windows computed from Tmin and Tmax.
// 1, KNOWN_NO_CHAIN, or 0 after an out-of-memory message.
int seekTuplesOfKnownQuantity(OwnerWnd owner, const PulseHeader *etalons, int32_t tupleLength,
                              const int32_t *tuple, uint16_t proceeding, uint16_t Tmin, uint16_t Tmax,
                              uint16_t P, ChainsHeader *chains, SeriesHeader *series);

// Tuple recognition in the series' own windows: the 1-based number of the
// best candidate tuple, or 0 (no candidate with a defined chain, or after an
// out-of-memory message).
int recognizeTuplesOfKnownQuantity(OwnerWnd owner, const PulseHeader *etalons, const int32_t *tupleLengths,
                                   const int32_t *const *tuples, int32_t candidateCount, uint16_t proceeding,
                                   uint16_t Tmin, uint16_t Tmax, uint16_t P, ChainsHeader *chains,
                                   SeriesHeader *series);

// The same two searches over every pulse count from wMinPulses to
// wMaxPulses, windows computed for each count, best chain over all counts.
int seekTuplesOfKnownQuantityRange(OwnerWnd owner, const PulseHeader *etalons, int32_t tupleLength,
                                   const int32_t *tuple, uint16_t proceeding, uint16_t Tmin, uint16_t Tmax,
                                   uint16_t P, ChainsHeader *chains, SeriesHeader *series);
int recognizeTuplesOfKnownQuantityRange(OwnerWnd owner, const PulseHeader *etalons,
                                        const int32_t *tupleLengths, const int32_t *const *tuples,
                                        int32_t candidateCount, uint16_t proceeding, uint16_t Tmin,
                                        uint16_t Tmax, uint16_t P, ChainsHeader *chains,
                                        SeriesHeader *series);
