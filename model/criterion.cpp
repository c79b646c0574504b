#include "criterion.h"

#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#ifdef __SSE4_1__
#include <smmintrin.h>
#endif
#endif

// AVX2 code compiled for that target alone and used only when the processor has it.
#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KV_AVX2_CODE 1
#include <immintrin.h>
#else
#define KV_AVX2_CODE 0
#endif

namespace {

// Starts worked at once by the lane kernel, and the longest etalon it takes.
enum { kLanes = 8, kNarrowMaxSamples = 64 };

// Best kept part of one etalon at kLanes successive starts, in 32-bit lanes.
// xs holds the samples from the first start on, kLanes + n - 1 of them. The
// steps are those of bestKeptPart, lane by lane.
#if defined(__SSE2__)
// Two groups of four 32-bit lanes.
inline __m128i select(__m128i keepOld, __m128i oldValue, __m128i newValue)
{
    return _mm_or_si128(_mm_and_si128(keepOld, oldValue), _mm_andnot_si128(keepOld, newValue));
}

// Lane-wise signed minimum.
inline __m128i lesser(__m128i x, __m128i y)
{
#ifdef __SSE4_1__
    return _mm_min_epi32(x, y);
#else
    return select(_mm_cmpgt_epi32(x, y), y, x);
#endif
}

// Per sample i of a narrow etalon: e[i] in every 16-bit lane and the pair
// (-2 e[i], e[i]) in every 32-bit lane, so that one multiply-add of the
// pairs (x, e[i]) gives e[i] * (e[i] - 2 x). Narrow etalons have |e| < 2^14,
// so -2 e fits in 16 bits.
struct LaneCoefficients {
    __m128i e[kNarrowMaxSamples];
    __m128i pair[kNarrowMaxSamples];
};

void prepareLaneCoefficients(const EtalonCriterion &c, LaneCoefficients *k)
{
    for (int32_t i = 0; i < c.n; ++i) {
        const int32_t ei = c.samples[i];
        k->e[i] = _mm_set1_epi16(static_cast<int16_t>(ei));
        const uint32_t pair = (static_cast<uint32_t>(static_cast<uint16_t>(ei)) << 16) |
                              static_cast<uint16_t>(static_cast<int16_t>(-2 * ei));
        k->pair[i] = _mm_set1_epi32(static_cast<int32_t>(pair));
    }
}

void laneKernel(const EtalonCriterion &c, const LaneCoefficients &k, const int16_t *xs, __m128i *outCost,
                __m128i *outFirst, __m128i *outLast)
{
    static_assert(kLanes == 8, "two groups of four lanes");
    const int32_t n = c.n;
    __m128i C[kNarrowMaxSamples + 1][2];
    __m128i c0 = _mm_setzero_si128(), c1 = _mm_setzero_si128();
    C[0][0] = c0;
    C[0][1] = c1;
    for (int32_t i = 0; i < n; ++i) {
        const __m128i x16 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(xs + i));
        const __m128i e16 = k.e[i], pair = k.pair[i];
        c0 = _mm_add_epi32(c0, _mm_madd_epi16(_mm_unpacklo_epi16(x16, e16), pair));
        c1 = _mm_add_epi32(c1, _mm_madd_epi16(_mm_unpackhi_epi16(x16, e16), pair));
        C[i + 1][0] = c0;
        C[i + 1][1] = c1;
    }
    const __m128i top = _mm_set1_epi32(INT32_MAX);
    __m128i minC0 = top, minC1 = top, frag0 = top, frag1 = top;
    __m128i minW0 = _mm_setzero_si128(), minW1 = minW0, fragV0 = minW0, fragV1 = minW0, fragW0 = minW0,
            fragW1 = minW0;
    int32_t covered = n;
    for (int32_t V = c.countingFirsts - 1; V >= 0; --V) {
        const int32_t from = static_cast<int32_t>(c.firstW[V]);
        while (covered > from) {
            --covered;
            const __m128i w = _mm_set1_epi32(covered);
            const __m128i cw0 = C[covered + 1][0], cw1 = C[covered + 1][1];
            const __m128i keep0 = _mm_cmpgt_epi32(cw0, minC0), keep1 = _mm_cmpgt_epi32(cw1, minC1);
            minC0 = select(keep0, minC0, cw0);
            minC1 = select(keep1, minC1, cw1);
            minW0 = select(keep0, minW0, w);
            minW1 = select(keep1, minW1, w);
        }
        const __m128i v = _mm_set1_epi32(V);
        const __m128i cost0 = _mm_sub_epi32(minC0, C[V][0]), cost1 = _mm_sub_epi32(minC1, C[V][1]);
        const __m128i keep0 = _mm_cmpgt_epi32(cost0, frag0), keep1 = _mm_cmpgt_epi32(cost1, frag1);
        frag0 = select(keep0, frag0, cost0);
        frag1 = select(keep1, frag1, cost1);
        fragV0 = select(keep0, fragV0, v);
        fragV1 = select(keep1, fragV1, v);
        fragW0 = select(keep0, fragW0, minW0);
        fragW1 = select(keep1, fragW1, minW1);
    }
    // A fragment wins only when strictly cheaper than the whole pulse.
    const __m128i whole0 = C[n][0], whole1 = C[n][1];
    const __m128i w0 = _mm_cmpgt_epi32(whole0, frag0), w1 = _mm_cmpgt_epi32(whole1, frag1);  // part wins
    const __m128i last = _mm_set1_epi32(n - 1);
    outCost[0] = select(w0, frag0, whole0);
    outCost[1] = select(w1, frag1, whole1);
    outFirst[0] = _mm_and_si128(w0, fragV0);
    outFirst[1] = _mm_and_si128(w1, fragV1);
    outLast[0] = select(w0, fragW0, last);
    outLast[1] = select(w1, fragW1, last);
}

// Four 32-bit costs widened to 64 bits and stored.
inline void storeWide(CriterionCost *to, __m128i v)
{
    const __m128i sign = _mm_srai_epi32(v, 31);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_unpacklo_epi32(v, sign));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 2), _mm_unpackhi_epi32(v, sign));
}

// Suffix form of the criterion: D[j] = sum of e[i] * (e[i] - 2 x[i]) over
// i = j..n-1 and R[W] = the greatest D[W' + 1] over W' = W..n-1. Then the
// whole pulse costs D[0] and the best fragment of first sample V costs
// D[V] - R[firstW[V]], since C[W + 1] - C[V] = D[V] - D[W + 1]. One walk
// from the last sample down gives them all, and D[j] is wanted only for
// j < countingFirsts and j > firstW[0]; the samples between go two at a time.
//
// Registers hold the even and the odd starts apart: a multiply-add of the
// samples from xs + j with the pairs (c, 0) gives c * x[k + j] at the even
// starts k, with (0, c) at the odd ones, and with (c, c') the two samples
// j, j + 1 at once, at the even starts from xs + j and the odd from xs + j + 1.
struct SuffixPlan {
    int32_t firstW[kNarrowMaxSamples];
    int32_t rFirst;       // least j whose D[j] goes into R (j > firstW[0]), n when none
    int32_t vLast;        // greatest V with a counting fragment, -1 when none
    int32_t overlapHigh;  // j = n-1..overlapHigh + 1 give R only; overlapHigh..rFirst R and fragments
    int32_t runLow;       // the samples runLow..runPairsEnd - 1 go in pairs,
    int32_t runPairsEnd;  // then runSingle alone when it is >= 0: their D are not read
    int32_t runSingle;
    int32_t runEnergy;    // energy of the samples taken in pairs
};

// Two 16-bit values in one 32-bit lane, a in the low half.
inline int32_t lanePair(int32_t a, int32_t b)
{
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(b))) << 16) |
                                static_cast<uint16_t>(static_cast<int16_t>(a)));
}

void prepareSuffixPlan(const EtalonCriterion &c, SuffixPlan *k)
{
    const int32_t n = c.n;
    const int32_t cf = c.countingFirsts;
    for (int32_t V = 0; V < cf; ++V)
        k->firstW[V] = static_cast<int32_t>(c.firstW[V]);
    k->vLast = cf - 1;
    k->rFirst = cf > 0 ? k->firstW[0] + 1 : n;
    k->overlapHigh = k->vLast < k->rFirst ? k->rFirst - 1 : k->vLast;
    // The samples between the wanted D of the walk down and the first
    // counting V, all of them when none counts.
    const int32_t low = cf > 0 ? (cf < k->rFirst ? cf : k->rFirst) : 0;
    const int32_t high = cf > 0 ? k->rFirst - 1 : n - 1;
    const int32_t length = high - low + 1;
    const int32_t pairs = length > 0 ? length / 2 : 0;
    k->runLow = low;
    k->runPairsEnd = low + 2 * pairs;
    k->runSingle = length > 0 && length % 2 != 0 ? high : -1;
    int32_t energy = 0;
    for (int32_t i = low; i < k->runPairsEnd; ++i)
        energy += static_cast<int32_t>(c.samples[i]) * c.samples[i];
    k->runEnergy = energy;
}

// The suffix-form costs in 128-bit registers, G of them, 4 * G starts:
// register 2h holds the even starts 8h + 0, 2, 4, 6, register 2h + 1 the odd.
struct NarrowCoefficients {
    SuffixPlan plan;
    __m128i even[kNarrowMaxSamples];    // (-2 e[i], 0) in every 32-bit lane
    __m128i odd[kNarrowMaxSamples];     // (0, -2 e[i])
    __m128i energy[kNarrowMaxSamples];  // e[i]^2
    __m128i pair2[kNarrowMaxSamples];   // (-2 e[i], -2 e[i + 1]) for the run
    __m128i runEnergy;
};

void prepareNarrowCoefficients(const EtalonCriterion &c, NarrowCoefficients *k)
{
    prepareSuffixPlan(c, &k->plan);
    for (int32_t i = 0; i < c.n; ++i) {
        const int32_t ei = c.samples[i];
        k->even[i] = _mm_set1_epi32(lanePair(-2 * ei, 0));
        k->odd[i] = _mm_set1_epi32(lanePair(0, -2 * ei));
        k->energy[i] = _mm_set1_epi32(ei * ei);
    }
    for (int32_t i = k->plan.runLow; i < k->plan.runPairsEnd; i += 2)
        k->pair2[i] = _mm_set1_epi32(lanePair(-2 * c.samples[i], -2 * c.samples[i + 1]));
    k->runEnergy = _mm_set1_epi32(k->plan.runEnergy);
}

// Lane-wise signed maximum.
inline __m128i greater(__m128i x, __m128i y)
{
#ifdef __SSE4_1__
    return _mm_max_epi32(x, y);
#else
    return select(_mm_cmpgt_epi32(x, y), x, y);
#endif
}

template <int G>
inline void narrowSingle(const NarrowCoefficients &k, const int16_t *xs, int32_t j, __m128i *acc)
{
    const __m128i even = k.even[j], odd = k.odd[j], energy = k.energy[j];
    for (int h = 0; h < G / 2; ++h) {
        const __m128i x16 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(xs + 8 * h + j));
        acc[2 * h] = _mm_add_epi32(acc[2 * h], _mm_add_epi32(_mm_madd_epi16(x16, even), energy));
        acc[2 * h + 1] = _mm_add_epi32(acc[2 * h + 1], _mm_add_epi32(_mm_madd_epi16(x16, odd), energy));
    }
}

// The least cost at 4 * G successive starts (xs holds 4 * G + n - 1 samples),
// in start order.
template <int G>
void narrowCostKernel(const EtalonCriterion &c, const NarrowCoefficients &k, const int16_t *xs, __m128i *outCost)
{
    const int32_t n = c.n;
    const SuffixPlan &p = k.plan;
    __m128i R[kNarrowMaxSamples][G];
    __m128i acc[G], run[G], best[G];
    for (int g = 0; g < G; ++g) {
        acc[g] = run[g] = _mm_setzero_si128();
        best[g] = _mm_set1_epi32(INT32_MAX);
    }
    if (p.vLast >= 0) {
        for (int g = 0; g < G; ++g)
            R[n - 1][g] = run[g];  // D[n] = 0
        int32_t j = n - 1;
        for (; j > p.overlapHigh; --j) {
            narrowSingle<G>(k, xs, j, acc);
            for (int g = 0; g < G; ++g)
                R[j - 1][g] = run[g] = greater(run[g], acc[g]);
        }
        for (; j >= p.rFirst; --j) {
            narrowSingle<G>(k, xs, j, acc);
            const int32_t w = p.firstW[j];
            for (int g = 0; g < G; ++g) {
                R[j - 1][g] = run[g] = greater(run[g], acc[g]);
                best[g] = lesser(best[g], _mm_sub_epi32(acc[g], R[w][g]));
            }
        }
    }
    if (p.runSingle >= 0)
        narrowSingle<G>(k, xs, p.runSingle, acc);
    if (p.runPairsEnd > p.runLow) {
        for (int32_t i = p.runLow; i < p.runPairsEnd; i += 2) {
            const __m128i pair = k.pair2[i];
            for (int h = 0; h < G / 2; ++h) {
                const __m128i xa = _mm_loadu_si128(reinterpret_cast<const __m128i *>(xs + 8 * h + i));
                const __m128i xb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(xs + 8 * h + i + 1));
                acc[2 * h] = _mm_add_epi32(acc[2 * h], _mm_madd_epi16(xa, pair));
                acc[2 * h + 1] = _mm_add_epi32(acc[2 * h + 1], _mm_madd_epi16(xb, pair));
            }
        }
        for (int g = 0; g < G; ++g)
            acc[g] = _mm_add_epi32(acc[g], k.runEnergy);
    }
    for (int32_t V = p.runLow - 1; V >= 0; --V) {
        narrowSingle<G>(k, xs, V, acc);
        const int32_t w = p.firstW[V];
        for (int g = 0; g < G; ++g)
            best[g] = lesser(best[g], _mm_sub_epi32(acc[g], R[w][g]));
    }
    // The whole pulse is D[0]; then back to start order.
    for (int h = 0; h < G / 2; ++h) {
        const __m128i even = lesser(best[2 * h], acc[2 * h]), odd = lesser(best[2 * h + 1], acc[2 * h + 1]);
        outCost[2 * h] = _mm_unpacklo_epi32(even, odd);
        outCost[2 * h + 1] = _mm_unpackhi_epi32(even, odd);
    }
}

#if KV_AVX2_CODE
// The same in 256-bit registers, for processors with AVX2; chosen at run
// time, so the rest of the program needs no AVX2. Register 2h holds the even
// starts 16h + 0, 2, ..., 14, register 2h + 1 the odd ones.
struct WideCoefficients {
    SuffixPlan plan;
    __m256i even[kNarrowMaxSamples];
    __m256i odd[kNarrowMaxSamples];
    __m256i energy[kNarrowMaxSamples];
    __m256i pair2[kNarrowMaxSamples];
    __m256i runEnergy;
};

__attribute__((target("avx2"))) void prepareWideCoefficients(const EtalonCriterion &c, WideCoefficients *k)
{
    prepareSuffixPlan(c, &k->plan);
    for (int32_t i = 0; i < c.n; ++i) {
        const int32_t ei = c.samples[i];
        k->even[i] = _mm256_set1_epi32(lanePair(-2 * ei, 0));
        k->odd[i] = _mm256_set1_epi32(lanePair(0, -2 * ei));
        k->energy[i] = _mm256_set1_epi32(ei * ei);
    }
    for (int32_t i = k->plan.runLow; i < k->plan.runPairsEnd; i += 2)
        k->pair2[i] = _mm256_set1_epi32(lanePair(-2 * c.samples[i], -2 * c.samples[i + 1]));
    k->runEnergy = _mm256_set1_epi32(k->plan.runEnergy);
}

// acc += e[j] * (e[j] - 2 x[j]) at every start.
template <int G>
__attribute__((target("avx2"))) inline void wideSingle(const WideCoefficients &k, const int16_t *xs, int32_t j,
                                                      __m256i *acc)
{
    const __m256i even = k.even[j], odd = k.odd[j], energy = k.energy[j];
    for (int h = 0; h < G / 2; ++h) {
        const __m256i x16 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(xs + 16 * h + j));
        acc[2 * h] = _mm256_add_epi32(acc[2 * h], _mm256_add_epi32(_mm256_madd_epi16(x16, even), energy));
        acc[2 * h + 1] = _mm256_add_epi32(acc[2 * h + 1], _mm256_add_epi32(_mm256_madd_epi16(x16, odd), energy));
    }
}

// The least cost at 8 * G successive starts (xs holds 8 * G + n - 1 samples).
template <int G>
__attribute__((target("avx2"))) void wideCostKernel(const EtalonCriterion &c, const WideCoefficients &k,
                                                    const int16_t *xs, __m256i *outCost)
{
    const int32_t n = c.n;
    const SuffixPlan &p = k.plan;
    __m256i R[kNarrowMaxSamples][G];
    __m256i acc[G], run[G], best[G];
    for (int g = 0; g < G; ++g) {
        acc[g] = run[g] = _mm256_setzero_si256();
        best[g] = _mm256_set1_epi32(INT32_MAX);
    }
    if (p.vLast >= 0) {
        for (int g = 0; g < G; ++g)
            R[n - 1][g] = run[g];  // D[n] = 0
        // Down to rFirst: R only, or R and the fragments where the two overlap.
        int32_t j = n - 1;
        for (; j > p.overlapHigh; --j) {
            wideSingle<G>(k, xs, j, acc);
            for (int g = 0; g < G; ++g)
                R[j - 1][g] = run[g] = _mm256_max_epi32(run[g], acc[g]);
        }
        for (; j >= p.rFirst; --j) {
            wideSingle<G>(k, xs, j, acc);
            const int32_t w = p.firstW[j];
            for (int g = 0; g < G; ++g) {
                R[j - 1][g] = run[g] = _mm256_max_epi32(run[g], acc[g]);
                best[g] = _mm256_min_epi32(best[g], _mm256_sub_epi32(acc[g], R[w][g]));
            }
        }
    }
    // The samples whose D no one reads, then the first samples.
    if (p.runSingle >= 0)
        wideSingle<G>(k, xs, p.runSingle, acc);
    if (p.runPairsEnd > p.runLow) {
        for (int32_t i = p.runLow; i < p.runPairsEnd; i += 2) {
            const __m256i pair = k.pair2[i];
            for (int h = 0; h < G / 2; ++h) {
                const __m256i xa = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(xs + 16 * h + i));
                const __m256i xb = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(xs + 16 * h + i + 1));
                acc[2 * h] = _mm256_add_epi32(acc[2 * h], _mm256_madd_epi16(xa, pair));
                acc[2 * h + 1] = _mm256_add_epi32(acc[2 * h + 1], _mm256_madd_epi16(xb, pair));
            }
        }
        for (int g = 0; g < G; ++g)
            acc[g] = _mm256_add_epi32(acc[g], k.runEnergy);
    }
    for (int32_t V = p.runLow - 1; V >= 0; --V) {
        wideSingle<G>(k, xs, V, acc);
        const int32_t w = p.firstW[V];
        for (int g = 0; g < G; ++g)
            best[g] = _mm256_min_epi32(best[g], _mm256_sub_epi32(acc[g], R[w][g]));
    }
    for (int g = 0; g < G; ++g)
        outCost[g] = _mm256_min_epi32(best[g], acc[g]);  // the whole pulse: D[0]
}
#endif

#if KV_AVX2_CODE
// Eight 32-bit costs of the lane order above (starts s..s+3 low, s+8..s+11
// high, for s = 0 or 4) written or merged as 64-bit values at to[s..].
__attribute__((target("avx2"))) inline void wideStore(CriterionCost *to, __m256i v, bool merge)
{
    const __m256i lo = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(v));
    const __m256i hi = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(v, 1));
    __m256i *a = reinterpret_cast<__m256i *>(to), *b = reinterpret_cast<__m256i *>(to + 8);
    if (merge) {
        const __m256i oldA = _mm256_loadu_si256(a), oldB = _mm256_loadu_si256(b);
        _mm256_storeu_si256(a, _mm256_blendv_epi8(lo, oldA, _mm256_cmpgt_epi64(lo, oldA)));
        _mm256_storeu_si256(b, _mm256_blendv_epi8(hi, oldB, _mm256_cmpgt_epi64(hi, oldB)));
    } else {
        _mm256_storeu_si256(a, lo);
        _mm256_storeu_si256(b, hi);
    }
}

template <int G>
__attribute__((target("avx2"))) inline void wideStoreGroup(CriterionCost *to, const __m256i *v, bool merge)
{
    for (int h = 0; h < G / 2; ++h) {
        wideStore(to + 16 * h, _mm256_unpacklo_epi32(v[2 * h], v[2 * h + 1]), merge);
        wideStore(to + 16 * h + 4, _mm256_unpackhi_epi32(v[2 * h], v[2 * h + 1]), merge);
    }
}

__attribute__((target("avx2"))) void bestKeptCostsOverRangeAvx2(const EtalonCriterion *list, int32_t count,
                                                                const int16_t *x, int32_t from, int32_t to,
                                                                CriterionCost *cost, CriterionCost *scratch)
{
    enum { kWide = 32, kHalf = 16 };  // starts per kernel call
    const int32_t n = list[0].n;
    const int32_t total = to - from + 1;
    int16_t tail[kWide + kNarrowMaxSamples];
    CriterionCost tailCost[kWide];
    WideCoefficients coef;
    for (int32_t m = 0; m < count; ++m) {
        const EtalonCriterion &c = list[m];
        const bool merge = m > 0;
        if (!c.narrow) {
            for (int32_t k = from; k <= to; ++k) {
                const CriterionCost p = bestKeptPart(c, x + k, scratch).cost;
                if (!merge || p < cost[k])
                    cost[k] = p;
            }
            continue;
        }
        prepareWideCoefficients(c, &coef);
        __m256i vc[4];
        if (total >= kHalf) {
            // Whole groups; the last one ends at `to`, over starts already
            // done, which it leaves as they are (same costs, or their minimum).
            const int32_t group = total >= kWide ? kWide : kHalf;
            for (int32_t k0 = from;; k0 += group) {
                if (k0 > to - group + 1)
                    k0 = to - group + 1;
                if (group == kWide) {
                    wideCostKernel<4>(c, coef, x + k0, vc);
                    wideStoreGroup<4>(cost + k0, vc, merge);
                } else {
                    wideCostKernel<2>(c, coef, x + k0, vc);
                    wideStoreGroup<2>(cost + k0, vc, merge);
                }
                if (k0 + group - 1 >= to)
                    break;
            }
            continue;
        }
        // Fewer starts than a half group: the samples under them, zeros past the last.
        const int32_t have = total + n - 1;
        std::memcpy(tail, x + from, static_cast<std::size_t>(have) * sizeof(int16_t));
        std::memset(tail + have, 0, static_cast<std::size_t>(kHalf + n - 1 - have) * sizeof(int16_t));
        wideCostKernel<2>(c, coef, tail, vc);
        wideStoreGroup<2>(tailCost, vc, false);
        for (int32_t b = 0; b < total; ++b) {
            const CriterionCost v = tailCost[b], old = cost[from + b];
            cost[from + b] = merge && old < v ? old : v;
        }
    }
}
#endif
#else
void laneKernel(const EtalonCriterion &c, const int16_t *xs, int32_t *outCost, int32_t *outFirst,
                int32_t *outLast)
{
    const int32_t n = c.n;
    int32_t C[kNarrowMaxSamples + 1][kLanes];
    for (int b = 0; b < kLanes; ++b)
        C[0][b] = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t ei = c.samples[i];
        for (int b = 0; b < kLanes; ++b)
            C[i + 1][b] = C[i][b] + ei * ei - 2 * ei * xs[i + b];
    }
    int32_t minC[kLanes], minW[kLanes], frag[kLanes], fragV[kLanes], fragW[kLanes];
    for (int b = 0; b < kLanes; ++b) {
        minC[b] = INT32_MAX;
        minW[b] = 0;
        frag[b] = INT32_MAX;
        fragV[b] = 0;
        fragW[b] = 0;
    }
    int32_t covered = n;
    for (int32_t V = c.countingFirsts - 1; V >= 0; --V) {
        const int32_t from = static_cast<int32_t>(c.firstW[V]);
        while (covered > from) {
            --covered;
            for (int b = 0; b < kLanes; ++b)
                if (C[covered + 1][b] <= minC[b]) {
                    minC[b] = C[covered + 1][b];
                    minW[b] = covered;
                }
        }
        for (int b = 0; b < kLanes; ++b) {
            const int32_t cost = minC[b] - C[V][b];
            if (cost <= frag[b]) {
                frag[b] = cost;
                fragV[b] = V;
                fragW[b] = minW[b];
            }
        }
    }
    for (int b = 0; b < kLanes; ++b) {
        const bool part = frag[b] < C[n][b];
        outCost[b] = part ? frag[b] : C[n][b];
        outFirst[b] = part ? fragV[b] : 0;
        outLast[b] = part ? fragW[b] : n - 1;
    }
}
#endif

// Takes the lanes of etalon `number` for the starts k0.. where they are
// strictly cheaper than what an earlier etalon of the list gave (or always,
// for the first etalon): ties go to the earlier etalon.
inline void mergeLanes(bool firstEtalon, int32_t lanes, int32_t k0, int32_t number, const int32_t *laneCost,
                       const int32_t *laneFirst, const int32_t *laneLast, CriterionCost *cost, int32_t *etalon,
                       int32_t *first, int32_t *last)
{
    for (int32_t b = 0; b < lanes; ++b) {
        const int32_t k = k0 + b;
        if (firstEtalon || laneCost[b] < cost[k]) {
            cost[k] = laneCost[b];
            if (etalon)
                etalon[k] = number;
            first[k] = laneFirst[b];
            last[k] = laneLast[b];
        }
    }
}

int availableVectorLevel()
{
#if KV_AVX2_CODE
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? 1 : 0;
#else
    return 0;
#endif
}

// The vector code of the range routines: 0 the SSE2 baseline, 1 AVX2. Set
// before main; a call made earlier than that gets the baseline.
int criterionLevel = availableVectorLevel();

#if KV_AVX2_CODE
// laneKernel in 256-bit registers, at 16 starts: the unpacks work within
// each 128-bit half, so register 0 holds the starts 0..3 and 8..11,
// register 1 the starts 4..7 and 12..15.
struct WideLaneCoefficients {
    __m256i e[kNarrowMaxSamples];     // e[i] in every 16-bit lane
    __m256i pair[kNarrowMaxSamples];  // (-2 e[i], e[i]) in every 32-bit lane
};

__attribute__((target("avx2"))) void prepareWideLaneCoefficients(const EtalonCriterion &c,
                                                                 WideLaneCoefficients *k)
{
    for (int32_t i = 0; i < c.n; ++i) {
        const int32_t ei = c.samples[i];
        k->e[i] = _mm256_set1_epi16(static_cast<int16_t>(ei));
        k->pair[i] = _mm256_set1_epi32(lanePair(-2 * ei, ei));
    }
}

// keepOld ? oldValue : newValue, lane by lane.
__attribute__((target("avx2"))) inline __m256i wideSelect(__m256i keepOld, __m256i oldValue, __m256i newValue)
{
    return _mm256_blendv_epi8(newValue, oldValue, keepOld);
}

__attribute__((target("avx2"))) void wideLaneKernel(const EtalonCriterion &c, const WideLaneCoefficients &k,
                                                    const int16_t *xs, __m256i *outCost, __m256i *outFirst,
                                                    __m256i *outLast)
{
    const int32_t n = c.n;
    __m256i C[kNarrowMaxSamples + 1][2];
    __m256i c0 = _mm256_setzero_si256(), c1 = _mm256_setzero_si256();
    C[0][0] = c0;
    C[0][1] = c1;
    for (int32_t i = 0; i < n; ++i) {
        const __m256i x16 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(xs + i));
        const __m256i e16 = k.e[i], pair = k.pair[i];
        c0 = _mm256_add_epi32(c0, _mm256_madd_epi16(_mm256_unpacklo_epi16(x16, e16), pair));
        c1 = _mm256_add_epi32(c1, _mm256_madd_epi16(_mm256_unpackhi_epi16(x16, e16), pair));
        C[i + 1][0] = c0;
        C[i + 1][1] = c1;
    }
    const __m256i top = _mm256_set1_epi32(INT32_MAX);
    __m256i minC0 = top, minC1 = top, frag0 = top, frag1 = top;
    __m256i minW0 = _mm256_setzero_si256(), minW1 = minW0, fragV0 = minW0, fragV1 = minW0, fragW0 = minW0,
            fragW1 = minW0;
    int32_t covered = n;
    for (int32_t V = c.countingFirsts - 1; V >= 0; --V) {
        const int32_t from = static_cast<int32_t>(c.firstW[V]);
        while (covered > from) {
            --covered;
            const __m256i w = _mm256_set1_epi32(covered);
            const __m256i cw0 = C[covered + 1][0], cw1 = C[covered + 1][1];
            const __m256i keep0 = _mm256_cmpgt_epi32(cw0, minC0), keep1 = _mm256_cmpgt_epi32(cw1, minC1);
            minC0 = wideSelect(keep0, minC0, cw0);
            minC1 = wideSelect(keep1, minC1, cw1);
            minW0 = wideSelect(keep0, minW0, w);
            minW1 = wideSelect(keep1, minW1, w);
        }
        const __m256i v = _mm256_set1_epi32(V);
        const __m256i cost0 = _mm256_sub_epi32(minC0, C[V][0]), cost1 = _mm256_sub_epi32(minC1, C[V][1]);
        const __m256i keep0 = _mm256_cmpgt_epi32(cost0, frag0), keep1 = _mm256_cmpgt_epi32(cost1, frag1);
        frag0 = wideSelect(keep0, frag0, cost0);
        frag1 = wideSelect(keep1, frag1, cost1);
        fragV0 = wideSelect(keep0, fragV0, v);
        fragV1 = wideSelect(keep1, fragV1, v);
        fragW0 = wideSelect(keep0, fragW0, minW0);
        fragW1 = wideSelect(keep1, fragW1, minW1);
    }
    // A fragment wins only when strictly cheaper than the whole pulse.
    const __m256i whole0 = C[n][0], whole1 = C[n][1];
    const __m256i w0 = _mm256_cmpgt_epi32(whole0, frag0), w1 = _mm256_cmpgt_epi32(whole1, frag1);  // part wins
    const __m256i last = _mm256_set1_epi32(n - 1);
    const __m256i cost0 = wideSelect(w0, frag0, whole0), cost1 = wideSelect(w1, frag1, whole1);
    const __m256i first0 = _mm256_and_si256(w0, fragV0), first1 = _mm256_and_si256(w1, fragV1);
    const __m256i last0 = wideSelect(w0, fragW0, last), last1 = wideSelect(w1, fragW1, last);
    // Back to start order: 0..7, then 8..15.
    outCost[0] = _mm256_permute2x128_si256(cost0, cost1, 0x20);
    outCost[1] = _mm256_permute2x128_si256(cost0, cost1, 0x31);
    outFirst[0] = _mm256_permute2x128_si256(first0, first1, 0x20);
    outFirst[1] = _mm256_permute2x128_si256(first0, first1, 0x31);
    outLast[0] = _mm256_permute2x128_si256(last0, last1, 0x20);
    outLast[1] = _mm256_permute2x128_si256(last0, last1, 0x31);
}

__attribute__((target("avx2"))) void bestKeptPartsOverRangeAvx2(const EtalonCriterion *list, int32_t count,
                                                                const int16_t *x, int32_t from, int32_t to,
                                                                CriterionCost *cost, int32_t *etalon,
                                                                int32_t *first, int32_t *last,
                                                                CriterionCost *scratch)
{
    enum { kWideLanes = 16 };
    const int32_t n = list[0].n;
    int16_t tail[kWideLanes + kNarrowMaxSamples];
    WideLaneCoefficients coef;
    int32_t laneCost[kWideLanes], laneFirst[kWideLanes], laneLast[kWideLanes];
    for (int32_t m = 0; m < count; ++m) {
        const EtalonCriterion &c = list[m];
        if (!c.narrow) {
            for (int32_t k = from; k <= to; ++k) {
                const KeptPart p = bestKeptPart(c, x + k, scratch);
                if (m == 0 || p.cost < cost[k]) {
                    cost[k] = p.cost;
                    if (etalon)
                        etalon[k] = p.etalon;
                    first[k] = p.first;
                    last[k] = p.last;
                }
            }
            continue;
        }
        prepareWideLaneCoefficients(c, &coef);
        for (int32_t k0 = from; k0 <= to; k0 += kWideLanes) {
            const int32_t lanes = to - k0 + 1 < kWideLanes ? to - k0 + 1 : kWideLanes;
            const int16_t *xs = x + k0;
            if (lanes < kWideLanes) {
                // The samples under these starts, zeros past the last one.
                const int32_t have = lanes + n - 1;
                std::memcpy(tail, xs, static_cast<std::size_t>(have) * sizeof(int16_t));
                std::memset(tail + have, 0, static_cast<std::size_t>(kWideLanes + n - 1 - have) * sizeof(int16_t));
                xs = tail;
            }
            __m256i vc[2], vf[2], vl[2];
            wideLaneKernel(c, coef, xs, vc, vf, vl);
            if (m == 0 && lanes == kWideLanes) {
                for (int h = 0; h < 2; ++h) {
                    __m256i *to64 = reinterpret_cast<__m256i *>(cost + k0 + 8 * h);
                    _mm256_storeu_si256(to64, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(vc[h])));
                    _mm256_storeu_si256(to64 + 1, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(vc[h], 1)));
                    _mm256_storeu_si256(reinterpret_cast<__m256i *>(first + k0 + 8 * h), vf[h]);
                    _mm256_storeu_si256(reinterpret_cast<__m256i *>(last + k0 + 8 * h), vl[h]);
                }
                if (etalon)
                    for (int32_t b = 0; b < kWideLanes; ++b)
                        etalon[k0 + b] = c.number;
                continue;
            }
            for (int h = 0; h < 2; ++h) {
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(laneCost + 8 * h), vc[h]);
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(laneFirst + 8 * h), vf[h]);
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(laneLast + 8 * h), vl[h]);
            }
            mergeLanes(m == 0, lanes, k0, c.number, laneCost, laneFirst, laneLast, cost, etalon, first, last);
        }
    }
}
#endif

}  // namespace

int setCriterionVectorLevel(int level)
{
    const int available = availableVectorLevel();
    criterionLevel = level < 0 ? 0 : level > available ? available : level;
    return criterionLevel;
}

int criterionVectorLevel()
{
    return criterionLevel;
}

void buildPartialEnergy(const int16_t *e, int32_t n, CriterionCost *S)
{
    S[0] = 0;
    for (int32_t i = 0; i < n; ++i)
        S[i + 1] = S[i] + static_cast<CriterionCost>(e[i]) * e[i];
}

CriterionCost energyThreshold(uint16_t P, CriterionCost E)
{
    return static_cast<CriterionCost>(P) * E / 100;
}

CriterionCost fragmentCost(const int16_t *e, const int16_t *xk, int32_t V, int32_t W)
{
    CriterionCost sum = 0;
    for (int32_t i = V; i <= W; ++i)
        sum += static_cast<CriterionCost>(e[i]) * (static_cast<CriterionCost>(e[i]) - 2 * static_cast<CriterionCost>(xk[i]));
    return sum;
}

void prepareEtalonCriterion(const int16_t *e, int32_t n, uint16_t P, int32_t number, CriterionCost *row,
                            EtalonCriterion *out)
{
    CriterionCost *S = row;
    CriterionCost *firstW = row + n + 1;
    buildPartialEnergy(e, n, S);
    const CriterionCost T = energyThreshold(P, S[n]);
    // The least counting W grows with V, since S[V] does; so the first
    // samples with a counting fragment are a prefix.
    int32_t w = 0;
    int32_t counting = 0;
    for (int32_t V = 0; V < n; ++V) {
        if (w < V)
            w = V;
        while (w < n && S[w + 1] - S[V] <= T)
            ++w;
        firstW[V] = w;
        if (w < n)
            counting = V + 1;
    }
    out->samples = e;
    out->S = S;
    out->firstW = firstW;
    out->energy = S[n];
    out->threshold = T;
    out->number = number;
    out->n = n;
    out->countingFirsts = counting;
    // Every partial sum of e[i] * (e[i] - 2 x) stays within the sum of
    // |e[i]| * (|e[i]| + 65536); below 2^30 the 32-bit lanes cannot overflow,
    // differences of two sums included.
    int64_t bound = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int64_t a = e[i] < 0 ? -static_cast<int64_t>(e[i]) : e[i];
        bound += a * (a + 65536);
    }
    out->narrow = n <= kNarrowMaxSamples && bound < (int64_t(1) << 30);
}

namespace {

// The fragment walk of bestKeptPart over the partial costs C[0..n] (64-bit,
// or 32-bit for a narrow etalon, where every value and difference fits);
// `best` holds the whole pulse.
template <class T>
KeptPart keptPartWalk(const EtalonCriterion &c, const T *C, KeptPart best)
{
    const int32_t n = c.n;
    const int32_t vEnd = c.countingFirsts;
    if (vEnd == 0)
        return best;
    // Walk V downwards: the counting W of V are firstW[V]..n-1, a range that
    // only grows to the left. Keep the least C[W+1] over it, the smallest W
    // on ties; then "<=" across V leaves the smallest V among equal costs.
    // The selects are written so that they compile without branches.
    const CriterionCost *firstW = c.firstW;
    int32_t covered = n;  // W from covered to n-1 are in the running minimum
    T minC = std::numeric_limits<T>::max();
    int32_t minW = 0;
    T fragCost = std::numeric_limits<T>::max();
    int32_t fragV = 0, fragW = 0;
    for (int32_t V = vEnd - 1; V >= 0; --V) {
        const int32_t from = static_cast<int32_t>(firstW[V]);
        while (covered > from) {
            --covered;
            const T v = C[covered + 1];
            const bool take = v <= minC;
            minC = take ? v : minC;
            minW = take ? covered : minW;
        }
        const T cost = minC - C[V];
        const bool take = cost <= fragCost;
        fragCost = take ? cost : fragCost;
        fragV = take ? V : fragV;
        fragW = take ? minW : fragW;
    }
    if (fragCost < best.cost) {
        best.cost = fragCost;
        best.first = fragV;
        best.last = fragW;
    }
    return best;
}

#if defined(__SSE2__)
// C[1..n] of a narrow etalon in 32 bits (n >= 8), four at a time: the
// products of eight samples by one multiply-add of the pairs (e, x) and
// (e, -2 e) (|e| is below 2^14), then prefix sums in the register. The last
// eight samples go once more from C[n - 8] when n is not a multiple of 8.
inline __m128i narrowPartialCosts8(const int16_t *e, const int16_t *xk, __m128i carry, int32_t *to)
{
    const __m128i ev = _mm_loadu_si128(reinterpret_cast<const __m128i *>(e));
    const __m128i xv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(xk));
    const __m128i m2e = _mm_sub_epi16(_mm_setzero_si128(), _mm_add_epi16(ev, ev));
    const __m128i t[2] = {_mm_madd_epi16(_mm_unpacklo_epi16(ev, xv), _mm_unpacklo_epi16(ev, m2e)),
                          _mm_madd_epi16(_mm_unpackhi_epi16(ev, xv), _mm_unpackhi_epi16(ev, m2e))};
    for (int h = 0; h < 2; ++h) {
        __m128i v = _mm_add_epi32(t[h], _mm_slli_si128(t[h], 4));
        v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi32(v, carry);
        carry = _mm_shuffle_epi32(v, 0xFF);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 4 * h), v);
    }
    return carry;
}

void narrowPartialCosts(const int16_t *e, const int16_t *xk, int32_t n, int32_t *C)
{
    C[0] = 0;
    __m128i carry = _mm_setzero_si128();
    int32_t i0 = 0;
    for (; i0 + 8 <= n; i0 += 8)
        carry = narrowPartialCosts8(e + i0, xk + i0, carry, C + 1 + i0);
    if (i0 < n)
        narrowPartialCosts8(e + n - 8, xk + n - 8, _mm_set1_epi32(C[n - 8]), C + n - 7);
}
#endif

}  // namespace

KeptPart bestKeptPart(const EtalonCriterion &c, const int16_t *xk, CriterionCost *C)
{
    const int32_t n = c.n;
    const int16_t *e = c.samples;
#if defined(__SSE2__)
    if (c.narrow && n >= 8) {
        int32_t C32[kNarrowMaxSamples + 1];
        narrowPartialCosts(e, xk, n, C32);
        const KeptPart whole = {C32[n], c.number, 0, n - 1};
        return keptPartWalk(c, C32, whole);
    }
#endif
    // C[i] = cost of the samples 0..i-1, so fragment V..W costs C[W+1] - C[V].
    CriterionCost acc = 0;
    C[0] = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t ei = e[i];
        acc += static_cast<CriterionCost>(ei) * (ei - 2 * static_cast<int32_t>(xk[i]));
        C[i + 1] = acc;
    }
    const KeptPart whole = {acc, c.number, 0, n - 1};
    return keptPartWalk(c, C, whole);
}

KeptPart bestKeptPartOverList(const EtalonCriterion *list, int32_t count, const int16_t *xk,
                              CriterionCost *scratch)
{
    KeptPart best = bestKeptPart(list[0], xk, scratch);
    for (int32_t m = 1; m < count; ++m) {
        const KeptPart p = bestKeptPart(list[m], xk, scratch);
        if (p.cost < best.cost)
            best = p;
    }
    return best;
}

#if defined(__SSE2__)
void bestKeptPartsOverRange(const EtalonCriterion *list, int32_t count, const int16_t *x, int32_t from,
                            int32_t to, CriterionCost *cost, int32_t *etalon, int32_t *first, int32_t *last,
                            CriterionCost *scratch)
{
    if (from > to)
        return;
#if KV_AVX2_CODE
    if (criterionLevel >= 1) {
        bestKeptPartsOverRangeAvx2(list, count, x, from, to, cost, etalon, first, last, scratch);
        return;
    }
#endif
    const int32_t n = list[0].n;
    int16_t tail[kLanes + kNarrowMaxSamples];
    LaneCoefficients coef;
    alignas(16) int32_t laneCost[kLanes], laneFirst[kLanes], laneLast[kLanes];
    // Etalon by etalon: the first one writes, a later one replaces a start's
    // result only when strictly cheaper.
    for (int32_t m = 0; m < count; ++m) {
        const EtalonCriterion &c = list[m];
        if (!c.narrow) {
            for (int32_t k = from; k <= to; ++k) {
                const KeptPart p = bestKeptPart(c, x + k, scratch);
                if (m == 0 || p.cost < cost[k]) {
                    cost[k] = p.cost;
                    if (etalon)
                        etalon[k] = p.etalon;
                    first[k] = p.first;
                    last[k] = p.last;
                }
            }
            continue;
        }
        prepareLaneCoefficients(c, &coef);
        for (int32_t k0 = from; k0 <= to; k0 += kLanes) {
            const int32_t lanes = to - k0 + 1 < kLanes ? to - k0 + 1 : kLanes;
            const int16_t *xs = x + k0;
            if (lanes < kLanes) {
                // The samples under these starts, zeros past the last one.
                const int32_t have = lanes + n - 1;
                std::memcpy(tail, xs, static_cast<std::size_t>(have) * sizeof(int16_t));
                std::memset(tail + have, 0, static_cast<std::size_t>(kLanes + n - 1 - have) * sizeof(int16_t));
                xs = tail;
            }
            __m128i vc[2], vf[2], vl[2];
            laneKernel(c, coef, xs, vc, vf, vl);
            if (m == 0 && lanes == kLanes) {
                storeWide(cost + k0, vc[0]);
                storeWide(cost + k0 + 4, vc[1]);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(first + k0), vf[0]);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(first + k0 + 4), vf[1]);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(last + k0), vl[0]);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(last + k0 + 4), vl[1]);
                if (etalon)
                    for (int32_t b = 0; b < kLanes; ++b)
                        etalon[k0 + b] = c.number;
                continue;
            }
            _mm_store_si128(reinterpret_cast<__m128i *>(laneCost), vc[0]);
            _mm_store_si128(reinterpret_cast<__m128i *>(laneCost + 4), vc[1]);
            _mm_store_si128(reinterpret_cast<__m128i *>(laneFirst), vf[0]);
            _mm_store_si128(reinterpret_cast<__m128i *>(laneFirst + 4), vf[1]);
            _mm_store_si128(reinterpret_cast<__m128i *>(laneLast), vl[0]);
            _mm_store_si128(reinterpret_cast<__m128i *>(laneLast + 4), vl[1]);
            mergeLanes(m == 0, lanes, k0, c.number, laneCost, laneFirst, laneLast, cost, etalon, first, last);
        }
    }
}

void bestKeptCostsOverRange(const EtalonCriterion *list, int32_t count, const int16_t *x, int32_t from,
                            int32_t to, CriterionCost *cost, CriterionCost *scratch)
{
    if (from > to)
        return;
#if KV_AVX2_CODE
    if (criterionLevel >= 1) {
        bestKeptCostsOverRangeAvx2(list, count, x, from, to, cost, scratch);
        return;
    }
#endif
    enum { kWide = 16 };  // starts per kernel call
    const int32_t n = list[0].n;
    int16_t tail[kWide + kNarrowMaxSamples];
    NarrowCoefficients coef;
    alignas(16) int32_t laneCost[kWide];
    for (int32_t m = 0; m < count; ++m) {
        const EtalonCriterion &c = list[m];
        if (!c.narrow) {
            for (int32_t k = from; k <= to; ++k) {
                const CriterionCost p = bestKeptPart(c, x + k, scratch).cost;
                if (m == 0 || p < cost[k])
                    cost[k] = p;
            }
            continue;
        }
        prepareNarrowCoefficients(c, &coef);
        for (int32_t k0 = from; k0 <= to; k0 += kWide) {
            const int32_t lanes = to - k0 + 1 < kWide ? to - k0 + 1 : kWide;
            const int16_t *xs = x + k0;
            __m128i vc[4];
            if (lanes == kWide) {
                narrowCostKernel<4>(c, coef, xs, vc);
                if (m == 0) {
                    for (int g = 0; g < 4; ++g)
                        storeWide(cost + k0 + 4 * g, vc[g]);
                    continue;
                }
            } else {
                // The samples under these starts, zeros past the last one.
                const int32_t have = lanes + n - 1;
                std::memcpy(tail, xs, static_cast<std::size_t>(have) * sizeof(int16_t));
                std::memset(tail + have, 0, static_cast<std::size_t>(kWide + n - 1 - have) * sizeof(int16_t));
                if (lanes <= kLanes)
                    narrowCostKernel<2>(c, coef, tail, vc);
                else
                    narrowCostKernel<4>(c, coef, tail, vc);
            }
            for (int g = 0; g < 4 && 4 * g < lanes; ++g)
                _mm_store_si128(reinterpret_cast<__m128i *>(laneCost + 4 * g), vc[g]);
            if (m == 0) {
                for (int32_t b = 0; b < lanes; ++b)
                    cost[k0 + b] = laneCost[b];
                continue;
            }
            // The lesser cost, without branches: which etalon wins is not predictable.
            for (int32_t b = 0; b < lanes; ++b) {
                const CriterionCost v = laneCost[b], old = cost[k0 + b];
                cost[k0 + b] = v < old ? v : old;
            }
        }
    }
}
#else
void bestKeptPartsOverRange(const EtalonCriterion *list, int32_t count, const int16_t *x, int32_t from,
                            int32_t to, CriterionCost *cost, int32_t *etalon, int32_t *first, int32_t *last,
                            CriterionCost *scratch)
{
    const int32_t n = list[0].n;
    int16_t xs[kLanes + kNarrowMaxSamples];
    int32_t laneCost[kLanes], laneFirst[kLanes], laneLast[kLanes];
    for (int32_t k0 = from; k0 <= to; k0 += kLanes) {
        const int32_t lanes = to - k0 + 1 < kLanes ? to - k0 + 1 : kLanes;
        bool copied = false;
        for (int32_t m = 0; m < count; ++m) {
            const EtalonCriterion &c = list[m];
            if (!c.narrow) {
                for (int32_t b = 0; b < lanes; ++b) {
                    const KeptPart p = bestKeptPart(c, x + k0 + b, scratch);
                    const int32_t k = k0 + b;
                    if (m == 0 || p.cost < cost[k]) {
                        cost[k] = p.cost;
                        if (etalon)
                            etalon[k] = p.etalon;
                        first[k] = p.first;
                        last[k] = p.last;
                    }
                }
                continue;
            }
            if (!copied) {
                // The samples under these starts, zeros past the last one.
                const int32_t have = lanes + n - 1;
                std::memcpy(xs, x + k0, static_cast<std::size_t>(have) * sizeof(int16_t));
                std::memset(xs + have, 0, static_cast<std::size_t>(kLanes + n - 1 - have) * sizeof(int16_t));
                copied = true;
            }
            laneKernel(c, xs, laneCost, laneFirst, laneLast);
            mergeLanes(m == 0, lanes, k0, c.number, laneCost, laneFirst, laneLast, cost, etalon, first, last);
        }
    }
}

void bestKeptCostsOverRange(const EtalonCriterion *list, int32_t count, const int16_t *x, int32_t from,
                            int32_t to, CriterionCost *cost, CriterionCost *scratch)
{
    for (int32_t k = from; k <= to; ++k)
        cost[k] = bestKeptPartOverList(list, count, x + k, scratch).cost;
}
#endif
