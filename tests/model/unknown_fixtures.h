// Test support for the unknown-count searches: small hand-made series, the
// outcome of a search call (series fields, chains header, messages), and
// synthesised series for comparisons with the reference searches.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "chains_header.h"
#include "run_globals.h"
#include "series_fixtures.h"
#include "series_header.h"

namespace unknown_test {

// A series record over storage of its own: N samples, etalon length n, the
// pulse-count range and per-pulse arrays of the given capacity.
struct HandSeries {
    SeriesHeader s{};
    // s points into these two vectors, so they must not be resized after construction. data holds
    // x twice, first as the noisy samples, then as the pure ones.
    std::vector<int16_t> data;
    std::vector<int16_t> perPulse;

    HandSeries(const std::vector<int16_t> &x, uint16_t n, uint16_t minPulses, uint16_t maxPulses,
               uint16_t capacity = 0)
    {
        // By default a chain of the largest count fills the per-pulse arrays to their last entry.
        if (capacity == 0)
            capacity = maxPulses;
        data = x;
        // Copies from x and not from data, because a vector must not be given a range of itself to
        // insert.
        data.insert(data.end(), x.begin(), x.end());
        // 0x7777 marks entries that no search has written. The arrays lie one after the other:
        // with capacity 3, lpDetectedPositions, fourth in the list below, begins at entry 9.
        perPulse.assign(13u * capacity, 0x7777);
        s.dwSeriesCapacity = s.dwSeriesSize = static_cast<uint32_t>(x.size());
        s.lpNoisyData = data.data();
        s.lpPureData = data.data() + x.size();
        s.wImpulseSize = n;
        s.wMinPulses = minPulses;
        s.wMaxPulses = maxPulses;
        // Different from 0, so a test can tell whether wQuanPulses was taken from the series or
        // cleared.
        s.wImpulseQuantity = 5;
        s.wPulsesCapacity = capacity;
        int16_t **fields[] = {&s.lpPulseEtalons,      &s.lpDetectedEtalons, &s.lpPositions,        &s.lpDetectedPositions,
                              &s.lpMinPositions,      &s.lpMaxPositions,    &s.lpCutBegins,        &s.lpCutEnds,
                              &s.lpDetectedCutBegins, &s.lpDetectedCutEnds, &s.lpCurrentSubset,    &s.lpTupleFirst,
                              &s.lpTupleLast};
        // The 13 here, the 13 in the fill and the list of fields must change together.
        for (size_t i = 0; i < 13; ++i)
            *fields[i] = perPulse.data() + i * capacity;
    }
    // A copy of s would still point into the source's vectors.
    HandSeries(const HandSeries &) = delete;
    HandSeries &operator=(const HandSeries &) = delete;
};

// Etalons with samples of the test's choosing.
struct HandEtalons {
    std::vector<std::vector<int16_t>> samples;
    std::vector<PulseHeader> records;
    // Numbers start at 1, so the first shape is etalon 1 in a search list. The records point into
    // samples, which must stay unchanged afterwards.
    explicit HandEtalons(const std::vector<std::vector<int16_t>> &shapes) : samples(shapes)
    {
        for (size_t i = 0; i < samples.size(); ++i) {
            PulseHeader p{};
            p.wBufferSize = p.wSize = static_cast<uint16_t>(samples[i].size());
            p.wNumber = static_cast<uint16_t>(i + 1);
            p.lpData = samples[i].data();
            records.push_back(p);
        }
    }
    const PulseHeader *data() const { return records.data(); }
};

// Owns its header; two holders of the same one would free it twice, so copying is ruled out.
struct ChainsHolder {
    ChainsHeader *h;
    ChainsHolder(uint16_t chains, uint16_t pulses) : h(getChainsHeader(nullptr, chains, pulses, nullptr)) {}
    ~ChainsHolder() { freeChainsHeader(nullptr, h); }
    ChainsHolder(const ChainsHolder &) = delete;
    ChainsHolder &operator=(const ChainsHolder &) = delete;
};

// Takes over a record made elsewhere, and nullptr too, since synthesise can return that; callers
// look at s before they use it. The record is released on early exits from a loop as well.
struct SeriesHolder {
    SeriesHeader *s;
    explicit SeriesHolder(SeriesHeader *record) : s(record) {}
    ~SeriesHolder() { freeSeriesHeader(nullptr, s); }
    SeriesHolder(const SeriesHolder &) = delete;
    SeriesHolder &operator=(const SeriesHolder &) = delete;
};

// Fills a header with leftovers of an earlier call, the same for the same seed.
inline void fillLeftovers(ChainsHeader *h, uint32_t seed)
{
    // The number of draws depends on wMaxSize and wMaxPulses, so equal seeds give equal contents
    // only to headers of the same shape.
    std::mt19937 rng(seed);
    h->wPretenders = static_cast<uint16_t>(rng() % (h->wMaxSize + 1));
    h->wQuanPulses = static_cast<uint16_t>(rng() % 50);
    h->wSeekingPulsesQuantity = static_cast<uint16_t>(rng() % 50);
    for (int i = 0; i < h->wMaxSize; ++i) {
        h->distance[i] = static_cast<int32_t>(rng() % 100000) - 50000;
        h->pulsesQuantity[i] = static_cast<int32_t>(rng() % (h->wMaxPulses + 1));
    }
    // Relies on the four row tables forming one block that begins at pulsesList[0]: 10 chains of 3
    // pulses make 4 * 10 * 3 = 120 entries. capture reads them the same way.
    int16_t *rows = h->pulsesList[0];
    for (size_t i = 0; i < 4u * h->wMaxSize * h->wMaxPulses; ++i)
        rows[i] = static_cast<int16_t>(rng() % 2000);
}

// Everything a search call may change.
struct Outcome {
    long long result = 0;
    uint16_t detectedPulses = 0, detectedTuples = 0, recognizedSubset = 0;
    std::vector<int16_t> positions, etalons, cutBegins, cutEnds, tupleFirst, tupleLast;
    // Without a header the chain fields keep their defaults, so two such outcomes agree on them.
    bool hasChains = false;
    uint16_t pretenders = 0, quanPulses = 0, seeking = 0;
    std::vector<int32_t> distance, quantity;
    std::vector<int16_t> rows;
    std::vector<std::string> messages;
    int32_t debugAfter = 0;

    // The fields are listed by hand: one added to the struct but not here would go uncompared.
    bool operator==(const Outcome &o) const
    {
        return result == o.result && detectedPulses == o.detectedPulses && detectedTuples == o.detectedTuples &&
               recognizedSubset == o.recognizedSubset && positions == o.positions && etalons == o.etalons &&
               cutBegins == o.cutBegins && cutEnds == o.cutEnds && tupleFirst == o.tupleFirst &&
               tupleLast == o.tupleLast && hasChains == o.hasChains && pretenders == o.pretenders &&
               quanPulses == o.quanPulses && seeking == o.seeking && distance == o.distance &&
               quantity == o.quantity && rows == o.rows && messages == o.messages && debugAfter == o.debugAfter;
    }
};

// Chain i of a header as text, for failure output.
inline std::string chainText(const ChainsHeader *h, int i)
{
    std::ostringstream out;
    // Prints the total, then position, etalon number and cut of each pulse, as in "-16: 2(1)[0 1]
    // 4(1)[0 1]".
    out << h->distance[i] << ":";
    for (int j = 0; j < h->pulsesQuantity[i] && j < h->wMaxPulses; ++j)
        out << " " << h->positionsList[i][j] << "(" << h->pulsesList[i][j] << ")[" << h->cutBeginsList[i][j] << " "
            << h->cutEndsList[i][j] << "]";
    return out.str();
}

// Shows less than operator== compares: tuple arrays, header rows and message texts are left out,
// so unequal outcomes can print alike.
inline std::string describe(const Outcome &o)
{
    std::ostringstream out;
    out << "result " << o.result << ", pulses " << o.detectedPulses << ":";
    // The count may still be the 4321 from clearOutputs, so the loop is also bounded by the
    // captured array.
    for (int j = 0; j < o.detectedPulses && j < static_cast<int>(o.positions.size()); ++j)
        out << " " << o.positions[j] << "(" << o.etalons[j] << ")[" << o.cutBegins[j] << " " << o.cutEnds[j] << "]";
    out << ", tuples " << o.detectedTuples << ", subset " << o.recognizedSubset;
    if (o.hasChains) {
        out << ", chains " << o.pretenders << " (quan " << o.quanPulses << ", seeking " << o.seeking << "):";
        for (int i = 0; i < o.pretenders && i < static_cast<int>(o.distance.size()); ++i)
            out << " " << o.distance[i] << "/" << o.quantity[i];
    }
    out << ", boxes " << o.messages.size() << ", flag " << o.debugAfter;
    return out.str();
}

// Prepares the series' output fields the same way before each call.
inline void clearOutputs(SeriesHeader *s)
{
    s->wDetectedPulses = 4321;
    s->wDetectedTuples = 4321;
    s->wRecognizedSubset = 4321;
    int16_t *arrays[] = {s->lpDetectedPositions, s->lpDetectedEtalons, s->lpDetectedCutBegins,
                         s->lpDetectedCutEnds,   s->lpTupleFirst,      s->lpTupleLast};
    // Entry i of array k gets -1000 - 7k - i, for example -1009 for entry 2 of lpDetectedEtalons.
    // Being negative, it cannot pass for a real position.
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < s->wPulsesCapacity; ++i)
            arrays[k][i] = static_cast<int16_t>(-1000 - 7 * k - i);
}

// Copies arrays up to their capacity, not just the detected part, so writes past the end of a
// chain count as differences too.
inline Outcome capture(long long result, const SeriesHeader *s, const ChainsHeader *h, const MessageCapture &boxes)
{
    Outcome o;
    o.result = result;
    o.detectedPulses = s->wDetectedPulses;
    o.detectedTuples = s->wDetectedTuples;
    o.recognizedSubset = s->wRecognizedSubset;
    auto take = [&](const int16_t *a) { return std::vector<int16_t>(a, a + s->wPulsesCapacity); };
    o.positions = take(s->lpDetectedPositions);
    o.etalons = take(s->lpDetectedEtalons);
    o.cutBegins = take(s->lpDetectedCutBegins);
    o.cutEnds = take(s->lpDetectedCutEnds);
    o.tupleFirst = take(s->lpTupleFirst);
    o.tupleLast = take(s->lpTupleLast);
    if (h) {
        o.hasChains = true;
        o.pretenders = h->wPretenders;
        o.quanPulses = h->wQuanPulses;
        o.seeking = h->wSeekingPulsesQuantity;
        // Takes all slots, including those beyond wPretenders, where leftovers must match as well.
        o.distance.assign(h->distance, h->distance + h->wMaxSize);
        o.quantity.assign(h->pulsesQuantity, h->pulsesQuantity + h->wMaxSize);
        o.rows.assign(h->pulsesList[0], h->pulsesList[0] + 4u * h->wMaxSize * h->wMaxPulses);
    }
    for (const CapturedMessage &m : boxes.messages)
        o.messages.push_back(m.caption + "|" + m.text);
    o.debugAfter = bDebugRepeat;
    return o;
}

// A synthesised series of type 4 (whole pulses) or 8 (cut-off pulses) with a
// random number of pulses, noise added; nullptr when the bounds admit no count.
inline SeriesHeader *synthesise(Alphabet &alphabet, std::mt19937 &rng, int type, uint32_t N, uint16_t Tmin,
                                uint16_t Tmax, int16_t noise, int16_t amplitude = 128)
{
    uint16_t n = alphabet.records[0].wSize;
    // Provides one number per possible pulse and four to spare: N 100 and Tmin 5 give 24. Tmin 0
    // is taken as 1 to keep the division defined.
    std::vector<uint16_t> sequence(N / (Tmin ? Tmin : 1) + 4);
    for (uint16_t &e : sequence)
        e = static_cast<uint16_t>(1 + rng() % alphabet.count());
    // Type 8 draws 0..99, so the value 100 is left to whole pulses.
    uint16_t E = type == 4 ? 100 : static_cast<uint16_t>(rng() % 100);
    SeriesHeader *s = getRandomQuantityCutOffSeries(nullptr, alphabet.count(), alphabet.data(), n, Tmin, Tmax, N, 0,
                                                    sequence.data(), amplitude, E, nullptr);
    if (s) {
        int16_t state = static_cast<int16_t>(rng() & 0x7FFF);
        addNoiseToSeries(nullptr, noise, s, &state);
    }
    // The caller owns the result; SeriesHolder frees it.
    return s;
}

}  // namespace unknown_test
