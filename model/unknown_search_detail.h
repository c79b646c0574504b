// Pieces shared by the unknown-count searches of single etalons and of tuples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interval_list.h"
#include "series_header.h"

struct ChainsHeader;

namespace unknown_detail {

const int64_t kTableStart = 99999999;   // start value of the tables; no predecessor in the third pass
const int64_t kFoundLimit = 9999999;    // an end below it is a found chain
const int64_t kOfferLimit = 999999999;  // recognition: any end below it is offered
const uint16_t kNoCandidate = 65535;

// Positions the tables cover: the sets hold 16-bit positions only.
inline int32_t tablePositions(const SeriesHeader *series)
{
    return series->dwSeriesSize > 65536u ? 65536 : static_cast<int32_t>(series->dwSeriesSize);
}

// Room of the chain arrays: wMaxPulses, and never more than the series holds.
int32_t chainCapacity(const SeriesHeader *series);

// A 64-bit total as a distance of the chains header (saturated).
int32_t toDistance(int64_t total);

// Ranges covering the positions of a or b (at most a + b intervals); their count.
int32_t unionRanges(const IntervalList *a, const IntervalList *b, int32_t *from, int32_t *to);

// First position of set with the least total below start (-1 when none);
// *value gets that total, or start.
int32_t firstLeast(const IntervalList *set, const int64_t *total, int64_t start, int64_t *value);

// Follows the predecessors from end while they are positions of the table
// (0..positions-1) and writes the first `capacity` starts of the chain in
// series order; a chain that visits more cells than there are has looped and
// is cut there. Returns the starts written.
int32_t traceChain(const int32_t *pred, int32_t positions, int32_t end, int32_t capacity, int32_t *starts);
// The same over a table whose predecessor of position p is pred[stride * p].
int32_t traceChainStrided(const int32_t *pred, int32_t stride, int32_t positions, int32_t end, int32_t capacity,
                          int32_t *starts);

// Predecessor minima over windows [a, b] of one length that move to the
// right, by blocks of that length: the suffix minima of a's block (made once
// b has left it, so its values are final) and the running minimum of b's
// block up to b. The smallest position wins ties. This holds the storage of
// the suffix minima and the running minimum.
struct WindowMinima {
    int64_t *suffix;  // per position of a's block: least from it to the block's end
    int32_t *suffixAt;
    int64_t prefix;   // running minimum of b's block
    int32_t prefixAt;
};

// Storage of one WindowMinima over `positions` values, in bytes.
inline std::size_t windowMinimaBytes(int32_t positions)
{
    return static_cast<std::size_t>(positions) * (sizeof(int64_t) + sizeof(int32_t));
}
// Lays the tables out in block (8-byte aligned); returns the byte after them.
char *layWindowMinima(char *block, int32_t positions, WindowMinima *w);
// Suffix minima of value[first .. first + width - 1]; ties to the smaller position.
void makeSuffixMinima(const int64_t *value, int32_t first, int32_t width, int64_t *suffix, int32_t *suffixAt);

// wSeekingPulsesQuantity = pulse count of chain 0 (0 for an empty header).
void setSoughtFromChainZero(ChainsHeader *chains);

}  // namespace unknown_detail
