// The costs of the best kept parts over a range, at each vector level: 20
// etalons of 20 samples, P = 75, a series of 1200 samples, starts 40..1140,
// one call per etalon (as the unknown-count searches make them).
// BM_KeptCostsLevels times the levels in turns within one run and reports
// the ratio baseline / highest, which a noisy machine disturbs the least.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "criterion.h"
#include "run_globals.h"
#include "series_header.h"

namespace {

struct CostSetup {
    std::vector<PulseHeader> etalons = std::vector<PulseHeader>(20);
    std::vector<std::vector<CriterionCost>> rows;
    std::vector<EtalonCriterion> criteria;
    SeriesHeader *series = nullptr;
    std::vector<CriterionCost> cost = std::vector<CriterionCost>(1200);
    std::vector<CriterionCost> scratch = std::vector<CriterionCost>(criterionScratchSize(20));
    int32_t from = 40, to = 1140;

    CostSetup()
    {
        makeEtalons(nullptr, 128, 20, 20, etalons.data());
        std::vector<uint16_t> sequence(30);
        for (size_t i = 0; i < sequence.size(); ++i)
            sequence[i] = static_cast<uint16_t>(1 + (7 * i) % 20);
        series = getCutOffSeries(nullptr, 20, etalons.data(), 20, 40, 181, 1200, 18, sequence.data(), 128, 75,
                                 nullptr);
        addNoiseToSeries(nullptr, 40, series, &wNoiseSeed);
        rows.resize(20);
        criteria.resize(20);
        for (int m = 0; m < 20; ++m) {
            rows[m].resize(criterionRowSize(20));
            prepareEtalonCriterion(etalons[m].lpData, 20, 75, m + 1, rows[m].data(), &criteria[m]);
        }
    }

    // Every etalon once; the sum of the costs keeps the work alive.
    CriterionCost pass()
    {
        CriterionCost sum = 0;
        for (int m = 0; m < 20; ++m) {
            bestKeptCostsOverRange(&criteria[m], 1, series->lpNoisyData, from, to, cost.data(), scratch.data());
            sum += cost[from] + cost[to];
        }
        return sum;
    }
};

CostSetup &costSetup()
{
    static CostSetup s;
    return s;
}

void BM_KeptCosts(benchmark::State &state)
{
    CostSetup &s = costSetup();
    const int saved = criterionVectorLevel();
    if (setCriterionVectorLevel(static_cast<int>(state.range(0))) != state.range(0)) {
        state.SkipWithError("this level is not on this processor");
        setCriterionVectorLevel(saved);
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(s.pass());
    setCriterionVectorLevel(saved);
    state.SetItemsProcessed(state.iterations() * 20 * (s.to - s.from + 1));
}

void BM_KeptCostsLevels(benchmark::State &state)
{
    CostSetup &s = costSetup();
    const int saved = criterionVectorLevel();
    const int top = setCriterionVectorLevel(1);
    double base = 0, high = 0;
    CriterionCost sums[2] = {0, 0};
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            setCriterionVectorLevel(turn == 0 ? 0 : top);
            const auto start = std::chrono::steady_clock::now();
            sums[turn] += s.pass();
            (turn == 0 ? base : high) += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    setCriterionVectorLevel(saved);
    if (sums[0] != sums[1])
        state.SkipWithError("the levels gave different costs");
    benchmark::DoNotOptimize(sums);
    state.counters["level"] = top;
    state.counters["base_us"] = base / state.iterations() * 1e6;
    state.counters["high_us"] = high / state.iterations() * 1e6;
    state.counters["ratio"] = high > 0 ? base / high : 0;
}

}  // namespace

BENCHMARK(BM_KeptCosts)->Arg(0)->Arg(1);
BENCHMARK(BM_KeptCostsLevels);
