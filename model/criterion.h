// The energy criterion: how well one etalon, whole or a contiguous kept part
// of it, explains the observed samples at one start. Smaller is better; a
// hypothesis of several pulses costs the sum over its pulses. Every search
// uses these routines.
//
// Costs and energies are kept in 64 bits: with 16-bit samples they never
// overflow, and wherever 32-bit arithmetic would not overflow they equal it.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int64_t CriterionCost;

// Prefix sums of squared samples: S[0] = 0, S[i + 1] = S[i] + e[i]^2
// (n + 1 values); S[n] is the etalon's energy E.
void buildPartialEnergy(const int16_t *e, int32_t n, CriterionCost *S);

// T = P * E / 100, truncating.
CriterionCost energyThreshold(uint16_t P, CriterionCost E);

// Sum over i = V..W of e[i] * (e[i] - 2 * xk[i]); xk points at the series
// sample under the etalon's sample 0.
CriterionCost fragmentCost(const int16_t *e, const int16_t *xk, int32_t V, int32_t W);

// A fragment V..W counts when it keeps strictly more than T.
inline bool fragmentCounts(const CriterionCost *S, CriterionCost T, int32_t V, int32_t W)
{
    return S[W + 1] - S[V] > T;
}

// One etalon made ready for the criterion. The caller supplies the storage
// of criterionRowSize(n) values (see prepareEtalonCriterion); the record
// only points into it.
struct EtalonCriterion {
    const int16_t *samples;       // e[0..n-1]
    const CriterionCost *S;       // prefix sums, n + 1 values
    const CriterionCost *firstW;  // per V: least W with S[W+1] - S[V] > T, or n when none
    CriterionCost energy;         // E = S[n]
    CriterionCost threshold;      // T
    int32_t number;               // etalon number (1-based)
    int32_t n;                    // samples
    int32_t countingFirsts;       // first samples V = 0..countingFirsts-1 have a counting fragment
    int32_t narrow;               // nonzero when every partial cost fits comfortably in 32 bits
};

inline std::size_t criterionRowSize(int32_t n) { return 2 * static_cast<std::size_t>(n) + 1; }
// Scratch that the best-kept-part routines need: n + 1 values.
inline std::size_t criterionScratchSize(int32_t n) { return static_cast<std::size_t>(n) + 1; }

// Builds the prefix sums (row[0..n]), the threshold and the first counting
// last sample of every first sample (row[n+1..2n]) and fills *out.
void prepareEtalonCriterion(const int16_t *e, int32_t n, uint16_t P, int32_t number, CriterionCost *row,
                            EtalonCriterion *out);

// The best kept part at one start.
struct KeptPart {
    CriterionCost cost;  // L(k)
    int32_t etalon;      // etalon number
    int32_t first;       // V, first kept sample
    int32_t last;        // W, last kept sample (inclusive)
};

// Best kept part of one etalon at one start. The whole pulse opens the
// search; a counting fragment replaces the best only when strictly cheaper,
// so ties keep the whole pulse, then the smaller V, then the smaller W.
// O(n). scratch: criterionScratchSize(n) values.
KeptPart bestKeptPart(const EtalonCriterion &c, const int16_t *xk, CriterionCost *scratch);

// Best over a list of etalons (all of the same length) at one start: the
// first etalon's whole pulse opens the search, a strictly cheaper candidate
// replaces the best, so ties go to the etalon earlier in the list. count >= 1.
KeptPart bestKeptPartOverList(const EtalonCriterion *list, int32_t count, const int16_t *xk,
                              CriterionCost *scratch);

// bestKeptPartOverList at every start k = from..to of the series x; the
// results go to cost[k], etalon[k], first[k] and last[k] (absolute indices;
// etalon may be nullptr). Nothing when from > to. Several starts are worked
// at once, so this is much faster than one call per start; it reads no
// sample beyond x[to + n - 1].
void bestKeptPartsOverRange(const EtalonCriterion *list, int32_t count, const int16_t *x, int32_t from,
                            int32_t to, CriterionCost *cost, int32_t *etalon, int32_t *first, int32_t *last,
                            CriterionCost *scratch);

// The costs alone of bestKeptPartsOverRange: cost[k] for k = from..to, the
// same values. Cheaper where the kept windows are wanted at a few starts
// only (bestKeptPartOverList gives them there).
void bestKeptCostsOverRange(const EtalonCriterion *list, int32_t count, const int16_t *x, int32_t from,
                            int32_t to, CriterionCost *cost, CriterionCost *scratch);

// The vector code the range routines use: 0 the SSE2 baseline, 1 AVX2. At
// start, the best the processor has. For tests and benchmarks, which run
// both: asks for a level and returns the one now in use, never above what
// the processor has. The results are the same at every level.
int setCriterionVectorLevel(int level);
int criterionVectorLevel();
