#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "series_fixtures.h"

namespace {

// The stream states as loaded: these are read during dynamic initialisation,
// after the constant initialisation of the streams and before any test draws.
struct LoadedStream {
    const char *name;
    uint32_t value, expected;
} const loadedStreams[] = {
    {"wPositionSeed", wPositionSeed, 12345},
    {"wCutBeginSeed", wCutBeginSeed, 7737},
    {"wCutEndSeed", wCutEndSeed, 3373},
    {"wPulseCountSeed", wPulseCountSeed, 13579},
    {"wSubsetOffsetSeed", wSubsetOffsetSeed, 11357},
    {"wSubsetGapSeed", wSubsetGapSeed, 11357},
    {"wEtalonNoiseSeed", wEtalonNoiseSeed, 123},
    {"wNoiseSeed", static_cast<uint16_t>(wNoiseSeed), 10597},
    {"dwSequenceSeed", dwSequenceSeed, 1},
};

}  // namespace

TEST(Streams, StartValuesAtLoad)
{
    for (const LoadedStream &s : loadedStreams)
        EXPECT_EQ(s.value, s.expected) << s.name;
}

TEST(UniformGenerator, KnownRunsFromStartValues)
{
    struct Case {
        uint16_t start;
        std::vector<uint16_t> values;
    } cases[] = {
        {7737, {25194, 21919, 15592}},
        {12345, {15466, 6047, 1768}},
        {0, {6925}},
    };
    for (const Case &c : cases) {
        uint16_t state = c.start;
        for (uint16_t expected : c.values) {
            uint16_t r = getRandomUniform(&state);
            EXPECT_EQ(r, expected) << "from " << c.start;
            EXPECT_EQ(state, expected) << "the state keeps the result";
        }
    }
}

TEST(UniformGenerator, RunsThroughAllValuesBeforeRepeating)
{
    for (uint16_t start : {uint16_t(0), uint16_t(12345), uint16_t(65535)}) {
        uint16_t state = start;
        std::vector<bool> seen(32768, false);
        uint16_t first = getRandomUniform(&state);
        seen[first] = true;
        for (int i = 1; i < 32768; ++i) {
            uint16_t r = getRandomUniform(&state);
            ASSERT_LT(r, 32768);
            ASSERT_FALSE(seen[r]) << "repeat after " << i << " draws from " << start;
            seen[r] = true;
        }
        EXPECT_EQ(getRandomUniform(&state), first);
    }
}

TEST(UniformGenerator, SignedStateOverloadAdvancesTheSameState)
{
    int16_t signedState = -1;  // 65535 as unsigned
    uint16_t unsignedState = 65535;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(getRandomUniform(&signedState), getRandomUniform(&unsignedState));
    EXPECT_EQ(static_cast<uint16_t>(signedState), unsignedState);
}

TEST(GaussGenerator, KnownValues)
{
    uint16_t state = 10597;
    EXPECT_EQ(getRandomGauss(&state, 0, 20), 21);
    EXPECT_EQ(state, 27129);

    state = 123;
    EXPECT_EQ(getRandomGauss(&state, 0, 64), -55);

    int16_t noise = 10597;
    EXPECT_EQ(getRandomGauss(&noise, 5, 20), 26);
    EXPECT_EQ(noise, 27129);
}

TEST(GaussGenerator, ZeroDeviationYieldsMeanAndStillDrawsTwelve)
{
    for (uint16_t start : {uint16_t(0), uint16_t(123), uint16_t(30000)}) {
        uint16_t state = start;
        EXPECT_EQ(getRandomGauss(&state, -7, 0), -7);
        EXPECT_EQ(state, advanced(start, 12));
    }
}

TEST(GaussGenerator, EqualsTwelveUniformDrawsFromEveryState)
{
    // The value and the state after it, against the literal sum of twelve
    // draws, from every 16-bit state and for deviations in normal use.
    for (int32_t sd : {1, 20, 64, 140, 10922}) {
        for (uint32_t start = 0; start < 65536; ++start) {
            uint16_t literal = static_cast<uint16_t>(start);
            int32_t sum = 0;
            for (int i = 0; i < 12; ++i)
                sum += getRandomUniform(&literal);
            const int32_t expected = ((sum - 196608) * sd >> 15) + 5;
            uint16_t state = static_cast<uint16_t>(start);
            const int32_t g = getRandomGauss(&state, 5, sd);
            if (g != expected || state != literal) {
                ADD_FAILURE() << "start " << start << " sd " << sd << ": " << g << " instead of " << expected
                              << ", state " << state << " instead of " << literal;
                return;
            }
        }
    }
}

TEST(GaussGenerator, RowOfDrawsAddedToSamplesEqualsOneDrawAtATime)
{
    // Start states with the top bit set, deviations up to beyond 16 bits
    // (values saturate, then wrap when added), rows of 0, 1 and 300.
    const uint16_t starts[] = {0, 10597, 40000, 65535};
    const int32_t deviations[] = {0, 20, 140, 10922, 30000, 1 << 20};
    const uint32_t counts[] = {0, 1, 300};
    std::vector<int16_t> from(300);
    for (size_t i = 0; i < from.size(); ++i)
        from[i] = static_cast<int16_t>(i * 2654435761u >> 16);
    for (uint16_t start : starts)
        for (int32_t sd : deviations)
            for (uint32_t count : counts) {
                uint16_t one = start, row = start;
                std::vector<int16_t> expected(count), got(count, 7);
                for (uint32_t i = 0; i < count; ++i)
                    expected[i] = static_cast<int16_t>(from[i] + static_cast<int16_t>(getRandomGauss(&one, 0, sd)));
                addRandomGauss(&row, sd, from.data(), got.data(), count);
                EXPECT_EQ(got, expected) << start << " " << sd << " " << count;
                EXPECT_EQ(row, one) << start << " " << sd << " " << count;
            }
    // One draw from every 16-bit state.
    for (int32_t sd : {20, 10922, 30000})
        for (uint32_t start = 0; start < 65536; ++start) {
            uint16_t one = static_cast<uint16_t>(start), row = one;
            const int16_t expected = static_cast<int16_t>(100 + static_cast<int16_t>(getRandomGauss(&one, 0, sd)));
            const int16_t hundred = 100;
            int16_t got = 0;
            addRandomGauss(&row, sd, &hundred, &got, 1);
            if (got != expected || row != one) {
                ADD_FAILURE() << "start " << start << " sd " << sd << ": " << got << " instead of " << expected;
                return;
            }
        }
}

TEST(GaussGenerator, FloorsNegativeProducts)
{
    // Sum of the twelve draws from 123 is below 196608; with sd 1 the scaled
    // value lies in (-1, 0), which a floor takes to -1 and a truncation to 0.
    uint16_t state = 123;
    int32_t sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += getRandomUniform(&state);
    ASSERT_LT(sum, 196608);
    ASSERT_GT(sum, 196608 - 32768);
    state = 123;
    EXPECT_EQ(getRandomGauss(&state, 0, 1), -1);
}

TEST(GaussGenerator, LargeDeviationsScaleInsteadOfWrapping)
{
    // Above sd 10922 a 32-bit product can wrap; the value must keep growing
    // with sd: doubling sd doubles the value up to the floor of each.
    uint16_t state = 1;
    for (int i = 0; i < 2000; ++i) {
        uint16_t a = state, b = state, c = state;
        int32_t g1 = getRandomGauss(&a, 0, 10922);
        int32_t g2 = getRandomGauss(&b, 0, 21844);
        int32_t g8 = getRandomGauss(&c, 0, 87376);
        EXPECT_LE(std::abs(g2 - 2 * g1), 1) << "state " << state;
        EXPECT_LE(std::abs(g8 - 8 * g1), 7) << "state " << state;
        state = a;
    }
}

TEST(GaussGenerator, SaturatesAtTheLimitsOfItsResult)
{
    // Find states whose twelve draws lie above and below their mean.
    uint16_t above = 0, below = 0;
    bool haveAbove = false, haveBelow = false;
    for (uint16_t s = 0; !(haveAbove && haveBelow); ++s) {
        uint16_t t = s;
        int32_t sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += getRandomUniform(&t);
        if (sum > 196608 + 32768 && !haveAbove) {
            above = s;
            haveAbove = true;
        }
        if (sum < 196608 - 32768 && !haveBelow) {
            below = s;
            haveBelow = true;
        }
    }
    EXPECT_EQ(getRandomGauss(&above, INT32_MAX, INT32_MAX), INT32_MAX);
    EXPECT_EQ(getRandomGauss(&below, INT32_MIN, INT32_MAX), INT32_MIN);
}

TEST(SequenceGenerator, StartsFromOneAndContinues)
{
    StreamGuard keep;
    dwSequenceSeed = 1;
    const uint16_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (uint16_t e : expected)
        EXPECT_EQ(getSequenceRandom(), e);
    uint32_t before = dwSequenceSeed;
    getSequenceRandom();
    EXPECT_EQ(dwSequenceSeed, before * 214013u + 2531011u);
}

TEST(SequenceGenerator, PicksTheFirstSlotsOfANewRun)
{
    // With the list 1 to 20 a fresh generator gives slots 6, 9, 12, 13, 17, 6,
    // 15, 10, 11, 19 as (r >> 3) mod 20 indexes the list.
    StreamGuard keep;
    dwSequenceSeed = 1;
    const uint16_t slots[] = {6, 9, 12, 13, 17, 6, 15, 10, 11, 19};
    for (uint16_t s : slots)
        EXPECT_EQ((getSequenceRandom() >> 3) % 20 + 1, s);
}
