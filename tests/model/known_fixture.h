// Hand-built series records and etalon sets for the known-count search tests,
// and comparison of two search outcomes field by field.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "chains_header.h"
#include "series_header.h"

// A series record whose arrays live in vectors; copies are independent.
struct TestSeries {
    // Each vector is the storage behind one array pointer of h, so nothing here is freed by hand.
    // No vector may be resized after bind(), as h would then point at released memory.
    std::vector<int16_t> noisy, minPos, maxPos, detPos, detEt, detBeg, detEnd, tupFirst, tupLast;
    SeriesHeader h{};

    // N is the series length in samples, n the etalon length, K the pulse count, and capacity the
    // slot count of every per-pulse array. The windows start as zeros, so a test fills them by
    // hand or through formulaWindows. detPos starts at -1 because 0 is a valid start.
    TestSeries(int32_t N, int32_t n, int32_t K, int32_t capacity)
        : noisy(N), minPos(capacity), maxPos(capacity), detPos(capacity, -1), detEt(capacity), detBeg(capacity),
          detEnd(capacity), tupFirst(capacity), tupLast(capacity)
    {
        h.dwSeriesSize = static_cast<uint32_t>(N);
        h.dwSeriesCapacity = static_cast<uint32_t>(N);
        h.wImpulseSize = static_cast<uint16_t>(n);
        h.wImpulseQuantity = static_cast<uint16_t>(K);
        h.wPulsesCapacity = static_cast<uint16_t>(capacity);
        h.wMinPulses = 1;
        h.wMaxPulses = static_cast<uint16_t>(capacity);
        bind();
    }
    // Copying h also copies pointers into the vectors of o. bind() must therefore run in the body,
    // after all members exist, or a search on the copy would write into the original.
    TestSeries(const TestSeries &o)
        : noisy(o.noisy), minPos(o.minPos), maxPos(o.maxPos), detPos(o.detPos), detEt(o.detEt), detBeg(o.detBeg),
          detEnd(o.detEnd), tupFirst(o.tupFirst), tupLast(o.tupLast), h(o.h)
    {
        bind();
    }
    // Memberwise assignment would leave h pointing at the arrays of the right-hand side, so only
    // construction can copy.
    TestSeries &operator=(const TestSeries &) = delete;

    void bind()
    {
        h.lpNoisyData = noisy.data();
        // The pure and the noisy series share one buffer, so whatever place() adds shows up in
        // both.
        h.lpPureData = noisy.data();
        h.lpMinPositions = minPos.data();
        h.lpMaxPositions = maxPos.data();
        h.lpDetectedPositions = detPos.data();
        h.lpDetectedEtalons = detEt.data();
        h.lpDetectedCutBegins = detBeg.data();
        h.lpDetectedCutEnds = detEnd.data();
        h.lpTupleFirst = tupFirst.data();
        h.lpTupleLast = tupLast.data();
    }

    // The synthesis windows of K pulses for the given spacing bounds.
    void formulaWindows(int32_t Tmin, int32_t Tmax)
    {
        // With N=100, n=10, K=3, Tmin=20 and Tmax=40 the windows come out as 0..30, 20..70 and
        // 60..90. For p=2 the lower bound is max(40, 60) and the upper one min(110, 90). K must
        // not exceed the capacity, since the writes are unchecked.
        const int32_t N = static_cast<int32_t>(h.dwSeriesSize), n = h.wImpulseSize, K = h.wImpulseQuantity;
        for (int32_t p = 0; p < K; ++p) {
            minPos[p] = static_cast<int16_t>(std::max(p * Tmin, N - Tmax * (K - p)));
            maxPos[p] = static_cast<int16_t>(std::min((p + 1) * Tmax - n, N - n - Tmin * (K - p - 1)));
        }
    }

    // Adds etalon samples at a start (onto what is there).
    void place(const std::vector<int16_t> &e, int32_t start)
    {
        // The etalon must fit, with start + e.size() at most N, as there is no bounds check.
        // Overlapping pulses add up, and each sum is narrowed back to 16 bits.
        for (size_t i = 0; i < e.size(); ++i)
            noisy[start + i] = static_cast<int16_t>(noisy[start + i] + e[i]);
    }
};

// An etalon alphabet whose samples live in vectors.
struct TestEtalons {
    std::vector<std::vector<int16_t>> samples;
    std::vector<PulseHeader> records;

    // Etalon numbers are one-based: the record at index i gets number i + 1, which is how the
    // searches look it up. The records are rebuilt on each call, so a pointer taken from data()
    // has to be fetched again afterwards.
    void add(const std::vector<int16_t> &e)
    {
        samples.push_back(e);
        records.clear();
        for (size_t i = 0; i < samples.size(); ++i)
            records.push_back({static_cast<uint16_t>(samples[i].size()), static_cast<uint16_t>(samples[i].size()),
                               static_cast<uint16_t>(i + 1), samples[i].data()});
    }
    const PulseHeader *data() const { return records.data(); }
};

// Releases the header at scope exit, including when a fatal assertion returns early from the test.
// Copying is disabled because two guards would free the same header twice.
struct HeaderGuard {
    ChainsHeader *h;
    explicit HeaderGuard(ChainsHeader *header) : h(header) {}
    ~HeaderGuard() { freeChainsHeader(nullptr, h); }
    HeaderGuard(const HeaderGuard &) = delete;
    HeaderGuard &operator=(const HeaderGuard &) = delete;
};

// Every field of a series record that a search writes.
struct Outcome {
    uint16_t pulses = 0, tuples = 0, recognized = 0;
    std::vector<int16_t> pos, et, beg, end, tfirst, tlast;
};

// Copies all U slots, not just those below the detected count. Values left over beyond the result
// thus take part in the comparison too.
inline Outcome outcomeOf(const SeriesHeader &s)
{
    Outcome o;
    const int U = s.wPulsesCapacity;
    o.pulses = s.wDetectedPulses;
    o.tuples = s.wDetectedTuples;
    o.recognized = s.wRecognizedSubset;
    o.pos.assign(s.lpDetectedPositions, s.lpDetectedPositions + U);
    o.et.assign(s.lpDetectedEtalons, s.lpDetectedEtalons + U);
    o.beg.assign(s.lpDetectedCutBegins, s.lpDetectedCutBegins + U);
    o.end.assign(s.lpDetectedCutEnds, s.lpDetectedCutEnds + U);
    o.tfirst.assign(s.lpTupleFirst, s.lpTupleFirst + U);
    o.tlast.assign(s.lpTupleLast, s.lpTupleLast + U);
    return o;
}

// Writes as many slots as the snapshot holds, so s needs at least the capacity of the record it
// was taken from.
inline void restoreOutcome(SeriesHeader &s, const Outcome &o)
{
    s.wDetectedPulses = o.pulses;
    s.wDetectedTuples = o.tuples;
    s.wRecognizedSubset = o.recognized;
    for (size_t j = 0; j < o.pos.size(); ++j) {
        s.lpDetectedPositions[j] = o.pos[j];
        s.lpDetectedEtalons[j] = o.et[j];
        s.lpDetectedCutBegins[j] = o.beg[j];
        s.lpDetectedCutEnds[j] = o.end[j];
        s.lpTupleFirst[j] = o.tfirst[j];
        s.lpTupleLast[j] = o.tlast[j];
    }
}

inline void expectSameOutcome(const Outcome &a, const Outcome &b)
{
    EXPECT_EQ(a.pulses, b.pulses);
    EXPECT_EQ(a.tuples, b.tuples);
    EXPECT_EQ(a.recognized, b.recognized);
    EXPECT_EQ(a.pos, b.pos);
    EXPECT_EQ(a.et, b.et);
    EXPECT_EQ(a.beg, b.beg);
    EXPECT_EQ(a.end, b.end);
    EXPECT_EQ(a.tfirst, b.tfirst);
    EXPECT_EQ(a.tlast, b.tlast);
}

// The whole storage of two chains headers.
inline void expectSameChains(const ChainsHeader *ca, const ChainsHeader *cb)
{
    // Two null headers count as equal, while one null against a real header fails here before
    // anything is dereferenced.
    if (!ca || !cb) {
        EXPECT_EQ(ca, cb);
        return;
    }
    EXPECT_EQ(ca->wPretenders, cb->wPretenders);
    EXPECT_EQ(ca->wQuanPulses, cb->wQuanPulses);
    EXPECT_EQ(ca->wSeekingPulsesQuantity, cb->wSeekingPulsesQuantity);
    // These two sizes are fatal checks because the loops below index both headers by the sizes of
    // ca. The assertion leaves only this function; the caller runs on.
    ASSERT_EQ(ca->wMaxSize, cb->wMaxSize);
    ASSERT_EQ(ca->wMaxPulses, cb->wMaxPulses);
    for (int i = 0; i < ca->wMaxSize; ++i) {
        EXPECT_EQ(ca->distance[i], cb->distance[i]) << "chain " << i;
        EXPECT_EQ(ca->pulsesQuantity[i], cb->pulsesQuantity[i]) << "chain " << i;
    }
    // The list is read as one contiguous block from pulsesList[0], four values per pulse of each
    // chain, so unused cells are compared as well.
    const int cells = 4 * ca->wMaxSize * ca->wMaxPulses;
    EXPECT_EQ(std::vector<int16_t>(ca->pulsesList[0], ca->pulsesList[0] + cells),
              std::vector<int16_t>(cb->pulsesList[0], cb->pulsesList[0] + cells));
}

inline void expectSameOutcome(const SeriesHeader &a, const SeriesHeader &b, const ChainsHeader *ca,
                              const ChainsHeader *cb)
{
    expectSameOutcome(outcomeOf(a), outcomeOf(b));
    expectSameChains(ca, cb);
}

// A series made by the synthesis with the program's alphabet: random
// spacing bounds, length, pulse count, making level and noise. The chosen
// values are returned through the reference arguments.
struct SynthParams {
    uint16_t Tmin, Tmax, Q, E;
    uint32_t N;
    int16_t noise;
};

// maxN must be at least 2n + 25, because len needs n + Tmin <= maxN and Tmin can reach n + 25. The
// draws come in a fixed order, so reordering them changes the series that a given seed produces.
inline SynthParams randomSynthParams(std::mt19937 &rng, uint16_t n, int maxN)
{
    std::uniform_int_distribution<int> tmin(n, n + 25), spread(0, 60), e(0, 100), noisy(0, 1), level(3, 80);
    SynthParams p{};
    p.Tmin = static_cast<uint16_t>(tmin(rng));
    p.Tmax = static_cast<uint16_t>(p.Tmin + spread(rng));
    std::uniform_int_distribution<int> len(n + p.Tmin, maxN);
    p.N = static_cast<uint32_t>(len(rng));
    // These are the smallest and largest counts whose first synthesis window is not empty. With
    // n=10, Tmin=20, Tmax=40 and N=100, lo = 109/40 = 2 and hi = 110/20 = 5.
    int lo = static_cast<int>((p.N + n - 1) / p.Tmax), hi = static_cast<int>((p.N - n + p.Tmin) / p.Tmin);
    if (lo < 1)
        lo = 1;
    // No count may fit: n=10, Tmin=Tmax=12 and N=27 give lo=3 and hi=2. Raising hi keeps the
    // distribution's range valid.
    if (hi < lo)
        hi = lo;  // refused by the synthesis; the caller retries
    std::uniform_int_distribution<int> q(lo, hi);
    p.Q = static_cast<uint16_t>(q(rng));
    p.E = static_cast<uint16_t>(e(rng));
    p.noise = static_cast<int16_t>(noisy(rng) ? level(rng) : 0);
    return p;
}
