// Unknown-count searches against their literal references on one series of
// type 8 made with the start settings: N = 1200, n = 20, Tmin 40, Tmax 181,
// saved energy 75 (lost data 25), noise 20.
#include <benchmark/benchmark.h>

#include <vector>

#include "alloc.h"
#include "chains_header.h"
#include "reference/reference_unknown.h"
#include "run_globals.h"
#include "series_header.h"
#include "unknown_search.h"

namespace {

// Times the unknown-count searches and their references on one shared series whose pulse sequence
// and noise both start from fixed seeds. The first benchmark to run builds that series ahead of
// its timing loop, and the others reuse it together with the chains. One template searches with
// the list of all 20 etalon numbers, the other with a tuple of four of them.
struct UnknownSetup {
    std::vector<PulseHeader> etalons = std::vector<PulseHeader>(20);
    SeriesHeader *series = nullptr;
    ChainsHeader *chains = nullptr;
    std::vector<uint16_t> list;
    std::vector<int32_t> tuple = {3, 8, 15, 6};

    UnknownSetup()
    {
        makeEtalons(nullptr, 128, 20, 20, etalons.data());
        std::vector<uint16_t> sequence(40);
        uint32_t state = 1;
        // A linear congruential generator whose unsigned product wraps modulo 2^32 by design. From
        // state 1 the first step gives 2745024, whose upper bits are 41, and 1 + 41 % 20 = 2; the
        // next entries are 8 and 15. The 1 + keeps the numbers in 1..20, as in list.
        for (uint16_t &e : sequence) {
            state = state * 214013u + 2531011u;
            e = static_cast<uint16_t>(1 + ((state >> 16) & 0x7FFF) % 20);
        }
        series = getRandomQuantityCutOffSeries(nullptr, 20, etalons.data(), 20, 40, 181, 1200, 0, sequence.data(),
                                               128, 75, nullptr);
        // A local seed keeps the noise independent of the run-wide seed and of which benchmark
        // runs first.
        int16_t noise = 10597;
        addNoiseToSeries(nullptr, 20, series, &noise);
        // Needs wMaxPulses, so it follows the creation of the series.
        chains = getChainsHeader(nullptr, 10, series->wMaxPulses, nullptr);
        for (uint16_t m = 1; m <= 20; ++m)
            list.push_back(m);
    }
};

UnknownSetup &unknownSetup()
{
    static UnknownSetup s;
    return s;
}

// R comes first because the type of Search depends on it: the seek functions return int32_t and
// the recognize functions uint16_t, so each registration names its own return type.
template <typename R, R (*Search)(OwnerWnd, const PulseHeader *, uint16_t, const uint16_t *, uint16_t, uint16_t,
                                  uint16_t, ChainsHeader *, SeriesHeader *)>
void singles(benchmark::State &state)
{
    UnknownSetup &s = unknownSetup();
    for (auto _ : state)
        benchmark::DoNotOptimize(Search(nullptr, s.etalons.data(), static_cast<uint16_t>(s.list.size()),
                                        s.list.data(), 40, 181, 75, s.chains, s.series));
}

template <int32_t (*Search)(OwnerWnd, const PulseHeader *, int32_t, const int32_t *, uint16_t, uint16_t, uint16_t,
                            uint16_t, ChainsHeader *, SeriesHeader *)>
void tupleDetection(benchmark::State &state)
{
    UnknownSetup &s = unknownSetup();
    // The argument after the tuple is fixed at 1 here, so this benchmark needs no Arg at
    // registration.
    for (auto _ : state)
        benchmark::DoNotOptimize(Search(nullptr, s.etalons.data(), static_cast<int32_t>(s.tuple.size()),
                                        s.tuple.data(), 1, 40, 181, 75, s.chains, s.series));
}

}  // namespace

BENCHMARK(singles<int32_t, seekPulsesOfUnknownQuantity>)
    ->Name("UnknownJointDetection20/real")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(singles<int32_t, ref::seekPulsesOfUnknownQuantity>)
    ->Name("UnknownJointDetection20/reference")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(singles<uint16_t, recognizePulsesOfUnknownQuantity>)
    ->Name("UnknownRecognition20/real")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(singles<uint16_t, ref::recognizePulsesOfUnknownQuantity>)
    ->Name("UnknownRecognition20/reference")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(tupleDetection<TuplesDetection>)->Name("UnknownTupleDetection4/real")->Unit(benchmark::kMillisecond);
BENCHMARK(tupleDetection<ref::TuplesDetection>)
    ->Name("UnknownTupleDetection4/reference")
    ->Unit(benchmark::kMillisecond);
