#include "candidate_lanes.h"

#include <cstdint>

#include "unknown_search_detail.h"

// GCC vector types: eight 32-bit lanes, two SSE registers or one AVX2 one,
// as the function they are compiled in allows. They never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace unknown_detail {

namespace {

typedef int32_t Lanes __attribute__((vector_size(32)));

#define KV_LANES_INLINE inline __attribute__((always_inline))

KV_LANES_INLINE Lanes splat(int32_t v) { return Lanes{v, v, v, v, v, v, v, v}; }
// mask ? a : b, lane by lane (mask lanes are 0 or -1).
KV_LANES_INLINE Lanes pick(Lanes mask, Lanes a, Lanes b) { return (a & mask) | (b & ~mask); }

// Suffix minima of total[first .. first + width - 1]; ties to the smaller position.
KV_LANES_INLINE void suffixMinima(const Lanes *total, int32_t first, int32_t width, Lanes *suffix, Lanes *suffixAt)
{
    const int32_t last = first + width - 1;
    Lanes least = total[last], at = splat(last), m = at;
    suffix[last] = least;
    suffixAt[last] = at;
    const Lanes one = splat(1);
    for (int32_t p = last - 1; p >= first; --p) {
        m -= one;
        const Lanes v = total[p];
        const Lanes take = v <= least;
        least = pick(take, v, least);
        at = pick(take, m, at);
        suffix[p] = least;
        suffixAt[p] = at;
    }
}

template <bool Left>
KV_LANES_INLINE void laneRun(int32_t bFirst, int32_t bLast, int32_t shift, int32_t nearest, Lanes start,
                             Lanes base, const Lanes *cost, Lanes *total, Lanes *pred, const Lanes *suffix,
                             const Lanes *suffixAt, Lanes &runMinRef, Lanes &runAtRef)
{
    Lanes runMin = runMinRef, runAt = runAtRef;
    const Lanes none = splat(-2), one = splat(1);
    Lanes bv = splat(bFirst);
    for (int32_t b = bFirst; b <= bLast; ++b, bv += one) {
        const Lanes tb = total[b];
        const Lanes take = tb < runMin;
        runMin = pick(take, tb, runMin);
        runAt = pick(take, bv, runAt);
        Lanes least = runMin, at = runAt;
        if (Left) {
            const int32_t a = b - shift;
            const Lanes sa = suffix[a];
            const Lanes left = sa <= runMin;
            least = pick(left, sa, runMin);
            at = pick(left, suffixAt[a], runAt);
        }
        const Lanes taken = least < start;
        const int32_t lb = b + nearest;
        total[lb] = pick(taken, least, base) + cost[lb];
        pred[lb] = pick(taken, at, none);
    }
    runMinRef = runMin;
    runAtRef = runAt;
}

// The steps of chainPass (Tmin > 0) on every lane.
KV_LANES_INLINE void passBody(const IntervalList *set, int32_t Tmin, int32_t Tmax, int32_t start32, int32_t base32,
                              const Lanes *cost, Lanes *total, Lanes *pred, Lanes *suffix, Lanes *suffixAt)
{
    const int32_t nearest = Tmin;
    const int32_t width = Tmax - nearest + 1;
    const int32_t shift = Tmax - nearest;  // a = b - shift
    const Lanes start = splat(start32), base = splat(base32), none = splat(-2);
    int32_t blockStart = -1, nextBlock = 0, upTo = -1;
    Lanes prefix = splat(0), prefixAt = splat(-1);
    for (int i = 0; i < set->wIntervals; ++i) {
        const int32_t first = set->lpBegins[i], last = set->lpEnds[i];
        // bring the running minimum up to the position before the first b
        const int32_t t = first - nearest - 1;
        if (t > upTo) {
            const int32_t from = t - t % width;
            int32_t m = upTo + 1;
            if (from != blockStart) {
                blockStart = from;
                nextBlock = from + width;
                if (from >= width)
                    suffixMinima(total, from - width, width, suffix, suffixAt);
                m = from;
                prefix = total[from];
                prefixAt = splat(from);
            }
            for (; m <= t; ++m) {
                const Lanes take = total[m] < prefix;
                prefix = pick(take, total[m], prefix);
                prefixAt = pick(take, splat(m), prefixAt);
            }
            upTo = t;
        }
        for (int32_t l = first; l <= last; ++l) {
            const int32_t b = l - nearest;
            if (b >= 0 && b != nextBlock) {
                // The rest of b's block: only the running minimum moves.
                const int32_t bLast = last - nearest < nextBlock - 1 ? last - nearest : nextBlock - 1;
                Lanes runMin = prefix, runAt = prefixAt;
                const int32_t leftFrom = b > shift + 1 ? b : shift + 1;
                const int32_t noLeftTo = bLast < shift ? bLast : shift;
                if (b <= noLeftTo)
                    laneRun<false>(b, noLeftTo, shift, nearest, start, base, cost, total, pred, suffix, suffixAt,
                                   runMin, runAt);
                if (leftFrom <= bLast) {
                    const int32_t edge = blockStart + shift;  // b where a == blockStart
                    if (edge < leftFrom || edge > bLast) {
                        laneRun<true>(leftFrom, bLast, shift, nearest, start, base, cost, total, pred, suffix,
                                      suffixAt, runMin, runAt);
                    } else {
                        if (leftFrom <= edge - 1)
                            laneRun<true>(leftFrom, edge - 1, shift, nearest, start, base, cost, total, pred,
                                          suffix, suffixAt, runMin, runAt);
                        laneRun<false>(edge, edge, shift, nearest, start, base, cost, total, pred, suffix,
                                       suffixAt, runMin, runAt);
                        if (edge + 1 <= bLast)
                            laneRun<true>(edge + 1, bLast, shift, nearest, start, base, cost, total, pred,
                                          suffix, suffixAt, runMin, runAt);
                    }
                }
                prefix = runMin;
                prefixAt = runAt;
                upTo = bLast;
                l = bLast + nearest;
                continue;
            }
            if (b < 0) {
                total[l] = base + cost[l];
                pred[l] = none;
                continue;
            }
            // b opens a new block
            if (b >= width)
                suffixMinima(total, b - width, width, suffix, suffixAt);
            blockStart = b;
            nextBlock = b + width;
            prefix = total[b];
            prefixAt = splat(b);
            upTo = b;
            const int32_t a = l - Tmax;
            Lanes least = prefix, at = prefixAt;
            if (a > 0 && a != blockStart) {
                const Lanes left = suffix[a] <= prefix;
                least = pick(left, suffix[a], least);
                at = pick(left, suffixAt[a], at);
            }
            const Lanes taken = least < start;
            total[l] = pick(taken, least, base) + cost[l];
            pred[l] = pick(taken, at, none);
        }
    }
}

KV_LANES_INLINE void leastBody(const IntervalList *set, const Lanes *total, int32_t start, int32_t *value,
                               int32_t *at)
{
    Lanes best = splat(start), where = splat(-1);
    for (int i = 0; i < set->wIntervals; ++i)
        for (int32_t l = set->lpBegins[i]; l <= set->lpEnds[i]; ++l) {
            const Lanes v = total[l];
            const Lanes take = v < best;
            best = pick(take, v, best);
            where = pick(take, splat(l), where);
        }
    for (int j = 0; j < kCandidateLanes; ++j) {
        value[j] = best[j];
        at[j] = where[j];
    }
}

void passBase(const IntervalList *set, int32_t Tmin, int32_t Tmax, int32_t start, int32_t base, const Lanes *cost,
              Lanes *total, Lanes *pred, Lanes *suffix, Lanes *suffixAt)
{
    passBody(set, Tmin, Tmax, start, base, cost, total, pred, suffix, suffixAt);
}

void leastBase(const IntervalList *set, const Lanes *total, int32_t start, int32_t *value, int32_t *at)
{
    leastBody(set, total, start, value, at);
}

// The AVX2 forms where the compiler can make them and the stack keeps
// 32-byte alignment (not on Windows).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define KV_LANES_AVX2 1
__attribute__((target("avx2"))) void passAvx2(const IntervalList *set, int32_t Tmin, int32_t Tmax, int32_t start,
                                              int32_t base, const Lanes *cost, Lanes *total, Lanes *pred,
                                              Lanes *suffix, Lanes *suffixAt)
{
    passBody(set, Tmin, Tmax, start, base, cost, total, pred, suffix, suffixAt);
}

__attribute__((target("avx2"))) void leastAvx2(const IntervalList *set, const Lanes *total, int32_t start,
                                               int32_t *value, int32_t *at)
{
    leastBody(set, total, start, value, at);
}

bool haveAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#else
bool haveAvx2() { return false; }
#endif

bool wantAvx2 = true;

inline bool avx2() { return wantAvx2 && haveAvx2(); }

}  // namespace

std::size_t candidateLaneTablesBytes(int32_t positions)
{
    return 5 * static_cast<std::size_t>(positions) * sizeof(Lanes) + sizeof(Lanes);
}

char *layCandidateLaneTables(char *block, int32_t positions, CandidateLaneTables *t)
{
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t aligned = (at + sizeof(Lanes) - 1) & ~static_cast<std::uintptr_t>(sizeof(Lanes) - 1);
    int32_t *v = reinterpret_cast<int32_t *>(block + (aligned - at));
    const std::size_t table = static_cast<std::size_t>(positions) * kCandidateLanes;
    t->cost = v;
    t->total = v + table;
    t->pred = v + 2 * table;
    t->suffix = v + 3 * table;
    t->suffixAt = v + 4 * table;
    return block + candidateLaneTablesBytes(positions);
}

bool laneTotalsFit(int64_t maxAbsCost, int32_t positions, int32_t Tmin)
{
    if (Tmin <= 0 || maxAbsCost > INT32_MAX)
        return false;
    // A chain holds at most (positions - 1) / Tmin + 1 pulses; every total is
    // 0 or the table's start value plus the costs of one chain.
    const int64_t pulses = (positions > 0 ? positions - 1 : 0) / Tmin + 2;
    return kTableStart + pulses * maxAbsCost <= INT32_MAX;
}

void chainPassLanes(const IntervalList *set, int32_t Tmin, int32_t Tmax, int32_t start, int32_t base,
                    CandidateLaneTables *t)
{
    const Lanes *cost = reinterpret_cast<const Lanes *>(t->cost);
    Lanes *total = reinterpret_cast<Lanes *>(t->total), *pred = reinterpret_cast<Lanes *>(t->pred);
    Lanes *suffix = reinterpret_cast<Lanes *>(t->suffix), *suffixAt = reinterpret_cast<Lanes *>(t->suffixAt);
#ifdef KV_LANES_AVX2
    if (avx2()) {
        passAvx2(set, Tmin, Tmax, start, base, cost, total, pred, suffix, suffixAt);
        return;
    }
#endif
    passBase(set, Tmin, Tmax, start, base, cost, total, pred, suffix, suffixAt);
}

void firstLeastLanes(const IntervalList *set, const int32_t *total, int32_t start, int32_t *value, int32_t *at)
{
    const Lanes *lanes = reinterpret_cast<const Lanes *>(total);
#ifdef KV_LANES_AVX2
    if (avx2()) {
        leastAvx2(set, lanes, start, value, at);
        return;
    }
#endif
    leastBase(set, lanes, start, value, at);
}

void useCandidateLanesAvx2(bool use) { wantAvx2 = use; }

}  // namespace unknown_detail
