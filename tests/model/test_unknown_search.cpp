/*
 * Pins down the two searches for pulse chains whose length is known only as a range, and the sets
 * of starts both are built on. The hand-made cases are small enough to total on paper and compare
 * return value, series fields and chains header with literal numbers. Injected allocation failures
 * show how far a call gets before it gives up. The later tests run the real search and a reference
 * search in turn on the same series, with outputs and header leftovers set alike beforehand, and
 * compare the captured outcomes.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "candidate_lanes.h"
#include "capture.h"
#include "chains_header.h"
#include "reference/reference_unknown.h"
#include "unknown_fixtures.h"
#include "unknown_search.h"

using namespace unknown_test;

namespace {

typedef std::vector<std::pair<int, int>> Intervals;

// Both ends are inclusive: {0, 4} stands for five starts. The intervals keep the list's own order,
// so a comparison also pins whether neighbours were merged.
Intervals contents(const IntervalList *list)
{
    Intervals out;
    for (int i = 0; i < list->wIntervals; ++i)
        out.push_back({list->lpBegins[i], list->lpEnds[i]});
    return out;
}

// Etalon 1 = {2, 0} costs 4 - 4 x[l] at l when only whole pulses count
// (P = 100); etalon 2 has the same samples under another number, etalon 3 is
// the mirror.
const HandEtalons &twoSample()
{
    // Lives until the program ends, because the records handed to the searches point into the
    // samples held here.
    static const HandEtalons e({{2, 0}, {2, 0}, {-2, 0}});
    return e;
}

// Takes as many entries as wDetectedPulses says, so comparing with a literal vector checks the
// count along with the values.
std::vector<int16_t> pulses(const SeriesHeader &s, const int16_t *a)
{
    return std::vector<int16_t>(a, a + s.wDetectedPulses);
}

// The length comes from the header's pulsesQuantity, so a wrong count shows up as a vector of
// another length. Serves any of the header's row tables.
std::vector<int16_t> row(const ChainsHeader *h, int16_t *const *rows, int i)
{
    return std::vector<int16_t>(rows[i], rows[i] + h->pulsesQuantity[i]);
}

}  // namespace

TEST(UnknownSets, BuiltFromThePulseCountRange)
{
    // N 10, n 2, pulse counts 2..3, Tmin 2, Tmax 6.
    HandSeries hs(std::vector<int16_t>(10, 0), 2, 2, 3);
    UnknownCountSets sets;
    ASSERT_EQ(makeUnknownCountSets(nullptr, &hs.s, 2, 6, &sets), 1);
    EXPECT_EQ(contents(sets.minus), (Intervals{{0, 4}}));
    // With n 2 the last start that leaves room for a whole pulse is 10 - 2 = 8, the upper end of
    // both tilda and plus.
    EXPECT_EQ(contents(sets.tilda), (Intervals{{2, 8}}));
    EXPECT_EQ(contents(sets.plus), (Intervals{{4, 8}}));
    // The derived sets split the first two: 0..4 without 2..8 leaves 0..1, the common part is
    // 2..4, and 2..8 without 0..4 leaves 5..8. No start is in two of them.
    EXPECT_EQ(contents(sets.firstOnly), (Intervals{{0, 1}}));
    EXPECT_EQ(contents(sets.both), (Intervals{{2, 4}}));
    EXPECT_EQ(contents(sets.laterOnly), (Intervals{{5, 8}}));
    freeUnknownCountSets(&sets);

    // Tmin 3, Tmax 4: touching intervals stay apart.
    ASSERT_EQ(makeUnknownCountSets(nullptr, &hs.s, 3, 4, &sets), 1);
    EXPECT_EQ(contents(sets.minus), (Intervals{{0, 2}}));
    // Starts 5 and 6 are neighbours, so merging would give the single interval {3, 8}. laterOnly
    // below has to keep the same split.
    EXPECT_EQ(contents(sets.tilda), (Intervals{{3, 5}, {6, 8}}));
    EXPECT_EQ(contents(sets.plus), (Intervals{{6, 8}}));
    // minus ends at 2 and tilda begins at 3. An empty result is a list with no intervals, not a
    // null pointer.
    EXPECT_EQ(contents(sets.both), Intervals{});
    EXPECT_EQ(contents(sets.laterOnly), (Intervals{{3, 5}, {6, 8}}));
    freeUnknownCountSets(&sets);

    // No pulse count: every set empty.
    hs.s.wMinPulses = 4;
    ASSERT_EQ(makeUnknownCountSets(nullptr, &hs.s, 2, 6, &sets), 1);
    for (IntervalList *l : {sets.minus, sets.tilda, sets.plus, sets.firstOnly, sets.both, sets.laterOnly})
        EXPECT_EQ(l->wIntervals, 0);
    freeUnknownCountSets(&sets);
}

// Walks the failing allocation through the whole build. A list takes two allocations, so (k - 1) /
// 2 picks its name: k = 1 and 2 blame omega_minus, 9 to 14 the three intersection lists, 15 and 16
// the last difference.
TEST(UnknownSets, EveryListThatCannotBeMadeIsReported)
{
    HandSeries hs(std::vector<int16_t>(10, 0), 2, 2, 3);
    const char *names[] = {"omega_minus", "omega_tilda", "omega_plus", "omega_minus - omega_tilda",
                           "omega_minus x omega_tilda", "omega_minus x omega_tilda", "omega_minus x omega_tilda",
                           "omega_tilda - omega_minus"};
    for (int k = 1; k <= 16; ++k) {
        MessageCapture boxes;
        UnknownCountSets sets;
        {
            // The failure is confined to this block, so it is over before the checks run.
            AllocFailure fail(k);
            EXPECT_EQ(makeUnknownCountSets(nullptr, &hs.s, 2, 6, &sets), 0) << k;
        }
        ASSERT_EQ(boxes.messages.size(), 1u) << k;
        EXPECT_EQ(boxes.messages[0].text, std::string("Нет памяти для ") + names[(k - 1) / 2] + "!") << k;
        EXPECT_FALSE(boxes.messages[0].hasCaption);
        EXPECT_EQ(boxes.messages[0].style, MSG_OK);
        // No freeUnknownCountSets follows a failed build: the first and the last pointer are
        // expected to be null whichever list failed.
        EXPECT_EQ(sets.minus, nullptr);
        EXPECT_EQ(sets.laterOnly, nullptr);
    }
}

namespace {

// One row of the table below. distance may cover more pulses than starts lists, because a chain
// longer than maxPulses is stored cut short while its total is kept.
struct PassCase {
    const char *what;
    std::vector<int16_t> x;
    uint16_t n, minPulses, maxPulses, Tmin, Tmax;
    int32_t distance;                      // offered by seek
    std::vector<int16_t> starts;           // found by seek
};

}  // namespace

// Small series whose totals are worked out by hand (etalon 1 costs 4 - 4 x[l]).
TEST(SeekUnknown, PassRulesOnHandSeries)
{
    // In the first row the costs at 0, 2, 4 and 6 are 0, -4, -4 and -8. Start 2 could follow start
    // 0, but a total of 0 brings no gain, so the chain begins anew at 2 with -4; then 4 has -8 and
    // 6 has -16. In the second row start 0 costs -4 and is worth following: the totals run -4, -8,
    // -12, -20 over four pulses.
    const PassCase cases[] = {
        // sets: first only 0..1, both 2..4, later only 5..8, plus 4..8.
        {"a predecessor total of exactly 0 restarts the chain", {1, 0, 2, 0, 2, 0, 3, 0, 0, 0}, 2, 2, 3, 2, 6,
         -16, {2, 4, 6}},
        {"a negative predecessor is taken; the chain of 4 keeps its first 3", {2, 0, 2, 0, 2, 0, 3, 0, 0, 0}, 2, 2, 3,
         2, 6, -20, {0, 2, 4}},
        // sets: first only 0..2, both 3..4, later only 5..7, plus 3..7.
        {"equal predecessors: the smaller start", {2, 2, 0, 0, 2, 0, 0, 0}, 1, 2, 2, 3, 5, -8, {0, 4}},
        // one pulse count of one pulse: every start is a whole hypothesis.
        {"equal ends: the smaller position", {0, 2, 0, 2, 0, 0}, 1, 1, 1, 1, 6, -4, {1}},
        // sets: minus {0}, later only {3}, plus {3}; 3 has no predecessor.
        {"a third-pass start without predecessor is no chain", {0, 0, 0, 2}, 1, 1, 2, 3, 2, 9999999, {}},
        {"no pulse count: empty sets", {0, 2, 0, 2, 0, 0}, 1, 3, 2, 1, 6, 9999999, {}},
    };
    // In the third row start 4 may follow starts 4 - 5 to 4 - 3, so 0 and 1, both with -4, qualify
    // and 0 is kept. In the fifth row Tmin 3 lies above Tmax 2, no distance is admissible, and
    // start 3 has nothing to follow.
    for (const PassCase &c : cases) {
        HandSeries hs(c.x, c.n, c.minPulses, c.maxPulses);
        ChainsHolder chains(10, c.maxPulses);
        // With stale values in the header, the checks on wPretenders and wQuanPulses below prove a
        // reset and not just a fresh record.
        fillLeftovers(chains.h, 7);
        const uint16_t list[] = {1};
        ASSERT_EQ(seekPulsesOfUnknownQuantity(nullptr, twoSample().data(), 1, list, c.Tmin, c.Tmax, 100, chains.h,
                                              &hs.s),
                  1)
            << c.what;
        EXPECT_EQ(pulses(hs.s, hs.s.lpDetectedPositions), c.starts) << c.what;
        EXPECT_EQ(pulses(hs.s, hs.s.lpDetectedEtalons), std::vector<int16_t>(c.starts.size(), 1)) << c.what;
        // At P = 100 a pulse counts only as a whole, so the cut spans the etalon from 0 to n - 1.
        EXPECT_EQ(pulses(hs.s, hs.s.lpDetectedCutBegins), std::vector<int16_t>(c.starts.size(), 0)) << c.what;
        EXPECT_EQ(pulses(hs.s, hs.s.lpDetectedCutEnds), std::vector<int16_t>(c.starts.size(), c.n - 1)) << c.what;
        // The entry after the last detected pulse is left as it was.
        if (c.starts.size() < hs.s.wPulsesCapacity) {
            // Reached by the last two rows, whose chains are empty and whose capacity is 2. In the
            // first four the chain fills the arrays and no such entry exists.
            EXPECT_EQ(hs.s.lpDetectedPositions[c.starts.size()], 0x7777) << c.what;
        }
        ASSERT_EQ(chains.h->wPretenders, 1) << c.what;
        // In the second row this is the total of the four-pulse chain, -20, although the three
        // stored pulses add up to -12.
        EXPECT_EQ(chains.h->distance[0], c.distance) << c.what;
        EXPECT_EQ(row(chains.h, chains.h->positionsList, 0), c.starts) << c.what;
        EXPECT_EQ(chains.h->wQuanPulses, 0) << c.what;
        EXPECT_EQ(chains.h->wSeekingPulsesQuantity, c.starts.size()) << c.what;
    }
}

// Recognition keeps a start that has nothing to follow and uses 99999999 as the missing
// predecessor's total. With x[3] = 2 the cost is -4 and the sum 99999995; with x[3] = 0 the cost
// is 4 and the sum 100000003. Seek returns an empty chain for the first of these series, as the
// table above shows.
TEST(RecognizeUnknown, OffersWhatSeekRejects)
{
    // Start 3 has no predecessor: its total is 99999999 + its cost.
    struct {
        int16_t x3;
        int32_t distance;
    } const cases[] = {{2, 99999995}, {0, 100000003}};
    for (auto c : cases) {
        HandSeries hs({0, 0, 0, c.x3}, 1, 1, 2);
        ChainsHolder chains(10, 2);
        const uint16_t list[] = {1};
        EXPECT_EQ(recognizePulsesOfUnknownQuantity(nullptr, twoSample().data(), 1, list, 3, 2, 100, chains.h, &hs.s),
                  65535);
        ASSERT_EQ(chains.h->wPretenders, 1);
        EXPECT_EQ(chains.h->distance[0], c.distance);
        EXPECT_EQ(row(chains.h, chains.h->positionsList, 0), std::vector<int16_t>{3});
        EXPECT_EQ(chains.h->wSeekingPulsesQuantity, 1);
        // The return value 65535 says that no candidate was recognised, yet the chain is still
        // written to the series. A caller cannot tell success from wDetectedPulses.
        EXPECT_EQ(pulses(hs.s, hs.s.lpDetectedPositions), std::vector<int16_t>{3});
        EXPECT_EQ(pulses(hs.s, hs.s.lpDetectedEtalons), std::vector<int16_t>{1});
    }
}

// The limit is strict, so a total equal to it is the edge case. The cost e^2 - 2 x e with e = 4649
// and x = 1249 is 4649 * (4649 - 2498), which hits 9999999 to the unit.
TEST(UnknownSearches, EndTotalOfExactlySevenNinesIsNoChain)
{
    // One start, one pulse: the etalon {4649} at x = 1249 costs 4649 * 2151 = 9999999.
    const HandEtalons etalons(std::vector<std::vector<int16_t>>{{4649}});
    const uint16_t list[] = {1};

    HandSeries seek({1249}, 1, 1, 1);
    ChainsHolder chains(10, 1);
    ASSERT_EQ(seekPulsesOfUnknownQuantity(nullptr, etalons.data(), 1, list, 1, 1, 100, chains.h, &seek.s), 1);
    EXPECT_EQ(seek.s.wDetectedPulses, 0);
    EXPECT_EQ(seek.s.lpDetectedPositions[0], 0x7777);
    ASSERT_EQ(chains.h->wPretenders, 1);
    // The empty hypothesis carries the same number as the rejected chain, so distance alone does
    // not tell them apart; pulsesQuantity does.
    EXPECT_EQ(chains.h->distance[0], 9999999);
    EXPECT_EQ(chains.h->pulsesQuantity[0], 0);
    EXPECT_EQ(chains.h->wSeekingPulsesQuantity, 0);

    // Recognition offers the chain but never returns its candidate.
    HandSeries rec({1249}, 1, 1, 1);
    ChainsHolder offered(10, 1);
    EXPECT_EQ(recognizePulsesOfUnknownQuantity(nullptr, etalons.data(), 1, list, 1, 1, 100, offered.h, &rec.s),
              65535);
    ASSERT_EQ(offered.h->wPretenders, 1);
    EXPECT_EQ(offered.h->distance[0], 9999999);
    EXPECT_EQ(row(offered.h, offered.h->positionsList, 0), std::vector<int16_t>{0});
    EXPECT_EQ(pulses(rec.s, rec.s.lpDetectedPositions), std::vector<int16_t>{0});
}

// Recognition totals a chain for one etalon at a time, in list order, and an equal total does not
// displace an earlier one: 2 stands before 1 in {3, 2, 1} and wins with the same -16. The mirror
// costs 4 + 4 x[l], which is positive at every start of this series.
TEST(RecognizeUnknown, EarlierCandidateWinsTies)
{
    // Etalons 1 and 2 share their samples; etalon 3 fits worse.
    HandSeries hs({1, 0, 2, 0, 2, 0, 3, 0, 0, 0}, 2, 2, 3);
    ChainsHolder chains(10, 3);
    const uint16_t list[] = {3, 2, 1};
    EXPECT_EQ(recognizePulsesOfUnknownQuantity(nullptr, twoSample().data(), 3, list, 2, 6, 100, chains.h, &hs.s), 2);
    ASSERT_EQ(chains.h->wPretenders, 3);
    EXPECT_EQ(chains.h->distance[0], -16);
    EXPECT_EQ(chains.h->distance[1], -16);
    // The header keeps the order of tied candidates too: etalon 2 in slot 0, etalon 1 in slot 1.
    EXPECT_EQ(row(chains.h, chains.h->pulsesList, 0), (std::vector<int16_t>{2, 2, 2}));
    EXPECT_EQ(row(chains.h, chains.h->pulsesList, 1), (std::vector<int16_t>{1, 1, 1}));
    EXPECT_EQ(pulses(hs.s, hs.s.lpDetectedEtalons), (std::vector<int16_t>{2, 2, 2}));
    EXPECT_EQ(pulses(hs.s, hs.s.lpDetectedPositions), (std::vector<int16_t>{2, 4, 6}));

    // Without a chains header the same chain reaches the series.
    HandSeries bare({1, 0, 2, 0, 2, 0, 3, 0, 0, 0}, 2, 2, 3);
    EXPECT_EQ(recognizePulsesOfUnknownQuantity(nullptr, twoSample().data(), 3, list, 2, 6, 100, nullptr, &bare.s), 2);
    EXPECT_EQ(pulses(bare.s, bare.s.lpDetectedEtalons), (std::vector<int16_t>{2, 2, 2}));
    EXPECT_EQ(pulses(bare.s, bare.s.lpDetectedPositions), (std::vector<int16_t>{2, 4, 6}));
}

// Without an admissible pulse count a list entry still yields an empty hypothesis. The repeated
// etalon 1 is offered a second time, which makes three pretenders. An empty hypothesis carries
// 999999999 here but 9999999 in seek.
TEST(RecognizeUnknown, EmptySetsAndTheHeaderReset)
{
    HandSeries hs({0, 2, 0, 2, 0, 0}, 1, 3, 2);  // wMinPulses above wMaxPulses
    ChainsHolder chains(10, 2);
    fillLeftovers(chains.h, 3);
    addToChainsHeader(nullptr, 8, 2, 75, 75, chains.h);
    // A shallow copy keeps scalars and pointers only. The row and distance of slot 5 could be
    // overwritten in place, so they are saved separately.
    ChainsHeader before = *chains.h;
    std::vector<int16_t> slot5(chains.h->positionsList[5], chains.h->positionsList[5] + 2);
    const int32_t dist5 = chains.h->distance[5];
    const uint16_t list[] = {1, 3, 1};
    EXPECT_EQ(recognizePulsesOfUnknownQuantity(nullptr, twoSample().data(), 3, list, 1, 6, 100, chains.h, &hs.s),
              65535);
    EXPECT_EQ(chains.h->wPretenders, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(chains.h->distance[i], 999999999);
        EXPECT_EQ(chains.h->pulsesQuantity[i], 0);
    }
    // Recognition takes this over from the series, where HandSeries put 5; seek leaves 0, as the
    // pass table checks.
    EXPECT_EQ(chains.h->wQuanPulses, hs.s.wImpulseQuantity);
    EXPECT_EQ(chains.h->wSeekingPulsesQuantity, 0);
    EXPECT_EQ(hs.s.wDetectedPulses, 0);
    // No clearing: the slots not offered to and the labels stay.
    EXPECT_EQ(chains.h->distance[5], dist5);
    EXPECT_EQ(std::vector<int16_t>(chains.h->positionsList[5], chains.h->positionsList[5] + 2), slot5);
    EXPECT_EQ(chains.h->wInfoLevel, before.wInfoLevel);
    EXPECT_EQ(chains.h->wSeriesType, 8);
    EXPECT_EQ(chains.h->lpTaskName, before.lpTaskName);

    // seek on the same series offers one empty hypothesis of 9999999.
    ChainsHolder other(10, 2);
    fillLeftovers(other.h, 3);
    ASSERT_EQ(seekPulsesOfUnknownQuantity(nullptr, twoSample().data(), 1, list, 1, 6, 100, other.h, &hs.s), 1);
    EXPECT_EQ(other.h->wPretenders, 1);
    EXPECT_EQ(other.h->distance[0], 9999999);
    EXPECT_EQ(other.h->pulsesQuantity[0], 0);
    EXPECT_EQ(other.h->distance[5], 0);  // cleared
    EXPECT_EQ(hs.s.wDetectedPulses, 0);
}

// A count of 0 comes with a null list, so the list must not be read. Seek makes one offer for the
// list as a whole and still presents an empty hypothesis; recognition makes one per candidate and
// presents none. The stale 9 in wDetectedPulses must be reset by both.
TEST(UnknownSearches, EmptyListFindsNothing)
{
    HandSeries hs({1, 0, 2, 0, 2, 0, 3, 0, 0, 0}, 2, 2, 3);
    hs.s.wDetectedPulses = 9;
    ChainsHolder chains(10, 3);
    fillLeftovers(chains.h, 2);
    ASSERT_EQ(seekPulsesOfUnknownQuantity(nullptr, twoSample().data(), 0, nullptr, 2, 6, 100, chains.h, &hs.s), 1);
    EXPECT_EQ(hs.s.wDetectedPulses, 0);
    ASSERT_EQ(chains.h->wPretenders, 1);
    EXPECT_EQ(chains.h->distance[0], 9999999);
    EXPECT_EQ(chains.h->pulsesQuantity[0], 0);

    hs.s.wDetectedPulses = 9;
    fillLeftovers(chains.h, 2);
    EXPECT_EQ(recognizePulsesOfUnknownQuantity(nullptr, twoSample().data(), 0, nullptr, 2, 6, 100, chains.h, &hs.s),
              65535);
    EXPECT_EQ(hs.s.wDetectedPulses, 0);
    EXPECT_EQ(chains.h->wPretenders, 0);
    EXPECT_EQ(chains.h->wSeekingPulsesQuantity, 0);
}

// Seek may change the etalon from pulse to pulse, where recognition stays with one for the whole
// chain. The mirror costs 4 + 4 x[l], so it gives -4 at start 2 and -8 at start 6, while etalon 1
// gives -4 at 0 and at 4.
TEST(SeekUnknown, ListOfEtalonsTakesTheBestAtEveryStart)
{
    // Etalon 3 (the mirror) fits where the series is negative.
    HandSeries hs({2, 0, -2, 0, 2, 0, -3, 0, 0, 0}, 2, 2, 3);
    ChainsHolder chains(10, 3);
    const uint16_t list[] = {1, 3};
    ASSERT_EQ(seekPulsesOfUnknownQuantity(nullptr, twoSample().data(), 2, list, 2, 6, 100, chains.h, &hs.s), 1);
    EXPECT_EQ(pulses(hs.s, hs.s.lpDetectedPositions), (std::vector<int16_t>{0, 2, 4}));
    EXPECT_EQ(pulses(hs.s, hs.s.lpDetectedEtalons), (std::vector<int16_t>{1, 3, 1}));
    EXPECT_EQ(chains.h->distance[0], -20);  // the chain 0, 2, 4, 6 of four pulses
}

// ---- out of memory -----------------------------------------------------------------

namespace {

// k is the allocation that fails, counted from 1. The two flags record how far the call got: the
// header is emptied before the sets are built, the pulse count of the series is reset only after
// them.
struct OomExpect {
    long k;
    const char *text;  // nullptr: no box
    long long result;
    bool headerCleared;
    bool seriesWritten;
};

// Both searches get the same series, list and leftovers; only the table differs. The 99 and the
// leftover pretender count tell an untouched field from a reset one.
void runOom(bool recognition, const std::vector<OomExpect> &table)
{
    for (const OomExpect &e : table) {
        HandSeries hs({1, 0, 2, 0, 2, 0, 3, 0, 0, 0}, 2, 2, 3);
        hs.s.wDetectedPulses = 99;
        ChainsHolder chains(10, 3);
        fillLeftovers(chains.h, 11);
        const uint16_t leftPretenders = chains.h->wPretenders;
        const uint16_t list[] = {1, 3};
        MessageCapture boxes;
        long long r;
        {
            AllocFailure fail(e.k);
            r = recognition ? recognizePulsesOfUnknownQuantity(nullptr, twoSample().data(), 2, list, 2, 6, 100,
                                                               chains.h, &hs.s)
                            : seekPulsesOfUnknownQuantity(nullptr, twoSample().data(), 2, list, 2, 6, 100, chains.h,
                                                          &hs.s);
        }
        EXPECT_EQ(r, e.result) << e.k;
        if (e.text) {
            ASSERT_EQ(boxes.messages.size(), 1u) << e.k;
            EXPECT_EQ(boxes.messages[0].text, e.text) << e.k;
            EXPECT_FALSE(boxes.messages[0].hasCaption) << e.k;
            EXPECT_EQ(boxes.messages[0].style, MSG_OK) << e.k;
        } else {
            EXPECT_TRUE(boxes.messages.empty()) << e.k;
        }
        EXPECT_EQ(chains.h->wPretenders, e.headerCleared ? 0 : leftPretenders) << e.k;
        EXPECT_EQ(hs.s.wDetectedPulses, e.seriesWritten ? 0 : 99) << e.k;
        // Even where the count is reset, the position array keeps its fill, since no run in these
        // tables gets as far as a chain.
        EXPECT_EQ(hs.s.lpDetectedPositions[0], 0x7777) << e.k;
    }
}

}  // namespace

TEST(SeekUnknown, OutOfMemory)
{
    // Two work buffers come first, then two allocations for each of the eight lists, which span 3
    // to 18. The rows take both buffers and the two ends of that span. An allocation added ahead
    // of them shifts the numbers here.
    std::vector<OomExpect> table = {{1, "Нет памяти для EtalonsPartialEnergy!", 0, false, false},
                                    {2, "Нет памяти для indexes!", 0, false, false},
                                    {3, "Нет памяти для omega_minus!", 0, true, false},
                                    {18, "Нет памяти для omega_tilda - omega_minus!", 0, true, false}};
    runOom(false, table);
}

TEST(RecognizeUnknown, OutOfMemory)
{
    // One buffer precedes the sets, so they span 2 to 17. Failure 18 comes after them, shows no
    // box and ends like a search that recognised nothing: 65535, no pretenders, no pulses.
    std::vector<OomExpect> table = {{1, "Нет памяти для indexes!", 0, false, false},
                                    {2, "Нет памяти для omega_minus!", 0, true, false},
                                    {17, "Нет памяти для omega_tilda - omega_minus!", 0, true, false},
                                    {18, nullptr, 65535, true, true}};
    runOom(true, table);
}

// ---- against the reference ------------------------------------------------------------

namespace {

struct Settings {
    uint16_t Tmin, Tmax, P;
    std::vector<uint16_t> list;
};

// Half the draws keep the bounds the series was made with. The others shift Tmin by -15..15 and
// Tmax by -30..30 independently, so Tmin can end up above Tmax.
Settings drawSettings(std::mt19937 &rng, const SeriesHeader *s)
{
    Settings st;
    st.Tmin = s->wTmin;
    st.Tmax = s->wTmax;
    if (rng() % 2) {
        // The sum is formed in int and clamped before the cast: Tmin 5 shifted by -15 becomes 0
        // instead of wrapping to 65526.
        st.Tmin = static_cast<uint16_t>(std::max(0, st.Tmin + static_cast<int>(rng() % 31) - 15));
        st.Tmax = static_cast<uint16_t>(std::max(0, st.Tmax + static_cast<int>(rng() % 61) - 30));
    }
    const int p = static_cast<int>(rng() % 12);
    // The ends 0 and 100 get a twelfth of the draws each, on top of their share of the rest.
    st.P = p == 0 ? 0 : p == 1 ? 100 : static_cast<uint16_t>(rng() % 101);
    const int count = 1 + static_cast<int>(rng() % 20);
    // Numbers come from 1..20 or from 1..5, so lists often repeat an etalon and produce tied
    // candidates. The alphabet must hold at least 20 etalons.
    for (int i = 0; i < count; ++i)
        st.list.push_back(static_cast<uint16_t>(1 + rng() % (rng() % 2 ? 20 : 5)));
    return st;
}

template <typename Search>
Outcome runOnce(Search search, SeriesHeader *s, ChainsHeader *h, uint32_t leftovers, const Settings &st,
                const PulseHeader *etalons)
{
    // Outputs and header hold the same values before either search starts, so an entry that one
    // search writes and the other leaves alone shows as a difference.
    clearOutputs(s);
    if (h)
        fillLeftovers(h, leftovers);
    MessageCapture boxes;
    long long r = search(nullptr, etalons, static_cast<uint16_t>(st.list.size()), st.list.data(), st.Tmin, st.Tmax,
                         st.P, h, s);
    return capture(r, s, h, boxes);
}

}  // namespace

// Seek and recognition alternate, 300 comparisons each. A trial without a series is not counted,
// and the cap on trials ends the test should that happen too often.
TEST(UnknownAgainstReference, RandomSynthesisedSeries)
{
    StreamGuard keep;
    Alphabet alphabet;
    ASSERT_EQ(alphabet.ok, 1);
    std::mt19937 rng(424242);
    int compared = 0;
    for (int trial = 0; compared < 600; ++trial) {
        ASSERT_LT(trial, 5000);
        const int type = rng() % 2 ? 4 : 8;
        const uint16_t Tmin = static_cast<uint16_t>(5 + rng() % 56);
        const uint16_t Tmax = static_cast<uint16_t>(std::max<int>(Tmin, 20) + rng() % 120);
        const uint32_t N = 40 + rng() % 300;
        if (N < 20)
            continue;
        SeriesHolder held(
            synthesise(alphabet, rng, type, N, Tmin, Tmax, static_cast<int16_t>(rng() % 4 ? rng() % 60 : 0)));
        SeriesHeader *s = held.s;
        if (!s)
            continue;
        const Settings st = drawSettings(rng, s);
        // A third of the headers have rows four pulses longer than the largest chain, so the part
        // of a row beyond the chain is compared as well.
        const uint16_t rowLength = static_cast<uint16_t>(s->wMaxPulses + (rng() % 3 ? 0 : 4));
        const bool withHeader = rng() % 8 != 0;
        const uint32_t leftovers = static_cast<uint32_t>(rng());
        // Both headers need the same shape, or fillLeftovers would give them different contents
        // from the same seed.
        ChainsHolder real(10, rowLength), reference(10, rowLength);
        const bool recognition = compared % 2 == 1;
        Outcome a, b;
        if (recognition) {
            // The two runs can share s because the first outcome is copied out before the second
            // run refills the output fields.
            a = runOnce(recognizePulsesOfUnknownQuantity, s, withHeader ? real.h : nullptr, leftovers, st,
                        alphabet.data());
            b = runOnce(ref::recognizePulsesOfUnknownQuantity, s, withHeader ? reference.h : nullptr, leftovers, st,
                        alphabet.data());
        } else {
            a = runOnce(seekPulsesOfUnknownQuantity, s, withHeader ? real.h : nullptr, leftovers, st,
                        alphabet.data());
            b = runOnce(ref::seekPulsesOfUnknownQuantity, s, withHeader ? reference.h : nullptr, leftovers, st,
                        alphabet.data());
        }
        EXPECT_TRUE(a == b) << "trial " << trial << (recognition ? " recognition" : " seek") << " N " << N
                            << " Tmin " << st.Tmin << " Tmax " << st.Tmax << " P " << st.P << "\n real " << describe(a)
                            << "\n ref  " << describe(b);
        ++compared;
        // Stops at the first differing outcome, whose trial number and settings are in the
        // message.
        if (HasFailure())
            break;
    }
}

// Recognition works the candidates eight at a time in 32 bits where the
// totals fit, and one by one in 64 bits where they might not: both ways, with
// and without the AVX2 forms, give the reference's outcome. Amplitude 128
// keeps every batch in 32 bits, 1500 mixes the ways, 9000 needs 64 bits.
TEST(RecognizeUnknown, CandidateBatchesAgreeWithTheReference)
{
    struct Case {
        int16_t amplitude;
        bool avx2;
        uint32_t seed;
    } const cases[] = {{128, true, 11}, {128, false, 12}, {1500, true, 13}, {1500, false, 14}, {9000, true, 15}};
    for (const Case &c : cases) {
        // This switch outlasts the loop, hence the call with true at the end of the test.
        unknown_detail::useCandidateLanesAvx2(c.avx2);
        StreamGuard keep;
        Alphabet alphabet(20, 20, c.amplitude);
        ASSERT_EQ(alphabet.ok, 1);
        std::mt19937 rng(c.seed);
        int compared = 0;
        for (int trial = 0; compared < 60; ++trial) {
            ASSERT_LT(trial, 1000);
            const uint16_t Tmin = static_cast<uint16_t>(5 + rng() % 40);
            const uint16_t Tmax = static_cast<uint16_t>(std::max<int>(Tmin, 20) + rng() % 100);
            const uint32_t N = 60 + rng() % 400;
            // The noise scales with the amplitude, up to half of it (0..64 for 128), and is absent
            // in at least a third of the trials.
            SeriesHolder held(synthesise(alphabet, rng, rng() % 2 ? 4 : 8, N, Tmin, Tmax,
                                         static_cast<int16_t>(rng() % 3 ? rng() % (c.amplitude / 2 + 1) : 0),
                                         c.amplitude));
            SeriesHeader *s = held.s;
            if (!s)
                continue;
            Settings st = drawSettings(rng, s);
            // List lengths around the batch size: 1..20, 8, 9, 16 and 17 included.
            const int lengths[] = {8, 9, 16, 17};
            // A third of the comparisons have one or two full batches, with or without a single
            // candidate left over; the others draw any length from 1 to 20.
            const int count = compared % 3 == 0 ? lengths[rng() % 4] : 1 + static_cast<int>(rng() % 20);
            // Only the bounds and P of the drawn settings are kept; the list is drawn anew at the
            // chosen length.
            st.list.clear();
            for (int i = 0; i < count; ++i)
                st.list.push_back(static_cast<uint16_t>(1 + rng() % 20));
            const bool withHeader = rng() % 6 != 0;
            ChainsHolder real(10, s->wMaxPulses), reference(10, s->wMaxPulses);
            const Outcome a = runOnce(recognizePulsesOfUnknownQuantity, s, withHeader ? real.h : nullptr, 7, st,
                                      alphabet.data());
            const Outcome b = runOnce(ref::recognizePulsesOfUnknownQuantity, s, withHeader ? reference.h : nullptr,
                                      7, st, alphabet.data());
            EXPECT_TRUE(a == b) << "amplitude " << c.amplitude << " avx2 " << c.avx2 << " trial " << trial << " N "
                                << N << " Tmin " << st.Tmin << " Tmax " << st.Tmax << " P " << st.P
                                << " candidates " << count << "\n real " << describe(a) << "\n ref  "
                                << describe(b);
            ++compared;
            if (HasFailure())
                break;
        }
    }
    unknown_detail::useCandidateLanesAvx2(true);
}

// Every cost of a constant etalon {a, a, a, a} over the samples -a with only
// whole pulses counting is 12 a^2, the bound the 32-bit way allows for. Just
// inside the bound (a = 3622) the batch goes in 32 bits, just outside (3623)
// in 64; chains of up to 12 pulses of positive costs bring the totals near
// the top of 32 bits either way.
TEST(RecognizeUnknown, TotalsNearTheTopOf32Bits)
{
    // The arguments match the run below: largest cost, 60 samples, Tmin 5, hence up to 60 / 5 = 12
    // pulses. 12 * 3622^2 is 157426608, and twelve such costs make 1889119296, not far below
    // 2147483647.
    EXPECT_TRUE(unknown_detail::laneTotalsFit(12LL * 3622 * 3622, 60, 5));
    EXPECT_FALSE(unknown_detail::laneTotalsFit(12LL * 3623 * 3623, 60, 5));
    for (const int16_t a : {3622, 3623}) {
        // On samples of -a the first etalon costs 4 a^2 + 8 a^2 = 12 a^2. The second has one zero
        // and costs 3 a^2 + 6 a^2 = 9 a^2, so the candidates differ in total.
        const HandEtalons etalons(std::vector<std::vector<int16_t>>{{a, a, a, a}, {a, a, a, 0}});
        HandSeries hs(std::vector<int16_t>(60, static_cast<int16_t>(-a)), 4, 1, 12);
        Settings st;
        st.Tmin = 5;
        st.Tmax = 10;
        st.P = 100;
        st.list = {1, 2};
        ChainsHolder real(10, 12), reference(10, 12);
        const Outcome x = runOnce(recognizePulsesOfUnknownQuantity, &hs.s, real.h, 5, st, etalons.data());
        const Outcome y = runOnce(ref::recognizePulsesOfUnknownQuantity, &hs.s, reference.h, 5, st, etalons.data());
        EXPECT_TRUE(x == y) << a << "\n real " << describe(x) << "\n ref  " << describe(y);
        ASSERT_GE(x.distance.size(), 1u);
        // No pulse has a negative cost here, so a negative total would mean a sum that wrapped
        // around.
        EXPECT_GT(x.distance[0], 0) << a;
    }
}
