// Checks over many random parameter sets: placement bounds, spacings, kept
// energy, the written samples and how far each stream moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "capture.h"
#include "series_fixtures.h"

namespace {

// One random synthesis case. min and max are the smallest and largest pulse counts for the other
// values, Q is the requested count and E the percentage of pulse energy that cutting must keep.
struct Params {
    uint16_t n, Tmin, Tmax;
    uint32_t N;
    uint16_t min, max, Q, E;
};

// Random parameters that admit at least one pulse count.
Params drawParams(std::mt19937 &rng)
{
    // Size, length and spacings are drawn without regard to each other, so some sets admit no
    // pulse count; the loop redraws until one does.
    for (;;) {
        Params p;
        p.n = static_cast<uint16_t>(std::uniform_int_distribution<int>(1, 20)(rng));
        p.Tmax = static_cast<uint16_t>(std::uniform_int_distribution<int>(p.n, 220)(rng));
        // Narrow spacing ranges are the hard cases; give them weight.
        int lowest = rng() % 4 == 0 ? std::max(1, p.Tmax - 3) : 1;
        // Tmin may be smaller than n, so neighbouring pulses can overlap, and then the write order
        // in checkSeries matters.
        p.Tmin = static_cast<uint16_t>(std::uniform_int_distribution<int>(lowest, p.Tmax)(rng));
        p.N = static_cast<uint32_t>(std::uniform_int_distribution<int>(p.n, rng() % 8 == 0 ? 30000 : 2500)(rng));
        seriesPulseBounds(p.N, p.n, p.Tmin, p.Tmax, &p.min, &p.max);
        if (p.max < p.min)
            continue;
        int pick = rng() % 5;
        // Both ends of the count range get a fifth of the draws each, besides their share of the
        // uniform ones.
        p.Q = pick == 0 ? p.min : pick == 1 ? p.max
                                            : static_cast<uint16_t>(std::uniform_int_distribution<int>(p.min, p.max)(rng));
        int e = rng() % 4;
        // 100 and 0 are the edges of the cutting rule: at 100 nothing may be cut, at 0 the kept
        // energy only has to be positive.
        p.E = e == 0 ? 100 : e == 1 ? 0 : static_cast<uint16_t>(rng() % 101);
        return p;
    }
}

// Earliest start of pulse k: k smallest gaps after sample 0, yet late enough that Q - k steps of
// at most Tmax still reach N. With N 100, Tmin 20, Tmax 40 and Q 3, pulse 2 gets max(40, 60) = 60
// and pulse 0 gets max(0, -20) = 0. The second term can go negative, hence the signed 64-bit
// arithmetic on the unsigned N.
int64_t lo(const Params &p, int64_t k, int64_t Q)
{
    return std::max<int64_t>(k * p.Tmin, static_cast<int64_t>(p.N) - int64_t(p.Tmax) * (Q - k));
}

// Latest start of pulse k: it must end within (k + 1) * Tmax samples and leave room for the
// smallest gaps of the pulses after it. With the numbers above and n 10, pulse 0 gets min(30, 50)
// = 30 and pulse 2 gets min(110, 90) = 90.
int64_t hi(const Params &p, int64_t k, int64_t Q)
{
    return std::min<int64_t>((k + 1) * p.Tmax - p.n, int64_t(p.N) - p.n - int64_t(p.Tmin) * (Q - k - 1));
}

// Checks one synthesised series with Q pulses against every rule of its
// placement and cutting. Windows are written in placement order: from the
// anchor to the last pulse, then back to the first (anchor 0 for the
// left-to-right placement); where they overlap the later one wins.
void checkSeries(const Params &p, const SeriesHeader *rec, uint16_t Q, const PulseHeader *etalons,
                 const uint16_t *sequence, int anchor)
{
    // A failed ASSERT leaves only this function, so callers must test HasFatalFailure. Count and
    // size come first because the loops below index by them.
    ASSERT_EQ(rec->wImpulseQuantity, Q);
    ASSERT_GE(Q, p.min);
    ASSERT_LE(Q, p.max);
    ASSERT_EQ(rec->dwSeriesSize, p.N);
    std::vector<int16_t> written(p.N, 0);
    std::vector<int> order;
    // With Q 5 and anchor 2 the order is 2, 3, 4, 1, 0.
    for (int k = anchor; k < Q; ++k)
        order.push_back(k);
    for (int k = anchor - 1; k >= 0; --k)
        order.push_back(k);
    // Samples are assigned, not added, so a later window replaces what it overlaps. Etalon numbers
    // start at 1; both cut bounds are inclusive offsets from the pulse start.
    for (int k : order)
        for (int j = rec->lpCutBegins[k]; j <= rec->lpCutEnds[k]; ++j)
            written[rec->lpPositions[k] + j] = etalons[rec->lpPulseEtalons[k] - 1].lpData[j];
    for (int k = 0; k < Q; ++k) {
        int64_t s = rec->lpPositions[k];
        ASSERT_EQ(rec->lpMinPositions[k], lo(p, k, Q)) << "pulse " << k;
        ASSERT_EQ(rec->lpMaxPositions[k], hi(p, k, Q)) << "pulse " << k;
        ASSERT_GE(s, rec->lpMinPositions[k]) << "pulse " << k;
        ASSERT_LE(s, rec->lpMaxPositions[k]) << "pulse " << k;
        ASSERT_GE(s, 0);
        ASSERT_LE(s, int64_t(p.N) - p.n);
        if (k > 0) {
            int64_t d = s - rec->lpPositions[k - 1];
            ASSERT_GE(d, p.Tmin) << "pulse " << k;
            ASSERT_LE(d, p.Tmax) << "pulse " << k;
        }
        int num = rec->lpPulseEtalons[k];
        ASSERT_EQ(num, sequence[k]);
        ASSERT_GE(num, 1);
        ASSERT_LE(num, 20);
        int b = rec->lpCutBegins[k], e = rec->lpCutEnds[k];
        ASSERT_LE(0, b);
        ASSERT_LE(b, e);
        ASSERT_LT(e, p.n);
        const int16_t *x = etalons[num - 1].lpData;
        int64_t total = energyOf(x, 0, p.n - 1);
        // With a total of 0 the strict comparison below could not hold, so an uncut pulse is
        // expected.
        if (p.E >= 100 || total == 0) {
            ASSERT_EQ(b, 0);
            ASSERT_EQ(e, p.n - 1);
        } else {
            // Multiplying both sides avoids rounding. For a total of 200 and E 50, a kept energy
            // of 101 passes (10100 > 10000) and 100 does not.
            ASSERT_GT(energyOf(x, b, e) * 100, int64_t(p.E) * total) << "pulse " << k << " E " << p.E;
        }
        ASSERT_EQ(rec->lpDetectedPositions[k], -1);
        ASSERT_EQ(rec->lpDetectedEtalons[k], 0);
        ASSERT_EQ(rec->lpDetectedCutBegins[k], 0);
        ASSERT_EQ(rec->lpDetectedCutEnds[k], 0);
    }
    ASSERT_LE(rec->lpPositions[0], p.Tmax - p.n);
    ASSERT_GE(rec->lpPositions[Q - 1], int64_t(p.N) - p.Tmax);
    for (uint32_t i = 0; i < p.N; ++i) {
        ASSERT_EQ(rec->lpPureData[i], written[i]) << "sample " << i;
        ASSERT_EQ(rec->lpNoisyData[i], rec->lpPureData[i]);
    }
    // Pointers are compared: the record refers to the caller's etalon array, which must therefore
    // outlive its use.
    ASSERT_EQ(rec->lpFirstPulse, &etalons[sequence[0] - 1]);
}

}  // namespace

TEST(SynthesisProperties, AnchoredPlacementOverRandomParameters)
{
    StreamGuard keep;
    Alphabet alphabet;
    ASSERT_EQ(alphabet.ok, 1);
    std::mt19937 rng(20261219);
    SeriesHeader *rec = nullptr;
    std::vector<uint16_t> sequence;
    MessageCapture cap;
    for (int run = 0; run < 3000; ++run) {
        Params p = drawParams(rng);
        sequence.assign(p.Q, 0);
        for (auto &v : sequence)
            v = static_cast<uint16_t>(rng() % 22);  // 0 and 21 are corrected to 1
        // The seeds are copied before the call, because the expected end states are counted from
        // them.
        uint16_t position = wPositionSeed, cutBegin = wCutBeginSeed, cutEnd = wCutEndSeed;
        rec = getCutOffSeries(nullptr, 20, alphabet.data(), p.n, p.Tmin, p.Tmax, p.N, p.Q, sequence.data(), 128,
                              p.E, rec);
        ASSERT_NE(rec, nullptr);
        ASSERT_TRUE(cap.messages.empty()) << cap.messages[0].text;
        SCOPED_TRACE(testing::Message() << "run " << run << " N " << p.N << " n " << p.n << " Tmin " << p.Tmin
                                        << " Tmax " << p.Tmax << " Q " << p.Q << " E " << p.E);
        // The anchor is predicted from the first draw of the position stream: a draw of 103 with Q
        // 7 gives (103 >> 2) % 7 = 4. Drawing advances the seed it is given, so a copy is used and
        // position stays valid for the check below.
        uint16_t first = position;
        checkSeries(p, rec, p.Q, alphabet.data(), sequence.data(), (getRandomUniform(&first) >> 2) % p.Q);
        if (HasFatalFailure())
            break;
        // One draw chose the anchor and Q more follow. The cut streams move by Q even when E is
        // 100 and nothing is cut.
        ASSERT_EQ(wPositionSeed, advanced(position, p.Q + 1));
        ASSERT_EQ(wCutBeginSeed, advanced(cutBegin, p.Q));
        ASSERT_EQ(wCutEndSeed, advanced(cutEnd, p.Q));
    }
    freeSeriesHeader(nullptr, rec);
}

TEST(SynthesisProperties, SequentialPlacementOverRandomParameters)
{
    StreamGuard keep;
    Alphabet alphabet;
    std::mt19937 rng(4051);
    SeriesHeader *rec = nullptr;
    MessageCapture cap;
    std::vector<int> counts;
    for (int run = 0; run < 3000; ++run) {
        Params p = drawParams(rng);
        // The call may settle on another count than p.Q, so the sequence has room for the largest
        // one.
        std::vector<uint16_t> sequence(p.max);
        for (auto &v : sequence)
            v = static_cast<uint16_t>(rng() % 22);
        std::vector<uint16_t> given = sequence;
        uint16_t position = wPositionSeed, cutBegin = wCutBeginSeed, pulseCount = wPulseCountSeed;
        rec = getCutOffSeriesSequential(nullptr, 20, alphabet.data(), p.n, p.Tmin, p.Tmax, p.N, p.Q,
                                        sequence.data(), 128, p.E, rec);
        ASSERT_NE(rec, nullptr);
        ASSERT_TRUE(cap.messages.empty()) << cap.messages[0].text;
        uint16_t Q = rec->wImpulseQuantity;
        SCOPED_TRACE(testing::Message() << "run " << run << " N " << p.N << " n " << p.n << " Tmin " << p.Tmin
                                        << " Tmax " << p.Tmax << " count " << Q << " E " << p.E);
        checkSeries(p, rec, Q, alphabet.data(), sequence.data(), 0);
        if (HasFatalFailure())
            break;
        // Valid entries stay; each invalid one takes one draw of the count stream.
        long invalid = 0;
        for (int k = 0; k < Q; ++k) {
            if (given[k] >= 1 && given[k] <= 20) {
                ASSERT_EQ(sequence[k], given[k]);
            } else {
                ++invalid;
            }
        }
        ASSERT_EQ(wPulseCountSeed, advanced(pulseCount, invalid));
        ASSERT_EQ(wPositionSeed, advanced(position, Q + 1));
        ASSERT_EQ(wCutBeginSeed, advanced(cutBegin, Q));
        // Collects how far each count lies above the minimum, for the check after the loop.
        counts.push_back(Q - p.min);
    }
    freeSeriesHeader(nullptr, rec);
    // The outcome is not always the fewest pulses.
    EXPECT_GT(*std::max_element(counts.begin(), counts.end()), 0);
}

// By lo and hi, 31 pulses need the last start at 1200 or later but at most at 1180, and 5 pulses
// need the first one at 295 or later but at most at 161. The first call, with 12 pulses, only
// makes a valid record to pass in.
TEST(SynthesisProperties, SequentialRefusesACountOutsideTheBounds)
{
    StreamGuard keep;
    Alphabet alphabet;
    std::vector<uint16_t> sequence(40, 1);
    SeriesHeader *rec = getCutOffSeriesSequential(nullptr, 20, alphabet.data(), 20, 40, 181, 1200, 12,
                                                  sequence.data(), 128, 100, nullptr);
    ASSERT_NE(rec, nullptr);
    MessageCapture cap;
    EXPECT_EQ(makeExtSeriesSequential(nullptr, 20, alphabet.data(), 20, 40, 181, 1200, 31, sequence.data(), 128, 100,
                                      rec),
              0);
    // On refusal this wrapper hands back the record it was given, while makeExtSeriesSequential
    // reports 0.
    EXPECT_EQ(getCutOffSeriesSequential(nullptr, 20, alphabet.data(), 20, 40, 181, 1200, 5, sequence.data(), 128,
                                        100, rec),
              rec);
    ASSERT_EQ(cap.messages.size(), 2u);
    for (const auto &m : cap.messages) {
        EXPECT_EQ(m.text, "Несовместимые входные параметры!");
        EXPECT_EQ(m.caption, " makeExtSeries ");
        EXPECT_EQ(m.style, MSG_ICONWARNING);
    }
    freeSeriesHeader(nullptr, rec);
}
