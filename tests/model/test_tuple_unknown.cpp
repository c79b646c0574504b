/*
 * Checks the tuple searches on pulse series: detection and its variant fit one given tuple of
 * etalons, and recognition picks the best of several tuples. Small hand-made series come first,
 * with costs that can be worked out on paper; the last two tests compare with the reference code
 * in namespace ref, first the debug text and then whole outcomes. A search returns its result and
 * also writes detected pulses and tuples into the series and offered chains into the chains
 * header, so the tests examine all three. The global bDebugRepeat switches on message boxes, which
 * the tests capture instead of showing.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "capture.h"
#include "chains_header.h"
#include "reference/reference_unknown.h"
#include "run_globals.h"
#include "unknown_fixtures.h"
#include "unknown_search.h"

using namespace unknown_test;

namespace {

// Etalon 1 = {2, 0} costs 4 - 4 x[l] with whole pulses only (P = 100),
// etalon 2 has the same samples, etalon 3 is the mirror (4 + 4 x[l]).
const HandEtalons &twoSample()
{
    // Built once on first use and kept until the program ends, so the pointer from data() stays
    // valid for every call. Tuples name etalons by numbers from 1, so 3 means {-2, 0}.
    static const HandEtalons e({{2, 0}, {2, 0}, {-2, 0}});
    return e;
}

// Copies as many values as the search reported, so a wrong pulse or tuple count also shows up as a
// difference in vector length.
std::vector<int16_t> take(const int16_t *a, int count) { return std::vector<int16_t>(a, a + count); }

// N 10, n 2, pulse counts 2..3; with Tmin 2 and Tmax 6 the first pass runs over
// 0..1, the second over 2..4, the third over 5..8 and the ends lie in 4..8.
const std::vector<int16_t> kRestartSeries = {1, 0, 2, 0, 2, 0, 3, 0, 0, 0};
// Etalon 1 fits the 2 at starts 0 and 4, etalon 3 fits the -2 at start 2. Each of the three costs
// -4, for example 4 + 4 * (-2), so the best total for the tuple {1, 3} is -12.
const std::vector<int16_t> kAlternating = {2, 0, -2, 0, 2, 0, 0, 0, 0, 0};

// Sets the global debug flag for one scope and puts the former value back at its end, also when a
// failed ASSERT leaves the test early. Without it one test's flag would leak into the next.
struct DebugFlag {
    // The initializer runs before the constructor body, so the old value is saved before it is
    // overwritten.
    int32_t saved = bDebugRepeat;
    explicit DebugFlag(int32_t value) { bDebugRepeat = value; }
    ~DebugFlag() { bDebugRepeat = saved; }
};

}  // namespace

// Runs one search per case and compares starts, etalons and tuple bounds. Tuple bounds are pulse
// numbers from 1 with the last one included: three pulses under {1, 3} give the tuples 1..2 and
// 3..3. With kRestartSeries the pulses at 2, 4 and 6 cost -4, -4 and -8, which makes -16. The
// five-etalon tuple finds the same pulses, but they all fit into one unfinished tuple, 1..3.
TEST(TuplesDetection, ChainFollowsTheTupleFromItsFirstEtalon)
{
    struct Case {
        const char *what;
        std::vector<int16_t> x;
        std::vector<int32_t> tuple;
        int32_t distance;
        std::vector<int16_t> starts, etalons, tupleFirst, tupleLast;
    } const cases[] = {
        {"one etalon: every pulse a tuple of its own", kRestartSeries, {1}, -16, {2, 4, 6}, {1, 1, 1}, {1, 2, 3},
         {1, 2, 3}},
        {"alternating etalons, last tuple shorter", kAlternating, {1, 3}, -12, {0, 2, 4}, {1, 3, 1}, {1, 3}, {2, 3}},
        {"tuple longer than wMaxPulses: one block of a", kRestartSeries, {1, 1, 1, 1, 1}, -16, {2, 4, 6}, {1, 1, 1},
         {1}, {3}},
    };
    for (const Case &c : cases) {
        HandSeries hs(c.x, 2, 2, 3);
        ChainsHolder chains(10, 3);
        fillLeftovers(chains.h, 5);
        DebugFlag flag(0);
        ASSERT_EQ(TuplesDetection(nullptr, twoSample().data(), static_cast<int32_t>(c.tuple.size()), c.tuple.data(), 2,
                                  2, 6, 100, chains.h, &hs.s),
                  1)
            << c.what;
        EXPECT_EQ(take(hs.s.lpDetectedPositions, hs.s.wDetectedPulses), c.starts) << c.what;
        EXPECT_EQ(take(hs.s.lpDetectedEtalons, hs.s.wDetectedPulses), c.etalons) << c.what;
        EXPECT_EQ(take(hs.s.lpTupleFirst, hs.s.wDetectedTuples), c.tupleFirst) << c.what;
        EXPECT_EQ(take(hs.s.lpTupleLast, hs.s.wDetectedTuples), c.tupleLast) << c.what;
        // Must hold before distance[0] is read, hence ASSERT: detection offers exactly one chain.
        ASSERT_EQ(chains.h->wPretenders, 1) << c.what;
        EXPECT_EQ(chains.h->distance[0], c.distance) << c.what;
        EXPECT_EQ(chains.h->wSeekingPulsesQuantity, c.starts.size()) << c.what;
        EXPECT_EQ(chains.h->wQuanPulses, 0) << c.what;
    }
}

TEST(TuplesDetection, DebugBoxesShowTheFirstTwoPasses)
{
    // Tuple {1, 1}: at start 2 the only predecessor has the total 0, so layer
    // 0 restarts (predecessor -1) and layer 1 stays out of reach (G, -2).
    HandSeries hs(kRestartSeries, 2, 2, 3);
    ChainsHolder chains(10, 3);
    DebugFlag flag(1);
    MessageCapture boxes;
    const int32_t tuple[] = {1, 1};
    ASSERT_EQ(TuplesDetection(nullptr, twoSample().data(), 2, tuple, 1, 2, 6, 100, chains.h, &hs.s), 1);
    ASSERT_EQ(boxes.messages.size(), 2u);
    EXPECT_EQ(boxes.messages[0].text, "omega_minus - omega_tilda:  [0..1] \n + +\n ");
    // The entry -8[2] is the second layer at start 4: the samples at 2 and 4 are both 2, each
    // costs 4 - 8 = -4, and the number in brackets is the preceding start.
    EXPECT_EQ(boxes.messages[1].text,
              "omega_minus x omega_tilda:  [2..4] \nl=1\n  -4 + -\n l=2\n  + + -8[2]\n ");
    for (const CapturedMessage &m : boxes.messages) {
        EXPECT_EQ(m.caption, " About TuplesDetection ");
        EXPECT_EQ(m.style, MSG_OK);
    }
    // The search itself clears the flag after showing its boxes. The second call below relies on
    // this, as nothing in the test sets the flag back to 0.
    EXPECT_EQ(bDebugRepeat, 0);

    // Without the flag: no box.
    boxes.clear();
    ASSERT_EQ(TuplesDetection(nullptr, twoSample().data(), 2, tuple, 1, 2, 6, 100, chains.h, &hs.s), 1);
    EXPECT_TRUE(boxes.messages.empty());
}

TEST(UnknownSearches, StartsAbove65535AreLeftOut)
{
    // One or two pulses in 70000 samples; the sets hold starts up to 65535.
    std::vector<int16_t> x(70000, 0);
    // One pulse here costs 4 - 4 * 2 = -4. A second pulse on a zero sample would add 4, so a
    // single pulse is the best answer although two are allowed.
    x[30000] = 2;
    // It would cost 4 - 4 * 5 = -16, so a search that let this start in would report a distance
    // other than -4.
    x[66000] = 5;  // fits better, but cannot be a start
    HandSeries hs(x, 2, 1, 2);
    ChainsHolder chains(10, 2);
    const uint16_t list[] = {1};
    ASSERT_EQ(seekPulsesOfUnknownQuantity(nullptr, twoSample().data(), 1, list, 1, 65535, 100, chains.h, &hs.s), 1);
    EXPECT_EQ(take(hs.s.lpDetectedPositions, hs.s.wDetectedPulses), std::vector<int16_t>{30000});
    EXPECT_EQ(chains.h->distance[0], -4);
    const int32_t tuple[] = {1};
    ASSERT_EQ(TuplesDetection(nullptr, twoSample().data(), 1, tuple, 1, 1, 65535, 100, chains.h, &hs.s), 1);
    EXPECT_EQ(take(hs.s.lpDetectedPositions, hs.s.wDetectedPulses), std::vector<int16_t>{30000});
    EXPECT_EQ(chains.h->distance[0], -4);
}

// With no permitted end both searches still return 1 and offer one chain of zero pulses at the
// starting value 99999999. They differ in the tuple count: detection writes 0, while the variant
// writes one tuple.
TEST(TuplesDetection, NoEnd)
{
    HandSeries hs(kRestartSeries, 2, 4, 3);  // wMinPulses above wMaxPulses
    const int32_t tuple[] = {1, 3};
    struct {
        bool variant;
        uint16_t tuples;
    } const cases[] = {{false, 0}, {true, 1}};
    for (auto c : cases) {
        ChainsHolder chains(10, 3);
        fillLeftovers(chains.h, 9);
        // A value neither search should produce, so the check below proves that the count is
        // really written, even when it is 0.
        hs.s.wDetectedTuples = 77;
        auto search = c.variant ? TuplesDetectionVariant : TuplesDetection;
        ASSERT_EQ(search(nullptr, twoSample().data(), 2, tuple, 1, 2, 6, 100, chains.h, &hs.s), 1);
        EXPECT_EQ(hs.s.wDetectedPulses, 0);
        EXPECT_EQ(hs.s.wDetectedTuples, c.tuples);
        if (c.tuples) {
            // First 1 and last 0 describe an empty range, the variant's form of a tuple without
            // pulses.
            EXPECT_EQ(hs.s.lpTupleFirst[0], 1);
            EXPECT_EQ(hs.s.lpTupleLast[0], 0);
        }
        ASSERT_EQ(chains.h->wPretenders, 1);
        EXPECT_EQ(chains.h->distance[0], 99999999);
        EXPECT_EQ(chains.h->pulsesQuantity[0], 0);
        EXPECT_EQ(chains.h->wSeekingPulsesQuantity, 0);
    }
}

// Pins the comparison as strict: a total must be below the starting value to count as an end. Here
// the only possible chain equals it, since 10001 * (10001 - 2 * 1) = 99999999, so detection treats
// it as not found.
TEST(TuplesDetection, EndTotalOfExactlyTheStartValueIsNoEnd)
{
    // One start, one pulse: the etalon {10001} at x = 1 costs 10001 * 9999 = 99999999.
    const HandEtalons etalons(std::vector<std::vector<int16_t>>{{10001}});
    const int32_t tuple[] = {1};
    HandSeries hs({1}, 1, 1, 1);
    ChainsHolder chains(10, 1);
    ASSERT_EQ(TuplesDetection(nullptr, etalons.data(), 1, tuple, 1, 1, 1, 100, chains.h, &hs.s), 1);
    EXPECT_EQ(hs.s.wDetectedPulses, 0);
    EXPECT_EQ(hs.s.wDetectedTuples, 0);
    // The position array must stay untouched when no chain is found; 0x7777 is the value expected
    // in a slot that was not written.
    EXPECT_EQ(hs.s.lpDetectedPositions[0], 0x7777);
    ASSERT_EQ(chains.h->wPretenders, 1);
    EXPECT_EQ(chains.h->distance[0], 99999999);
    EXPECT_EQ(chains.h->pulsesQuantity[0], 0);

    // Recognition starts from nine nines: the same chain is found there.
    const int32_t *tuples[] = {tuple};
    const int32_t lengths[] = {1};
    HandSeries rec({1}, 1, 1, 1);
    ChainsHolder offered(10, 1);
    EXPECT_EQ(recognizeTuplesOfUnknownQuantity(nullptr, etalons.data(), lengths, tuples, 1, 1, 1, 1, 100, offered.h,
                                               &rec.s),
              1);
    EXPECT_EQ(take(rec.s.lpDetectedPositions, rec.s.wDetectedPulses), std::vector<int16_t>{0});
    EXPECT_EQ(rec.s.wDetectedTuples, 1);
    ASSERT_EQ(offered.h->wPretenders, 1);
    // The distance is the same number as in the detection above, but here it belongs to a real
    // chain, as the pulse quantity of 1 shows. Distance alone does not tell the two apart.
    EXPECT_EQ(offered.h->distance[0], 99999999);
    EXPECT_EQ(offered.h->pulsesQuantity[0], 1);
}

TEST(TuplesRecognition, CandidatesTiesAndNoCandidates)
{
    HandSeries hs(kAlternating, 2, 2, 3);
    ChainsHolder chains(10, 3);
    // On kAlternating {3, 1} reaches at best -8, with pulses at 2 and 4. The other two both reach
    // -12, because etalon 2 has the same samples as etalon 1.
    const int32_t worse[] = {3, 1}, first[] = {1, 3}, twin[] = {2, 3};
    const int32_t *tuples[] = {worse, first, twin};
    const int32_t lengths[] = {2, 2, 2};
    // The result is the candidate's number counted from 1. The second and third tie, and the
    // earlier one must win, so a later candidate replaces the best only when it is strictly
    // cheaper.
    EXPECT_EQ(recognizeTuplesOfUnknownQuantity(nullptr, twoSample().data(), lengths, tuples, 3, 1, 2, 6, 100,
                                               chains.h, &hs.s),
              2);
    EXPECT_EQ(hs.s.wRecognizedSubset, 2);
    EXPECT_EQ(take(hs.s.lpDetectedEtalons, hs.s.wDetectedPulses), (std::vector<int16_t>{1, 3, 1}));
    EXPECT_EQ(hs.s.wDetectedTuples, 2);
    ASSERT_EQ(chains.h->wPretenders, 3);
    EXPECT_EQ(chains.h->distance[0], -12);
    EXPECT_EQ(chains.h->distance[1], -12);
    // Chains are ordered by distance, not by candidate: the -8 chain was run first but drops
    // behind both others. Between equals the earlier offer stays ahead, so etalon 1 leads the
    // first row and etalon 2 the second.
    EXPECT_EQ(chains.h->pulsesList[0][0], 1);
    EXPECT_EQ(chains.h->pulsesList[1][0], 2);
    EXPECT_EQ(chains.h->wSeekingPulsesQuantity, 3);

    // No candidates: no run, no offer.
    fillLeftovers(chains.h, 1);
    // A stale count that the call has to reset, even though it has no candidate to run.
    chains.h->wPretenders = 4;
    DebugFlag flag(1);
    EXPECT_EQ(recognizeTuplesOfUnknownQuantity(nullptr, twoSample().data(), lengths, tuples, 0, 1, 2, 6, 100,
                                               chains.h, &hs.s),
              0);
    EXPECT_EQ(chains.h->wPretenders, 0);
    EXPECT_EQ(hs.s.wRecognizedSubset, 0);
    EXPECT_EQ(hs.s.wDetectedPulses, 0);
    EXPECT_EQ(hs.s.wDetectedTuples, 0);
    // The debug flag is cleared even when no candidate ran and so no pass could show a box.
    EXPECT_EQ(bDebugRepeat, 0);
}

TEST(TuplesRecognition, NoEndAndDebugBoxesPerCandidate)
{
    HandSeries hs(kRestartSeries, 2, 4, 3);  // empty sets
    ChainsHolder chains(10, 3);
    const int32_t a[] = {1}, b[] = {3, 1};
    const int32_t *tuples[] = {a, b};
    const int32_t lengths[] = {1, 2};
    DebugFlag flag(1);
    MessageCapture boxes;
    EXPECT_EQ(recognizeTuplesOfUnknownQuantity(nullptr, twoSample().data(), lengths, tuples, 2, 1, 2, 6, 100,
                                               chains.h, &hs.s),
              0);
    // Two boxes for each of the two candidates. The flag therefore has to stay set until the last
    // candidate is done; clearing it after the first would give only two.
    EXPECT_EQ(boxes.messages.size(), 4u);
    EXPECT_EQ(bDebugRepeat, 0);
    EXPECT_EQ(hs.s.wDetectedPulses, 0);
    EXPECT_EQ(hs.s.wDetectedTuples, 0);
    EXPECT_EQ(hs.s.wRecognizedSubset, 0);
    // Candidates without an end are still offered, as empty chains at nine nines, the starting
    // value of recognition, yet none is recognized and the result is 0.
    ASSERT_EQ(chains.h->wPretenders, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(chains.h->distance[i], 999999999);
        EXPECT_EQ(chains.h->pulsesQuantity[i], 0);
    }
}

// Makes the k-th allocation of a call fail and expects the result 0, one message box without a
// caption, and untouched results in the series.
TEST(TuplesUnknown, OutOfMemory)
{
    struct Case {
        int which;  // 0 detection, 1 variant, 2 recognition
        long k;
        const char *text;
        // Tells whether wPretenders is already zeroed when the failure strikes. Detection and
        // recognition do so even if their first allocation fails; the variant still has the old
        // count at its first and third, and has reset it by the 19th.
        bool cleared;
    } const cases[] = {
        {0, 1, "Нет памяти для EtalonsPartialEnergy!", true}, {0, 2, "Нет памяти для G_on_layers!", true},
        {0, 3, "Нет памяти для G_on_layers!", true},          {0, 4, "Нет памяти для omega_minus!", true},
        {1, 1, "Нет памяти для EtalonsPartialEnergy!", false}, {1, 3, "Нет памяти для G_on_layers!", false},
        {1, 19, "Нет памяти для omega_tilda - omega_minus!", true},
        {2, 1, "Нет памяти для EtalonsPartialEnergy!", true}, {2, 2, "Нет памяти для G_on_layers!", true},
        {2, 3, "Нет памяти для omega_minus!", true},
    };
    const int32_t tuple[] = {1, 3};
    const int32_t *tuples[] = {tuple};
    const int32_t lengths[] = {2};
    for (const Case &c : cases) {
        HandSeries hs(kAlternating, 2, 2, 3);
        // Three different markers, so that a field overwritten on the failure path, or one mixed
        // up with another, is noticed below.
        hs.s.wDetectedPulses = 99;
        hs.s.wDetectedTuples = 98;
        hs.s.wRecognizedSubset = 97;
        ChainsHolder chains(10, 3);
        fillLeftovers(chains.h, 4);
        chains.h->wPretenders = 6;
        DebugFlag flag(1);
        MessageCapture boxes;
        int32_t r;
        {
            // The inner block ends the forced failure right after the call, so it cannot hit
            // allocations made by the checks that follow.
            AllocFailure fail(c.k);
            r = c.which == 0   ? TuplesDetection(nullptr, twoSample().data(), 2, tuple, 1, 2, 6, 100, chains.h, &hs.s)
                : c.which == 1 ? TuplesDetectionVariant(nullptr, twoSample().data(), 2, tuple, 1, 2, 6, 100, chains.h,
                                                        &hs.s)
                               : recognizeTuplesOfUnknownQuantity(nullptr, twoSample().data(), lengths, tuples, 1, 1,
                                                                  2, 6, 100, chains.h, &hs.s);
        }
        EXPECT_EQ(r, 0) << c.which << " " << c.k;
        ASSERT_EQ(boxes.messages.size(), 1u) << c.which << " " << c.k;
        EXPECT_EQ(boxes.messages[0].text, c.text) << c.which << " " << c.k;
        EXPECT_FALSE(boxes.messages[0].hasCaption);
        EXPECT_EQ(chains.h->wPretenders, c.cleared ? 0 : 6) << c.which << " " << c.k;
        EXPECT_EQ(hs.s.wDetectedPulses, 99);
        EXPECT_EQ(hs.s.wDetectedTuples, 98);
        EXPECT_EQ(hs.s.wRecognizedSubset, 97);
        EXPECT_EQ(bDebugRepeat, 1) << "the flag stays set after a failure";
    }
}

// The second box can outgrow 5000 characters. The reference supplies the full text, then the
// search must show the same text when memory suffices and a clean beginning of it when the block
// for the text cannot be had.
TEST(TuplesDetection, LongDebugTextShownWholeOrCutAtALine)
{
    StreamGuard keep;
    Alphabet alphabet;
    std::mt19937 rng(77);
    SeriesHolder held(synthesise(alphabet, rng, 8, 2000, 40, 400, 20));
    SeriesHeader *s = held.s;
    ASSERT_NE(s, nullptr);
    const int32_t tuple[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ChainsHolder real(10, s->wMaxPulses), reference(10, s->wMaxPulses);
    std::string whole;
    {
        DebugFlag flag(1);
        MessageCapture boxes;
        ref::TuplesDetection(nullptr, alphabet.data(), 10, tuple, 1, 40, 400, 75, reference.h, s);
        ASSERT_EQ(boxes.messages.size(), 2u);
        whole = boxes.messages[1].text;
    }
    // Guards the test itself: with a shorter text the cutting below would never be exercised.
    ASSERT_GT(whole.size(), 5000u);
    {
        DebugFlag flag(1);
        MessageCapture boxes;
        ASSERT_EQ(TuplesDetection(nullptr, alphabet.data(), 10, tuple, 1, 40, 400, 75, real.h, s), 1);
        ASSERT_EQ(boxes.messages.size(), 2u);
        EXPECT_EQ(boxes.messages[1].text, whole);
    }
    {
        // The block for the long text is the call's 20th allocation (3 work
        // blocks, 16 for the position sets); without it the text is cut.
        DebugFlag flag(1);
        MessageCapture boxes;
        {
            AllocFailure fail(20);
            // Losing the text block is no failure of the search: it still returns 1, unlike the
            // lost work blocks in the OutOfMemory test.
            ASSERT_EQ(TuplesDetection(nullptr, alphabet.data(), 10, tuple, 1, 40, 400, 75, real.h, s), 1);
        }
        ASSERT_EQ(boxes.messages.size(), 2u);
        const std::string &cut = boxes.messages[1].text;
        EXPECT_LT(cut.size(), 5000u);
        ASSERT_FALSE(cut.empty());
        EXPECT_EQ(cut.back(), '\n');
        EXPECT_EQ(whole.compare(0, cut.size(), cut), 0);
        // The cut falls after the last line break at index 4998 or before, so at most 4999
        // characters remain and no line is shown in part.
        EXPECT_EQ(cut, whole.substr(0, whole.rfind('\n', 4998) + 1));
    }
}

// ---- against the reference ---------------------------------------------------------------

TEST(TuplesAgainstReference, RandomSynthesisedSeries)
{
    StreamGuard keep;
    Alphabet alphabet;
    ASSERT_EQ(alphabet.ok, 1);
    std::mt19937 rng(13579);
    int compared = 0;
    for (int trial = 0; compared < 600; ++trial) {
        // A trial without a series is skipped and not counted, so this bound keeps the loop from
        // running on if too few series come out.
        ASSERT_LT(trial, 5000);
        const int type = rng() % 2 ? 4 : 8;
        const uint16_t Tmin = static_cast<uint16_t>(5 + rng() % 56);
        const uint16_t Tmax = static_cast<uint16_t>(std::max<int>(Tmin, 20) + rng() % 120);
        const uint32_t N = 40 + rng() % 300;
        SeriesHolder held(
            synthesise(alphabet, rng, type, N, Tmin, Tmax, static_cast<int16_t>(rng() % 4 ? rng() % 60 : 0)));
        SeriesHeader *s = held.s;
        if (!s)
            continue;
        uint16_t tmin = s->wTmin, tmax = s->wTmax;
        // Half of the trials move the limits away from those of the series, by up to 15 and 30
        // either way and never below 0. The two moves are independent, so Tmin may end up above
        // Tmax, and both sides must agree there too.
        if (rng() % 2) {
            tmin = static_cast<uint16_t>(std::max(0, tmin + static_cast<int>(rng() % 31) - 15));
            tmax = static_cast<uint16_t>(std::max(0, tmax + static_cast<int>(rng() % 61) - 30));
        }
        const int p = static_cast<int>(rng() % 12);
        // The ends of the range get extra weight: 0 and 100 are each forced in one of twelve
        // draws, otherwise P is anything from 0 to 100.
        const uint16_t P = p == 0 ? 0 : p == 1 ? 100 : static_cast<uint16_t>(rng() % 101);
        // Based on the compared count, not on the trial, so skipped trials do not upset the
        // balance: 600 comparisons give each search 200.
        const int which = compared % 3;  // detection, variant, recognition
        const int candidates = which == 2 ? 1 + static_cast<int>(rng() % 4) : 1;
        std::vector<std::vector<int32_t>> rows(candidates);
        for (auto &r : rows) {
            r.resize(1 + rng() % 10);
            for (int32_t &e : r)
                e = static_cast<int32_t>(1 + rng() % (rng() % 2 ? 20 : 4));
        }
        // Collected only after all rows are filled, because resizing a row could move its data and
        // leave a pointer dangling.
        std::vector<const int32_t *> pointers;
        std::vector<int32_t> lengths;
        for (auto &r : rows) {
            pointers.push_back(r.data());
            lengths.push_back(static_cast<int32_t>(r.size()));
        }
        const bool debug = rng() % 10 == 0;
        // About one trial in eight passes a null chains header, which the searches have to accept.
        const bool withHeader = rng() % 8 != 0;
        // In a third of the trials the rows of the chains header are three longer than the largest
        // pulse count, so code that confuses the two lengths gives itself away.
        const uint16_t rowLength = static_cast<uint16_t>(s->wMaxPulses + (rng() % 3 ? 0 : 3));
        // Drawn once for both sides: anything a search leaves unwritten then holds the same filler
        // in both outcomes.
        const uint32_t leftovers = static_cast<uint32_t>(rng());
        Outcome out[2];
        for (int side = 0; side < 2; ++side) {
            ChainsHolder chains(10, rowLength);
            ChainsHeader *h = withHeader ? chains.h : nullptr;
            // Both sides write into the same series, so its outputs are reset before each run;
            // otherwise the second side could pass on results left by the first.
            clearOutputs(s);
            if (h)
                fillLeftovers(h, leftovers);
            DebugFlag flag(debug ? 1 : 0);
            MessageCapture boxes;
            long long r;
            if (which == 2)
                r = (side ? ref::recognizeTuplesOfUnknownQuantity : recognizeTuplesOfUnknownQuantity)(
                    nullptr, alphabet.data(), lengths.data(), pointers.data(), candidates, 2, tmin, tmax, P, h, s);
            else if (which == 1)
                r = (side ? ref::TuplesDetectionVariant : TuplesDetectionVariant)(
                    nullptr, alphabet.data(), lengths[0], pointers[0], 1, tmin, tmax, P, h, s);
            else
                r = (side ? ref::TuplesDetection : TuplesDetection)(nullptr, alphabet.data(), lengths[0],
                                                                     pointers[0], 1, tmin, tmax, P, h, s);
            // The outcome has to be taken here, before the other side overwrites the series and
            // while this side's chains and boxes still exist.
            out[side] = capture(r, s, h, boxes);
        }
        EXPECT_TRUE(out[0] == out[1]) << "trial " << trial << " search " << which << " N " << N << " Tmin " << tmin
                                      << " Tmax " << tmax << " P " << P << "\n real " << describe(out[0])
                                      << "\n ref  " << describe(out[1]);
        ++compared;
        // Stops at the first mismatch, so that one defect does not fill the log with hundreds of
        // reports.
        if (HasFailure())
            break;
    }
}
