// Test support for the etalon, series and synthesis tests: saving the random
// streams around a test and a ready alphabet.
#pragma once

#include <cstdint>
#include <vector>

#include "alloc.h"
#include "run_globals.h"
#include "series_header.h"

// Puts every stream back to the value it had when the guard was made, so a
// test that draws leaves the other tests the states they expect.
class StreamGuard {
public:
    StreamGuard()
        : position_(wPositionSeed), cutBegin_(wCutBeginSeed), cutEnd_(wCutEndSeed), pulseCount_(wPulseCountSeed),
          subsetOffset_(wSubsetOffsetSeed), subsetGap_(wSubsetGapSeed), etalonNoise_(wEtalonNoiseSeed),
          noise_(wNoiseSeed), sequence_(dwSequenceSeed)
    {
    }
    ~StreamGuard()
    {
        wPositionSeed = position_;
        wCutBeginSeed = cutBegin_;
        wCutEndSeed = cutEnd_;
        wPulseCountSeed = pulseCount_;
        wSubsetOffsetSeed = subsetOffset_;
        wSubsetGapSeed = subsetGap_;
        wEtalonNoiseSeed = etalonNoise_;
        wNoiseSeed = noise_;
        dwSequenceSeed = sequence_;
    }
    StreamGuard(const StreamGuard &) = delete;
    StreamGuard &operator=(const StreamGuard &) = delete;

private:
    uint16_t position_, cutBegin_, cutEnd_, pulseCount_, subsetOffset_, subsetGap_, etalonNoise_;
    int16_t noise_;
    uint32_t sequence_;
};

// The state a stream reaches after k draws from the given state.
inline uint16_t advanced(uint16_t state, long k)
{
    for (long i = 0; i < k; ++i)
        getRandomUniform(&state);
    return state;
}

// An alphabet of count etalons of n samples, built the way the program builds
// it (the etalon noise stream starts from its load value).
class Alphabet {
public:
    explicit Alphabet(uint16_t count = 20, uint16_t n = 20, int16_t A = 128) : records(count)
    {
        StreamGuard keep;
        wEtalonNoiseSeed = 123;
        ok = makeEtalons(nullptr, A, count, n, records.data());
    }
    ~Alphabet()
    {
        for (PulseHeader &r : records)
            kvFree(r.lpData);
    }
    Alphabet(const Alphabet &) = delete;
    Alphabet &operator=(const Alphabet &) = delete;

    PulseHeader *data() { return records.data(); }
    uint16_t count() const { return static_cast<uint16_t>(records.size()); }

    std::vector<PulseHeader> records;
    int ok = 0;
};

inline int64_t energyOf(const int16_t *x, int from, int to)  // samples from..to inclusive
{
    int64_t e = 0;
    for (int i = from; i <= to; ++i)
        e += static_cast<int64_t>(x[i]) * x[i];
    return e;
}
