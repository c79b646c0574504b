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

// Starts worked at once by the plain lane kernel, and the longest etalon the
// lane kernels take.
enum { kLanes = 8, kNarrowMaxSamples = 64 };

#if defined(__GNUC__)
#define KV_ALWAYS_INLINE __attribute__((always_inline))
// The range drivers start on a 64-byte boundary: their inner loops run
// measurably slower (a few per cent) when they straddle one by chance.
#define KV_LINE_ALIGNED __attribute__((aligned(64)))
#else
#define KV_ALWAYS_INLINE
#define KV_LINE_ALIGNED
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

#if defined(__SSE2__)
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

// The range kernels at each register width: the width's own operations,
// then the shared body.
namespace sse2 {

// 128-bit registers, four 32-bit lanes.
typedef __m128i Vec;
enum { kWidth = 4 };

// keepOld ? oldValue : newValue, lane by lane.
inline Vec select(Vec keepOld, Vec oldValue, Vec newValue)
{
    return _mm_or_si128(_mm_and_si128(keepOld, oldValue), _mm_andnot_si128(keepOld, newValue));
}

// Lane-wise signed minimum and maximum.
#ifdef __SSE4_1__
inline Vec lesser(Vec x, Vec y) { return _mm_min_epi32(x, y); }
inline Vec greater(Vec x, Vec y) { return _mm_max_epi32(x, y); }
#else
inline Vec lesser(Vec x, Vec y) { return select(_mm_cmpgt_epi32(x, y), y, x); }
inline Vec greater(Vec x, Vec y) { return select(_mm_cmpgt_epi32(x, y), x, y); }
#endif

// Four 32-bit costs widened to 64 bits and stored.
inline void storeWide(CriterionCost *to, Vec v)
{
    const Vec sign = _mm_srai_epi32(v, 31);
    _mm_storeu_si128(reinterpret_cast<Vec *>(to), _mm_unpacklo_epi32(v, sign));
    _mm_storeu_si128(reinterpret_cast<Vec *>(to + 2), _mm_unpackhi_epi32(v, sign));
}

// The even and the odd starts back in order: to[0..7].
inline void storeCosts(CriterionCost *to, Vec even, Vec odd, bool merge)
{
    const Vec low = _mm_unpacklo_epi32(even, odd), high = _mm_unpackhi_epi32(even, odd);
    if (!merge) {
        storeWide(to, low);
        storeWide(to + 4, high);
        return;
    }
    // The lesser cost, without branches: which etalon wins is not predictable.
    alignas(16) int32_t v[8];
    _mm_store_si128(reinterpret_cast<Vec *>(v), low);
    _mm_store_si128(reinterpret_cast<Vec *>(v + 4), high);
    for (int b = 0; b < 8; ++b) {
        const CriterionCost c = v[b], old = to[b];
        to[b] = c < old ? c : old;
    }
}

// The unpacks of 128-bit registers leave the starts in order.
inline void startOrder(Vec *out, Vec a, Vec b)
{
    out[0] = a;
    out[1] = b;
}

#define KV_TARGET
#define KV_MM(op) _mm_##op
#define KV_SI(op) _mm_##op##_si128
#include "criterion_kernels.inc"
#undef KV_SI
#undef KV_MM
#undef KV_TARGET

}  // namespace sse2

#if KV_AVX2_CODE
// The same in 256-bit registers, for processors with AVX2; chosen at run
// time, so the rest of the program needs no AVX2.
namespace avx2 {

#define KV_TARGET __attribute__((target("avx2")))

// 256-bit registers, eight 32-bit lanes.
typedef __m256i Vec;
enum { kWidth = 8 };

KV_TARGET inline Vec select(Vec keepOld, Vec oldValue, Vec newValue)
{
    return _mm256_blendv_epi8(newValue, oldValue, keepOld);
}

KV_TARGET inline Vec lesser(Vec x, Vec y) { return _mm256_min_epi32(x, y); }
KV_TARGET inline Vec greater(Vec x, Vec y) { return _mm256_max_epi32(x, y); }

// Eight 32-bit costs widened to 64 bits and stored.
KV_TARGET inline void storeWide(CriterionCost *to, Vec v)
{
    Vec *p = reinterpret_cast<Vec *>(to);
    _mm256_storeu_si256(p, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(v)));
    _mm256_storeu_si256(p + 1, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(v, 1)));
}

// Lanes 0..3 widened at to[0..3], lanes 4..7 at to[8..11], written or merged.
KV_TARGET inline void storeHalves(CriterionCost *to, Vec v, bool merge)
{
    const Vec lo = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(v));
    const Vec hi = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(v, 1));
    Vec *a = reinterpret_cast<Vec *>(to), *b = reinterpret_cast<Vec *>(to + 8);
    if (merge) {
        const Vec oldA = _mm256_loadu_si256(a), oldB = _mm256_loadu_si256(b);
        _mm256_storeu_si256(a, _mm256_blendv_epi8(lo, oldA, _mm256_cmpgt_epi64(lo, oldA)));
        _mm256_storeu_si256(b, _mm256_blendv_epi8(hi, oldB, _mm256_cmpgt_epi64(hi, oldB)));
    } else {
        _mm256_storeu_si256(a, lo);
        _mm256_storeu_si256(b, hi);
    }
}

// The unpacks work within each 128-bit half: the starts 0..3 and 8..11, then
// 4..7 and 12..15; to[0..15].
KV_TARGET inline void storeCosts(CriterionCost *to, Vec even, Vec odd, bool merge)
{
    storeHalves(to, _mm256_unpacklo_epi32(even, odd), merge);
    storeHalves(to + 4, _mm256_unpackhi_epi32(even, odd), merge);
}

// a holds the starts 0..3 and 8..11, b the starts 4..7 and 12..15.
KV_TARGET inline void startOrder(Vec *out, Vec a, Vec b)
{
    out[0] = _mm256_permute2x128_si256(a, b, 0x20);
    out[1] = _mm256_permute2x128_si256(a, b, 0x31);
}

#define KV_MM(op) _mm256_##op
#define KV_SI(op) _mm256_##op##_si256
#include "criterion_kernels.inc"
#undef KV_SI
#undef KV_MM
#undef KV_TARGET

}  // namespace avx2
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
        avx2::keptPartsOverRange(list, count, x, from, to, cost, etalon, first, last, scratch);
        return;
    }
#endif
    sse2::keptPartsOverRange(list, count, x, from, to, cost, etalon, first, last, scratch);
}

void bestKeptCostsOverRange(const EtalonCriterion *list, int32_t count, const int16_t *x, int32_t from,
                            int32_t to, CriterionCost *cost, CriterionCost *scratch)
{
    if (from > to)
        return;
#if KV_AVX2_CODE
    if (criterionLevel >= 1) {
        avx2::keptCostsOverRange(list, count, x, from, to, cost, scratch);
        return;
    }
#endif
    sse2::keptCostsOverRange(list, count, x, from, to, cost, scratch);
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
