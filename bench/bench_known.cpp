// Known-count searches against their literal references on one series:
// N = 1200, n = 20, K = 18, Tmin 40, Tmax 181, P = 75.
#include <benchmark/benchmark.h>

#include <vector>

#include "alloc.h"
#include "chains_header.h"
#include "known_search.h"
#include "reference/reference_known.h"
#include "run_globals.h"
#include "series_header.h"

namespace {

// Builds one noisy series from the repeating tuple 3, 8, 15 and times each real search next to its
// reference on it. The first benchmark to run constructs the shared object, ahead of its timing
// loop, and later ones reuse it, so both sides of a comparison get the same etalons, series and
// chains. Nothing here resets the chains or the series between calls.
struct Setup {
    std::vector<PulseHeader> etalons = std::vector<PulseHeader>(20);
    SeriesHeader *series = nullptr;
    ChainsHeader *chains = nullptr;
    std::vector<uint16_t> list;
    std::vector<int32_t> tuple = {3, 8, 15};

    Setup()
    {
        makeEtalons(nullptr, 128, 20, 20, etalons.data());
        std::vector<uint16_t> sequence(30);
        // Gives 3, 8, 15, 3, 8, 15 and so on: 30 entries are ten whole rounds, more than the 18
        // pulses asked for below.
        for (size_t i = 0; i < sequence.size(); ++i)
            sequence[i] = static_cast<uint16_t>(tuple[i % tuple.size()]);
        series = getCutOffSeries(nullptr, 20, etalons.data(), 20, 40, 181, 1200, 18, sequence.data(), 128, 75,
                                 nullptr);
        // The seed is the run-wide one, so the noise depends on its value when setup() is first
        // called.
        addNoiseToSeries(nullptr, 20, series, &wNoiseSeed);
        // Sized from wMaxPulses, so the series has to exist first.
        chains = getChainsHeader(nullptr, 10, series->wMaxPulses, nullptr);
        for (uint16_t m = 1; m <= 20; ++m)
            list.push_back(m);
    }
};

Setup &setup()
{
    static Setup s;
    return s;
}

// Search is a template argument, so real and reference versions run through the same loop and must
// share this exact signature. The 40, 181 and 75 repeat the values the series was built with;
// change them together.
template <int (*Search)(OwnerWnd, const PulseHeader *, uint16_t, const uint16_t *, uint16_t, uint16_t, uint16_t,
                        ChainsHeader *, SeriesHeader *)>
void pulses(benchmark::State &state)
{
    Setup &s = setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(Search(nullptr, s.etalons.data(), static_cast<uint16_t>(s.list.size()),
                                        s.list.data(), 40, 181, 75, s.chains, s.series));
}

template <int (*Search)(OwnerWnd, const PulseHeader *, int32_t, const int32_t *, uint16_t, uint16_t, uint16_t,
                        uint16_t, ChainsHeader *, SeriesHeader *)>
void tuples(benchmark::State &state)
{
    Setup &s = setup();
    // Takes 1, then 2, from the Arg calls at registration; each value is timed as its own
    // benchmark.
    const uint16_t proceeding = static_cast<uint16_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Search(nullptr, s.etalons.data(), static_cast<int32_t>(s.tuple.size()),
                                        s.tuple.data(), proceeding, 40, 181, 75, s.chains, s.series));
}

}  // namespace

BENCHMARK(pulses<seekPulsesOfKnownQuantity>)->Name("JointDetection20/real")->Unit(benchmark::kMillisecond);
BENCHMARK(pulses<ref::seekPulsesOfKnownQuantity>)->Name("JointDetection20/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(pulses<recognizePulsesOfKnownQuantity>)->Name("Recognition20/real")->Unit(benchmark::kMillisecond);
BENCHMARK(pulses<ref::recognizePulsesOfKnownQuantity>)->Name("Recognition20/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(tuples<seekTuplesOfKnownQuantity>)->Name("TupleDetection3/real")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(tuples<ref::seekTuplesOfKnownQuantity>)
    ->Name("TupleDetection3/reference")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
