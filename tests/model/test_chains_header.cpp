/*
 * Checks the chains header, a ranked store of the best chains found, from its creation to its text
 * display. Most tests make a small header, offer it chains whose values derive from a tag, and
 * read the stored rows back to see which offer landed where. The rest cover reuse and growth,
 * failed allocations, labels, null headers and clearing. Messages and allocation failures are
 * caught by scoped helpers, which must be in place before the call under test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"
#include "chains_header.h"

namespace {

// Frees the header when a test ends, also when an ASSERT leaves the test early. A test that gets a
// header back from a growing call must store it in h, so that the one in use is freed.
struct HeaderOwner {
    ChainsHeader *h;
    explicit HeaderOwner(ChainsHeader *header) : h(header) {}
    ~HeaderOwner() { freeChainsHeader(nullptr, h); }
};

// Offers a chain of `count` pulses whose values all derive from `tag`, so
// that the stored rows show which offer landed where.
void offerTagged(ChainsHeader *h, int32_t distance, int tag, int count = 3)
{
    // Tag 2 with three pulses gives etalons 2, 2, 2, positions 200, 201, 202, cut begins 0, 1, 2
    // and cut ends 2, 3, 4.
    std::vector<int32_t> et(count), pos(count), b(count), e(count);
    for (int j = 0; j < count; ++j) {
        et[j] = tag;
        pos[j] = tag * 100 + j;
        b[j] = j;
        e[j] = tag + j;
    }
    offerToChainsHeader(h, distance, count, et.data(), pos.data(), b.data(), e.data());
}

// Reads only the wPretenders entries in use, so values left beyond them do not affect a
// comparison.
std::vector<int> storedDistances(const ChainsHeader *h)
{
    return std::vector<int>(h->distance, h->distance + h->wPretenders);
}

// The etalon of a chain's first pulse is its tag, so this works only for chains with at least one
// pulse.
std::vector<int> storedTags(const ChainsHeader *h)
{
    std::vector<int> tags;
    for (int i = 0; i < h->wPretenders; ++i)
        tags.push_back(h->pulsesList[i][0]);
    return tags;
}

}  // namespace

TEST(ChainsHeader, MakesStorageInTheDocumentedLayout)
{
    HeaderOwner o(getChainsHeader(nullptr, 10, 7, nullptr));
    ChainsHeader *h = o.h;
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->wMaxSize, 10);
    EXPECT_EQ(h->wMaxPulses, 7);
    // Distances and pulse counts share one block, with the counts right after the 10 distances.
    EXPECT_EQ(h->pulsesQuantity, h->distance + 10);
    // The four lists are consecutive groups of 10 row pointers in one array, which makes the 40
    // rows checked below.
    EXPECT_EQ(h->positionsList, h->pulsesList + 10);
    EXPECT_EQ(h->cutBeginsList, h->pulsesList + 20);
    EXPECT_EQ(h->cutEndsList, h->pulsesList + 30);
    // The rows lie back to back, 7 values each, so writing past the end of one would land in the
    // next.
    for (int r = 0; r < 40; ++r)
        EXPECT_EQ(h->pulsesList[r], h->pulsesList[0] + 7 * r) << r;
    EXPECT_EQ(h->wInfoLevel, 0);
    EXPECT_EQ(h->lpTaskName, nullptr);
}

TEST(ChainsHeader, KeepsAscendingOrderAndOfferOrderAmongEquals)
{
    HeaderOwner o(getChainsHeader(nullptr, 10, 5, nullptr));
    EXPECT_TRUE(chainsHeaderKeeps(o.h, 1000));  // room left: anything is kept
    offerTagged(o.h, 5, 1);
    offerTagged(o.h, 3, 2);
    offerTagged(o.h, 5, 3);
    offerTagged(o.h, 1, 4);
    // Offer 3 has the same distance as offer 1 and goes behind it, while 3 and 1 move in front of
    // both.
    EXPECT_EQ(storedDistances(o.h), (std::vector<int>{1, 3, 5, 5}));
    EXPECT_EQ(storedTags(o.h), (std::vector<int>{4, 2, 1, 3}));
    // Moving a chain carries all four rows and its pulse count.
    EXPECT_EQ(o.h->pulsesQuantity[2], 3);
    // Index 2 now holds tag 1, whose third position is 100+2. Index 3 holds tag 3, whose third cut
    // end is 3+2.
    EXPECT_EQ(o.h->positionsList[2][2], 102);
    EXPECT_EQ(o.h->cutBeginsList[3][1], 1);
    EXPECT_EQ(o.h->cutEndsList[3][2], 5);
}

TEST(ChainsHeader, FullHeaderDropsTheWorstOrTheOffer)
{
    HeaderOwner o(getChainsHeader(nullptr, 10, 4, nullptr));
    // Distances run from 100 down to 89, so each offer goes to the front and the last two push out
    // tags 0 and 1. What stays is 89 to 98, with tag 2 at the end.
    for (int t = 0; t < 12; ++t)
        offerTagged(o.h, 100 - t, t);  // strictly decreasing
    ASSERT_EQ(o.h->wPretenders, 10);
    EXPECT_EQ(storedTags(o.h), (std::vector<int>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));

    // The question asked before an offer gives the same answer as the offer.
    EXPECT_FALSE(chainsHeaderKeeps(o.h, 98));
    EXPECT_FALSE(chainsHeaderKeeps(o.h, 1000));
    EXPECT_TRUE(chainsHeaderKeeps(o.h, 97));
    EXPECT_TRUE(chainsHeaderKeeps(o.h, -1000));
    offerTagged(o.h, 98, 50);  // equal to the last one: dropped
    EXPECT_EQ(storedTags(o.h).back(), 2);
    // Tag 4 already has 96, so the new chain goes behind it and before tag 3 at 97; tag 2 at 98
    // drops out.
    offerTagged(o.h, 96, 51);  // better than the last: the last goes
    EXPECT_EQ(o.h->wPretenders, 10);
    EXPECT_EQ(storedTags(o.h), (std::vector<int>{11, 10, 9, 8, 7, 6, 5, 4, 51, 3}));
    // The next to leave is tag 3 at 97, which is why both chains at 96 remain at the end.
    offerTagged(o.h, -5, 52, 4);  // best of all, full row
    EXPECT_EQ(storedTags(o.h).front(), 52);
    EXPECT_EQ(storedDistances(o.h), (std::vector<int>{-5, 89, 90, 91, 92, 93, 94, 95, 96, 96}));
}

TEST(ChainsHeader, OfferOfMorePulsesThanARowHoldsIsClipped)
{
    HeaderOwner o(getChainsHeader(nullptr, 2, 3, nullptr));
    offerTagged(o.h, 1, 7, 3);
    // The better distance moves tag 7 to row 1 before five pulses are offered to a row of three.
    // Values written past row 0 would show up as a wrong tag or position in row 1.
    offerTagged(o.h, 0, 8, 5);
    EXPECT_EQ(o.h->pulsesQuantity[0], 3);
    EXPECT_EQ(o.h->pulsesList[0][2], 8);
    // The neighbouring row (chain 1) is intact.
    EXPECT_EQ(o.h->pulsesList[1][0], 7);
    EXPECT_EQ(o.h->positionsList[1][0], 700);
}

TEST(ChainsHeader, ReuseKeepsLabelsAndReallocatesOnlyToGrow)
{
    HeaderOwner o(getChainsHeader(nullptr, 10, 6, nullptr));
    addToChainsHeader(nullptr, 2, 4, 80, 70, o.h);
    offerTagged(o.h, 9, 3);
    clearChainsHeader(o.h, 6, 6, 6);
    // Fills the rows again after the clear, so the zeros checked below can only come from the
    // reuse.
    offerTagged(o.h, 9, 3);

    // The count runs on through the next three calls without a reset: the same size and a smaller
    // one add nothing, and only the growth to 9 pulses adds to it.
    allocResetCount();
    ChainsHeader *same = getChainsHeader(nullptr, 10, 6, o.h);
    EXPECT_EQ(allocCallCount(), 0);
    ASSERT_EQ(same, o.h);
    EXPECT_EQ(same->wPretenders, 0);
    EXPECT_EQ(same->wQuanPulses, 0);
    EXPECT_EQ(same->wSeekingPulsesQuantity, 0);
    EXPECT_EQ(same->distance[0], 0);
    EXPECT_EQ(same->pulsesQuantity[0], 0);
    EXPECT_EQ(same->pulsesList[0][0], 0);
    EXPECT_EQ(same->wInfoLevel, 2);
    EXPECT_STREQ(same->lpTaskName, "joint detection and identification");
    EXPECT_EQ(same->wMakingEnergyLevel, 80);

    ChainsHeader *fewer = getChainsHeader(nullptr, 10, 4, o.h);
    EXPECT_EQ(allocCallCount(), 0);
    // Asking for 4 pulses leaves the larger capacity of 6 in place.
    EXPECT_EQ(fewer->wMaxPulses, 6);

    ChainsHeader *more = getChainsHeader(nullptr, 10, 9, o.h);
    // Three allocations and not four: the header itself is kept and only its arrays are made anew,
    // which is how the labels survive.
    EXPECT_EQ(allocCallCount(), 3);
    o.h = more;
    EXPECT_EQ(more->wMaxSize, 10);
    EXPECT_EQ(more->wMaxPulses, 9);
    // The last row of the fourth list is row 39 of 40, now 9 values long.
    EXPECT_EQ(more->cutEndsList[9], more->pulsesList[0] + 39 * 9);
    EXPECT_EQ(more->wProcessingEnergyLevel, 70);

    // Fewer chains but more pulses: exactly the new sizes, one capacity shrinks.
    ChainsHeader *other = getChainsHeader(nullptr, 4, 12, o.h);
    o.h = other;
    EXPECT_EQ(other->wMaxSize, 4);
    EXPECT_EQ(other->wMaxPulses, 12);
}

TEST(ChainsHeader, OutOfMemoryFreesEverythingAndSaysWhere)
{
    // failingCall is the number of the allocation that fails. A new header makes four; growing an
    // existing one skips the header itself, so its three cases begin at the distance array.
    struct Case {
        bool existing;
        long failingCall;
        const char *text;
    } cases[] = {
        {false, 1, "Нет памяти для newChainsHeader!"},
        {false, 2, "Нет памяти для newChainsHeader->distance!"},
        {false, 3, "Нет памяти для newChainsHeader->pulsesList!"},
        {false, 4, "Нет памяти для newChainsHeader->pulsesList[0]!"},
        {true, 1, "Нет памяти для newChainsHeader->distance!"},
        {true, 2, "Нет памяти для newChainsHeader->pulsesList!"},
        {true, 3, "Нет памяти для newChainsHeader->pulsesList[0]!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Has no HeaderOwner, because the failing call frees the old header. Its 3 pulses against
        // the 8 asked for force the growth path.
        ChainsHeader *old = c.existing ? getChainsHeader(nullptr, 10, 3, nullptr) : nullptr;
        MessageCapture cap;
        ChainsHeader *h;
        {
            // Created after the old header, so that one's allocations are not counted, and ended
            // before the checks. The owner 0x55 is just a recognisable value to find again in the
            // message.
            AllocFailure f(c.failingCall);
            h = getChainsHeader(reinterpret_cast<OwnerWnd>(0x55), 10, 8, old);
        }
        // A header passed in is gone too (the sanitizer sees a leak or a
        // double free otherwise).
        EXPECT_EQ(h, nullptr);
        ASSERT_EQ(cap.messages.size(), 1u);
        EXPECT_EQ(cap.messages[0].text, c.text);
        EXPECT_EQ(cap.messages[0].caption, " getChainsHeader ");
        EXPECT_EQ(cap.messages[0].style, MSG_OK);
        EXPECT_EQ(cap.messages[0].owner, reinterpret_cast<OwnerWnd>(0x55));
    }
}

TEST(ChainsHeader, LabelsTakeTheirNamesFromTheTables)
{
    // Null marks a code that has no name in the tables. Several codes can share a name, as tasks 1
    // and 36 do.
    struct Case {
        uint16_t series, task;
        const char *seriesName, *taskName;
    } cases[] = {
        {1, 1, "known number of whole pulses", "detection"},
        {2, 2, "known number of cut-off pulses", "recognition"},
        {4, 4, "unknown number of whole pulses", "joint detection and identification"},
        {8, 36, "unknown number of cut-off pulses", "detection"},
        {36, 40, "known number of whole pulses tuples", "recognition"},
        {40, 64, "unknown number of whole pulses tuples", nullptr},
        {16, 3, nullptr, nullptr},
        {32, 0, nullptr, nullptr},
    };
    HeaderOwner o(getChainsHeader(nullptr, 10, 2, nullptr));
    // All cases use one header, so a null name following a real one also shows that the earlier
    // name does not stay behind.
    for (const Case &c : cases) {
        EXPECT_EQ(addToChainsHeader(nullptr, c.series, c.task, 11, 22, o.h), 1);
        EXPECT_EQ(o.h->wInfoLevel, 2);
        EXPECT_EQ(o.h->wSeriesType, c.series);
        EXPECT_EQ(o.h->wProcessingTask, c.task);
        EXPECT_EQ(o.h->wMakingEnergyLevel, 11);
        EXPECT_EQ(o.h->wProcessingEnergyLevel, 22);
        // A string cannot be built from a null pointer, so a missing name is compared as "-".
        EXPECT_EQ(o.h->lpSeriesName ? std::string(o.h->lpSeriesName) : "-",
                  c.seriesName ? std::string(c.seriesName) : "-");
        EXPECT_EQ(o.h->lpTaskName ? std::string(o.h->lpTaskName) : "-",
                  c.taskName ? std::string(c.taskName) : "-");
    }
}

TEST(ChainsHeader, NullHeaderIsHandled)
{
    MessageCapture cap;
    EXPECT_EQ(addToChainsHeader(nullptr, 1, 1, 0, 0, nullptr), 0);
    ASSERT_EQ(cap.messages.size(), 1u);
    EXPECT_EQ(cap.messages[0].text, "Не определен lpChainsHeader!");
    EXPECT_EQ(cap.messages[0].caption, " addToChainsHeader ");
    EXPECT_EQ(freeChainsHeader(nullptr, nullptr), 1);
    clearChainsHeader(nullptr, 1, 1, 1);
    offerTagged(nullptr, 1, 1);
    EXPECT_FALSE(chainsHeaderKeeps(nullptr, 1));
    EXPECT_EQ(aboutChainsHeader(nullptr, nullptr), 0);
    // Still one message: of all these calls, only addToChainsHeader reports a null header.
    EXPECT_EQ(cap.messages.size(), 1u);
}

TEST(ChainsHeader, ClearSetsCountersAndTidiesOnlyTheRowPrefix)
{
    HeaderOwner o(getChainsHeader(nullptr, 3, 5, nullptr));
    offerTagged(o.h, 4, 9, 5);
    offerTagged(o.h, 2, 8, 5);
    // The third argument is how many values of each row are zeroed, here 3 of 5.
    clearChainsHeader(o.h, 7, 6, 3);
    EXPECT_EQ(o.h->wPretenders, 0);
    EXPECT_EQ(o.h->wQuanPulses, 7);
    EXPECT_EQ(o.h->wSeekingPulsesQuantity, 6);
    EXPECT_EQ(o.h->distance[1], 0);
    EXPECT_EQ(o.h->pulsesQuantity[1], 5);  // pulse counts are not touched
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(o.h->pulsesList[1][j], 0);
        EXPECT_EQ(o.h->positionsList[0][j], 0);
        EXPECT_EQ(o.h->cutEndsList[1][j], 0);
    }
    // Row 1 holds tag 9, since tag 8 has the lower distance, and its fifth position 904 lies
    // beyond the cleared prefix.
    EXPECT_EQ(o.h->positionsList[1][4], 904);
    clearChainsHeader(o.h, 1, 1, 1000);  // clipped to the row length
    EXPECT_EQ(o.h->positionsList[1][4], 0);
}

TEST(ChainsHeader, AboutShowsCountersAndChains)
{
    HeaderOwner o(getChainsHeader(nullptr, 10, 4, nullptr));
    clearChainsHeader(o.h, 2, 2, 2);
    const int32_t et[] = {3, 14}, pos[] = {10, 200}, b[] = {0, 2}, e[] = {19, 17};
    offerToChainsHeader(o.h, -1234, 2, et, pos, b, e);
    // Uses the same arrays with a count of 1, so only their first entries may appear in the second
    // line.
    offerToChainsHeader(o.h, 56, 1, et, pos, b, e);
    // The capture answers with cancel, which shows that the reply to the message is returned to
    // the caller.
    MessageCapture cap(MSG_IDCANCEL);
    EXPECT_EQ(aboutChainsHeader(reinterpret_cast<OwnerWnd>(7), o.h), MSG_IDCANCEL);
    ASSERT_EQ(cap.messages.size(), 1u);
    EXPECT_EQ(cap.messages[0].text,
              "ChainsHeader:\nwMaxSize: 10\nwPretenders: 2\nwMaxPulses: 4\nwQuanPulses: 2\n"
              "wSeekingPulsesQuantity: 2\n"
              " 1. -1234 10 (3) [0 19] 200 (14) [2 17]\n"
              " 2. 56 10 (3) [0 19]\n");
    EXPECT_EQ(cap.messages[0].caption, "aboutChainsHeader Info");
    EXPECT_EQ(cap.messages[0].style, MSG_OK);
}

TEST(ChainsHeader, AboutCutsLongTextAtAWholeChain)
{
    HeaderOwner o(getChainsHeader(nullptr, 10, 60, nullptr));
    // Each pulse prints as 19 characters, so a chain line takes 11 + 60*19 + 1 = 1152. Two lines
    // fit below 2500 together with the counters, a third does not.
    std::vector<int32_t> et(60, 20), pos(60, 12345), b(60, 10), e(60, 19);
    for (int i = 0; i < 10; ++i)
        offerToChainsHeader(o.h, 1000000 + i, 60, et.data(), pos.data(), b.data(), e.data());
    MessageCapture cap;
    aboutChainsHeader(nullptr, o.h);
    ASSERT_EQ(cap.messages.size(), 1u);
    const std::string &t = cap.messages[0].text;
    EXPECT_LT(t.size(), 2500u);
    ASSERT_GE(t.size(), 4u);
    EXPECT_EQ(t.substr(t.size() - 4), "...\n");
    // Every chain line that is shown is complete.
    const std::string chainLine = std::string(" 1. 1000000") + [] {
        std::string s;
        for (int j = 0; j < 60; ++j)
            s += " 12345 (20) [10 19]";
        return s;
    }() + "\n";
    EXPECT_NE(t.find(chainLine), std::string::npos);
    // Together with the check for chain 2 below, this places the cut exactly between the second
    // and the third chain.
    EXPECT_EQ(t.find(" 3. "), std::string::npos);
    EXPECT_NE(t.find(" 2. 1000001 "), std::string::npos);
}
