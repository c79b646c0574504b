// GCC vector types: eight 32-bit lanes, two SSE registers or one AVX2 one,
// as the function they are compiled in allows. They never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "candidate_lanes.h"

#include <cstdint>

#include "chain_pass_body.h"
#include "unknown_search_detail.h"

namespace unknown_detail {

namespace {

// Runs the shared chain-pass templates on eight candidates at a time, one per 32-bit lane, with
// the instruction set chosen at run time. A caller first asks laneTotalsFit, then lays the tables
// out in a block of candidateLaneTablesBytes, fills costs and start totals, runs chainPassesLanes
// and reads the results with firstLeastLanes. Both entry points pick between a baseline and an
// AVX2 build of the same inlined body, so the choice affects speed and not results.
typedef int32_t Lanes __attribute__((vector_size(32)));

// Eight candidates side by side.
struct LaneOps {
    typedef Lanes V;
    // Positions use the same type as values, so a mask from comparing values can pick positions
    // too.
    typedef Lanes P;
    static KV_PASS_INLINE Lanes less(Lanes a, Lanes b) { return a < b; }
    static KV_PASS_INLINE Lanes lessEqual(Lanes a, Lanes b) { return a <= b; }
    // mask ? a : b, lane by lane (mask lanes are 0 or -1).
    template <class T>
    static KV_PASS_INLINE T pick(Lanes mask, T a, T b)
    {
        return (a & mask) | (b & ~mask);
    }
    // The cast keeps only the low 32 bits. It loses nothing for the start and base totals, 0 and
    // kTableStart, once laneTotalsFit has accepted the batch.
    static KV_PASS_INLINE Lanes values(int64_t v)
    {
        const int32_t w = static_cast<int32_t>(v);
        return Lanes{w, w, w, w, w, w, w, w};
    }
    static KV_PASS_INLINE Lanes positions(int32_t p) { return values(p); }
    static KV_PASS_INLINE Lanes either(Lanes a, Lanes b) { return a | b; }
};

// Has to be inlined: the body then takes on the target of the function around it, which is what
// makes passBase and passAvx2 differ.
KV_PASS_INLINE void passBody(const UnknownCountSets &sets, int32_t Tmin, int32_t Tmax, const Lanes *cost,
                             Lanes *total, Lanes *pred, Lanes *suffix, Lanes *suffixAt)
{
    chainPassesOf<LaneOps>(sets, Tmin, Tmax, cost, total, pred, suffix, suffixAt);
}

KV_PASS_INLINE void leastBody(const IntervalList *set, const Lanes *total, int32_t start, int32_t *value,
                              int32_t *at)
{
    Lanes best, where;
    firstLeastOf<LaneOps>(set, total, start, &best, &where);
    // Copies lane by lane, so value and at need room for eight int32_t but no 32-byte alignment.
    for (int j = 0; j < kCandidateLanes; ++j) {
        value[j] = best[j];
        at[j] = where[j];
    }
}

void passBase(const UnknownCountSets &sets, int32_t Tmin, int32_t Tmax, const Lanes *cost,
              Lanes *total, Lanes *pred, Lanes *suffix, Lanes *suffixAt)
{
    passBody(sets, Tmin, Tmax, cost, total, pred, suffix, suffixAt);
}

void leastBase(const IntervalList *set, const Lanes *total, int32_t start, int32_t *value, int32_t *at)
{
    leastBody(set, total, start, value, at);
}

// The AVX2 forms where the compiler can make them and the stack keeps
// 32-byte alignment (not on Windows).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define KV_LANES_AVX2 1
__attribute__((target("avx2"))) void passAvx2(const UnknownCountSets &sets, int32_t Tmin, int32_t Tmax,
                                              const Lanes *cost, Lanes *total, Lanes *pred, Lanes *suffix,
                                              Lanes *suffixAt)
{
    passBody(sets, Tmin, Tmax, cost, total, pred, suffix, suffixAt);
}

__attribute__((target("avx2"))) void leastAvx2(const IntervalList *set, const Lanes *total, int32_t start,
                                               int32_t *value, int32_t *at)
{
    leastBody(set, total, start, value, at);
}

bool haveAvx2()
{
    // The processor is asked once, at the first call; later calls read the stored answer.
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#else
bool haveAvx2() { return false; }
#endif

bool wantAvx2 = true;

// Both must hold, so setting wantAvx2 on a processor without AVX2 still leads to the baseline
// form.
inline bool avx2() { return wantAvx2 && haveAvx2(); }

}  // namespace

std::size_t candidateLaneTablesBytes(int32_t positions)
{
    // Five tables of 32 bytes per position, plus 32 bytes so that the start can move up to a
    // boundary: 1200 positions take 192032 bytes.
    return 5 * static_cast<std::size_t>(positions) * sizeof(Lanes) + sizeof(Lanes);
}

char *layCandidateLaneTables(char *block, int32_t positions, CandidateLaneTables *t)
{
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
    // Rounds up to a multiple of 32, which access through Lanes pointers requires. An address
    // ending at 100 moves to 128, a shift of 28; the shift never exceeds 31, so the slack covers
    // it.
    const std::uintptr_t aligned = (at + sizeof(Lanes) - 1) & ~static_cast<std::uintptr_t>(sizeof(Lanes) - 1);
    int32_t *v = reinterpret_cast<int32_t *>(block + (aligned - at));
    // Counted in int32_t values, not bytes, because v is an int32_t pointer.
    const std::size_t table = static_cast<std::size_t>(positions) * kCandidateLanes;
    t->cost = v;
    t->total = v + table;
    t->pred = v + 2 * table;
    t->suffix = v + 3 * table;
    t->suffixAt = v + 4 * table;
    // Skips the full size whatever the shift was, so the caller's layout does not depend on the
    // block's address. The returned address need not be aligned.
    return block + candidateLaneTablesBytes(positions);
}

bool laneTotalsFit(int64_t maxAbsCost, int32_t positions, int32_t Tmin)
{
    // Comes before the division by Tmin below, and the limit on maxAbsCost keeps the product in 64
    // bits.
    if (Tmin <= 0 || maxAbsCost > INT32_MAX)
        return false;
    // A chain holds at most (positions - 1) / Tmin + 1 pulses; every total is
    // 0 or the table's start value plus the costs of one chain.
    const int64_t pulses = (positions > 0 ? positions - 1 : 0) / Tmin + 2;
    // The count includes one pulse beyond the longest chain: 1200 positions with Tmin 40 give 1199
    // / 40 + 2 = 31, so 31 costs on top of kTableStart must fit.
    return kTableStart + pulses * maxAbsCost <= INT32_MAX;
}

void chainPassesLanes(const UnknownCountSets &sets, int32_t Tmin, int32_t Tmax, CandidateLaneTables *t)
{
    // Element p of each cast pointer holds position p for all eight candidates. The pointers must
    // be 32-byte aligned, as layCandidateLaneTables leaves them.
    const Lanes *cost = reinterpret_cast<const Lanes *>(t->cost);
    Lanes *total = reinterpret_cast<Lanes *>(t->total), *pred = reinterpret_cast<Lanes *>(t->pred);
    Lanes *suffix = reinterpret_cast<Lanes *>(t->suffix), *suffixAt = reinterpret_cast<Lanes *>(t->suffixAt);
#ifdef KV_LANES_AVX2
    if (avx2()) {
        passAvx2(sets, Tmin, Tmax, cost, total, pred, suffix, suffixAt);
        return;
    }
#endif
    passBase(sets, Tmin, Tmax, cost, total, pred, suffix, suffixAt);
}

void firstLeastLanes(const IntervalList *set, const int32_t *total, int32_t start, int32_t *value, int32_t *at)
{
    // The same alignment rule holds here, so total should be the start of a laid-out table.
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
