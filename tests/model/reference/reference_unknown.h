// Literal references of the unknown-count searches, with the signatures of
// the real ones: every pass scans its whole predecessor range, and the
// pair-loop criterion is taken at every position of the sets. The rules that
// the real searches choose where the text leaves them open (chain bound,
// predecessors outside the tables, no chains header, positions above 65535)
// are followed here the same way. Running out of memory is not reported: a
// list that cannot be made gives 0.
#pragma once

#include <cstdint>

#include "chains_header.h"
#include "series_header.h"
#include "unknown_search.h"

namespace ref {

int32_t seekPulsesOfUnknownQuantity(OwnerWnd owner, const PulseHeader *etalons, uint16_t listCount,
                                    const uint16_t *list, uint16_t Tmin, uint16_t Tmax, uint16_t P,
                                    ChainsHeader *chains, SeriesHeader *series);
uint16_t recognizePulsesOfUnknownQuantity(OwnerWnd owner, const PulseHeader *etalons, uint16_t listCount,
                                          const uint16_t *list, uint16_t Tmin, uint16_t Tmax, uint16_t P,
                                          ChainsHeader *chains, SeriesHeader *series);
int32_t TuplesDetection(OwnerWnd owner, const PulseHeader *etalons, int32_t tupleLength, const int32_t *tuple,
                        uint16_t subsetProceeding, uint16_t Tmin, uint16_t Tmax, uint16_t P,
                        ChainsHeader *chains, SeriesHeader *series);
int32_t TuplesDetectionVariant(OwnerWnd owner, const PulseHeader *etalons, int32_t tupleLength,
                               const int32_t *tuple, uint16_t subsetProceeding, uint16_t Tmin, uint16_t Tmax,
                               uint16_t P, ChainsHeader *chains, SeriesHeader *series);
int32_t recognizeTuplesOfUnknownQuantity(OwnerWnd owner, const PulseHeader *etalons,
                                         const int32_t *tupleLengths, const int32_t *const *tuples,
                                         int32_t candidateCount, uint16_t subsetProceeding, uint16_t Tmin,
                                         uint16_t Tmax, uint16_t P, ChainsHeader *chains,
                                         SeriesHeader *series);

}  // namespace ref
