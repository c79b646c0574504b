/*
 * Checks the fast search for the cheapest part of a pulse to keep, using hand-worked numbers and
 * the slower routines of the ref namespace as the yardstick. A fragment [V..W] costs the sum of e
 * * (e - 2x) over its samples, and it competes with the whole pulse only if its energy exceeds P
 * percent of the pulse energy. An etalon must be prepared first; it then goes, with a caller-owned
 * scratch buffer, to the single, list or range routine. Two range tests repeat their work at both
 * vector levels where the processor has them. Random data comes from fixed seeds, so a trial
 * number from a failure leads back to the same input on the same standard library.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "criterion.h"
#include "reference/reference_criterion.h"

namespace {

// One etalon made ready for the fast criterion, with its own storage.
struct Prepared {
    // Holds the samples whose address goes to prepareEtalonCriterion, so it is not resized after
    // construction. Moving a Prepared hands over the heap buffers and keeps those addresses; a
    // copy would get new buffers while its c was still the one prepared from the old ones.
    std::vector<int16_t> samples;
    std::vector<CriterionCost> row;
    EtalonCriterion c{};
    // P is the energy percentage a fragment must exceed, and number is the identity reported back
    // in KeptPart::etalon.
    Prepared(std::vector<int16_t> e, uint16_t P, int32_t number) : samples(std::move(e))
    {
        const int32_t n = static_cast<int32_t>(samples.size());
        // The row must have its full size before the next call, which receives only a bare pointer
        // and cannot grow it.
        row.resize(criterionRowSize(n));
        prepareEtalonCriterion(samples.data(), n, P, number, row.data(), &c);
    }
};

// x must hold at least as many samples as the etalon, since only its address is passed on. A new
// scratch buffer for each call keeps one case from depending on what another left behind.
KeptPart fast(const Prepared &p, const std::vector<int16_t> &x)
{
    std::vector<CriterionCost> scratch(criterionScratchSize(p.c.n));
    return bestKeptPart(p.c, x.data(), scratch.data());
}

// Runs body at the baseline vector level and at every higher one the
// processor has, then restores the level in use.
template <class Body>
void atEveryVectorLevel(Body body)
{
    const int saved = criterionVectorLevel();
    for (int level = 0; level <= 1; ++level) {
        // The setter returns the level really in force, so a different answer means the request
        // was not met. Running the body then would test another level under the wrong name.
        if (setCriterionVectorLevel(level) != level) {
            std::printf("vector level %d: not on this processor, not run\n", level);
            continue;
        }
        SCOPED_TRACE(::testing::Message() << "vector level " << level);
        // A failed ASSERT inside body returns from body alone, so the next level still runs and
        // the saved level is still put back.
        body();
    }
    setCriterionVectorLevel(saved);
}

// Uses EXPECT throughout, so one mismatch shows all four fields together: a wrong cost points to
// the arithmetic, while an equal cost with other bounds points to the tie rules.
void expectSame(const KeptPart &a, const KeptPart &b)
{
    EXPECT_EQ(a.cost, b.cost);
    EXPECT_EQ(a.etalon, b.etalon);
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.last, b.last);
}

}  // namespace

TEST(Criterion, FragmentCostAndThreshold)
{
    const int16_t e[] = {3, -2, 5};
    const int16_t x[] = {1, 4, -1};
    // 3*(3-2) + -2*(-2-8) + 5*(5+2) = 3 + 20 + 35
    EXPECT_EQ(fragmentCost(e, x, 0, 2), 58);
    EXPECT_EQ(fragmentCost(e, x, 1, 1), 20);
    // One entry more than there are samples: S[i] is the energy of the first i samples, so the
    // energy of [V..W] is S[W + 1] - S[V]. For [0..1] that is 13 - 0 = 13.
    std::vector<CriterionCost> S(4);
    buildPartialEnergy(e, 3, S.data());
    EXPECT_EQ(S, (std::vector<CriterionCost>{0, 9, 13, 38}));
    EXPECT_EQ(energyThreshold(37, 38), 14);  // 1406 / 100 truncated
    EXPECT_TRUE(fragmentCounts(S.data(), 12, 1, 2));   // 25 > 12
    EXPECT_FALSE(fragmentCounts(S.data(), 13, 0, 1));  // 13 is not > 13
    // Products beyond 32 bits are exact.
    const int16_t big[] = {32767, 32767};
    const int16_t neg[] = {-32768, -32768};
    EXPECT_EQ(fragmentCost(big, neg, 0, 1), 2 * (32767LL * (32767LL + 65536LL)));
}

TEST(Criterion, KeptPartRulesOnSmallCases)
{
    // The expected cost is that of the kept part, not of the whole pulse. In the tie case the
    // whole pulse costs -9 + 0 + 24 - 9 = 6, while the kept [0..0] costs 3 * (3 - 6) = -9.
    struct Case {
        const char *what;
        std::vector<int16_t> e, x;
        uint16_t P;
        CriterionCost cost;
        int first, last;
    } cases[] = {
        // Only the whole pulse at P = 100, however good a part would be.
        {"P100 whole only", {10, 10, 10, 10}, {0, 10, 10, 0}, 100, 400 - 400, 0, 3},
        // P = 0: one sample of nonzero value counts.
        {"P0 single sample", {5, 0, 3}, {9, 0, -50}, 0, 5 * (5 - 18), 0, 0},
        // A zero run never counts: its energy is 0, so the pulse stays whole
        // although the run costs less (0) than the whole pulse (25).
        {"zero run", {0, 5, 0}, {0, 0, 0}, 0, 25, 0, 2},
        // A fragment costing exactly what the whole pulse costs is not taken.
        {"equal to whole", {4, 0, 0, 4}, {2, 0, 0, 2}, 0, 0, 0, 3},
        // Equal cheapest fragments [0..0], [0..1] and [3..3]: the smaller V,
        // then the smaller W.
        {"tie V then W", {3, 0, 2, 3}, {3, 0, -5, 3}, 0, -9, 0, 0},
        // Threshold: 40% of 100 = 40; [1..2] keeps 50 > 40 and costs less
        // than [1..1] (which keeps only 25).
        {"threshold", {5, 5, 5, 5}, {-9, 5, 5, -9}, 40, -50, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Prepared p(c.e, c.P, 7);
        const KeptPart k = fast(p, c.x);
        EXPECT_EQ(k.cost, c.cost);
        EXPECT_EQ(k.first, c.first);
        EXPECT_EQ(k.last, c.last);
        EXPECT_EQ(k.etalon, 7);
        // The hand-worked values above also vouch for the reference routine, on which the random
        // tests rely.
        expectSame(k, ref::bestKeptPart(c.e.data(), (int32_t)c.e.size(), 7, c.P, c.x.data()));
    }
}

TEST(Criterion, ListTiesGoToTheEarlierEtalon)
{
    const std::vector<int16_t> a = {1, 2, 3}, b = {1, 2, 3}, worse = {-1, -2, -3};
    const std::vector<int16_t> x = {1, 2, 3};
    // The numbers 5, 9 and 2 are deliberately out of order, so a tie settled by the smaller number
    // instead of the list position would give 2 and fail.
    Prepared pw(worse, 50, 5), pa(a, 50, 9), pb(b, 50, 2);
    const EtalonCriterion list[] = {pw.c, pa.c, pb.c};
    std::vector<CriterionCost> scratch(criterionScratchSize(3));
    const KeptPart k = bestKeptPartOverList(list, 3, x.data(), scratch.data());
    EXPECT_EQ(k.etalon, 9);
    // The whole pulse is cheapest here: 1 * (1 - 2) + 2 * (2 - 4) + 3 * (3 - 6) = -14, while the
    // fragment [1..2] reaches only -13.
    EXPECT_EQ(k.cost, -14);
    // A later etalon whose whole pulse only ties the best does not replace it.
    const EtalonCriterion list2[] = {pa.c, pw.c, pb.c};
    EXPECT_EQ(bestKeptPartOverList(list2, 3, x.data(), scratch.data()).etalon, 9);
}

TEST(Criterion, FastRuleEqualsThePairLoop)
{
    std::mt19937 rng(20261219);
    std::uniform_int_distribution<int> len(1, 24), pct(0, 100), kind(0, 3), small(-3, 3), wide(-200, 200);
    std::vector<CriterionCost> scratch;
    for (int trial = 0; trial < 3000; ++trial) {
        // Every tenth trial has a length from 56 to 64, the others from 1 to 24.
        const int n = trial % 10 == 9 ? 56 + trial % 9 : len(rng);  // some up to the lane limit, 64
        const int count = 1 + trial % 4;
        // Every seventh trial takes an extreme percentage, 0 for even trials and 100 for odd ones,
        // which a uniform draw would seldom hit.
        const uint16_t P = static_cast<uint16_t>(trial % 7 == 0 ? (trial % 2) * 100 : pct(rng));
        std::vector<Prepared> etalons;
        std::vector<std::vector<int16_t>> raw;
        for (int m = 0; m < count; ++m) {
            std::vector<int16_t> e(n);
            const int k = kind(rng);
            for (int i = 0; i < n; ++i) {
                // Small values and zero runs make many ties.
                e[i] = static_cast<int16_t>(k == 0 ? small(rng) : k == 1 ? (i % 5 < 2 ? 0 : wide(rng))
                                                     : k == 2 ? 2 : wide(rng));
            }
            // Equal etalons with different numbers tie on every fragment, so the result shows
            // whether the first in the list wins.
            if (m > 0 && trial % 5 == 0)
                e = raw[0];  // repeated etalon
            raw.push_back(e);
        }
        for (int m = 0; m < count; ++m)
            etalons.emplace_back(raw[m], P, m + 1);
        std::vector<int16_t> x(n);
        for (int i = 0; i < n; ++i)
            x[i] = static_cast<int16_t>(trial % 3 == 0 ? small(rng) : wide(rng));
        // The copied c values are used only while etalons and raw are alive, because the vectors
        // behind them stay there.
        std::vector<EtalonCriterion> list;
        std::vector<const int16_t *> ptrs;
        std::vector<int32_t> numbers;
        for (int m = 0; m < count; ++m) {
            list.push_back(etalons[m].c);
            ptrs.push_back(raw[m].data());
            numbers.push_back(m + 1);
        }
        scratch.assign(criterionScratchSize(n), 0);
        SCOPED_TRACE(trial);
        expectSame(bestKeptPartOverList(list.data(), count, x.data(), scratch.data()),
                   ref::bestKeptPartOverList(ptrs.data(), numbers.data(), count, n, P, x.data()));
        // The checks do not stop the test by themselves; leaving at the first bad trial keeps one
        // fault from being reported up to 3000 times.
        if (::testing::Test::HasFailure())
            break;
    }
}

TEST(Criterion, RangeFillsEveryStart)
{
    const std::vector<int16_t> e = {4, -3, 7, 1};
    Prepared p(e, 30, 3);
    std::vector<int16_t> x = {5, -2, 9, 0, 3, 3, -8, 1, 6};
    // A pulse of 4 samples fits at 9 - 3 = 6 starts, 0 to 5. The call below covers 1 to 5, both
    // ends included.
    const int count = static_cast<int>(x.size()) - 3;
    std::vector<CriterionCost> cost(count, -1), scratch(criterionScratchSize(4));
    std::vector<int32_t> et(count, -1), first(count, -1), last(count, -1);
    // The output arrays are indexed by the start itself, not by its distance from the first start,
    // so they need room up to the last one.
    bestKeptPartsOverRange(&p.c, 1, x.data(), 1, count - 1, cost.data(), et.data(), first.data(), last.data(),
                           scratch.data());
    EXPECT_EQ(cost[0], -1);  // outside the range: untouched
    for (int k = 1; k < count; ++k) {
        const KeptPart r = ref::bestKeptPart(e.data(), 4, 3, 30, x.data() + k);
        EXPECT_EQ(cost[k], r.cost);
        EXPECT_EQ(et[k], 3);
        EXPECT_EQ(first[k], r.first);
        EXPECT_EQ(last[k], r.last);
    }
}

TEST(Criterion, RangeEqualsThePairLoopForEveryKindOfEtalon)
{
    atEveryVectorLevel([] {
        // Lengths beyond the lane kernel's limit and full-scale samples take the
        // 64-bit path; the rest the lanes. Lists mix both.
        std::mt19937 rng(5150);
        std::uniform_int_distribution<int> pct(0, 100), wide(-150, 150), full(-32768, 32767), kind(0, 2),
            starts(1, 40), count(1, 4);
        // With 7 lengths and a cycle of 9 for the percentage, the 120 trials pair every length
        // with P = 0 and with P = 100.
        const int lengths[] = {1, 2, 7, 20, 64, 65, 70};
        for (int trial = 0; trial < 120; ++trial) {
            SCOPED_TRACE(trial);
            const int n = lengths[trial % 7];
            const uint16_t P = static_cast<uint16_t>(trial % 9 == 0 ? 100 : trial % 9 == 1 ? 0 : pct(rng));
            const int m = count(rng);
            std::vector<std::vector<int16_t>> raw;
            std::vector<Prepared> prepared;
            for (int i = 0; i < m; ++i) {
                std::vector<int16_t> e(n);
                const int k = kind(rng);
                for (auto &v : e)
                    v = static_cast<int16_t>(k == 2 ? full(rng) : k == 1 ? wide(rng) % 4 : wide(rng));
                raw.push_back(e);
            }
            for (int i = 0; i < m; ++i)
                prepared.emplace_back(raw[i], P, 10 + i);
            std::vector<EtalonCriterion> list;
            std::vector<const int16_t *> ptrs;
            std::vector<int32_t> numbers;
            for (int i = 0; i < m; ++i) {
                list.push_back(prepared[i].c);
                ptrs.push_back(raw[i].data());
                numbers.push_back(10 + i);
            }
            const int from = trial % 5, to = from + starts(rng) - 1;
            // The last start, to, reads x[to] up to x[to + n - 1]. A spare sample here would hide
            // a vector load that runs past the end.
            std::vector<int16_t> x(to + n);  // exactly the samples the range may read
            for (auto &v : x)
                v = static_cast<int16_t>(trial % 3 == 0 ? full(rng) : wide(rng));
            std::vector<CriterionCost> cost(to + 1), scratch(criterionScratchSize(n));
            std::vector<int32_t> et(to + 1), first(to + 1), last(to + 1);
            bestKeptPartsOverRange(list.data(), m, x.data(), from, to, cost.data(), et.data(), first.data(), last.data(),
                                   scratch.data());
            for (int k = from; k <= to; ++k) {
                const KeptPart r = ref::bestKeptPartOverList(ptrs.data(), numbers.data(), m, n, P, x.data() + k);
                ASSERT_EQ(cost[k], r.cost) << k;
                ASSERT_EQ(et[k], r.etalon) << k;
                ASSERT_EQ(first[k], r.first) << k;
                ASSERT_EQ(last[k], r.last) << k;
            }
        }
    });
}

TEST(Criterion, RangeCostsEqualThePerStartRoutine)
{
    // Every range length from one start to a few whole vector groups and
    // their tails, at every vector level; lengths past the lane limit, samples
    // that take the 64-bit path, and narrow ones close to its bound.
    std::mt19937 rng(7031);
    std::uniform_int_distribution<int> pct(0, 100), wide(-150, 150), full(-32768, 32767), edge(-790, 790),
        small(-3, 3), kind(0, 4), count(1, 3), lenPick(0, 9);
    const int lengths[] = {1, 2, 3, 7, 16, 19, 20, 21, 64, 66};
    // Trials are built once, before the vector levels are switched, so each level works on
    // identical data.
    struct Trial {
        int n, m;
        uint16_t P;
        std::vector<std::vector<int16_t>> raw;
        std::vector<int16_t> x;
        int from, to;
    };
    std::vector<Trial> trials;
    for (int total = 1; total <= 100; ++total)
        for (int rep = 0; rep < 3; ++rep) {
            Trial t;
            t.n = lengths[lenPick(rng)];
            t.m = count(rng);
            // When rep is 0 and total is a multiple of 4, P alternates between the extremes: total
            // 4 gives 4 / 4 * 100 = 100 and total 8 gives 0.
            t.P = static_cast<uint16_t>(rep == 0 && total % 4 == 0 ? (total % 8) / 4 * 100 : pct(rng));
            bool fullScale = false;
            for (int i = 0; i < t.m; ++i) {
                std::vector<int16_t> e(t.n);
                const int k = kind(rng);
                for (int j = 0; j < t.n; ++j) {
                    // A hump like a real pulse, small values with zero runs
                    // (many ties), wide, full scale (not narrow), near the bound.
                    const int hump = static_cast<int>(120.0 * j * (t.n - 1 - j) / (t.n * t.n / 4.0 + 1));
                    e[j] = static_cast<int16_t>(k == 0   ? hump
                                                : k == 1 ? (j % 4 < 2 ? 0 : small(rng))
                                                : k == 2 ? wide(rng)
                                                : k == 3 ? full(rng)
                                                         : edge(rng));
                }
                // Set once any etalon of the trial is drawn from edge (k == 4); the samples then
                // span the whole int16_t range, as they do when rep is 2.
                fullScale = fullScale || k == 4;
                t.raw.push_back(e);
            }
            t.from = static_cast<int>(rng() % 7);
            t.to = t.from + total - 1;
            t.x.resize(t.to + t.n);  // exactly the samples the range may read
            for (auto &v : t.x)
                v = static_cast<int16_t>(fullScale || rep == 2 ? full(rng) : wide(rng));
            trials.push_back(std::move(t));
        }
    // The typical use: a long range, one etalon.
    for (int rep = 0; rep < 4; ++rep) {
        Trial t;
        t.n = 20;
        t.m = 1;
        t.P = static_cast<uint16_t>(rep == 0 ? 75 : pct(rng));
        std::vector<int16_t> e(20);
        for (auto &v : e)
            v = static_cast<int16_t>(wide(rng));
        t.raw.push_back(e);
        t.from = 3 + rep;
        // The ranges hold 1098, 1114, 1130 and 1146 starts.
        t.to = 1100 + 17 * rep;
        t.x.resize(t.to + t.n);
        for (auto &v : t.x)
            v = static_cast<int16_t>(wide(rng) * 2);
        trials.push_back(std::move(t));
    }
    atEveryVectorLevel([&] {
        for (std::size_t ti = 0; ti < trials.size(); ++ti) {
            const Trial &t = trials[ti];
            SCOPED_TRACE(::testing::Message() << "trial " << ti << " n " << t.n << " P " << t.P << " starts "
                                              << t.to - t.from + 1);
            std::vector<Prepared> prepared;
            for (int i = 0; i < t.m; ++i)
                prepared.emplace_back(t.raw[i], t.P, 1 + i);
            std::vector<EtalonCriterion> list;
            for (const Prepared &p : prepared)
                list.push_back(p.c);
            const CriterionCost untouched = -123456789;
            // One element beyond the last start stays as a guard, so a vector store that
            // overshoots the range is seen, as is one that begins before it.
            std::vector<CriterionCost> cost(t.to + 2, untouched), scratch(criterionScratchSize(t.n));
            bestKeptCostsOverRange(list.data(), t.m, t.x.data(), t.from, t.to, cost.data(), scratch.data());
            for (int k = 0; k < t.from; ++k)
                ASSERT_EQ(cost[k], untouched) << k;
            ASSERT_EQ(cost[t.to + 1], untouched);
            // Only costs are compared, since this routine returns no bounds. The per-start routine
            // serves as the yardstick at the same vector level.
            for (int k = t.from; k <= t.to; ++k)
                ASSERT_EQ(cost[k], bestKeptPartOverList(list.data(), t.m, t.x.data() + k, scratch.data()).cost) << k;
        }
    });
}
