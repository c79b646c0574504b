// The chain passes of eight recognition candidates at once. Their tables sit
// side by side, value [8 * position + lane], in 32-bit values: a candidate
// batch goes this way only when no total can leave 32 bits (see
// laneTotalsFit), and then every value equals the 64-bit pass's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interval_list.h"
#include "unknown_search.h"

namespace unknown_detail {

enum { kCandidateLanes = 8 };

struct CandidateLaneTables {
    int32_t *cost;      // fragment cost
    int32_t *total;     // chain total
    int32_t *pred;      // predecessor
    int32_t *suffix;    // suffix minima of a window block
    int32_t *suffixAt;  // and where they are
};

// Bytes of the tables over `positions` positions, alignment slack included.
std::size_t candidateLaneTablesBytes(int32_t positions);
// Lays the tables out in block; returns the byte after them.
char *layCandidateLaneTables(char *block, int32_t positions, CandidateLaneTables *t);

// Whether chains of costs at most maxAbsCost in size keep every total within
// 32 bits, for `positions` positions and nearest spacing Tmin (> 0).
bool laneTotalsFit(int64_t maxAbsCost, int32_t positions, int32_t Tmin);

// The chain passes of a search over sets, every lane at once, on the costs
// and start totals already in t; Tmin > 0 and Tmax >= Tmin.
void chainPassesLanes(const UnknownCountSets &sets, int32_t Tmin, int32_t Tmax, CandidateLaneTables *t);

// firstLeast of every lane: value[lane] and at[lane].
void firstLeastLanes(const IntervalList *set, const int32_t *total, int32_t start, int32_t *value, int32_t *at);

// Uses the AVX2 forms where the processor has them (the default), or not;
// for tests of both.
void useCandidateLanesAvx2(bool use);

}  // namespace unknown_detail
