// The statistical simulation at its start settings: 25 pulse counts (6 to
// 30) x 29 noise levels (0 to 140 in steps of 5) x 100 repeats = 72,500
// runs on series of 1200 samples. The same simulation with the literal
// reference searches is timed on a reduced grid and scaled by the number of
// runs ("s_per_72500_runs").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "rest_error_header.h"
#include "reference/reference_known.h"
#include "reference/reference_unknown.h"
#include "run_globals.h"
#include "series_fixtures.h"
#include "series_header.h"

namespace {

const SimSearchTable referenceSearches = {
    ref::seekPulsesOfKnownQuantity,        ref::recognizePulsesOfKnownQuantity,
    ref::seekPulsesOfUnknownQuantity,      ref::recognizePulsesOfUnknownQuantity,
    ref::seekTuplesOfKnownQuantity,        ref::TuplesDetection,
    ref::recognizeTuplesOfKnownQuantity,   ref::recognizeTuplesOfUnknownQuantity,
};

struct SimGrid {
    uint16_t pulses, firstPulses, pulsesStep;
    uint16_t levels, firstLevel, levelStep;
    int32_t repeats;
};

const SimGrid startGrid = {25, 6, 1, 29, 0, 5, 100};
// 3 pulse counts (6, 18, 30) x 3 noise levels (0, 70, 140) x 2 repeats.
const SimGrid reducedGrid = {3, 6, 12, 3, 0, 70, 2};

// One simulation of the start settings for series type and task: all 20
// etalons required, the saved energy levels of the series type (75 for
// cut-off pulses, 100 for whole ones), Tmin 40, Tmax 181.
void simulate(benchmark::State &state, uint16_t seriesType, uint16_t task, const SimGrid &g,
              const SimSearchTable *searches)
{
    StreamGuard keep;
    Alphabet alphabet;
    std::vector<uint16_t> required;
    for (uint16_t e = 1; e <= 20; ++e)
        required.push_back(e);
    const uint16_t energy = seriesType == 2 || seriesType == 8 ? 75 : 100;
    SeriesHeader *series = getCutOffSeriesHeader(nullptr, 20, 20, 40, 181, 1200, nullptr);
    RestoreErrorHeader *errors = getRestErrHeader(nullptr, g.pulses, g.levels, g.repeats, nullptr);
    const SimSearchTable *previous = simSearchTable;
    simSearchTable = searches;

    const double runs = static_cast<double>(g.pulses) * g.levels * g.repeats;
    double seconds = 0;
    int64_t cells = 0;
    for (auto _ : state) {
        initRestErrHeader(nullptr, g.pulses, g.firstPulses, g.pulsesStep, g.levels, g.firstLevel, g.levelStep,
                          g.repeats, errors);
        const auto start = std::chrono::steady_clock::now();
        const int done = statCutoffKelvaran(nullptr, errors, 20, alphabet.data(), 20, required.data(), seriesType,
                                            task, energy, energy, series);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (done != 1) {
            state.SkipWithError("the simulation did not complete");
            break;
        }
        cells += errors->lpErrors[g.levels - 1][g.pulses - 1];
    }
    benchmark::DoNotOptimize(cells);
    if (state.iterations() > 0) {
        const double perRun = seconds / state.iterations() / runs;
        state.counters["runs"] = runs;
        state.counters["us_per_run"] = perRun * 1e6;
        state.counters["s_per_72500_runs"] = perRun * 72500;
    }

    simSearchTable = previous;
    freeRestErrHeader(nullptr, errors);
    freeSeriesHeader(nullptr, series);
}

void BM_RecognitionSimulation(benchmark::State &state)
{
    simulate(state, 8, 2, startGrid, &simModelSearches);
}
void BM_RecognitionSimulationReference(benchmark::State &state)
{
    simulate(state, 8, 2, reducedGrid, &referenceSearches);
}
void BM_JointDetectionSimulation(benchmark::State &state)
{
    simulate(state, 4, 4, startGrid, &simModelSearches);
}
void BM_JointDetectionSimulationReference(benchmark::State &state)
{
    simulate(state, 4, 4, reducedGrid, &referenceSearches);
}

}  // namespace

BENCHMARK(BM_RecognitionSimulation)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_RecognitionSimulationReference)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_JointDetectionSimulation)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_JointDetectionSimulationReference)->Unit(benchmark::kSecond)->Iterations(1);
