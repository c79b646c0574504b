#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "capture.h"
#include "known_fixture.h"
#include "known_search.h"
#include "reference/reference_known.h"

namespace {

using Seek = int (*)(OwnerWnd, const PulseHeader *, int32_t, const int32_t *, uint16_t, uint16_t, uint16_t, uint16_t,
                     ChainsHeader *, SeriesHeader *);
using Recognize = int (*)(OwnerWnd, const PulseHeader *, const int32_t *, const int32_t *const *, int32_t, uint16_t,
                          uint16_t, uint16_t, uint16_t, ChainsHeader *, SeriesHeader *);

struct Candidates {
    std::vector<std::vector<int32_t>> rows;
    std::vector<int32_t> lengths;
    std::vector<const int32_t *> ptrs;
    void add(const std::vector<int32_t> &t)
    {
        rows.push_back(t);
        lengths.clear();
        ptrs.clear();
        for (const auto &r : rows) {
            lengths.push_back(static_cast<int32_t>(r.size()));
            ptrs.push_back(r.data());
        }
    }
    int32_t count() const { return static_cast<int32_t>(rows.size()); }
};

// A series of K pulses whose etalons follow `tuple` from `phase`, in windows
// made from (wTmin, wTmax), with the pulse-count bounds those values give.
TestSeries tupleSeries(std::mt19937 &rng, const TestEtalons &et, const std::vector<int32_t> &tuple, int phase,
                       int n, int K, int wTmin, int wTmax, int noise)
{
    std::uniform_int_distribution<int> span(0, K * (wTmax - wTmin));
    const int N = (K - 1) * wTmin + n + span(rng);
    const int maxPulses = (N - n + wTmin) / wTmin;
    int minPulses = (N + n - 1) / wTmax;
    if (minPulses < 1)
        minPulses = 1;
    TestSeries s(N, n, K, std::max(K, maxPulses) + 1);
    s.h.wMinPulses = static_cast<uint16_t>(minPulses);
    s.h.wMaxPulses = static_cast<uint16_t>(maxPulses);
    s.formulaWindows(wTmin, wTmax);
    for (int p = 0; p < K; ++p) {
        if (s.minPos[p] > s.maxPos[p])
            continue;
        std::uniform_int_distribution<int> at(s.minPos[p], s.maxPos[p]);
        const int number = tuple[(phase + p) % tuple.size()];
        s.place(et.samples[number - 1], at(rng));
    }
    std::normal_distribution<double> g(0, noise);
    for (auto &v : s.noisy)
        v = static_cast<int16_t>(v + static_cast<int>(g(rng)));
    return s;
}

void compareSeek(Seek real, Seek reference, const TestEtalons &et, const std::vector<int32_t> &tuple,
                 uint16_t proceeding, uint16_t Tmin, uint16_t Tmax, uint16_t P, const TestSeries &base, bool header)
{
    TestSeries a(base), b(base);
    const uint16_t rows = base.h.wPulsesCapacity;
    HeaderGuard ha(header ? getChainsHeader(nullptr, 10, rows, nullptr) : nullptr);
    HeaderGuard hb(header ? getChainsHeader(nullptr, 10, rows, nullptr) : nullptr);
    const int32_t len = static_cast<int32_t>(tuple.size());
    EXPECT_EQ(real(nullptr, et.data(), len, tuple.data(), proceeding, Tmin, Tmax, P, ha.h, &a.h),
              reference(nullptr, et.data(), len, tuple.data(), proceeding, Tmin, Tmax, P, hb.h, &b.h));
    expectSameOutcome(a.h, b.h, ha.h, hb.h);
}

void compareRecognize(Recognize real, Recognize reference, const TestEtalons &et, const Candidates &c,
                      uint16_t proceeding, uint16_t Tmin, uint16_t Tmax, uint16_t P, const TestSeries &base,
                      bool header)
{
    TestSeries a(base), b(base);
    const uint16_t rows = base.h.wPulsesCapacity;
    HeaderGuard ha(header ? getChainsHeader(nullptr, 10, rows, nullptr) : nullptr);
    HeaderGuard hb(header ? getChainsHeader(nullptr, 10, rows, nullptr) : nullptr);
    EXPECT_EQ(real(nullptr, et.data(), c.lengths.data(), c.ptrs.data(), c.count(), proceeding, Tmin, Tmax, P, ha.h,
                   &a.h),
              reference(nullptr, et.data(), c.lengths.data(), c.ptrs.data(), c.count(), proceeding, Tmin, Tmax, P,
                        hb.h, &b.h));
    expectSameOutcome(a.h, b.h, ha.h, hb.h);
}

std::vector<int16_t> randomEtalon(std::mt19937 &rng, int n)
{
    std::uniform_int_distribution<int> kind(0, 2), small(-3, 3), wide(-150, 150);
    const int k = kind(rng);
    std::vector<int16_t> e(n);
    for (int i = 0; i < n; ++i)
        e[i] = static_cast<int16_t>(k == 0 ? small(rng) : k == 1 ? (i % 3 == 0 ? 0 : wide(rng)) : wide(rng));
    return e;
}

}  // namespace

TEST(TupleKnown, EqualsReferenceOnRandomSeries)
{
    std::mt19937 rng(777);
    std::uniform_int_distribution<int> nDist(3, 10), kDist(1, 7), gap(0, 20), spread(0, 25), tupleLen(1, 4),
        candCount(0, 3), pct(0, 100), noiseDist(0, 80), shift(-5, 5), num(1, 5);
    for (int trial = 0; trial < 500; ++trial) {
        SCOPED_TRACE(trial);
        const int n = nDist(rng);
        TestEtalons et;
        for (int i = 0; i < 5; ++i)
            et.add(randomEtalon(rng, n));
        auto randomTuple = [&] {
            std::vector<int32_t> t(tupleLen(rng));
            for (auto &v : t)
                v = num(rng);
            return t;
        };
        const std::vector<int32_t> tuple = randomTuple();
        const int K = kDist(rng);
        const int wTmin = std::max(1, n - 2 + gap(rng));
        const int wTmax = wTmin + spread(rng);
        std::uniform_int_distribution<int> phaseDist(0, static_cast<int>(tuple.size()) - 1);
        const TestSeries s = tupleSeries(rng, et, tuple, phaseDist(rng), n, K, wTmin, wTmax, noiseDist(rng));
        int Tmin = wTmin, Tmax = wTmax;
        if (trial % 3 == 1) {
            Tmin = std::max(1, wTmin + shift(rng));
            Tmax = std::max(Tmin, wTmax + shift(rng));
        }
        const uint16_t P = static_cast<uint16_t>(trial % 10 == 0 ? 100 : trial % 10 == 1 ? 0 : pct(rng));
        const uint16_t proceeding = static_cast<uint16_t>(1 + trial % 2);
        const bool header = trial % 6 != 5;
        Candidates cands;
        const int cc = candCount(rng);
        for (int i = 0; i < cc; ++i)
            cands.add(i == 1 && trial % 4 == 0 ? cands.rows[0] : randomTuple());  // repeats included
        if (trial % 5 == 2)
            cands.add(tuple);
        compareSeek(seekTuplesOfKnownQuantity, ref::seekTuplesOfKnownQuantity, et, tuple, proceeding, uint16_t(Tmin),
                    uint16_t(Tmax), P, s, header);
        compareRecognize(recognizeTuplesOfKnownQuantity, ref::recognizeTuplesOfKnownQuantity, et, cands, proceeding,
                         uint16_t(Tmin), uint16_t(Tmax), P, s, header);
        if (trial % 4 == 0) {
            compareSeek(seekTuplesOfKnownQuantityRange, ref::seekTuplesOfKnownQuantityRange, et, tuple, proceeding,
                        uint16_t(Tmin), uint16_t(Tmax), P, s, header);
            compareRecognize(recognizeTuplesOfKnownQuantityRange, ref::recognizeTuplesOfKnownQuantityRange, et, cands,
                             proceeding, uint16_t(Tmin), uint16_t(Tmax), P, s, header);
        }
        if (::testing::Test::HasFailure())
            break;
    }
}
