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
    std::vector<int16_t> noisy, minPos, maxPos, detPos, detEt, detBeg, detEnd, tupFirst, tupLast;
    SeriesHeader h{};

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
    TestSeries(const TestSeries &o)
        : noisy(o.noisy), minPos(o.minPos), maxPos(o.maxPos), detPos(o.detPos), detEt(o.detEt), detBeg(o.detBeg),
          detEnd(o.detEnd), tupFirst(o.tupFirst), tupLast(o.tupLast), h(o.h)
    {
        bind();
    }
    TestSeries &operator=(const TestSeries &) = delete;

    void bind()
    {
        h.lpNoisyData = noisy.data();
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
        const int32_t N = static_cast<int32_t>(h.dwSeriesSize), n = h.wImpulseSize, K = h.wImpulseQuantity;
        for (int32_t p = 0; p < K; ++p) {
            minPos[p] = static_cast<int16_t>(std::max(p * Tmin, N - Tmax * (K - p)));
            maxPos[p] = static_cast<int16_t>(std::min((p + 1) * Tmax - n, N - n - Tmin * (K - p - 1)));
        }
    }

    // Adds etalon samples at a start (onto what is there).
    void place(const std::vector<int16_t> &e, int32_t start)
    {
        for (size_t i = 0; i < e.size(); ++i)
            noisy[start + i] = static_cast<int16_t>(noisy[start + i] + e[i]);
    }
};

// An etalon alphabet whose samples live in vectors.
struct TestEtalons {
    std::vector<std::vector<int16_t>> samples;
    std::vector<PulseHeader> records;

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

struct HeaderGuard {
    ChainsHeader *h;
    explicit HeaderGuard(ChainsHeader *header) : h(header) {}
    ~HeaderGuard() { freeChainsHeader(nullptr, h); }
    HeaderGuard(const HeaderGuard &) = delete;
    HeaderGuard &operator=(const HeaderGuard &) = delete;
};

// Every field a search writes, and the whole storage of the chains header.
inline void expectSameOutcome(const SeriesHeader &a, const SeriesHeader &b, const ChainsHeader *ca,
                              const ChainsHeader *cb)
{
    EXPECT_EQ(a.wDetectedPulses, b.wDetectedPulses);
    EXPECT_EQ(a.wDetectedTuples, b.wDetectedTuples);
    EXPECT_EQ(a.wRecognizedSubset, b.wRecognizedSubset);
    for (int j = 0; j < a.wPulsesCapacity; ++j) {
        EXPECT_EQ(a.lpDetectedPositions[j], b.lpDetectedPositions[j]) << "pulse " << j;
        EXPECT_EQ(a.lpDetectedEtalons[j], b.lpDetectedEtalons[j]) << "pulse " << j;
        EXPECT_EQ(a.lpDetectedCutBegins[j], b.lpDetectedCutBegins[j]) << "pulse " << j;
        EXPECT_EQ(a.lpDetectedCutEnds[j], b.lpDetectedCutEnds[j]) << "pulse " << j;
        EXPECT_EQ(a.lpTupleFirst[j], b.lpTupleFirst[j]) << "tuple " << j;
        EXPECT_EQ(a.lpTupleLast[j], b.lpTupleLast[j]) << "tuple " << j;
    }
    if (!ca || !cb) {
        EXPECT_EQ(ca, cb);
        return;
    }
    EXPECT_EQ(ca->wPretenders, cb->wPretenders);
    EXPECT_EQ(ca->wQuanPulses, cb->wQuanPulses);
    EXPECT_EQ(ca->wSeekingPulsesQuantity, cb->wSeekingPulsesQuantity);
    ASSERT_EQ(ca->wMaxSize, cb->wMaxSize);
    ASSERT_EQ(ca->wMaxPulses, cb->wMaxPulses);
    for (int i = 0; i < ca->wMaxSize; ++i) {
        EXPECT_EQ(ca->distance[i], cb->distance[i]) << "chain " << i;
        EXPECT_EQ(ca->pulsesQuantity[i], cb->pulsesQuantity[i]) << "chain " << i;
    }
    for (int r = 0; r < 4 * ca->wMaxSize * ca->wMaxPulses; ++r)
        EXPECT_EQ(ca->pulsesList[0][r], cb->pulsesList[0][r]) << "row cell " << r;
}
