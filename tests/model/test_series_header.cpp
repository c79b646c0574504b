/*
 * Tests the series record: one data block with the pure samples, the noisy samples and thirteen
 * per-pulse arrays, beside a list of pulse pointers and optional blocks for stored subsets.
 * getCutOffSeriesHeader derives the pulse bounds and makes or resizes the record, reusing what has
 * room; setSelectedSubset and addSomeSelectedSubsetToSeriesHeader then set the current subset, and
 * freeSeriesHeader releases what the record owns. Capacities describe the room of the blocks and
 * sizes what is in use, so the two part after a shrink. Overruns and leaks show through the
 * address checker.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "capture.h"
#include "series_fixtures.h"

namespace {

// The thirteen per-pulse arrays in the order of the data block.
std::vector<int16_t *> perPulseArrays(const SeriesHeader *h)
{
    // The index in this list is the place in the block: entry 10, lpCurrentSubset, starts at 2400
    // + 30 x 10 = 2700 for 1200 samples and 30 pulses.
    return {h->lpPulseEtalons,   h->lpDetectedEtalons,   h->lpPositions,       h->lpDetectedPositions,
            h->lpMinPositions,   h->lpMaxPositions,      h->lpCutBegins,       h->lpCutEnds,
            h->lpDetectedCutBegins, h->lpDetectedCutEnds, h->lpCurrentSubset, h->lpTupleFirst,
            h->lpTupleLast};
}

// Writes every value of the data block so the address checker sees a block
// that is too small.
void fillDataBlock(SeriesHeader *h, int16_t value)
{
    // The loops run to the capacities, not to the sizes in use, because a shrunken record still
    // owns its whole block.
    for (uint32_t i = 0; i < h->dwSeriesCapacity; ++i) {
        h->lpPureData[i] = value;
        h->lpNoisyData[i] = value;
    }
    for (int16_t *a : perPulseArrays(h))
        for (uint16_t i = 0; i < h->wPulsesCapacity; ++i)
            a[i] = value;
}

struct SeriesDeleter {
    void operator()(SeriesHeader *h) const { freeSeriesHeader(nullptr, h); }
};

// The count comes from the caller because wCurrentSubsetSize may exceed the entries stored; it
// must stay within wPulsesCapacity.
std::vector<int16_t> currentSubset(const SeriesHeader *h, int count)
{
    return std::vector<int16_t>(h->lpCurrentSubset, h->lpCurrentSubset + count);
}

}  // namespace

TEST(SeriesRecord, DefaultSizesAndLayout)
{
    SeriesHeader *h = getCutOffSeriesHeader(nullptr, 20, 20, 40, 181, 1200, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->wMaxPulses, 30);
    EXPECT_EQ(h->wMinPulses, 6);
    EXPECT_EQ(h->dwSeriesCapacity, 1200u);
    EXPECT_EQ(h->dwSeriesSize, 1200u);
    EXPECT_EQ(h->wPulsesCapacity, 30);
    EXPECT_EQ(h->wPulsesListCapacity, 20);
    EXPECT_EQ(h->wPulsesListSize, 20);
    EXPECT_EQ(h->wTmin, 40);
    EXPECT_EQ(h->wTmax, 181);
    EXPECT_EQ(h->lpNoisyData, h->lpPureData + 1200);
    std::vector<int16_t *> arrays = perPulseArrays(h);
    for (size_t i = 0; i < arrays.size(); ++i)
        EXPECT_EQ(arrays[i], h->lpPureData + 2400 + 30 * i) << "array " << i;
    for (uint16_t i = 0; i < 20; ++i)
        EXPECT_EQ(h->lpPulsesList[i], nullptr);
    EXPECT_EQ(h->selectedSubsetSize, nullptr);
    EXPECT_EQ(h->selectedSubsetList, nullptr);
    // A new block is zeroed and holds 2 x 1200 + 13 x 30 values.
    for (uint32_t i = 0; i < 2400 + 13 * 30; ++i)
        ASSERT_EQ(h->lpPureData[i], 0);
    fillDataBlock(h, 5);
    freeSeriesHeader(nullptr, h);
}

// A shorter series changes dwSeriesSize and the pulse bounds but no capacity, address or content.
// The 9s at sample 1199 and in the last tuple entry lie beyond the 600 samples and 15 pulses now
// in use, so they show that the unused tail is not cleared either.
TEST(SeriesRecord, ShorterSeriesReusesTheBlockWithItsContents)
{
    SeriesHeader *h = getCutOffSeriesHeader(nullptr, 20, 20, 40, 181, 1200, nullptr);
    ASSERT_NE(h, nullptr);
    fillDataBlock(h, 9);
    int16_t *block = h->lpPureData;
    PulseHeader **list = h->lpPulsesList;
    h->wImpulseSize = 20;
    h->wImpulseQuantity = 17;
    h->wNoiseLevel = 35;
    h->wDetectedPulses = 4;
    h->wDetectedTuples = 2;
    h->wRecognizedSubset = 3;
    long calls = allocCallCount();
    ASSERT_EQ(getCutOffSeriesHeader(nullptr, 20, 20, 40, 181, 600, h), h);
    EXPECT_EQ(allocCallCount(), calls);
    EXPECT_EQ(h->lpPureData, block);
    EXPECT_EQ(h->lpPulsesList, list);
    EXPECT_EQ(h->dwSeriesCapacity, 1200u);
    EXPECT_EQ(h->wPulsesCapacity, 30);
    EXPECT_EQ(h->dwSeriesSize, 600u);
    EXPECT_EQ(h->wMaxPulses, 15);
    EXPECT_EQ(h->wMinPulses, 3);
    EXPECT_EQ(h->lpPureData[1199], 9);
    EXPECT_EQ(h->lpTupleLast[29], 9);
    // Fields that synthesis and processing own stay.
    EXPECT_EQ(h->wImpulseQuantity, 17);
    EXPECT_EQ(h->wNoiseLevel, 35);
    EXPECT_EQ(h->wDetectedPulses, 4);
    EXPECT_EQ(h->wDetectedTuples, 2);
    EXPECT_EQ(h->wRecognizedSubset, 3);
    freeSeriesHeader(nullptr, h);
}

// Both bounds round down. The expected minima are (N + n - 1) / Tmax: 1219 / 181 gives 6. The
// maxima fit (N - n + Tmin) / Tmin: 1220 / 40 gives 30 and 120 / 40 gives 3. In the last case the
// minimum 70 / 21 = 3 exceeds the maximum 50 / 21 = 2, and the record is still made.
TEST(SeriesRecord, PulseCountBounds)
{
    struct Case {
        uint32_t N;
        uint16_t n, Tmin, Tmax;
        uint16_t min, max;
    } cases[] = {
        {1200, 20, 40, 181, 6, 30},
        {600, 20, 40, 181, 3, 15},
        {100, 20, 40, 181, 1, 3},  // (N + n - 1) / Tmax = 0 counts as 1
        {200, 20, 20, 20, 10, 10},
        {50, 21, 21, 21, 3, 2},    // no count fits
    };
    for (const Case &c : cases) {
        uint16_t lo = 0, hi = 0;
        seriesPulseBounds(c.N, c.n, c.Tmin, c.Tmax, &lo, &hi);
        EXPECT_EQ(lo, c.min) << c.N << " " << c.Tmin << " " << c.Tmax;
        EXPECT_EQ(hi, c.max) << c.N << " " << c.Tmin << " " << c.Tmax;
        SeriesHeader *h = getCutOffSeriesHeader(nullptr, 20, c.n, c.Tmin, c.Tmax, c.N, nullptr);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->wMinPulses, c.min);
        EXPECT_EQ(h->wMaxPulses, c.max);
        freeSeriesHeader(nullptr, h);
    }
}

TEST(SeriesRecord, ZeroIntervalsDoNotDivideByZero)
{
    SeriesHeader *h = getCutOffSeriesHeader(nullptr, 20, 20, 0, 0, 200, nullptr);
    ASSERT_NE(h, nullptr);
    // An interval of 0 divides as 1: (200 + 20 - 1) / 1 = 219 and (200 - 20 + 0) / 1 = 180. The
    // stored wTmin stays 0.
    EXPECT_EQ(h->wMinPulses, 219);
    EXPECT_EQ(h->wMaxPulses, 180);
    EXPECT_EQ(h->wTmin, 0);
    freeSeriesHeader(nullptr, h);
}

// Growing from 400 to 800 samples replaces the block, so the current subset has to be carried
// over. It moves only if its recorded length fits the new wMaxPulses: 5 entries fit a maximum of
// 5, while 8 do not and leave zeros. wCurrentSubsetSize, wSubsetEmployment and wSubsetInitPosition
// are kept in either case.
TEST(SeriesRecord, GrowthKeepsAFittingSubsetOnly)
{
    struct Case {
        uint16_t count;
        uint16_t newTmin;       // with N 800 and Tmax 181
        uint16_t newMax;
        bool kept;
    } cases[] = {
        {4, 40, 20, true},
        {8, 160, 5, false},
        {5, 160, 5, true},
        {12, 40, 20, true},  // 10 entries held of 12: those 10 move, the rest is zero
    };
    for (const Case &c : cases) {
        SeriesHeader *h = getCutOffSeriesHeader(nullptr, 20, 20, 40, 181, 400, nullptr);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(h->wMaxPulses, 10);
        std::vector<int32_t> subset;
        for (int i = 0; i < c.count; ++i)
            subset.push_back(11 + i);
        setSelectedSubset(nullptr, subset.data(), c.count, 3, 2, h);
        int16_t *oldBlock = h->lpPureData;
        ASSERT_EQ(getCutOffSeriesHeader(nullptr, 20, 20, c.newTmin, 181, 800, h), h);
        EXPECT_NE(h->lpPureData, oldBlock);
        EXPECT_EQ(h->wMaxPulses, c.newMax);
        EXPECT_EQ(h->wPulsesCapacity, c.newMax);
        EXPECT_EQ(h->dwSeriesCapacity, 800u);
        EXPECT_EQ(h->wCurrentSubsetSize, c.count);
        EXPECT_EQ(h->wSubsetEmployment, 3);
        EXPECT_EQ(h->wSubsetInitPosition, 2);
        int stored = c.count < c.newMax ? c.count : c.newMax;
        for (int i = 0; i < stored; ++i)
            EXPECT_EQ(h->lpCurrentSubset[i], c.kept && i < 10 ? 11 + i : 0) << "count " << c.count << " entry " << i;
        fillDataBlock(h, 1);
        freeSeriesHeader(nullptr, h);
    }
}

TEST(SeriesRecord, EtalonListGrowsAndIsClearedOnEveryCall)
{
    Alphabet a;
    SeriesHeader *h = getCutOffSeriesHeader(nullptr, 5, 20, 40, 181, 1200, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->wPulsesListCapacity, 5);
    for (int i = 0; i < 5; ++i)
        h->lpPulsesList[i] = &a.records[i];
    // Asking for 3 pulses keeps the room for 5 but clears all 5 entries, so no pointer from an
    // earlier use remains behind the 3 in use.
    ASSERT_EQ(getCutOffSeriesHeader(nullptr, 3, 20, 40, 181, 1200, h), h);
    EXPECT_EQ(h->wPulsesListCapacity, 5);
    EXPECT_EQ(h->wPulsesListSize, 3);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(h->lpPulsesList[i], nullptr);
    ASSERT_EQ(getCutOffSeriesHeader(nullptr, 20, 20, 40, 181, 1200, h), h);
    EXPECT_EQ(h->wPulsesListCapacity, 20);
    // The records belong to a; the list only borrows them, so freeing the series must leave them
    // alone.
    for (int i = 0; i < 20; ++i)
        h->lpPulsesList[i] = &a.records[i];
    freeSeriesHeader(nullptr, h);
}

// A failed allocation loses the whole record, an old one passed in included, so a caller must not
// use the old pointer after null comes back. Resizing skips the allocation of the record itself,
// hence the data block is call 1 there and call 2 for a new record.
TEST(SeriesRecord, OutOfMemoryReportsAndFreesTheRecord)
{
    struct Case {
        bool withOld;
        long failAt;
        const char *text;
        const char *caption;
    } cases[] = {
        {false, 1, "Нет памяти для newSeriesHeader!", " getCutOffSeriesHeader "},
        {false, 2, "Нет памяти для newSeriesHeader->lpPureData!", " getExtSeriesHeader "},
        {false, 3, "Нет памяти для newSeriesHeader->lpPulsesList!", " getExtSeriesHeader "},
        {true, 1, "Нет памяти для newSeriesHeader->lpPureData!", " getExtSeriesHeader "},
        {true, 2, "Нет памяти для newSeriesHeader->lpPulsesList!", " getExtSeriesHeader "},
    };
    for (const Case &c : cases) {
        SeriesHeader *old = nullptr;
        if (c.withOld) {
            // A record holding everything it can own; growing both the data
            // block and the list needs two allocations.
            old = getCutOffSeriesHeader(nullptr, 5, 20, 40, 181, 600, nullptr);
            ASSERT_NE(old, nullptr);
            int32_t sizes[2] = {2, 3};
            int32_t r0[2] = {1, 2}, r1[3] = {3, 4, 5};
            int32_t *rows[2] = {r0, r1};
            ASSERT_EQ(addSomeSelectedSubsetToSeriesHeader(nullptr, sizes, rows, 2, 4, 5, 1, 4, 1, old), 1);
        }
        MessageCapture cap;
        {
            AllocFailure fail(c.failAt);
            EXPECT_EQ(getCutOffSeriesHeader(nullptr, 20, 20, 40, 181, 1200, old), nullptr);
        }
        ASSERT_EQ(cap.messages.size(), 1u) << c.text;
        EXPECT_EQ(cap.messages[0].text, c.text);
        EXPECT_EQ(cap.messages[0].caption, c.caption);
        EXPECT_EQ(cap.messages[0].style, MSG_OK);
        // The old record is gone: the leak checker reports anything left.
    }
}

TEST(SeriesRecord, FreeAcceptsNull)
{
    EXPECT_EQ(freeSeriesHeader(nullptr, nullptr), 1);
}

TEST(CurrentSubset, StoresAtMostMaxPulsesEntriesAndRecordsTheLength)
{
    SeriesHeader *h = getCutOffSeriesHeader(nullptr, 20, 20, 40, 181, 200, nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->wMaxPulses, 5);
    for (uint16_t i = 0; i < h->wPulsesCapacity; ++i)
        h->lpCurrentSubset[i] = 99;
    int32_t subset[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Only the five entries that wMaxPulses allows are stored, while the recorded length stays 10.
    // Readers of the array must therefore not take wCurrentSubsetSize as the number of stored
    // entries.
    EXPECT_EQ(setSelectedSubset(nullptr, subset, 10, 5, 3, h), 1);
    EXPECT_EQ(currentSubset(h, 5), (std::vector<int16_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(h->wCurrentSubsetSize, 10);
    EXPECT_EQ(h->wSubsetEmployment, 5);
    EXPECT_EQ(h->wSubsetInitPosition, 3);
    EXPECT_EQ(h->lpTupleFirst[0], 0);  // the next array is untouched

    // A shorter subset clears what the longer one left.
    ASSERT_EQ(getCutOffSeriesHeader(nullptr, 20, 20, 20, 181, 120, h), h);
    ASSERT_EQ(h->wMaxPulses, 6);
    ASSERT_EQ(h->wPulsesCapacity, 6);
    int32_t shorter[2] = {7, 70000};  // stored as 16-bit values
    setSelectedSubset(nullptr, shorter, 2, 4, 1, h);
    // 70000 keeps its low 16 bits, 70000 - 65536 = 4464.
    EXPECT_EQ(currentSubset(h, 6), (std::vector<int16_t>{7, static_cast<int16_t>(70000), 0, 0, 0, 0}));
    EXPECT_EQ(setSelectedSubset(nullptr, subset, 3, 1, 1, nullptr), 1);

    // The bound is the most pulses of the series, not the room of the array.
    ASSERT_EQ(getCutOffSeriesHeader(nullptr, 20, 20, 40, 181, 1200, h), h);
    // The long series gives the arrays room for 30 and the short one lowers the maximum to 5, so
    // bound and room differ.
    ASSERT_EQ(getCutOffSeriesHeader(nullptr, 20, 20, 40, 181, 200, h), h);
    ASSERT_EQ(h->wPulsesCapacity, 30);
    ASSERT_EQ(h->wMaxPulses, 5);
    setSelectedSubset(nullptr, subset, 10, 5, 3, h);
    EXPECT_EQ(currentSubset(h, 10), (std::vector<int16_t>{1, 2, 3, 4, 5, 0, 0, 0, 0, 0}));
    EXPECT_EQ(h->wCurrentSubsetSize, 10);
    freeSeriesHeader(nullptr, h);
}

TEST(StoredSubsets, LayoutAndChoice)
{
    SeriesHeader *h = getCutOffSeriesHeader(nullptr, 20, 20, 40, 181, 1200, nullptr);
    ASSERT_NE(h, nullptr);
    int32_t sizes[3] = {2, 4, 3};
    int32_t r0[2] = {1, 2}, r1[4] = {3, 4, 5, 6}, r2[3] = {7, 8, 9};
    int32_t *rows[3] = {r0, r1, r2};
    h->wRecognizedSubset = 2;

    // The chosen subset is numbered from 1, and a number outside 1 to 3 falls back to the last
    // subset: 0, 4 and -3 all give 7, 8, 9.
    struct Case {
        int32_t chosen;
        std::vector<int16_t> current;
    } cases[] = {{2, {3, 4, 5, 6}}, {1, {1, 2}}, {0, {7, 8, 9}}, {4, {7, 8, 9}}, {-3, {7, 8, 9}}};
    for (const Case &c : cases) {
        ASSERT_EQ(addSomeSelectedSubsetToSeriesHeader(nullptr, sizes, rows, 3, 10, 10, c.chosen, 3, 2, h), 1);
        EXPECT_EQ(h->wCurrentSubsetSize, c.current.size()) << "chosen " << c.chosen;
        EXPECT_EQ(currentSubset(h, static_cast<int>(c.current.size())), c.current) << "chosen " << c.chosen;
        EXPECT_EQ(h->wSubsetEmployment, 3);
        EXPECT_EQ(h->wSubsetInitPosition, 2);
    }
    EXPECT_EQ(h->wRecognizedSubset, 2);
    EXPECT_EQ(h->wSubsets, 3);
    EXPECT_EQ(h->wMaxSubsets, 10);
    EXPECT_EQ(h->wMaxSubsetSize, 10);
    // One block holds the ten sizes and then ten rows of ten entries, spaced by the room and not
    // by the lengths in use: row 2 starts at value 10 + 20 = 30.
    EXPECT_EQ(h->selectedSubsetList[0], h->selectedSubsetSize + 10);
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(h->selectedSubsetList[i], h->selectedSubsetList[i - 1] + 10);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(h->selectedSubsetSize[i], sizes[i]);
        for (int j = 0; j < sizes[i]; ++j)
            EXPECT_EQ(h->selectedSubsetList[i][j], rows[i][j]);
    }
    // The last row ends the block of 10 x 11 values.
    for (int j = 0; j < 10; ++j)
        h->selectedSubsetList[9][j] = 1;

    // Smaller requests reuse the block; larger ones replace it.
    int16_t *block = h->selectedSubsetSize;
    long calls = allocCallCount();
    ASSERT_EQ(addSomeSelectedSubsetToSeriesHeader(nullptr, sizes, rows, 1, 5, 4, 1, 4, 1, h), 1);
    EXPECT_EQ(allocCallCount(), calls);
    EXPECT_EQ(h->selectedSubsetSize, block);
    EXPECT_EQ(h->wSubsets, 1);
    EXPECT_EQ(h->wMaxSubsets, 10);
    ASSERT_EQ(addSomeSelectedSubsetToSeriesHeader(nullptr, sizes, rows, 3, 10, 12, 1, 4, 1, h), 1);
    // Two calls, because the block of sizes and entries and the array of row pointers are renewed
    // together, though only the row length grew, from 10 to 12.
    EXPECT_EQ(allocCallCount(), calls + 2);
    EXPECT_EQ(h->wMaxSubsetSize, 12);
    EXPECT_EQ(h->selectedSubsetList[1], h->selectedSubsetList[0] + 12);
    EXPECT_EQ(h->selectedSubsetList[2][2], 9);
    freeSeriesHeader(nullptr, h);
}

// A count below 1 is refused with 0 before anything is allocated or the current subset is set,
// whereas a null record counts as nothing to do and gives 1.
TEST(StoredSubsets, CountAndRecordChecks)
{
    int32_t sizes[1] = {1};
    int32_t r0[1] = {5};
    int32_t *rows[1] = {r0};
    SeriesHeader *h = getCutOffSeriesHeader(nullptr, 20, 20, 40, 181, 1200, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(addSomeSelectedSubsetToSeriesHeader(nullptr, sizes, rows, 0, 10, 10, 1, 4, 1, h), 0);
    EXPECT_EQ(addSomeSelectedSubsetToSeriesHeader(nullptr, sizes, rows, -1, 10, 10, 1, 4, 1, h), 0);
    EXPECT_EQ(h->selectedSubsetSize, nullptr);
    EXPECT_EQ(h->wCurrentSubsetSize, 0);
    EXPECT_EQ(addSomeSelectedSubsetToSeriesHeader(nullptr, sizes, rows, 1, 10, 10, 1, 4, 1, nullptr), 1);
    freeSeriesHeader(nullptr, h);
}

// The room is for 2 subsets of 3 entries, so the third subset is dropped and the first is cut from
// 5 entries to 3, its stored size included. Without the cut its fourth entry would fall on the
// place of the 6 that starts row 1.
TEST(StoredSubsets, MoreSubsetsOrEntriesThanRoomAreCutToTheBlock)
{
    SeriesHeader *h = getCutOffSeriesHeader(nullptr, 20, 20, 40, 181, 1200, nullptr);
    ASSERT_NE(h, nullptr);
    int32_t sizes[3] = {5, 1, 1};
    int32_t r0[5] = {1, 2, 3, 4, 5}, r1[1] = {6}, r2[1] = {7};
    int32_t *rows[3] = {r0, r1, r2};
    ASSERT_EQ(addSomeSelectedSubsetToSeriesHeader(nullptr, sizes, rows, 3, 2, 3, 1, 4, 1, h), 1);
    EXPECT_EQ(h->wSubsets, 2);
    EXPECT_EQ(h->selectedSubsetSize[0], 3);
    EXPECT_EQ(h->selectedSubsetList[1][0], 6);
    // The current subset comes from the caller's rows, not the block.
    EXPECT_EQ(h->wCurrentSubsetSize, 5);
    EXPECT_EQ(currentSubset(h, 5), (std::vector<int16_t>{1, 2, 3, 4, 5}));
    freeSeriesHeader(nullptr, h);
}

TEST(StoredSubsets, OutOfMemory)
{
    struct Case {
        long failAt;
        const char *text;
    } cases[] = {
        {1, "Нет памяти для lpSeriesHeader->selectedSubsetSize!"},
        {2, "Нет памяти для lpSeriesHeader->selectedSubsetList!"},
    };
    for (const Case &c : cases) {
        SeriesHeader *h = getCutOffSeriesHeader(nullptr, 20, 20, 40, 181, 1200, nullptr);
        ASSERT_NE(h, nullptr);
        int32_t sizes[2] = {2, 2};
        int32_t r0[2] = {1, 2}, r1[2] = {3, 4};
        int32_t *rows[2] = {r0, r1};
        // The first call fills a block for 2 subsets; asking for 3 below outgrows it, which forces
        // the two allocations that are made to fail in turn.
        ASSERT_EQ(addSomeSelectedSubsetToSeriesHeader(nullptr, sizes, rows, 2, 2, 2, 1, 4, 1, h), 1);
        MessageCapture cap;
        {
            AllocFailure fail(c.failAt);
            EXPECT_EQ(addSomeSelectedSubsetToSeriesHeader(nullptr, sizes, rows, 2, 3, 2, 2, 4, 1, h), 0);
        }
        ASSERT_EQ(cap.messages.size(), 1u);
        EXPECT_EQ(cap.messages[0].text, c.text);
        EXPECT_EQ(cap.messages[0].caption, " addSomeSelectedSubsetToSeriesHeader ");
        EXPECT_EQ(cap.messages[0].style, MSG_OK);
        // Whichever allocation fails, the old subsets are gone too: both pointers are null and
        // wSubsets is 0, so a later call or freeSeriesHeader finds nothing stale.
        EXPECT_EQ(h->selectedSubsetSize, nullptr);
        EXPECT_EQ(h->selectedSubsetList, nullptr);
        EXPECT_EQ(h->wSubsets, 0);
        // A later call starts afresh.
        ASSERT_EQ(addSomeSelectedSubsetToSeriesHeader(nullptr, sizes, rows, 2, 3, 2, 2, 4, 1, h), 1);
        EXPECT_EQ(h->selectedSubsetList[1][1], 4);
        freeSeriesHeader(nullptr, h);
    }
}
