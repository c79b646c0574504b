/*
 * Splits a sampled series into a chain of pulses when the pulse count is not given, just limits on
 * it and on the distance between neighbouring starts. Position sets are made first from those
 * limits; fragment costs are then weighed at their positions, chain passes turn the costs into
 * least totals with predecessors, and the best end in the set of last starts is traced back to the
 * first pulse. seekPulsesOfUnknownQuantity lets every pulse take its own etalon and so needs one
 * run of the passes. recognizePulsesOfUnknownQuantity tries each etalon alone for the whole series
 * and returns the number of the best one. Both write the chain into the series and, when there is
 * one, the chains header.
 */
#include "unknown_search.h"

#include <algorithm>
#include <cstring>

#include "alloc.h"
#include "candidate_lanes.h"
#include "chain_pass_body.h"
#include "chains_header.h"
#include "criterion.h"
#include "known_chain.h"
#include "unknown_search_detail.h"

// ---- position sets -----------------------------------------------------------

namespace {

// Adds [lo, hi] (signed bounds) to the list; nothing when lo > hi. Positions
// above 65535 have no place in a list and are left out.
void addBounds(OwnerWnd owner, IntervalList *list, int64_t lo, int64_t hi)
{
    if (hi > 65535)
        hi = 65535;
    if (lo < 0)
        lo = 0;
    // Tested after the clipping, so a range wholly below 0 or wholly above 65535 has become empty
    // by now and is dropped here. The casts below would otherwise wrap it into a valid looking
    // one.
    if (lo > hi)
        return;
    addInterval(owner, list, static_cast<uint16_t>(lo), static_cast<uint16_t>(hi));
}

int64_t maxOf(int64_t a, int64_t b) { return a > b ? a : b; }
int64_t minOf(int64_t a, int64_t b) { return a < b ? a : b; }

}  // namespace

// Builds the sets of possible pulse starts, united over every allowed pulse count: minus for the
// first pulse, tilda for the later ones, plus for the last. The other three named sets split minus
// and tilda into disjoint parts. Returns 1 with all lists made, to be released by
// freeUnknownCountSets, or 0 after a message with the lists already released.
int makeUnknownCountSets(OwnerWnd owner, const SeriesHeader *series, uint16_t Tmin, uint16_t Tmax,
                         UnknownCountSets *sets)
{
    // Null slots first: when an allocation fails midway, freeUnknownCountSets walks all the slots,
    // including those not reached yet.
    std::memset(sets, 0, sizeof *sets);
    const uint16_t capacity = series->wMaxPulses;
    struct {
        IntervalList **slot;
        const char *text;
    } const order[] = {
        {&sets->minus, "Нет памяти для omega_minus!"},
        {&sets->tilda, "Нет памяти для omega_tilda!"},
        {&sets->plus, "Нет памяти для omega_plus!"},
        {&sets->firstOnly, "Нет памяти для omega_minus - omega_tilda!"},
        {&sets->both, "Нет памяти для omega_minus x omega_tilda!"},
        {&sets->work[0], "Нет памяти для omega_minus x omega_tilda!"},
        {&sets->work[1], "Нет памяти для omega_minus x omega_tilda!"},
        {&sets->laterOnly, "Нет памяти для omega_tilda - omega_minus!"},
    };
    for (const auto &o : order) {
        *o.slot = getIntervalList(owner, nullptr, capacity);
        if (!*o.slot) {
            showMessage(owner, o.text, nullptr, MSG_OK);
            freeUnknownCountSets(sets);
            return 0;
        }
    }

    // Bounds of pulse k of a series of M pulses (64-bit: equal to the 32-bit
    // values wherever those do not overflow).
    const int64_t N = series->dwSeriesSize, n = series->wImpulseSize;
    // Signed 64-bit copies, because the bounds below go negative as a matter of course and
    // addBounds relies on seeing the sign.
    const int64_t tmin = Tmin, tmax = Tmax;
    // Pulse k has k distances of at least Tmin before it, and the M - k stretches from it to the
    // end of the series cover at most Tmax each. With N = 100, n = 10, Tmin = 20, Tmax = 30 and M
    // = 4, pulse 3 starts no earlier than max(60, 70) = 70.
    auto lo = [&](int64_t M, int64_t k) { return maxOf(k * tmin, N - tmax * (M - k)); };
    // The mirror bound: the first pulse ends by Tmax and each later one at most Tmax further on,
    // while the M - 1 - k pulses still to come need Tmin each and the last must end inside the
    // series. In the same example pulse 0 starts no later than min(20, 30) = 20. For M = 2 its
    // range would be 40..20, which is empty, so that count adds nothing for it.
    auto hi = [&](int64_t M, int64_t k) { return minOf((k + 1) * tmax - n, N - n - tmin * (M - 1 - k)); };
    // A series has at least one pulse.
    const int64_t first = series->wMinPulses > 0 ? series->wMinPulses : 1, last = series->wMaxPulses;
    for (int64_t M = first; M <= last; ++M)
        addBounds(owner, sets->minus, lo(M, 0), hi(M, 0));
    // k runs up to M - 1, so last pulses are in tilda too; a count of one pulse adds nothing here.
    for (int64_t M = first; M <= last; ++M)
        for (int64_t k = 1; k < M; ++k)
            addBounds(owner, sets->tilda, lo(M, k), hi(M, k));
    // Each range added here is also in tilda, or in minus when M is 1. Every possible end
    // therefore lies in the union of minus and tilda, the positions where costs are computed. A
    // chain of one pulse ends at its own first start.
    for (int64_t M = first; M <= last; ++M)
        addBounds(owner, sets->plus, lo(M, M - 1), hi(M, M - 1));

    // Same capacities: the copies reuse the lists made above.
    copyIntervalList(owner, sets->firstOnly, sets->minus);
    // Starts that can belong to a first pulse and to no later one.
    cutIntervalList(owner, sets->firstOnly, sets->tilda);
    copyIntervalList(owner, sets->both, sets->minus);
    // Starts that can be either; the two work lists are scratch for the intersection and carry no
    // result.
    intersectIntervalListUsing(owner, sets->both, sets->tilda, sets->work[0], sets->work[1]);
    copyIntervalList(owner, sets->laterOnly, sets->tilda);
    cutIntervalList(owner, sets->laterOnly, sets->minus);
    return 1;
}

// Releases the lists of a full or a partly built set, provided the struct was zeroed before the
// first list was made. Each slot takes what freeIntervalList returns. A list added to
// UnknownCountSets has to be added here and to the table in makeUnknownCountSets.
void freeUnknownCountSets(UnknownCountSets *sets)
{
    IntervalList **all[] = {&sets->minus, &sets->tilda,    &sets->plus,    &sets->firstOnly,
                            &sets->both,  &sets->work[0],  &sets->work[1], &sets->laterOnly};
    for (IntervalList **l : all)
        *l = freeIntervalList(*l);
}

// ---- shared pieces -----------------------------------------------------------

namespace unknown_detail {

namespace {

// One candidate in 64-bit values.
struct ScalarOps {
    // V is the type of costs and totals, P that of positions. The search templates are written in
    // terms of these types and the operations below, so a change here reaches firstLeast,
    // makeSuffixMinima and the chain passes of runPasses.
    typedef int64_t V;
    typedef int32_t P;
    static KV_PASS_INLINE bool less(V a, V b) { return a < b; }
    // Either way about half the time: told so, the compiler selects
    // instead of branching.
    static KV_PASS_INLINE bool lessEqual(V a, V b) { return __builtin_expect_with_probability(a <= b, 1, 0.5); }
    template <class T>
    static KV_PASS_INLINE T pick(bool c, T a, T b)
    {
        return c ? a : b;
    }
    static KV_PASS_INLINE V values(int64_t v) { return v; }
    static KV_PASS_INLINE P positions(int32_t p) { return p; }
    static KV_PASS_INLINE bool either(bool a, bool b) { return a || b; }
};

}  // namespace

// Saturates instead of wrapping: a total of 3000000000 becomes 2147483647 and still compares as a
// bad distance, where a plain cast would make it negative and thus the best.
int32_t toDistance(int64_t total)
{
    if (total > INT32_MAX)
        return INT32_MAX;
    if (total < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(total);
}

// Merges two lists, each with ascending begins, into ascending inclusive ranges that neither
// overlap nor touch. [0,5] [20,30] with [6,9] [25,40] gives [0,9] [20,40]. Returns the number of
// ranges; from and to need room for the intervals of both lists together, when nothing merges.
int32_t unionRanges(const IntervalList *a, const IntervalList *b, int32_t *from, int32_t *to)
{
    int32_t count = 0;
    int i = 0, j = 0;
    const int na = a->wIntervals, nb = b->wIntervals;
    while (i < na || j < nb) {
        int32_t s, e;
        if (j >= nb || (i < na && a->lpBegins[i] <= b->lpBegins[j])) {
            s = a->lpBegins[i];
            e = a->lpEnds[i++];
        } else {
            s = b->lpBegins[j];
            e = b->lpEnds[j++];
        }
        // Repeats until neither list reaches the range, since an interval taken from one list may
        // extend the end far enough to meet the next of the other. e + 1 joins neighbours as well
        // as overlaps; e is 32 bits wide, so an end of 65535 does not wrap.
        for (;;) {
            if (i < na && a->lpBegins[i] <= e + 1) {
                if (a->lpEnds[i] > e)
                    e = a->lpEnds[i];
                ++i;
            } else if (j < nb && b->lpBegins[j] <= e + 1) {
                if (b->lpEnds[j] > e)
                    e = b->lpEnds[j];
                ++j;
            } else {
                break;
            }
        }
        from[count] = s;
        to[count] = e;
        ++count;
    }
    return count;
}

// The 64-bit search for the least total over the positions of a set. The position is returned and
// the total goes to *value; callers take a negative position as no end found below start.
int32_t firstLeast(const IntervalList *set, const int64_t *total, int64_t start, int64_t *value)
{
    int32_t at;
    firstLeastOf<ScalarOps>(set, total, start, value, &at);
    return at;
}

// Follows predecessors from end back to a position outside 0..positions-1 and writes the starts in
// time order. The predecessor of p is at pred[stride * p], which lets one candidate be read out of
// interleaved tables. Returns the number of starts written, 0 when end itself is outside the
// table.
int32_t traceChainStrided(const int32_t *pred, int32_t stride, int32_t positions, int32_t end, int32_t capacity,
                          int32_t *starts)
{
    const std::size_t step = static_cast<std::size_t>(stride);
    int32_t length = 0;
    // Counts first, because the place of the last pulse in starts depends on the length. The limit
    // on length ends the walk even if predecessors formed a loop.
    for (int32_t p = end; p >= 0 && p < positions && length < positions; p = pred[step * p])
        ++length;
    const int32_t kept = length < capacity ? length : capacity;
    int32_t p = end;
    // Walks the same path again, filling from the back. A chain longer than capacity loses its
    // latest pulses: 0, 20, 40 with capacity 2 leaves 0, 20. The skipped pulses must still be
    // stepped through to reach the earlier ones.
    for (int32_t idx = length - 1; idx >= 0; --idx) {
        if (idx < kept)
            starts[idx] = p;
        p = pred[step * p];
    }
    return kept;
}

int32_t traceChain(const int32_t *pred, int32_t positions, int32_t end, int32_t capacity, int32_t *starts)
{
    return traceChainStrided(pred, 1, positions, end, capacity, starts);
}

// Places the minima values and their positions in block and returns the first byte after them. The
// values come first, so block must be aligned for int64_t; the returned address is sure to be
// aligned for int32_t only. The space taken has to agree with windowMinimaBytes.
char *layWindowMinima(char *block, int32_t positions, WindowMinima *w)
{
    int64_t *v = reinterpret_cast<int64_t *>(block);
    w->suffix = v;
    int32_t *at = reinterpret_cast<int32_t *>(v + positions);
    w->suffixAt = at;
    return reinterpret_cast<char *>(at + positions);
}

void makeSuffixMinima(const int64_t *value, int32_t first, int32_t width, int64_t *suffix, int32_t *suffixAt)
{
    suffixMinimaOf<ScalarOps>(value, first, width, suffix, suffixAt);
}


}  // namespace unknown_detail

using namespace unknown_detail;
using knownchain::writeDetected;

// ---- the single-etalon searches --------------------------------------------------

namespace {

// Tables over the positions 0..N-1 and the chain arrays; the kept windows
// are made for the pulses of the chain found only.
struct PositionTables {
    int64_t *cost;     // fragment cost
    int64_t *total;    // chain total
    int32_t *pred;     // predecessor
    // Working space of the chain passes; nothing is read from it afterwards.
    WindowMinima window;
    // One entry per pulse of the traced chain, up to the chain capacity: start, etalon number, and
    // the first and last sample of the kept window.
    int32_t *chainStart, *chainEtalon, *chainFirst, *chainLast;
};

// Must count what layPositionTables lays out: two 64-bit tables, the window minima, the
// predecessors and four chain arrays. For N = 1000 and capacity 10 the last two parts take (1000 +
// 40) * 4 = 4160 bytes. An array added in one place and not the other runs into whatever follows
// the tables.
std::size_t positionTablesSize(int32_t N, int32_t capacity)
{
    return 2 * static_cast<std::size_t>(N) * sizeof(int64_t) + windowMinimaBytes(N) +
           (static_cast<std::size_t>(N) + 4 * static_cast<std::size_t>(capacity)) * sizeof(int32_t);
}

// Lays the tables out in block (8-byte values first).
void layPositionTables(char *block, int32_t N, int32_t capacity, PositionTables *t)
{
    // The block must be aligned for int64_t. The chain arrays end the layout, and both searches
    // put their further arrays directly at chainLast + capacity.
    int64_t *w = reinterpret_cast<int64_t *>(block);
    t->cost = w;
    t->total = w + N;
    int32_t *v = reinterpret_cast<int32_t *>(
        layWindowMinima(reinterpret_cast<char *>(w + 2 * static_cast<std::size_t>(N)), N, &t->window));
    t->pred = v;
    v += N;
    t->chainStart = v;
    t->chainEtalon = v + capacity;
    t->chainFirst = v + 2 * capacity;
    t->chainLast = v + 3 * capacity;
}

// Costs are computed inside the ranges alone, so the other positions keep the start value given
// here.
void resetPositionTables(PositionTables *t, int32_t N)
{
    std::fill(t->cost, t->cost + N, kTableStart);
    std::fill(t->total, t->total + N, kTableStart);
    std::fill(t->pred, t->pred + N, static_cast<int32_t>(kTableStart));
}

// Steps 1 and 2: fragment costs over the ranges of omega_minus + omega_tilda,
// then the chain passes in their order.
void runPasses(const UnknownCountSets &sets, const EtalonCriterion *list, int32_t count, const int16_t *x,
               uint16_t Tmin, uint16_t Tmax, CriterionCost *scratch, int32_t ranges, const int32_t *rangeFrom,
               const int32_t *rangeTo, PositionTables *t)
{
    // With several etalons the table gets the least cost over the list at each position; which
    // etalon gave it is not stored and is found again for the pulses of the chain. An empty list
    // leaves the start values in place.
    for (int32_t r = 0; r < ranges && count > 0; ++r)
        bestKeptCostsOverRange(list, count, x, rangeFrom[r], rangeTo[r], t->cost, scratch);
    chainPassesOf<ScalarOps>(sets, Tmin, Tmax, t->cost, t->total, t->pred, t->window.suffix, t->window.suffixAt);
}

}  // namespace

namespace unknown_detail {

// The smaller of the largest pulse count and the room in the detected arrays of the series, so a
// chain traced with this capacity fits them.
int32_t chainCapacity(const SeriesHeader *series)
{
    return series->wMaxPulses < series->wPulsesCapacity ? series->wMaxPulses : series->wPulsesCapacity;
}

// Takes the sought count from chain 0, or 0 when the header holds no chain. Call it after each
// offer, as an offer may replace chain 0.
void setSoughtFromChainZero(ChainsHeader *chains)
{
    chains->wSeekingPulsesQuantity =
        chains->wPretenders > 0 ? static_cast<uint16_t>(chains->pulsesQuantity[0]) : 0;
}

}  // namespace unknown_detail

// Finds the best chain in which each pulse may be of a different etalon from the list. The list
// holds numbers counted from 1. Returns 1 once the search has run, even if no chain was found, and
// 0 when memory ran out.
int32_t seekPulsesOfUnknownQuantity(OwnerWnd owner, const PulseHeader *etalons, uint16_t listCount,
                                    const uint16_t *list, uint16_t Tmin, uint16_t Tmax, uint16_t P,
                                    ChainsHeader *chains, SeriesHeader *series)
{
    const int32_t N = tablePositions(series), n = series->wImpulseSize;
    const int32_t capacity = chainCapacity(series);
    EtalonCriterion *criteria = kvAllocArray<EtalonCriterion>(listCount);
    if (!criteria) {
        showMessage(owner, "Нет памяти для EtalonsPartialEnergy!", nullptr, MSG_OK);
        return 0;
    }
    const std::size_t rowSize = criterionRowSize(n);
    // unionRanges can return at most the intervals of both lists, each of which was made for
    // wMaxPulses.
    const std::size_t rangeCount = 2 * static_cast<std::size_t>(series->wMaxPulses) + 1;
    // One block holds the criterion rows, the scratch, the position tables and the two range
    // arrays, in this order. The sizes here and the pointer steps below must be changed together.
    const std::size_t bytes = (listCount * rowSize + criterionScratchSize(n)) * sizeof(CriterionCost) +
                              positionTablesSize(N, capacity) + 2 * rangeCount * sizeof(int32_t);
    char *indexes = static_cast<char *>(kvAlloc(bytes));
    if (!indexes) {
        showMessage(owner, "Нет памяти для indexes!", nullptr, MSG_OK);
        kvFree(criteria);
        return 0;
    }
    CriterionCost *rows = reinterpret_cast<CriterionCost *>(indexes);
    CriterionCost *scratch = rows + listCount * rowSize;
    PositionTables t;
    layPositionTables(reinterpret_cast<char *>(scratch + criterionScratchSize(n)), N, capacity, &t);
    int32_t *rangeFrom = t.chainLast + capacity;
    int32_t *rangeTo = rangeFrom + rangeCount;

    // An etalon listed again never beats its first listing: weigh each once.
    int32_t count = 0;
    // The list 3, 5, 3 leaves two criteria. Rows are placed by count and not by i, so criteria and
    // rows stay dense for the calls that take the first count entries.
    for (int32_t i = 0; i < listCount; ++i) {
        bool seen = false;
        for (int32_t k = 0; k < i && !seen; ++k)
            seen = list[k] == list[i];
        if (!seen) {
            prepareEtalonCriterion(etalons[list[i] - 1].lpData, n, P, list[i], rows + count * rowSize,
                                   &criteria[count]);
            ++count;
        }
    }

    clearChainsHeader(chains, 0, 0, series->wMaxPulses);
    UnknownCountSets sets;
    if (!makeUnknownCountSets(owner, series, Tmin, Tmax, &sets)) {
        kvFree(indexes);
        kvFree(criteria);
        return 0;
    }
    resetPositionTables(&t, N);
    // The union avoids weighing a position twice when it can be both a first and a later start.
    const int32_t ranges = unionRanges(sets.minus, sets.tilda, rangeFrom, rangeTo);
    runPasses(sets, criteria, count, series->lpNoisyData, Tmin, Tmax, scratch, ranges, rangeFrom, rangeTo, &t);

    int64_t endTotal;
    const int32_t end = firstLeast(sets.plus, t.total, kTableStart, &endTotal);
    int32_t pulses = 0;
    // Stays at this limit, with no pulses, when no end is good enough; that empty chain is still
    // written and offered below.
    int32_t distance = static_cast<int32_t>(kFoundLimit);
    if (end >= 0 && endTotal < kFoundLimit) {
        distance = toDistance(endTotal);
        pulses = traceChain(t.pred, N, end, capacity, t.chainStart);
        // The kept windows (and etalons) of the chain's pulses only.
        for (int32_t j = 0; j < pulses; ++j) {
            const KeptPart whole = {0, 0, 0, n - 1};
            // The tables kept costs alone, so the etalon and window behind each pulse are worked
            // out again from its start.
            const KeptPart p = count > 0 ? bestKeptPartOverList(criteria, count,
                                                                series->lpNoisyData + t.chainStart[j], scratch)
                                         : whole;
            t.chainEtalon[j] = p.etalon;
            t.chainFirst[j] = p.first;
            t.chainLast[j] = p.last;
        }
    }
    writeDetected(series, pulses, t.chainStart, t.chainEtalon, t.chainFirst, t.chainLast);
    if (chains) {
        offerToChainsHeader(chains, distance, pulses, t.chainEtalon, t.chainStart, t.chainFirst, t.chainLast);
        setSoughtFromChainZero(chains);
    }
    freeUnknownCountSets(&sets);
    kvFree(indexes);
    kvFree(criteria);
    return 1;
}

namespace {

// Costs of the batch's candidates at the positions of the ranges, from
// their columns (column j at columns + j * positions) into the lane tables,
// and the start value into their totals. Lanes without a candidate repeat
// the first one: their results are not read, and their totals stay within
// the same bound.
void laneCostsFromColumns(int32_t batch, const CriterionCost *columns, int32_t positions, int32_t ranges,
                          const int32_t *from, const int32_t *to, int32_t *laneCost, int32_t *laneTotal)
{
    const CriterionCost *column[kCandidateLanes];
    // The source pointers are fixed before the loops, so the inner loop runs over all lanes
    // without testing for a short batch.
    for (int32_t j = 0; j < kCandidateLanes; ++j)
        column[j] = columns + static_cast<std::size_t>(j < batch ? j : 0) * positions;
    for (int32_t r = 0; r < ranges; ++r) {
        const int32_t last = to[r];
        for (int32_t k = from[r]; k <= last; ++k) {
            // The lane tables are interleaved: lane j of position k is at kCandidateLanes * k + j.
            // With eight lanes, lane 2 of position 5 is entry 42.
            int32_t *cost = laneCost + kCandidateLanes * static_cast<std::size_t>(k);
            int32_t *total = laneTotal + kCandidateLanes * static_cast<std::size_t>(k);
            for (int32_t j = 0; j < kCandidateLanes; ++j) {
                // Narrowing is allowed because the caller comes here only after laneTotalsFit
                // accepted the cost bound of the batch.
                cost[j] = static_cast<int32_t>(column[j][k]);
                total[j] = static_cast<int32_t>(kTableStart);
            }
        }
    }
}

// A bound on the size of every fragment cost of etalon e over samples of at
// most `sample` in size: |e[i] (e[i] - 2 x)| <= |e[i]| (|e[i]| + 2 |x|).
int64_t costBound(const int16_t *e, int32_t n, int64_t sample)
{
    // Sizes are added and not signed terms, so nothing cancels and a sum over any part of the
    // etalon is within the bound too. For e = {3, -2} and sample = 10: 3 * 23 + 2 * 22 = 113.
    int64_t bound = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int64_t a = e[i] < 0 ? -static_cast<int64_t>(e[i]) : e[i];
        bound += a * (a + 2 * sample);
    }
    return bound;
}

}  // namespace

// Tries every etalon of the list as the only one in the series and returns the number of the one
// with the least chain total; on a tie the earlier listing wins. Returns kNoCandidate when no
// total is below the limits or the tables cannot be allocated, and 0 when the criteria or the
// position sets cannot. chains may be null; the best chain is then kept locally.
uint16_t recognizePulsesOfUnknownQuantity(OwnerWnd owner, const PulseHeader *etalons, uint16_t listCount,
                                          const uint16_t *list, uint16_t Tmin, uint16_t Tmax, uint16_t P,
                                          ChainsHeader *chains, SeriesHeader *series)
{
    const int32_t N = tablePositions(series), n = series->wImpulseSize;
    const int32_t capacity = chainCapacity(series);
    const std::size_t rowSize = criterionRowSize(n);
    // Criteria of one batch of candidates.
    char *indexes = static_cast<char *>(kvAlloc((kCandidateLanes * rowSize + criterionScratchSize(n)) *
                                                    sizeof(CriterionCost) +
                                                kCandidateLanes * sizeof(EtalonCriterion)));
    if (!indexes) {
        showMessage(owner, "Нет памяти для indexes!", nullptr, MSG_OK);
        return 0;
    }
    CriterionCost *rows = reinterpret_cast<CriterionCost *>(indexes);
    CriterionCost *scratch = rows + kCandidateLanes * rowSize;
    EtalonCriterion *criteria = reinterpret_cast<EtalonCriterion *>(scratch + criterionScratchSize(n));

    if (chains) {
        chains->wQuanPulses = series->wImpulseQuantity;
        chains->wSeekingPulsesQuantity = 0;
        chains->wPretenders = 0;
    }
    UnknownCountSets sets;
    if (!makeUnknownCountSets(owner, series, Tmin, Tmax, &sets)) {
        kvFree(indexes);
        return 0;
    }
    // Tables, chain arrays, the best chain offered (kept here when there is no
    // chains header), the ranges of omega_minus + omega_tilda and the lane
    // tables.
    const std::size_t rangeCount = 2 * static_cast<std::size_t>(series->wMaxPulses) + 1;
    // Rounded up to a multiple of 8, for example 100 to 104, so the cost columns and lane tables
    // behind these arrays start on an 8-byte boundary.
    const std::size_t ownTables =
        (positionTablesSize(N, capacity) +
         (4 * static_cast<std::size_t>(capacity) + 2 * rangeCount) * sizeof(int32_t) + 7) &
        ~static_cast<std::size_t>(7);
    const std::size_t columnBytes = static_cast<std::size_t>(kCandidateLanes) * N * sizeof(CriterionCost);
    // The memory is not cleared: each table has to be filled before it is read, which is what
    // lanesReady, tablesReady and the fills per batch or candidate look after.
    char *tables = static_cast<char *>(kvAllocUninit(ownTables + columnBytes + candidateLaneTablesBytes(N)));
    if (!tables) {
        series->wDetectedPulses = 0;
        freeUnknownCountSets(&sets);
        kvFree(indexes);
        return kNoCandidate;
    }
    PositionTables t;
    layPositionTables(tables, N, capacity, &t);
    int32_t *bestStart = t.chainLast + capacity;
    int32_t *bestEtalon = bestStart + capacity;
    int32_t *bestFirst = bestEtalon + capacity;
    int32_t *bestLast = bestFirst + capacity;
    int32_t *rangeFrom = bestLast + capacity;
    int32_t *rangeTo = rangeFrom + rangeCount;
    CandidateLaneTables lanes;
    CriterionCost *costColumns = reinterpret_cast<CriterionCost *>(tables + ownTables);
    layCandidateLaneTables(tables + ownTables + columnBytes, N, &lanes);
    int32_t bestPulses = 0;
    int64_t bestOffered = 0;
    bool offered = false;

    // A candidate has to get below this limit to become the result. Its chain may be offered all
    // the same, so the returned number and the kept chains are decided separately.
    int64_t bestTotal = kFoundLimit;
    uint16_t result = kNoCandidate;
    const int32_t ranges = unionRanges(sets.minus, sets.tilda, rangeFrom, rangeTo);
    bool lanesReady = false, tablesReady = false;
    // The candidates eight at a time, side by side in 32 bits where the
    // totals fit; one by one in 64 bits otherwise.
    const bool lanesApply = Tmin > 0 && Tmax >= Tmin;
    // Found once for the whole series, since each batch needs it for its cost bound. The value is
    // widened before the sign change, so -32768 counts as 32768.
    int64_t largestSample = 0;
    for (int32_t k = 0; k < N; ++k) {
        const int64_t v = series->lpNoisyData[k];
        largestSample = std::max(largestSample, v < 0 ? -v : v);
    }
    // A list of 19 gives batches of 8, 8 and 3 with eight lanes. The rows and criteria are
    // overwritten by the next batch, so everything needed from a candidate is taken before its
    // batch ends.
    for (int32_t c0 = 0; c0 < listCount; c0 += kCandidateLanes) {
        const int32_t batch = listCount - c0 < kCandidateLanes ? listCount - c0 : kCandidateLanes;
        for (int32_t j = 0; j < batch; ++j) {
            const uint16_t number = list[c0 + j];
            prepareEtalonCriterion(etalons[number - 1].lpData, n, P, number, rows + j * rowSize, &criteria[j]);
        }
        int64_t largest = 0;
        for (int32_t j = 0; j < batch; ++j)
            largest = std::max(largest, costBound(criteria[j].samples, n, largestSample));
        // Decided for the batch as a whole: one etalon with a large bound sends all of its batch
        // through the 64-bit tables. The order of the test also keeps a zero Tmin away from
        // laneTotalsFit.
        const bool side = lanesApply && laneTotalsFit(largest, N, Tmin);
        int32_t laneTotal[kCandidateLanes], laneEnd[kCandidateLanes];
        if (side) {
            if (!lanesReady) {
                // Positions outside the ranges are read as predecessors but
                // never written: their totals get the start value once. The
                // costs and predecessors are read only where a batch wrote them.
                int32_t from = 0;
                // Fills the gaps before, between and after the ranges, hence one turn more than
                // there are ranges. With N = 50 and ranges 5..9 and 20..29 these are 0..4, 10..19
                // and 30..49. It relies on unionRanges giving ascending ranges that do not
                // overlap.
                for (int32_t r = 0; r <= ranges; ++r) {
                    const int32_t to = r < ranges ? rangeFrom[r] : N;
                    std::fill(lanes.total + kCandidateLanes * static_cast<std::size_t>(from),
                              lanes.total + kCandidateLanes * static_cast<std::size_t>(to),
                              static_cast<int32_t>(kTableStart));
                    if (r < ranges)
                        from = rangeTo[r] + 1;
                }
                lanesReady = true;
            }
            // One criterion per call and a column for each candidate, so the costs of different
            // etalons are not merged into one minimum as in the other search.
            for (int32_t j = 0; j < batch; ++j)
                for (int32_t r = 0; r < ranges; ++r)
                    bestKeptCostsOverRange(&criteria[j], 1, series->lpNoisyData, rangeFrom[r], rangeTo[r],
                                           costColumns + static_cast<std::size_t>(j) * N, scratch);
            laneCostsFromColumns(batch, costColumns, N, ranges, rangeFrom, rangeTo, lanes.cost, lanes.total);

            chainPassesLanes(sets, Tmin, Tmax, &lanes);
            firstLeastLanes(sets.plus, lanes.total, static_cast<int32_t>(kOfferLimit), laneTotal, laneEnd);
        }

        for (int32_t j = 0; j < batch; ++j) {
            const EtalonCriterion &criterion = criteria[j];
            const uint16_t number = list[c0 + j];
            // The hypothesis offered: any end below nine nines yields a chain.
            // The first least end below the table's start value is the same
            // position, when the least is below it.
            int64_t offerTotal;
            int32_t offerEnd;
            const int32_t *pred;
            int32_t stride;
            // From here on both ways look alike: a total, an end, and a predecessor table with its
            // stride. Lane j starts at pred + j and steps by the number of lanes.
            if (side) {
                offerTotal = laneTotal[j];
                offerEnd = laneEnd[j];
                pred = lanes.pred + j;
                stride = kCandidateLanes;
            } else {
                // Done at the first 64-bit candidate and not again; it gives the costs outside the
                // ranges their start value, which later runs leave alone.
                if (!tablesReady) {
                    resetPositionTables(&t, N);
                    tablesReady = true;
                }
                // Start values again: every candidate rewrites the costs and
                // predecessors wherever it reads them, so only the totals need it.
                std::fill(t.total, t.total + N, kTableStart);
                runPasses(sets, &criterion, 1, series->lpNoisyData, Tmin, Tmax, scratch, ranges, rangeFrom, rangeTo,
                          &t);
                offerEnd = firstLeast(sets.plus, t.total, kOfferLimit, &offerTotal);
                pred = t.pred;
                stride = 1;
            }
            if (offerEnd >= 0 && offerTotal < kTableStart && offerTotal < bestTotal) {
                bestTotal = offerTotal;
                result = number;
            }
            // Only a chain that is kept needs its pulses and kept windows.
            const int32_t distance = toDistance(offerTotal);
            // Asked before tracing, so rejected candidates cost no walk and no window search.
            // Without a header the first candidate is kept whatever its distance, and later ones
            // must be strictly better.
            const bool keep = chains ? chainsHeaderKeeps(chains, distance) : !offered || distance < bestOffered;
            if (!keep)
                continue;
            // Stays 0 when no end was found; the candidate is then kept as a chain without pulses.
            int32_t pulses = 0;
            if (offerEnd >= 0)
                pulses = traceChainStrided(pred, stride, N, offerEnd, capacity, t.chainStart);
            for (int32_t k = 0; k < pulses; ++k) {
                const KeptPart p = bestKeptPart(criterion, series->lpNoisyData + t.chainStart[k], scratch);
                t.chainEtalon[k] = number;
                t.chainFirst[k] = p.first;
                t.chainLast[k] = p.last;
            }
            if (chains) {
                offerToChainsHeader(chains, distance, pulses, t.chainEtalon, t.chainStart, t.chainFirst,
                                    t.chainLast);
                setSoughtFromChainZero(chains);
            } else {
                offered = true;
                bestOffered = distance;
                bestPulses = pulses;
                // Copied out because the chain arrays of t are overwritten by the next candidate
                // that is kept.
                std::memcpy(bestStart, t.chainStart, pulses * sizeof(int32_t));
                std::memcpy(bestEtalon, t.chainEtalon, pulses * sizeof(int32_t));
                std::memcpy(bestFirst, t.chainFirst, pulses * sizeof(int32_t));
                std::memcpy(bestLast, t.chainLast, pulses * sizeof(int32_t));
            }
        }
    }

    if (chains) {
        // The answer is read back from chain 0 of the header. Its count is cut to the room in the
        // detected arrays and to the header's own wMaxPulses before the copy.
        int32_t pulses = chains->wSeekingPulsesQuantity;
        if (pulses > capacity)
            pulses = capacity;
        if (pulses > chains->wMaxPulses)
            pulses = chains->wMaxPulses;
        series->wDetectedPulses = static_cast<uint16_t>(pulses);
        for (int32_t j = 0; j < pulses; ++j) {
            series->lpDetectedPositions[j] = chains->positionsList[0][j];
            series->lpDetectedEtalons[j] = chains->pulsesList[0][j];
            series->lpDetectedCutBegins[j] = chains->cutBeginsList[0][j];
            series->lpDetectedCutEnds[j] = chains->cutEndsList[0][j];
        }
    } else {
        writeDetected(series, bestPulses, bestStart, bestEtalon, bestFirst, bestLast);
    }
    freeUnknownCountSets(&sets);
    kvFree(tables);
    kvFree(indexes);
    return result;
}
