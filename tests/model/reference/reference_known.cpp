// Written straight from the rules, for checking: full tables ppDw[j][k] over
// every start, the pair-loop criterion at every start of every window, full
// predecessor and backtracking scans.
#include "reference_known.h"

#include <climits>
#include <functional>
#include <vector>

#include "reference_criterion.h"

namespace ref {

namespace {

// Four parallel arrays with one entry per pulse: zero-based start in the series, one-based etalon
// number, and the first and last kept sample of that etalon, both inclusive.
struct Chain {
    std::vector<int32_t> start, etalon, first, last;
};

// Inclusive start ranges, one per pulse. A single empty range clears ok, and chainSearch then
// gives up, since each pulse of the chain needs a start.
struct Windows {
    std::vector<int32_t> lo, hi;
    bool ok = true;
};

// Clamping to 0..N-n keeps the n samples read at any start inside the series; with N=100 and n=10
// an upper bound of 95 becomes 90. The bounds arrive as 64-bit values so that large spacing
// products cannot overflow before they are cut.
void addWindow(Windows &w, int64_t lo, int64_t hi, int32_t N, int32_t n)
{
    if (lo < 0)
        lo = 0;
    if (hi > int64_t(N) - n)
        hi = int64_t(N) - n;
    // Tested after the clamp, so a window lying wholly outside the series counts as empty too:
    // -5..-1 turns into 0..-1.
    if (lo > hi)
        w.ok = false;
    w.lo.push_back(int32_t(lo));
    w.hi.push_back(int32_t(hi));
}

// Reads K entries of the record's own window arrays, so callers check searchable() first, which
// limits K to the capacity.
Windows seriesWindows(const SeriesHeader *s, int32_t K)
{
    Windows w;
    for (int32_t j = 0; j < K; ++j)
        addWindow(w, s->lpMinPositions[j], s->lpMaxPositions[j], int32_t(s->dwSeriesSize), s->wImpulseSize);
    return w;
}

// Windows derived from the spacing alone. The lower bound leaves room for r earlier spacings of at
// least Tmin and lets the K - r remaining spacings of at most Tmax still reach the end of the
// series. The upper bound mirrors this from the other side.
Windows formulaWindows(int32_t K, int32_t N, int32_t n, uint16_t Tmin, uint16_t Tmax)
{
    Windows w;
    for (int32_t r = 0; r < K; ++r) {
        const int64_t lo = std::max<int64_t>(int64_t(r) * Tmin, int64_t(N) - int64_t(Tmax) * (K - r));
        const int64_t hi =
            std::min<int64_t>(int64_t(r + 1) * Tmax - n, int64_t(N) - n - int64_t(Tmin) * (K - r - 1));
        addWindow(w, lo, hi, N, n);
    }
    return w;
}

// L(k) of pulse j.
using Criterion = std::function<KeptPart(int32_t j, int32_t k)>;

// The chain search of one run; false when it has no defined chain.
bool chainSearch(int32_t K, int32_t N, const Windows &w, const Criterion &L, uint16_t Tmin, uint16_t Tmax,
                 int64_t predSentinel, int64_t endSentinel, int64_t backSentinel, int64_t &D, Chain &chain)
{
    if (K < 1 || !w.ok)
        return false;
    // Cells outside the windows stay 0 and are never costs. Each later read must stay within a
    // window, or such a zero could win over a real sum.
    std::vector<std::vector<int64_t>> ppDw(K, std::vector<int64_t>(N, 0));
    std::vector<std::vector<KeptPart>> kept(K, std::vector<KeptPart>(N));
    for (int32_t k = w.lo[0]; k <= w.hi[0]; ++k) {
        kept[0][k] = L(0, k);
        ppDw[0][k] = kept[0][k].cost;
    }
    for (int32_t j = 1; j < K; ++j)
        for (int32_t k = w.lo[j]; k <= w.hi[j]; ++k) {
            // A start without a predecessor cheaper than the sentinel is not dropped: its cell
            // becomes sentinel plus own cost and can still win the final scan. If it truly has no
            // predecessor in the window, the backtracking below rejects the chain.
            int64_t term = predSentinel;
            // The range can begin below zero, so the window test has to come before the table
            // access. Scanning upwards with a strict comparison keeps the earliest of equally
            // cheap predecessors.
            for (int32_t q = k - Tmax; q <= k - Tmin; ++q)
                if (q >= w.lo[j - 1] && q <= w.hi[j - 1] && ppDw[j - 1][q] < term)
                    term = ppDw[j - 1][q];
            kept[j][k] = L(j, k);
            ppDw[j][k] = term + kept[j][k].cost;
        }
    int64_t best = endSentinel;
    int32_t at = -1;
    // Among equal totals the earliest last start wins. When every cell is at or above endSentinel,
    // at stays -1 and the run has no chain.
    for (int32_t k = w.lo[K - 1]; k <= w.hi[K - 1]; ++k)
        if (ppDw[K - 1][k] < best) {
            best = ppDw[K - 1][k];
            at = k;
        }
    if (at < 0)
        return false;
    // D and chain are filled before backtracking has succeeded, so their contents mean nothing
    // when the result is false. Callers pass fresh objects for each run.
    D = best;
    chain.start.assign(K, 0);
    chain.start[K - 1] = at;
    // No predecessor table is stored; the scan is repeated from the chosen start with the same
    // window, direction and tie rule. Only the limit may differ, as backSentinel replaces
    // predSentinel, so a costly predecessor that the forward pass skipped can still be picked
    // here.
    for (int32_t j = K - 2; j >= 0; --j) {
        const int32_t k1 = chain.start[j + 1];
        int64_t b = backSentinel;
        int32_t q = -1;
        for (int32_t i = k1 - Tmax; i <= k1 - Tmin; ++i)
            if (i >= w.lo[j] && i <= w.hi[j] && ppDw[j][i] < b) {
                b = ppDw[j][i];
                q = i;
            }
        if (q < 0)
            return false;
        chain.start[j] = q;
    }
    chain.etalon.assign(K, 0);
    chain.first.assign(K, 0);
    chain.last.assign(K, 0);
    for (int32_t j = 0; j < K; ++j) {
        const KeptPart &p = kept[j][chain.start[j]];
        chain.etalon[j] = p.etalon;
        chain.first[j] = p.first;
        chain.last[j] = p.last;
    }
    return true;
}

// Saturates a total to 32 bits for the chains header only. The searches compare the unclamped D
// when they choose their winner.
int32_t clampDistance(int64_t d)
{
    return d < INT32_MIN ? INT32_MIN : d > INT32_MAX ? INT32_MAX : int32_t(d);
}

// The number of pulses is taken from the chain itself, which lets the range searches offer chains
// of different lengths to one header.
void offer(ChainsHeader *h, int64_t D, const Chain &c)
{
    offerToChainsHeader(h, clampDistance(D), int32_t(c.start.size()), c.etalon.data(), c.start.data(),
                        c.first.data(), c.last.data());
}

// Touches only the slots of this chain; later slots keep what they held. The narrowing to 16 bits
// relies on starts and sample indices fitting.
void writeChain(SeriesHeader *s, const Chain &c)
{
    s->wDetectedPulses = uint16_t(c.start.size());
    for (size_t j = 0; j < c.start.size(); ++j) {
        s->lpDetectedPositions[j] = int16_t(c.start[j]);
        s->lpDetectedEtalons[j] = int16_t(c.etalon[j]);
        s->lpDetectedCutBegins[j] = int16_t(c.first[j]);
        s->lpDetectedCutEnds[j] = int16_t(c.last[j]);
    }
}

// Marks slots as empty with start -1, since 0 is a real start, and etalon 0, since numbers begin
// at 1. slots may exceed the capacity and is cut to it. The tuple fields are left to the caller,
// and a null h skips the header.
void writeNone(SeriesHeader *s, int32_t slots, ChainsHeader *h)
{
    s->wDetectedPulses = 0;
    for (int32_t j = 0; j < slots && j < s->wPulsesCapacity; ++j) {
        s->lpDetectedPositions[j] = -1;
        s->lpDetectedEtalons[j] = 0;
        s->lpDetectedCutBegins[j] = 0;
        s->lpDetectedCutEnds[j] = 0;
    }
    if (h)
        h->wSeekingPulsesQuantity = 0;
}

// Guarantees that K results fit into the record's arrays and that at least one start exists,
// because N >= n makes N - n non-negative.
bool searchable(const SeriesHeader *s, int32_t K)
{
    return K >= 1 && K <= s->wPulsesCapacity && s->wImpulseSize >= 1 && s->dwSeriesSize >= s->wImpulseSize;
}

// Numbers are one-based, so 0 must never get here; it would read before the array.
const int16_t *samplesOf(const PulseHeader *etalons, int32_t number)
{
    return etalons[number - 1].lpData;
}

// One-based, inclusive pulse ranges, one entry per tuple occurrence.
struct Bounds {
    std::vector<int32_t> first, last;
};

// Splits K pulses into tuples of length a when the first pulse sits at position phase. The first
// and last tuple may be partial: a=4, phase=1, K=9 gives 1..3, 4..7 and 8..9. It needs phase < a,
// otherwise the first range would be empty.
Bounds tupleBounds(int32_t a, int32_t phase, int32_t K)
{
    Bounds b;
    int32_t begin = 1, end = std::min(a - phase, K);
    while (begin <= K) {
        b.first.push_back(begin);
        b.last.push_back(end);
        begin = end + 1;
        end = std::min(begin + a - 1, K);
    }
    return b;
}

// Every range covers at least one pulse, so there are no more ranges than pulses and they fit
// wherever the chain fits.
void writeBounds(SeriesHeader *s, const Bounds &b)
{
    s->wDetectedTuples = uint16_t(b.first.size());
    for (size_t i = 0; i < b.first.size(); ++i) {
        s->lpTupleFirst[i] = int16_t(b.first[i]);
        s->lpTupleLast[i] = int16_t(b.last[i]);
    }
}

// Pulse j of a run under phase takes the etalon at tuple position (phase + j) mod a.
Criterion tupleCriterion(const PulseHeader *etalons, const int32_t *tuple, int32_t a, int32_t phase, int32_t n,
                         uint16_t P, const int16_t *x)
{
    // Captured by value because the returned function outlives these parameters; the arrays behind
    // the pointers must still exist when it is called. With a=3 and phase=2 the pulses take
    // positions 2, 0, 1, 2, which agrees with a first tuple of one pulse in tupleBounds.
    return [=](int32_t j, int32_t k) {
        const int32_t number = tuple[(phase + j) % a];
        return bestKeptPart(samplesOf(etalons, number), n, number, P, x + k);
    };
}

}  // namespace

// A single run in which each pulse may take a different etalon, whichever of the list is cheapest
// at that start. The header is cleared first, so a failed search leaves no earlier chains in it.
int seekPulsesOfKnownQuantity(OwnerWnd, const PulseHeader *etalons, uint16_t listCount, const uint16_t *list,
                              uint16_t Tmin, uint16_t Tmax, uint16_t P, ChainsHeader *chains,
                              SeriesHeader *series)
{
    const int32_t K = series->wImpulseQuantity, N = int32_t(series->dwSeriesSize), n = series->wImpulseSize;
    clearChainsHeader(chains, uint16_t(K), uint16_t(K), K);
    std::vector<const int16_t *> samples;
    std::vector<int32_t> numbers;
    for (int32_t m = 0; m < listCount; ++m) {
        samples.push_back(samplesOf(etalons, list[m]));
        numbers.push_back(list[m]);
    }
    const int16_t *x = series->lpNoisyData;
    Criterion L = [&](int32_t, int32_t k) {
        return bestKeptPartOverList(samples.data(), numbers.data(), listCount, n, P, x + k);
    };
    int64_t D = 0;
    Chain c;
    // The order of the tests matters: seriesWindows may only run once searchable() has accepted K.
    // The three limits differ, so a predecessor costing 999999 or more is ignored when summing but
    // can still be chosen when backtracking.
    if (listCount > 0 && searchable(series, K) &&
        chainSearch(K, N, seriesWindows(series, K), L, Tmin, Tmax, 999999, 9999999, 999999999, D, c)) {
        writeChain(series, c);
        offer(chains, D, c);
        return 1;
    }
    writeNone(series, K, chains);
    return KNOWN_NO_CHAIN;
}

// One run per listed etalon, with that etalon used for every pulse of the chain. Returns the
// number of the cheapest etalon, or -1 when no run gives a chain.
int recognizePulsesOfKnownQuantity(OwnerWnd, const PulseHeader *etalons, uint16_t listCount, const uint16_t *list,
                                   uint16_t Tmin, uint16_t Tmax, uint16_t P, ChainsHeader *chains,
                                   SeriesHeader *series)
{
    const int32_t K = series->wImpulseQuantity, N = int32_t(series->dwSeriesSize), n = series->wImpulseSize;
    clearChainsHeader(chains, uint16_t(K), uint16_t(K), K);
    // Equal to the end limit passed to chainSearch, so the first chain found is certain to be
    // kept. Later ones must be strictly cheaper, which leaves ties to the earlier list entry.
    int64_t best = 999999999;
    int result = -1;
    Chain kept;
    const int16_t *x = series->lpNoisyData;
    if (searchable(series, K)) {
        const Windows w = seriesWindows(series, K);
        for (int32_t c = 0; c < listCount; ++c) {
            const int32_t m = list[c];
            Criterion L = [&](int32_t, int32_t k) { return bestKeptPart(samplesOf(etalons, m), n, m, P, x + k); };
            int64_t D = 0;
            Chain chain;
            if (!chainSearch(K, N, w, L, Tmin, Tmax, 999999999, 999999999, 999999999, D, chain))
                continue;
            // Offered before the comparison, so the header also sees the chains that do not win.
            offer(chains, D, chain);
            if (D < best) {
                best = D;
                result = m;
                kept = chain;
            }
        }
    }
    if (result > 0)
        writeChain(series, kept);
    else
        writeNone(series, K, chains);
    return result;
}

// Tries the tuple at each phase and keeps the cheapest chain. The windows come from the spacing
// formula, not from the record's arrays. With proceeding equal to 1 only phase 0 is tried, so the
// first pulse takes the first etalon of the tuple.
int seekTuplesOfKnownQuantity(OwnerWnd, const PulseHeader *etalons, int32_t a, const int32_t *tuple,
                              uint16_t proceeding, uint16_t Tmin, uint16_t Tmax, uint16_t P, ChainsHeader *chains,
                              SeriesHeader *series)
{
    const int32_t K = series->wImpulseQuantity, N = int32_t(series->dwSeriesSize), n = series->wImpulseSize;
    clearChainsHeader(chains, uint16_t(K), uint16_t(K), K);
    int64_t best = 9999999;
    bool kept = false;
    // a > 0 also protects the modulo in tupleCriterion.
    if (a > 0 && searchable(series, K)) {
        const Windows w = formulaWindows(K, N, n, Tmin, Tmax);
        const int32_t phases = proceeding == 1 ? 1 : a;
        for (int32_t phase = 0; phase < phases; ++phase) {
            int64_t D = 0;
            Chain c;
            if (!chainSearch(K, N, w, tupleCriterion(etalons, tuple, a, phase, n, P, series->lpNoisyData), Tmin,
                             Tmax, 999999, 9999999, 999999, D, c))
                continue;
            offer(chains, D, c);
            if (D < best) {
                best = D;
                kept = true;
                writeChain(series, c);
                writeBounds(series, tupleBounds(a, phase, K));
            }
        }
    }
    if (!kept) {
        writeNone(series, K, chains);
        series->wDetectedTuples = 0;
        return KNOWN_NO_CHAIN;
    }
    series->wDetectedPulses = uint16_t(K);
    return 1;
}

// Adds a loop over several tuples and returns the one-based number of the best, or 0 for none.
// Unlike the single-tuple search it takes the windows stored in the record. Ties go to the lower
// tuple number, then to the lower phase.
int recognizeTuplesOfKnownQuantity(OwnerWnd, const PulseHeader *etalons, const int32_t *lengths,
                                   const int32_t *const *tuples, int32_t count, uint16_t proceeding, uint16_t Tmin,
                                   uint16_t Tmax, uint16_t P, ChainsHeader *chains, SeriesHeader *series)
{
    const int32_t K = series->wImpulseQuantity, N = int32_t(series->dwSeriesSize), n = series->wImpulseSize;
    clearChainsHeader(chains, uint16_t(K), uint16_t(K), K);
    int64_t best = 9999999;
    int result = 0;
    Chain kept;
    Bounds keptBounds;
    if (searchable(series, K)) {
        const Windows w = seriesWindows(series, K);
        for (int32_t t = 1; t <= count; ++t) {
            const int32_t a = lengths[t - 1];
            // An empty tuple is skipped but still uses up its number, so the result keeps matching
            // the caller's order.
            if (a < 1)
                continue;
            const int32_t phases = proceeding == 1 ? 1 : a;
            for (int32_t phase = 0; phase < phases; ++phase) {
                int64_t D = 0;
                Chain c;
                if (!chainSearch(K, N, w, tupleCriterion(etalons, tuples[t - 1], a, phase, n, P, series->lpNoisyData),
                                 Tmin, Tmax, 999999, 9999999, 999999, D, c))
                    continue;
                if (D < best) {
                    best = D;
                    result = t;
                    kept = c;
                    keptBounds = tupleBounds(a, phase, K);
                }
                offer(chains, D, c);
            }
        }
    }
    // Stored on failure as well, where 0 replaces the subset of an earlier search.
    series->wRecognizedSubset = uint16_t(result);
    if (result > 0) {
        writeChain(series, kept);
        writeBounds(series, keptBounds);
        if (chains)
            chains->wSeekingPulsesQuantity = uint16_t(K);
    } else {
        writeNone(series, K, chains);
        series->wDetectedTuples = 0;
    }
    return result;
}

namespace {

// Pulse counts tried by the range searches.
void countRange(const SeriesHeader *s, int32_t &lo, int32_t &hi)
{
    // A minimum of 0 is raised to 1 and the maximum is cut to the capacity: limits 0 and 12 with
    // capacity 8 give 1..8. For a series shorter than one etalon hi becomes 0, below any lo, so
    // the callers' loops do not run.
    lo = std::max<int32_t>(1, s->wMinPulses);
    hi = std::min<int32_t>(s->wMaxPulses, s->wPulsesCapacity);
    if (s->wImpulseSize < 1 || s->dwSeriesSize < s->wImpulseSize)
        hi = 0;
}

}  // namespace

// Repeats the phase search for each pulse count M, with windows recomputed because they depend on
// M. Totals of different counts are compared directly, without scaling, and a tie stays with the
// smaller count. The header is prepared for wMaxPulses, the longest chain that can be offered.
int seekTuplesOfKnownQuantityRange(OwnerWnd, const PulseHeader *etalons, int32_t a, const int32_t *tuple,
                                   uint16_t proceeding, uint16_t Tmin, uint16_t Tmax, uint16_t P,
                                   ChainsHeader *chains, SeriesHeader *series)
{
    const int32_t N = int32_t(series->dwSeriesSize), n = series->wImpulseSize, maxPulses = series->wMaxPulses;
    clearChainsHeader(chains, uint16_t(maxPulses), uint16_t(maxPulses), maxPulses);
    int64_t best = 9999999;
    int32_t bestCount = 0;
    int32_t lo, hi;
    countRange(series, lo, hi);
    if (a > 0)
        for (int32_t M = lo; M <= hi; ++M) {
            const Windows w = formulaWindows(M, N, n, Tmin, Tmax);
            const int32_t phases = proceeding == 1 ? 1 : a;
            for (int32_t phase = 0; phase < phases; ++phase) {
                int64_t D = 0;
                Chain c;
                if (!chainSearch(M, N, w, tupleCriterion(etalons, tuple, a, phase, n, P, series->lpNoisyData), Tmin,
                                 Tmax, 999999, 9999999, 999999, D, c))
                    continue;
                offer(chains, D, c);
                if (D < best) {
                    best = D;
                    bestCount = M;
                    // Written at each improvement, so tuple entries past the final count may come
                    // from an earlier winner. With a=3, M=5 at phase 2 fills three ranges, and a
                    // better M=6 at phase 0 rewrites only two. A slot-by-slot comparison sees that
                    // third entry.
                    writeChain(series, c);
                    writeBounds(series, tupleBounds(a, phase, M));
                }
            }
        }
    if (chains)
        chains->wSeekingPulsesQuantity = uint16_t(bestCount);
    if (bestCount == 0) {
        // The header is left out because its count has just been set, to 0 in this case.
        writeNone(series, maxPulses, nullptr);
        series->wDetectedTuples = 0;
        return KNOWN_NO_CHAIN;
    }
    series->wDetectedPulses = uint16_t(bestCount);
    return 1;
}

// Nests count, tuple and phase in that order, so equal totals go to fewer pulses first, then to
// the lower tuple number, then to the lower phase.
int recognizeTuplesOfKnownQuantityRange(OwnerWnd, const PulseHeader *etalons, const int32_t *lengths,
                                        const int32_t *const *tuples, int32_t count, uint16_t proceeding,
                                        uint16_t Tmin, uint16_t Tmax, uint16_t P, ChainsHeader *chains,
                                        SeriesHeader *series)
{
    const int32_t N = int32_t(series->dwSeriesSize), n = series->wImpulseSize, maxPulses = series->wMaxPulses;
    clearChainsHeader(chains, uint16_t(maxPulses), uint16_t(maxPulses), maxPulses);
    int64_t best = 9999999;
    int result = 0;
    int32_t bestCount = 0;
    Chain kept;
    Bounds keptBounds;
    int32_t lo, hi;
    countRange(series, lo, hi);
    for (int32_t M = lo; M <= hi; ++M) {
        const Windows w = formulaWindows(M, N, n, Tmin, Tmax);
        for (int32_t t = 1; t <= count; ++t) {
            const int32_t a = lengths[t - 1];
            if (a < 1)
                continue;
            const int32_t phases = proceeding == 1 ? 1 : a;
            for (int32_t phase = 0; phase < phases; ++phase) {
                int64_t D = 0;
                Chain c;
                if (!chainSearch(M, N, w, tupleCriterion(etalons, tuples[t - 1], a, phase, n, P, series->lpNoisyData),
                                 Tmin, Tmax, 999999, 9999999, 999999, D, c))
                    continue;
                if (D < best) {
                    best = D;
                    result = t;
                    bestCount = M;
                    // The winner is held in local copies and written once after the loops, so the
                    // record never receives values of a beaten candidate.
                    kept = c;
                    keptBounds = tupleBounds(a, phase, M);
                }
                offer(chains, D, c);
            }
        }
    }
    series->wRecognizedSubset = uint16_t(result);
    if (result > 0) {
        writeChain(series, kept);
        writeBounds(series, keptBounds);
    } else {
        // Clears up to wMaxPulses slots, cut to the capacity. The null header is deliberate in
        // effect: the count below is stored for both outcomes.
        writeNone(series, maxPulses, nullptr);
        series->wDetectedTuples = 0;
    }
    if (chains)
        chains->wSeekingPulsesQuantity = uint16_t(bestCount);
    return result;
}

}  // namespace ref
