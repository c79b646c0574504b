// The chain pass written once for one candidate in 64-bit values and for
// eight candidates side by side in 32-bit lanes. Ops gives the value type V,
// the position type P, the mask type M of a comparison, and
//   less(a, b), lessEqual(a, b) -> M;  pick(M, a, b) -> a where set, else b
//   (for V and for P);  values(int64_t), positions(int32_t) -> every lane;
//   either(M, M) -> M.
// Everything is inlined into its caller, so that each caller compiles the
// body for its own instruction set.
#pragma once

#include <cstdint>

#include "interval_list.h"
#include "unknown_search.h"
#include "unknown_search_detail.h"

#define KV_PASS_INLINE inline __attribute__((always_inline))

namespace unknown_detail {

// Suffix minima of value[first .. first + width - 1]; ties to the smaller position.
template <class Ops>
KV_PASS_INLINE void suffixMinimaOf(const typename Ops::V *value, int32_t first, int32_t width,
                                   typename Ops::V *suffix, typename Ops::P *suffixAt)
{
    typedef typename Ops::V V;
    typedef typename Ops::P P;
    const int32_t last = first + width - 1;
    V least = value[last];
    P at = Ops::positions(last), mv = at;
    const P one = Ops::positions(1);
    suffix[last] = least;
    suffixAt[last] = at;
    for (int32_t m = last - 1; m >= first; --m) {
        mv -= one;
        const V v = value[m];
        const auto take = Ops::lessEqual(v, least);
        least = Ops::pick(take, v, least);
        at = Ops::pick(take, mv, at);
        suffix[m] = least;
        suffixAt[m] = at;
    }
}

// b = bFirst..bLast of one block: the running minimum of b's block and, when
// Left, the suffix minimum at a = b - shift give the predecessor of b + nearest.
template <class Ops, bool Left>
KV_PASS_INLINE void chainRunOf(int32_t bFirst, int32_t bLast, int32_t shift, int32_t nearest,
                               typename Ops::V start, typename Ops::V base, const typename Ops::V *cost,
                               typename Ops::V *total, typename Ops::P *pred, const typename Ops::V *suffix,
                               const typename Ops::P *suffixAt, typename Ops::V &runMinRef,
                               typename Ops::P &runAtRef)
{
    typedef typename Ops::V V;
    typedef typename Ops::P P;
    V runMin = runMinRef;
    P runAt = runAtRef;
    const P none = Ops::positions(-2), one = Ops::positions(1);
    P bv = Ops::positions(bFirst);
    for (int32_t b = bFirst; b <= bLast; ++b, bv += one) {
        const V tb = total[b];
        const auto take = Ops::less(tb, runMin);
        runMin = Ops::pick(take, tb, runMin);
        runAt = Ops::pick(take, bv, runAt);
        V least = runMin;
        P at = runAt;
        if (Left) {
            const int32_t a = b - shift;
            const V sa = suffix[a];
            const P saAt = suffixAt[a];  // read either way, so that no branch is needed
            const auto left = Ops::lessEqual(sa, runMin);
            least = Ops::pick(left, sa, runMin);
            at = Ops::pick(left, saAt, runAt);
        }
        const auto taken = Ops::less(least, start);
        const int32_t lb = b + nearest;
        total[lb] = Ops::pick(taken, least, base) + cost[lb];
        pred[lb] = Ops::pick(taken, at, none);
    }
    runMinRef = runMin;
    runAtRef = runAt;
}

// One chain pass over set in ascending order: the least total among the
// predecessors l - Tmax..l - Tmin (not negative) below start, the smallest
// such m on ties, read as the tables stand; total = it + cost and pred = m,
// or total = base + cost and pred = -2 when none qualifies.
template <class Ops>
KV_PASS_INLINE void chainPassOf(const IntervalList *set, int32_t Tmin, int32_t Tmax, int64_t start64,
                                int64_t base64, const typename Ops::V *cost, typename Ops::V *total,
                                typename Ops::P *pred, typename Ops::V *suffix, typename Ops::P *suffixAt)
{
    typedef typename Ops::V V;
    typedef typename Ops::P P;
    // Predecessors m in [l - Tmax, l - nearest], by blocks of the window
    // length: the suffix minima of a's block and the running minimum of b's
    // block (b = l - nearest); m = l itself (Tmin 0) is read apart, as it
    // stands before l is written.
    const int32_t nearest = Tmin > 0 ? Tmin : 1;
    const int32_t width = Tmax - nearest + 1;
    const int32_t shift = Tmax - nearest;  // a = b - shift
    const V start = Ops::values(start64), base = Ops::values(base64);
    int32_t blockStart = -1, nextBlock = 0, upTo = -1;
    V prefix = Ops::values(0);
    P prefixAt = Ops::positions(-1);
    for (int i = 0; i < set->wIntervals; ++i) {
        const int32_t first = set->lpBegins[i], last = set->lpEnds[i];
        if (width > 0) {
            // bring the running minimum up to the position before the first b
            const int32_t t = first - nearest - 1;
            if (t > upTo) {
                const int32_t from = t - t % width;
                int32_t m = upTo + 1;
                if (from != blockStart) {
                    blockStart = from;
                    nextBlock = from + width;
                    if (from >= width)
                        suffixMinimaOf<Ops>(total, from - width, width, suffix, suffixAt);
                    m = from;
                    prefix = total[from];
                    prefixAt = Ops::positions(from);
                }
                for (; m <= t; ++m) {
                    const auto take = Ops::less(total[m], prefix);
                    prefix = Ops::pick(take, total[m], prefix);
                    prefixAt = Ops::pick(take, Ops::positions(m), prefixAt);
                }
                upTo = t;
            }
        }
        for (int32_t l = first; l <= last; ++l) {
            const int32_t b = l - nearest;
            if (width > 0 && Tmin > 0 && b >= 0 && b != nextBlock) {
                // The rest of b's block at once, without branches: b stays
                // inside the block, so only the running minimum moves.
                const int32_t bLast = last - nearest < nextBlock - 1 ? last - nearest : nextBlock - 1;
                V runMin = prefix;
                P runAt = prefixAt;
                // a's suffix minima count for a > 0 and a != blockStart:
                // the runs without them are split off.
                const int32_t leftFrom = b > shift + 1 ? b : shift + 1;
                const int32_t noLeftTo = bLast < shift ? bLast : shift;
                if (b <= noLeftTo)
                    chainRunOf<Ops, false>(b, noLeftTo, shift, nearest, start, base, cost, total, pred, suffix,
                                           suffixAt, runMin, runAt);
                if (leftFrom <= bLast) {
                    const int32_t edge = blockStart + shift;  // b where a == blockStart
                    if (edge < leftFrom || edge > bLast) {
                        chainRunOf<Ops, true>(leftFrom, bLast, shift, nearest, start, base, cost, total, pred,
                                              suffix, suffixAt, runMin, runAt);
                    } else {
                        if (leftFrom <= edge - 1)
                            chainRunOf<Ops, true>(leftFrom, edge - 1, shift, nearest, start, base, cost, total,
                                                  pred, suffix, suffixAt, runMin, runAt);
                        chainRunOf<Ops, false>(edge, edge, shift, nearest, start, base, cost, total, pred,
                                               suffix, suffixAt, runMin, runAt);
                        if (edge + 1 <= bLast)
                            chainRunOf<Ops, true>(edge + 1, bLast, shift, nearest, start, base, cost, total,
                                                  pred, suffix, suffixAt, runMin, runAt);
                    }
                }
                prefix = runMin;
                prefixAt = runAt;
                upTo = bLast;
                l = bLast + nearest;
                continue;
            }
            V best = start;
            P at = Ops::positions(-2);
            auto taken = Ops::less(start, start);  // none yet
            if (width > 0 && b >= 0) {
                if (b == nextBlock) {
                    if (b >= width)
                        suffixMinimaOf<Ops>(total, b - width, width, suffix, suffixAt);
                    blockStart = b;
                    nextBlock = b + width;
                    prefix = total[b];
                    prefixAt = Ops::positions(b);
                } else {
                    const auto take = Ops::less(total[b], prefix);
                    prefix = Ops::pick(take, total[b], prefix);
                    prefixAt = Ops::pick(take, Ops::positions(b), prefixAt);
                }
                upTo = b;
                const int32_t a = l - Tmax;
                V least = prefix;
                P leastAt = prefixAt;
                if (a > 0 && a != blockStart) {
                    const auto left = Ops::lessEqual(suffix[a], prefix);
                    least = Ops::pick(left, suffix[a], least);
                    leastAt = Ops::pick(left, suffixAt[a], leastAt);
                }
                taken = Ops::less(least, best);
                best = Ops::pick(taken, least, best);
                at = Ops::pick(taken, leastAt, at);
            }
            if (Tmin == 0) {
                const auto self = Ops::less(total[l], best);
                best = Ops::pick(self, total[l], best);
                at = Ops::pick(self, Ops::positions(l), at);
                taken = Ops::either(taken, self);
            }
            total[l] = Ops::pick(taken, best, base) + cost[l];
            pred[l] = at;
        }
    }
}

// The passes of one search: a start of omega_minus only opens a chain
// (total = cost, pred = -1), then omega_minus x omega_tilda (a predecessor
// below 0, else base 0) and omega_tilda - omega_minus (below and base the
// tables' start value) in turn.
template <class Ops>
KV_PASS_INLINE void chainPassesOf(const UnknownCountSets &sets, int32_t Tmin, int32_t Tmax,
                                  const typename Ops::V *cost, typename Ops::V *total, typename Ops::P *pred,
                                  typename Ops::V *suffix, typename Ops::P *suffixAt)
{
    const IntervalList *firstOnly = sets.firstOnly;
    for (int i = 0; i < firstOnly->wIntervals; ++i)
        for (int32_t l = firstOnly->lpBegins[i]; l <= firstOnly->lpEnds[i]; ++l) {
            total[l] = cost[l];
            pred[l] = Ops::positions(-1);
        }
    chainPassOf<Ops>(sets.both, Tmin, Tmax, 0, 0, cost, total, pred, suffix, suffixAt);
    chainPassOf<Ops>(sets.laterOnly, Tmin, Tmax, kTableStart, kTableStart, cost, total, pred, suffix, suffixAt);
}

// The first position of set with the least total below start (-1 when none)
// and that total (start when none).
template <class Ops>
KV_PASS_INLINE void firstLeastOf(const IntervalList *set, const typename Ops::V *total, int64_t start64,
                                 typename Ops::V *value, typename Ops::P *at)
{
    typedef typename Ops::V V;
    typedef typename Ops::P P;
    V best = Ops::values(start64);
    P where = Ops::positions(-1);
    for (int i = 0; i < set->wIntervals; ++i)
        for (int32_t l = set->lpBegins[i]; l <= set->lpEnds[i]; ++l) {
            const V v = total[l];
            const auto take = Ops::less(v, best);
            best = Ops::pick(take, v, best);
            where = Ops::pick(take, Ops::positions(l), where);
        }
    *value = best;
    *at = where;
}

}  // namespace unknown_detail
