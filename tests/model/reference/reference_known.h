// Literal references of the known-count searches, with the signatures of the
// real ones: full predecessor scans and the pair-loop criterion at every
// start of every window.
#pragma once

#include <cstdint>

#include "chains_header.h"
#include "known_search.h"
#include "series_header.h"

namespace ref {

// Declares reference searches for single pulses and for tuples, in seek and recognize forms, with
// two further tuple searches whose names end in Range. The etalons, lists and tuples are read-only
// inputs, while the chains header and the series are writable, so a caller compares the int result
// together with what a call leaves in those two. Being in namespace ref, the functions can be
// called next to the searches of known_search.h in one test without a clash of names.
int seekPulsesOfKnownQuantity(OwnerWnd owner, const PulseHeader *etalons, uint16_t listCount,
                              const uint16_t *list, uint16_t Tmin, uint16_t Tmax, uint16_t P,
                              ChainsHeader *chains, SeriesHeader *series);
int recognizePulsesOfKnownQuantity(OwnerWnd owner, const PulseHeader *etalons, uint16_t listCount,
                                   const uint16_t *list, uint16_t Tmin, uint16_t Tmax, uint16_t P,
                                   ChainsHeader *chains, SeriesHeader *series);
int seekTuplesOfKnownQuantity(OwnerWnd owner, const PulseHeader *etalons, int32_t tupleLength,
                              const int32_t *tuple, uint16_t proceeding, uint16_t Tmin, uint16_t Tmax,
                              uint16_t P, ChainsHeader *chains, SeriesHeader *series);
// tupleLengths and tuples run in parallel over candidateCount entries, so tupleLengths[t] has to
// give the length of the array that tuples[t] points to.
int recognizeTuplesOfKnownQuantity(OwnerWnd owner, const PulseHeader *etalons, const int32_t *tupleLengths,
                                   const int32_t *const *tuples, int32_t candidateCount, uint16_t proceeding,
                                   uint16_t Tmin, uint16_t Tmax, uint16_t P, ChainsHeader *chains,
                                   SeriesHeader *series);
// Takes the same parameters as seekTuplesOfKnownQuantity, so one set of arguments can drive both.
int seekTuplesOfKnownQuantityRange(OwnerWnd owner, const PulseHeader *etalons, int32_t tupleLength,
                                   const int32_t *tuple, uint16_t proceeding, uint16_t Tmin, uint16_t Tmax,
                                   uint16_t P, ChainsHeader *chains, SeriesHeader *series);
int recognizeTuplesOfKnownQuantityRange(OwnerWnd owner, const PulseHeader *etalons,
                                        const int32_t *tupleLengths, const int32_t *const *tuples,
                                        int32_t candidateCount, uint16_t proceeding, uint16_t Tmin,
                                        uint16_t Tmax, uint16_t P, ChainsHeader *chains,
                                        SeriesHeader *series);

}  // namespace ref
