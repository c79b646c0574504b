/*
 * Finds the cheapest chain of a known number of pulses in a noisy series, with neighbouring starts
 * Tmin..Tmax apart and each pulse inside its own window. A search sizes its tables from the
 * windows, takes its storage in allocWorkOrTell, sets up etalons, memo and windows, and calls
 * runChain, which fills one row per pulse and walks back from the best end. The criterion is
 * computed in blocks on demand and kept in the memo, which must be reset whenever its etalons
 * change. One search lets each pulse take its own etalon; the other runs a whole chain per etalon.
 */
#include "known_search.h"

#include <climits>
#include <cstring>

#include "alloc.h"
#include "known_chain.h"

namespace knownchain {

namespace {

// Carves the arrays of a plan out of one block: called once without a base
// to size the block, then with it.
struct Carver {
    char *base;
    std::size_t used;
    template <typename T>
    T *take(std::size_t count)
    {
        // Rounds up to a multiple of 8 so that each array is aligned whatever came before it: 13
        // used bytes become 16. The block itself must start on such a boundary.
        used = (used + 7) & ~static_cast<std::size_t>(7);
        T *p = base ? reinterpret_cast<T *>(base + used) : nullptr;
        used += count * sizeof(T);
        return p;
    }
};

// Runs twice over the same plan and must take the same arrays in the same order both times, or the
// second pass would not match the size found by the first. The sizing pass only counts and leaves
// null pointers in *w.
void carve(const Plan &p, Carver &c, Work *w)
{
    const std::size_t K = static_cast<std::size_t>(p.K);
    const std::size_t N = static_cast<std::size_t>(p.N);
    CriterionCost *cells = c.take<CriterionCost>(p.cells);
    w->criterionRows = c.take<CriterionCost>(static_cast<std::size_t>(p.criteria) * criterionRowSize(p.n));
    w->scratch = c.take<CriterionCost>(criterionScratchSize(p.n));
    CriterionCost *memoCost = c.take<CriterionCost>(static_cast<std::size_t>(p.memos) * N);
    w->criteria = c.take<EtalonCriterion>(static_cast<std::size_t>(p.criteria));
    w->memos = c.take<CriterionMemo>(static_cast<std::size_t>(p.memos));
    // One flag per block of starts: N = 100 gives 7 flags, and start 99 falls in block 6.
    const std::size_t blocks = N / kMemoBlock + 1;
    int32_t *memoInts = c.take<int32_t>(static_cast<std::size_t>(p.memos) * (3 * N + blocks));
    w->run.lo = c.take<int32_t>(K);
    w->run.hi = c.take<int32_t>(K);
    // The longest range that the sliding minimum in runChain covers: a row's width plus Tmax -
    // Tmin.
    const std::size_t span = static_cast<std::size_t>(p.maxWidth) + p.spread;
    w->run.prefixMin = c.take<CriterionCost>(span);
    w->run.suffixMin = c.take<CriterionCost>(span);
    w->run.start = c.take<int32_t>(K);
    w->run.etalon = c.take<int32_t>(K);
    w->run.first = c.take<int32_t>(K);
    w->run.last = c.take<int32_t>(K);
    w->tupleFirst = c.take<int32_t>(K);
    w->tupleLast = c.take<int32_t>(K);
    const std::size_t kept = p.keptChain ? K : 0;
    w->keptStart = c.take<int32_t>(kept);
    w->keptEtalon = c.take<int32_t>(kept);
    w->keptFirst = c.take<int32_t>(kept);
    w->keptLast = c.take<int32_t>(kept);
    w->keptTupleFirst = c.take<int32_t>(kept);
    w->keptTupleLast = c.take<int32_t>(kept);
    if (!c.base)
        return;
    for (int32_t m = 0; m < p.memos; ++m) {
        CriterionMemo &mm = w->memos[m];
        mm.list = nullptr;
        mm.count = 0;
        mm.cost = memoCost + static_cast<std::size_t>(m) * N;
        mm.etalon = memoInts + static_cast<std::size_t>(m) * (3 * N + blocks);
        mm.first = mm.etalon + N;
        mm.last = mm.first + N;
        mm.done = mm.last + N;
    }
    // Rows are laid out by runChain once the windows are known; the first
    // row starts at the base of the cells.
    if (p.K > 0)
        w->run.rows[0] = cells;
}

// Makes sure the criterion is computed at the starts lo..hi: runs of
// blocks not yet done are computed in one call each.
void ensureCriterion(CriterionMemo &m, int32_t lo, int32_t hi, const int16_t *x, CriterionCost *scratch)
{
    // Whole blocks are computed, so more starts than asked for may be filled: 20..70 touches
    // blocks 1..4, which are starts 16..79. Neighbouring missing blocks are joined because the
    // range routine works several starts at once.
    const int32_t lastBlock = hi / kMemoBlock;
    for (int32_t b = lo / kMemoBlock; b <= lastBlock; ++b) {
        if (m.done[b])
            continue;
        int32_t e = b;
        while (e + 1 <= lastBlock && !m.done[e + 1])
            ++e;
        const int32_t from = b * kMemoBlock;
        int32_t to = (e + 1) * kMemoBlock - 1;
        // The last block may reach past N - n, where a pulse no longer fits in the series.
        if (to > m.lastStart)
            to = m.lastStart;
        bestKeptPartsOverRange(m.list, m.count, x, from, to, m.cost, m.etalon, m.first, m.last, scratch);
        for (int32_t d = b; d <= e; ++d)
            m.done[d] = 1;
        b = e;
    }
}

// 0 when both allocations were had, else 1 (row pointers) or 2 (tables);
// nothing stays allocated after a failure.
int allocWork(const Plan &plan, Work *w)
{
    std::memset(w, 0, sizeof *w);
    w->run.K = plan.K;
    CriterionCost **rows = kvAllocArray<CriterionCost *>(static_cast<std::size_t>(plan.K));
    if (!rows)
        return 1;
    Carver sizing = {nullptr, 0};
    carve(plan, sizing, w);
    // Every table is written before it is read (the memo flags by resetMemo).
    char *block = static_cast<char *>(kvAllocUninit(sizing.used));
    if (!block) {
        kvFree(rows);
        return 2;
    }
    // Must be set before the second carve, which stores the address of the first row in rows[0];
    // the sizing pass returns before that point.
    w->run.rows = rows;
    Carver real = {block, 0};
    carve(plan, real, w);
    w->pointerBlock = rows;
    w->tableBlock = block;
    return 0;
}

}  // namespace

void freeWork(Work *w)
{
    kvFree(w->tableBlock);
    kvFree(w->pointerBlock);
    w->tableBlock = w->pointerBlock = nullptr;
}

bool allocWorkOrTell(OwnerWnd owner, const Plan &plan, Work *w, const char *tablesText)
{
    const int failed = allocWork(plan, w);
    if (failed)
        showMessage(owner, failed == 1 ? "Нет памяти для ppDw!" : tablesText, nullptr, MSG_OK);
    return failed == 0;
}

bool seriesFitsPulse(const SeriesHeader *s)
{
    return s->wImpulseSize >= 1 && s->dwSeriesSize >= s->wImpulseSize;
}

int32_t searchedPulses(const SeriesHeader *s, bool haveEtalons)
{
    const int32_t K = s->wImpulseQuantity;
    // writeDetected stores K entries without a check of its own, so a count above the record's
    // capacity has to be refused here.
    if (!haveEtalons || K < 1 || K > s->wPulsesCapacity || !seriesFitsPulse(s))
        return 0;
    return K;
}

namespace {

// Clipped window of admissible starts; false when it holds no start.
bool clipWindow(int64_t lo, int64_t hi, int32_t N, int32_t n, int32_t *outLo, int32_t *outHi)
{
    // A start is admissible only when the whole pulse lies in the series. The bounds arrive in 64
    // bits because the products in formulaWindow can exceed 32 bits.
    const int64_t last = static_cast<int64_t>(N) - n;
    if (lo < 0)
        lo = 0;
    if (hi > last)
        hi = last;
    if (lo > hi)
        return false;
    *outLo = static_cast<int32_t>(lo);
    *outHi = static_cast<int32_t>(hi);
    return true;
}

// Windows of pulse r of K computed from Tmin and Tmax (the synthesis formulas).
void formulaWindow(int32_t r, int32_t K, int32_t N, int32_t n, uint16_t Tmin, uint16_t Tmax, int64_t *lo,
                   int64_t *hi)
{
    // a and c count periods from the beginning of the series, b and d from its end; the tighter
    // bound wins on each side. K = 3, N = 100, n = 10, Tmin = 20, Tmax = 40 and r = 2 give a = 40,
    // b = 60, c = 110, d = 90, so the window is 60..90.
    const int64_t a = static_cast<int64_t>(r) * Tmin;
    const int64_t b = static_cast<int64_t>(N) - static_cast<int64_t>(Tmax) * (K - r);
    const int64_t c = static_cast<int64_t>(r + 1) * Tmax - n;
    const int64_t d = static_cast<int64_t>(N) - n - static_cast<int64_t>(Tmin) * (K - r - 1);
    *lo = a > b ? a : b;
    *hi = c < d ? c : d;
}

// Table entries the series' own windows need (0 when a window is empty), and
// the widest window.
std::size_t seriesWindowCells(const SeriesHeader *s, int32_t K, int32_t *maxWidth)
{
    std::size_t cells = 0;
    *maxWidth = 0;
    for (int32_t j = 0; j < K; ++j) {
        int32_t lo, hi;
        // Clips exactly as setSeriesWindows does, so the count matches the rows that runChain lays
        // out. One empty window rules out the whole chain.
        if (!clipWindow(s->lpMinPositions[j], s->lpMaxPositions[j], static_cast<int32_t>(s->dwSeriesSize),
                        s->wImpulseSize, &lo, &hi))
            return 0;
        cells += static_cast<std::size_t>(hi - lo + 1);
        if (hi - lo + 1 > *maxWidth)
            *maxWidth = hi - lo + 1;
    }
    return cells;
}

}  // namespace

std::size_t formulaWindowCells(int32_t K, int32_t N, int32_t n, uint16_t Tmin, uint16_t Tmax, int32_t *maxWidth)
{
    std::size_t cells = 0;
    *maxWidth = 0;
    for (int32_t r = 0; r < K; ++r) {
        int64_t a, b;
        int32_t lo, hi;
        formulaWindow(r, K, N, n, Tmin, Tmax, &a, &b);
        if (!clipWindow(a, b, N, n, &lo, &hi))
            return 0;
        cells += static_cast<std::size_t>(hi - lo + 1);
        if (hi - lo + 1 > *maxWidth)
            *maxWidth = hi - lo + 1;
    }
    return cells;
}

int32_t pulsesInSeriesWindows(const SeriesHeader *s, bool haveEtalons, std::size_t *cells, int32_t *maxWidth)
{
    int32_t K = searchedPulses(s, haveEtalons);
    *maxWidth = 0;
    *cells = K ? seriesWindowCells(s, K, maxWidth) : 0;
    if (*cells == 0)
        K = 0;  // an empty window: no chain
    return K;
}

bool setSeriesWindows(ChainRun *run, const SeriesHeader *s)
{
    for (int32_t j = 0; j < run->K; ++j)
        if (!clipWindow(s->lpMinPositions[j], s->lpMaxPositions[j], static_cast<int32_t>(s->dwSeriesSize),
                        s->wImpulseSize, &run->lo[j], &run->hi[j]))
            return false;
    return true;
}

bool setFormulaWindows(ChainRun *run, int32_t N, int32_t n, uint16_t Tmin, uint16_t Tmax)
{
    for (int32_t r = 0; r < run->K; ++r) {
        int64_t a, b;
        formulaWindow(r, run->K, N, n, Tmin, Tmax, &a, &b);
        if (!clipWindow(a, b, N, n, &run->lo[r], &run->hi[r]))
            return false;
    }
    return true;
}

void resetMemo(CriterionMemo *m, int32_t N, int32_t n)
{
    m->lastStart = N - n;
    // Only the flags are cleared; old costs stay in place but are not read until their block has
    // been computed again.
    std::memset(m->done, 0, (static_cast<std::size_t>(N) / kMemoBlock + 1) * sizeof(int32_t));
}

// Row j holds, for each start k of pulse j, its cost there plus the least cost of the pulses
// before it, the previous start lying in [k - Tmax, k - Tmin]. The forward pass keeps values only;
// the backward pass searches the same ranges again for the starts, and the memos then supply
// etalon and kept part. The windows must be set and the memos reset beforehand.
bool runChain(ChainRun *run, CriterionMemo *memos, int32_t memoCount, int32_t phase, const int16_t *x,
              CriterionCost *scratch, uint16_t Tmin, uint16_t Tmax, const Sentinels &s, CriterionCost *distance)
{
    const int32_t K = run->K;
    if (K < 1)
        return false;
    // Rows follow one another from the base of the cells.
    for (int32_t j = 1; j < K; ++j)
        run->rows[j] = run->rows[j - 1] + (run->hi[j - 1] - run->lo[j - 1] + 1);

    int32_t pos = phase % memoCount;
    {
        CriterionMemo &m = memos[pos];
        CriterionCost *row = run->rows[0];
        const int32_t lo = run->lo[0];
        ensureCriterion(m, lo, run->hi[0], x, scratch);
        const CriterionCost *L = m.cost + lo;
        const int32_t width = run->hi[0] - lo + 1;
        for (int32_t t = 0; t < width; ++t)
            row[t] = L[t];
    }
    // The predecessor term is a minimum over the starts [k - Tmax, k - Tmin],
    // a range of fixed length w sliding with k. Over the predecessor row,
    // widened by "no start" values, block-wise prefix and suffix minima with
    // blocks of w give it as min(suffix[a], prefix[a + w - 1]). Only the value
    // matters here; backtracking picks the start itself.
    const CriterionCost none = INT64_MAX / 4;
    // Both ends of the range count: Tmin = 20 and Tmax = 40 give w = 21.
    const int32_t w = static_cast<int32_t>(Tmax) - static_cast<int32_t>(Tmin) + 1;
    CriterionCost *P = run->prefixMin, *S = run->suffixMin;
    for (int32_t j = 1; j < K; ++j) {
        if (++pos == memoCount)
            pos = 0;
        CriterionMemo &m = memos[pos];
        const CriterionCost *prev = run->rows[j - 1];
        const int32_t plo = run->lo[j - 1], phi = run->hi[j - 1];
        CriterionCost *row = run->rows[j];
        const int32_t lo = run->lo[j], hi = run->hi[j];
        ensureCriterion(m, lo, hi, x, scratch);
        const CriterionCost *L = m.cost + lo;
        const int32_t width = hi - lo + 1;
        if (w <= 0) {  // Tmin > Tmax: no start has a predecessor
            for (int32_t t = 0; t < width; ++t)
                row[t] = s.predecessor + L[t];
            continue;
        }
        // Index t stands for the start q = base + t.
        const int32_t base = lo - static_cast<int32_t>(Tmax);
        const int32_t len = width + w - 1;
        {
            int32_t t = 0;
            // S first receives the raw predecessor row. Indices outside plo..phi get the filler,
            // so prev is read only within its own window.
            int32_t inFrom = plo - base, inTo = phi - base;  // t of the row's own starts
            if (inFrom < 0)
                inFrom = 0;
            if (inTo > len - 1)
                inTo = len - 1;
            for (; t < inFrom && t < len; ++t)
                S[t] = none;
            for (; t <= inTo; ++t)
                S[t] = prev[base + t - plo];
            for (; t < len; ++t)
                S[t] = none;
        }
        // In each block the prefix pass must come first, since the suffix pass overwrites the raw
        // values in S.
        for (int32_t b = 0; b < len; b += w) {
            const int32_t e = b + w < len ? b + w : len;
            CriterionCost run1 = none;
            for (int32_t t = b; t < e; ++t) {
                run1 = S[t] < run1 ? S[t] : run1;
                P[t] = run1;
            }
            CriterionCost run2 = none;
            for (int32_t t = e - 1; t >= b; --t) {
                run2 = S[t] < run2 ? S[t] : run2;
                S[t] = run2;
            }
        }
        const CriterionCost *right = P + (w - 1);
        const CriterionCost sentinel = s.predecessor;
        // A range of length w either fills one block or crosses one block edge, so the suffix from
        // a and the prefix up to a + w - 1 cover it exactly. With w = 3 and a = 1, S[1] covers
        // indices 1..2 and P[3] covers index 3.
        for (int32_t a = 0; a < width; ++a) {
            CriterionCost least = S[a] < right[a] ? S[a] : right[a];
            // Caps the predecessor sum, which also keeps the filler out of the row when no start
            // lies in range.
            least = least < sentinel ? least : sentinel;
            row[a] = least + L[a];
        }
    }
    // End: least value below the end sentinel, the smallest start on ties.
    const int32_t endLo = run->lo[K - 1];
    const CriterionCost *lastRow = run->rows[K - 1];
    CriterionCost best = s.end;
    int32_t at = -1;
    for (int32_t k = endLo; k <= run->hi[K - 1]; ++k)
        if (lastRow[k - endLo] < best) {
            best = lastRow[k - endLo];
            at = k;
        }
    if (at < 0)
        return false;
    *distance = best;
    run->start[K - 1] = at;
    for (int32_t j = K - 2; j >= 0; --j) {
        const int32_t k1 = run->start[j + 1];
        const int32_t lo = run->lo[j];
        // The forward pass's range again, cut to the row: a next start of 90 with Tmin = 20 and
        // Tmax = 40 gives 50..70. The scan goes up and asks for strictly less, so ties take the
        // smallest start.
        int32_t qLo = k1 - static_cast<int32_t>(Tmax), qHi = k1 - static_cast<int32_t>(Tmin);
        if (qLo < lo)
            qLo = lo;
        if (qHi > run->hi[j])
            qHi = run->hi[j];
        const CriterionCost *row = run->rows[j];
        CriterionCost b = s.backtrack;
        int32_t q = -1;
        for (int32_t i = qLo; i <= qHi; ++i)
            if (row[i - lo] < b) {
                b = row[i - lo];
                q = i;
            }
        // No start in range lies below the sentinel. *distance has already been written by now, so
        // callers must go by the return value.
        if (q < 0)
            return false;
        run->start[j] = q;
    }
    // The same cycle through the memos as in the forward pass. The chosen starts lie inside the
    // windows, so their entries are already computed.
    pos = phase % memoCount;
    for (int32_t j = 0; j < K; ++j) {
        const CriterionMemo &m = memos[pos];
        const int32_t k = run->start[j];
        run->etalon[j] = m.etalon[k];
        run->first[j] = m.first[k];
        run->last[j] = m.last[k];
        if (++pos == memoCount)
            pos = 0;
    }
    return true;
}

// Clamps rather than dropping high bits, so a large distance cannot turn into a small or negative
// one: 3000000000 becomes 2147483647.
int32_t headerDistance(CriterionCost d)
{
    if (d < INT32_MIN)
        return INT32_MIN;
    if (d > INT32_MAX)
        return INT32_MAX;
    return static_cast<int32_t>(d);
}

// The phase shortens the first tuple, and the end of the chain may shorten the last: a = 3, phase
// = 1, K = 7 give 1..2, 3..5 and 6..7. phase must lie in 0..a - 1; then every tuple holds at least
// one pulse, and K entries are enough for the arrays.
int32_t tupleBounds(int32_t a, int32_t phase, int32_t K, int32_t *first, int32_t *last)
{
    int32_t count = 0;
    int32_t begin = 1;
    int32_t end = a - phase < K ? a - phase : K;
    while (begin <= K) {
        first[count] = begin;
        last[count] = end;
        ++count;
        begin = end + 1;
        end = begin + a - 1 < K ? begin + a - 1 : K;
    }
    return count;
}

void writeDetected(SeriesHeader *s, int32_t K, const int32_t *start, const int32_t *etalon, const int32_t *first,
                   const int32_t *last)
{
    s->wDetectedPulses = static_cast<uint16_t>(K);
    for (int32_t j = 0; j < K; ++j) {
        s->lpDetectedPositions[j] = static_cast<int16_t>(start[j]);
        s->lpDetectedEtalons[j] = static_cast<int16_t>(etalon[j]);
        s->lpDetectedCutBegins[j] = static_cast<int16_t>(first[j]);
        s->lpDetectedCutEnds[j] = static_cast<int16_t>(last[j]);
    }
}

void writeTuples(SeriesHeader *s, int32_t count, const int32_t *first, const int32_t *last)
{
    s->wDetectedTuples = static_cast<uint16_t>(count);
    for (int32_t i = 0; i < count; ++i) {
        s->lpTupleFirst[i] = static_cast<int16_t>(first[i]);
        s->lpTupleLast[i] = static_cast<int16_t>(last[i]);
    }
}

void clearDetected(SeriesHeader *s, int32_t slots)
{
    // The searches pass the series' own pulse count, which may exceed the capacity; that is one of
    // the cases in which no chain is searched.
    if (slots > s->wPulsesCapacity)
        slots = s->wPulsesCapacity;
    s->wDetectedPulses = 0;
    for (int32_t j = 0; j < slots; ++j) {
        s->lpDetectedPositions[j] = -1;
        s->lpDetectedEtalons[j] = 0;
        s->lpDetectedCutBegins[j] = 0;
        s->lpDetectedCutEnds[j] = 0;
    }
}

}  // namespace knownchain

using namespace knownchain;

// Puts all listed etalons behind one memo, so each start takes its cheapest etalon and a chain can
// mix them. Returns 1 with the chain stored, KNOWN_NO_CHAIN when there is none, and 0 when memory
// runs out, before series or chains are changed.
int seekPulsesOfKnownQuantity(OwnerWnd owner, const PulseHeader *etalons, uint16_t listCount,
                              const uint16_t *list, uint16_t Tmin, uint16_t Tmax, uint16_t P,
                              ChainsHeader *chains, SeriesHeader *series)
{
    const int32_t Kseries = series->wImpulseQuantity;
    const int32_t N = static_cast<int32_t>(series->dwSeriesSize);
    const int32_t n = series->wImpulseSize;
    std::size_t cells = 0;
    int32_t maxWidth = 0;
    const int32_t K = pulsesInSeriesWindows(series, listCount > 0, &cells, &maxWidth);
    // With K = 0 the plan asks for next to nothing, but the function still runs on to clear
    // earlier results.
    const Plan plan = {K, K ? N : 0, n, K ? listCount : 0, K ? 1 : 0, cells, maxWidth, spreadOf(Tmin, Tmax), false};
    Work w;
    if (!allocWorkOrTell(owner, plan, &w, "Нет памяти для ppDw[m]!"))
        return 0;
    for (int32_t m = 0; m < plan.criteria; ++m)
        prepareEtalonCriterion(etalons[list[m] - 1].lpData, n, P, list[m], w.criterionRows + m * criterionRowSize(n),
                               &w.criteria[m]);
    clearChainsHeader(chains, static_cast<uint16_t>(Kseries), static_cast<uint16_t>(Kseries), Kseries);

    CriterionCost D = 0;
    bool found = false;
    if (K) {
        w.memos[0].list = w.criteria;
        w.memos[0].count = listCount;
        resetMemo(&w.memos[0], N, n);
        // The result can be ignored, because K is nonzero only when no window is empty.
        setSeriesWindows(&w.run, series);
        // A start without a predecessor gets 999999 plus its own cost, which can still pass the
        // end limit of 9999999. If it is chosen as the last start, the walk back finds nothing in
        // range and runChain reports no chain.
        const Sentinels s = {999999, 9999999, 999999999};
        found = runChain(&w.run, w.memos, 1, 0, series->lpNoisyData, w.scratch, Tmin, Tmax, s, &D);
    }
    int result = 1;
    if (found) {
        writeDetected(series, K, w.run.start, w.run.etalon, w.run.first, w.run.last);
        offerToChainsHeader(chains, headerDistance(D), K, w.run.etalon, w.run.start, w.run.first, w.run.last);
    } else {
        clearDetected(series, Kseries);
        if (chains)
            chains->wSeekingPulsesQuantity = 0;
        result = KNOWN_NO_CHAIN;
    }
    freeWork(&w);
    return result;
}

// Runs one whole chain per listed etalon, so all pulses share it, and keeps the cheapest. Returns
// that etalon's number, or -1 when there is no chain or no memory; without memory, series and
// chains stay as they were.
int recognizePulsesOfKnownQuantity(OwnerWnd owner, const PulseHeader *etalons, uint16_t listCount,
                                   const uint16_t *list, uint16_t Tmin, uint16_t Tmax, uint16_t P,
                                   ChainsHeader *chains, SeriesHeader *series)
{
    const int32_t Kseries = series->wImpulseQuantity;
    const int32_t N = static_cast<int32_t>(series->dwSeriesSize);
    const int32_t n = series->wImpulseSize;
    std::size_t cells = 0;
    int32_t maxWidth = 0;
    const int32_t K = pulsesInSeriesWindows(series, listCount > 0, &cells, &maxWidth);
    const Plan plan = {K, K ? N : 0, n, K ? 1 : 0, K ? 1 : 0, cells, maxWidth, spreadOf(Tmin, Tmax), true};
    Work w;
    if (!allocWorkOrTell(owner, plan, &w, "Нет памяти для indexes!"))
        return -1;
    clearChainsHeader(chains, static_cast<uint16_t>(Kseries), static_cast<uint16_t>(Kseries), Kseries);

    CriterionCost best = 999999999;
    int result = -1;
    if (K) {
        setSeriesWindows(&w.run, series);
        const Sentinels s = {999999999, 999999999, 999999999};
        for (int32_t c = 0; c < listCount; ++c) {
            const int32_t m = list[c];
            prepareEtalonCriterion(etalons[m - 1].lpData, n, P, m, w.criterionRows, &w.criteria[0]);
            w.memos[0].list = w.criteria;
            w.memos[0].count = 1;
            // The memo still describes the previous etalon, so without this its costs would be
            // taken for the new one.
            resetMemo(&w.memos[0], N, n);
            CriterionCost D = 0;
            if (!runChain(&w.run, w.memos, 1, 0, series->lpNoisyData, w.scratch, Tmin, Tmax, s, &D))
                continue;
            offerToChainsHeader(chains, headerDistance(D), K, w.run.etalon, w.run.start, w.run.first, w.run.last);
            // Strictly less, so a tie stays with the etalon earlier in the list. runChain accepts
            // only distances below its end limit of 999999999, so the first defined chain is
            // always kept.
            if (D < best) {
                best = D;
                result = m;
                const std::size_t bytes = static_cast<std::size_t>(K) * sizeof(int32_t);
                // The next run overwrites these arrays, so the best chain is copied out. The
                // etalon is the same for each pulse and is filled in after the loop.
                std::memcpy(w.keptStart, w.run.start, bytes);
                std::memcpy(w.keptFirst, w.run.first, bytes);
                std::memcpy(w.keptLast, w.run.last, bytes);
            }
        }
    }
    if (result > 0) {
        for (int32_t j = 0; j < K; ++j)
            w.keptEtalon[j] = result;
        writeDetected(series, K, w.keptStart, w.keptEtalon, w.keptFirst, w.keptLast);
    } else {
        clearDetected(series, Kseries);
        if (chains)
            chains->wSeekingPulsesQuantity = 0;
    }
    freeWork(&w);
    return result;
}
