/*
 * Tests a record with six error tables of one shape, each with a row per noise level and a column
 * per pulse count. getRestErrHeader makes or resizes the record and zeroes it, initRestErrHeader
 * fills the grid values, addInitRestErrHeader adds labels, and aboutRestErrHeader and
 * freeRestErrHeader show and release it. The helpers give the tests one view of the tables;
 * scribble fills them with non-zero numbers before a call, so that clearing or keeping them shows.
 * MessageCapture and the allocation counter observe a call only if they are set up before it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capture.h"
#include "rest_error_header.h"

namespace {

// Gives the row pointers of table t, 0 to 5, in the order in which the tables lie in memory, so
// that t can serve as a factor in the address checks.
int32_t **tableOf(const RestoreErrorHeader *h, int t)
{
    int32_t **const tables[6] = {h->lpErrors,           h->lpDetectionErrors, h->lpSpareErrors1,
                                 h->lpRecognitionErrors, h->lpSpareErrors2,    h->lpSpareErrors3};
    return tables[t];
}

// The rows of every table lie in the data block as the current shape says,
// the pulse counts follow the noise levels, and every value and cell is 0.
void expectLaidOutAndZero(const RestoreErrorHeader *h, uint16_t P, uint16_t L)
{
    // A failed ASSERT leaves only this helper, not the test that called it. It stops here because
    // wrong counts would send the loops below past the rows and cells.
    ASSERT_EQ(h->wVariousPulses, P);
    ASSERT_EQ(h->wNoiseLevels, L);
    EXPECT_EQ(h->wPulseValues, h->lpNoiseLevels + L);
    for (int t = 0; t < 6; ++t) {
        EXPECT_EQ(tableOf(h, t), h->lpErrors + t * L) << "table " << t;
        for (int k = 0; k < L; ++k) {
            // The cells follow the order of tableOf, P to a row: with P 25 and L 29, row 2 of
            // table 1 starts at cell 725 + 50 = 775.
            ASSERT_EQ(tableOf(h, t)[k], h->lpErrorCells + t * P * L + k * P) << "table " << t << " row " << k;
            for (int j = 0; j < P; ++j)
                ASSERT_EQ(tableOf(h, t)[k][j], 0);
        }
    }
    for (int v = 0; v < P + L; ++v)
        ASSERT_EQ(h->lpNoiseLevels[v], 0);
}

// Puts a non-zero number in every value and cell of the current shape. Cell numbers are unique
// only below ten rows, as table 0 row 10 and table 1 row 0 both start with 1001.
void scribble(RestoreErrorHeader *h)
{
    for (int v = 0; v < h->wVariousPulses + h->wNoiseLevels; ++v)
        h->lpNoiseLevels[v] = static_cast<int16_t>(v + 7);
    for (int t = 0; t < 6; ++t)
        for (int k = 0; k < h->wNoiseLevels; ++k)
            for (int j = 0; j < h->wVariousPulses; ++j)
                tableOf(h, t)[k][j] = 1000 * t + 100 * k + j + 1;
}

TEST(RestErrHeader, FirstRecordHoldsTheDefaultGrid)
{
    MessageCapture capture;
    allocResetCount();
    RestoreErrorHeader *h = getRestErrHeader(nullptr, 25, 29, 100, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(allocCallCount(), 4);  // record, values, row pointers, cells
    EXPECT_EQ(h->wReservedPulses, 25);
    EXPECT_EQ(h->wReservedLevels, 29);
    EXPECT_EQ(h->repeats, 100);
    EXPECT_EQ(h->wInfoLevel, 0);
    expectLaidOutAndZero(h, 25, 29);

    // The grid arguments are count, first value and step, for the pulse counts and then for the
    // noise levels, so 25, 6, 1 gives 6 to 30 and 29, 0, 5 gives 0 to 140.
    ASSERT_EQ(initRestErrHeader(nullptr, 25, 6, 1, 29, 0, 5, 100, h), 1);
    for (int j = 0; j < 25; ++j)
        EXPECT_EQ(h->wPulseValues[j], 6 + j);
    for (int k = 0; k < 29; ++k)
        EXPECT_EQ(h->lpNoiseLevels[k], 5 * k);
    EXPECT_EQ(h->ifComplete, 0);
    EXPECT_TRUE(capture.messages.empty());
    freeRestErrHeader(nullptr, h);
}

// One resize of a firstP x firstL record to P x L: the flags say which blocks must be replaced,
// the reserved counts what the record must report afterwards.
struct ReuseCase {
    uint16_t P, L;
    bool newValues, newRows, newCells;
    uint16_t reservedPulses, reservedLevels;
    uint16_t firstP = 25, firstL = 29;  // the shape the record was made for
};

TEST(RestErrHeader, ReuseKeepsTheBlocksThatHaveRoom)
{
    // A 25 x 29 record has room for 54 values, 29 rows and 725 cells a table. The reserved counts
    // change together with the value block: 50 x 10 replaces it and reports 50 and 10, while the
    // last case renews the cells alone and keeps 5 and 30.
    const ReuseCase cases[] = {
        {25, 29, false, false, false, 25, 29},  // same shape
        {50, 10, true, false, false, 50, 10},   // 500 cells, 60 values, fewer levels
        {30, 20, false, false, false, 25, 29},  // 600 cells and 50 values still fit
        {26, 29, true, false, true, 26, 29},    // more cells and values
        {10, 30, true, true, true, 10, 30},     // more levels: everything anew
        {0, 29, false, false, false, 25, 29},   // an empty grid
        // From 5 x 30: 300 cells outgrow 150 while 35 values still fit, so
        // only the data block is made anew, for the new shape.
        {15, 20, false, false, true, 5, 30, 5, 30},
    };
    for (const ReuseCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "P " << c.P << " L " << c.L);
        MessageCapture capture;
        RestoreErrorHeader *h = getRestErrHeader(nullptr, c.firstP, c.firstL, 100, nullptr);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(addInitRestErrHeader(nullptr, 8, 2, 75, 75, h), 1);
        h->ifComplete = 1;
        scribble(h);
        int16_t *values = h->lpNoiseLevels;
        int32_t **rows = h->lpErrors;
        int32_t *cells = h->lpErrorCells;

        allocResetCount();
        ASSERT_EQ(getRestErrHeader(nullptr, c.P, c.L, 7, h), h);
        EXPECT_EQ(allocCallCount(), c.newValues + c.newRows + c.newCells);
        // Addresses are compared only for blocks that must stay. The allocation count proves a
        // replacement, since an allocator may hand out a freed address again.
        if (!c.newValues) {
            EXPECT_EQ(h->lpNoiseLevels, values);
        }
        if (!c.newRows) {
            EXPECT_EQ(h->lpErrors, rows);
        }
        if (!c.newCells) {
            EXPECT_EQ(h->lpErrorCells, cells);
        }
        EXPECT_EQ(h->wReservedPulses, c.reservedPulses);
        EXPECT_EQ(h->wReservedLevels, c.reservedLevels);
        EXPECT_EQ(h->repeats, 7);
        // Blocks that were kept still held the scribbled numbers, so this also shows that a resize
        // clears them.
        expectLaidOutAndZero(h, c.P, c.L);
        // Labels and the completion mark are not the record's business here.
        EXPECT_EQ(h->wInfoLevel, 2);
        EXPECT_EQ(h->wSeriesType, 8);
        EXPECT_EQ(h->ifComplete, 1);

        // The resized record takes a full grid of its shape, also when the
        // shape exceeds a reserved count (30 pulse counts above 25).
        ASSERT_EQ(initRestErrHeader(nullptr, c.P, 3, 2, c.L, 10, 4, 7, h), 1);
        for (int j = 0; j < c.P; ++j)
            EXPECT_EQ(h->wPulseValues[j], 3 + 2 * j);
        for (int k = 0; k < c.L; ++k)
            EXPECT_EQ(h->lpNoiseLevels[k], 10 + 4 * k);
        EXPECT_TRUE(capture.messages.empty());
        freeRestErrHeader(nullptr, h);
    }
}

TEST(RestErrHeader, SmallerGridAfterAnEmptyOneGrowsBack)
{
    RestoreErrorHeader *h = getRestErrHeader(nullptr, 0, 0, 0, nullptr);
    ASSERT_NE(h, nullptr);
    expectLaidOutAndZero(h, 0, 0);
    ASSERT_EQ(getRestErrHeader(nullptr, 4, 3, 5, h), h);
    expectLaidOutAndZero(h, 4, 3);
    EXPECT_EQ(h->wReservedPulses, 4);
    EXPECT_EQ(h->wReservedLevels, 3);
    freeRestErrHeader(nullptr, h);
}

struct OomCase {
    bool reuse;      // resize a (25, 29) record to (P, L) instead of making one
    uint16_t P, L;
    long failingCall;
    const char *text;
};

TEST(RestErrHeader, OutOfMemoryFreesTheRecordWithItsMessage)
{
    // Calls are numbered from the start of the failure. A new record allocates itself, the values,
    // the row pointers and the cells; a resize asks just for the blocks it replaces, in the same
    // order. So call 2 is the cells for 26 x 29, whose rows still fit, but the row pointers for 10
    // x 30.
    const OomCase cases[] = {
        {false, 25, 29, 1, "Нет памяти для newRestErrorHeader!"},
        {false, 25, 29, 2, "Нет памяти для newRestErrorHeader->lpNoiseLevel!"},
        {false, 25, 29, 3, "Нет памяти для newRestErrorHeader->lpErrors!"},
        {false, 25, 29, 4, "Нет памяти для newRestErrorHeader->lpErrors[]!"},
        {true, 26, 29, 1, "Нет памяти для newRestErrorHeader->lpNoiseLevel!"},
        {true, 26, 29, 2, "Нет памяти для newRestErrorHeader->lpErrors[]!"},
        {true, 10, 30, 2, "Нет памяти для newRestErrorHeader->lpErrors!"},
        {true, 24, 30, 3, "Нет памяти для newRestErrorHeader->lpErrors[]!"},
    };
    for (const OomCase &c : cases) {
        SCOPED_TRACE(c.text);
        RestoreErrorHeader *old = c.reuse ? getRestErrHeader(nullptr, 25, 29, 100, nullptr) : nullptr;
        MessageCapture capture;
        {
            AllocFailure failure(c.failingCall);
            // On failure the record passed in is freed; the leak checker
            // of the native build sees any block left behind.
            EXPECT_EQ(getRestErrHeader(reinterpret_cast<OwnerWnd>(0x51), c.P, c.L, 100, old), nullptr);
        }
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0].text, c.text);
        EXPECT_EQ(capture.messages[0].caption, " getRestErrHeader ");
        EXPECT_EQ(capture.messages[0].style, 0u);
        EXPECT_EQ(capture.messages[0].owner, reinterpret_cast<OwnerWnd>(0x51));
    }
}

// A refused init returns 0 with one message and must leave the record as it was, completion mark
// included. In ReuseKeepsTheBlocksThatHaveRoom init accepts 30 pulse counts above a reserved 25
// because the record is already laid out for them; the oversized shapes here are neither laid out
// nor within the reserve.
TEST(RestErrHeader, InitRefusesAGridBeyondTheReservedCounts)
{
    struct Case {
        bool null;
        uint16_t P, L;
        const char *text;
    };
    const Case cases[] = {
        {true, 5, 5, "Не определен lpErrorHeader!"},
        {false, 26, 30, "Неверно задан wVariousPulsesNumber!"},  // both too large: one message
        {false, 26, 29, "Неверно задан wVariousPulsesNumber!"},
        {false, 25, 30, "Неверно задан wNoiseLevels!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        RestoreErrorHeader *h = getRestErrHeader(nullptr, 25, 29, 100, nullptr);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(initRestErrHeader(nullptr, 25, 6, 1, 29, 0, 5, 100, h), 1);
        h->ifComplete = 1;
        scribble(h);
        // Copying the record copies its pointers, not the blocks, so the 4350 cells and 54 values
        // are saved separately.
        const RestoreErrorHeader before = *h;
        std::vector<int32_t> cells(h->lpErrorCells, h->lpErrorCells + 6 * 25 * 29);
        std::vector<int16_t> values(h->lpNoiseLevels, h->lpNoiseLevels + 54);

        MessageCapture capture;
        EXPECT_EQ(initRestErrHeader(nullptr, c.P, 1, 1, c.L, 1, 1, 9, c.null ? nullptr : h), 0);
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0].text, c.text);
        EXPECT_EQ(capture.messages[0].caption, " initRestErrHeader ");
        EXPECT_EQ(capture.messages[0].style, 0u);
        EXPECT_EQ(h->wVariousPulses, before.wVariousPulses);
        EXPECT_EQ(h->wNoiseLevels, before.wNoiseLevels);
        EXPECT_EQ(h->repeats, before.repeats);
        EXPECT_EQ(h->ifComplete, before.ifComplete);
        EXPECT_EQ(h->wPulseValues, before.wPulseValues);
        EXPECT_EQ(h->lpErrors, before.lpErrors);
        EXPECT_EQ(h->lpErrors[28], before.lpErrors[28]);
        EXPECT_EQ(std::vector<int32_t>(h->lpErrorCells, h->lpErrorCells + 6 * 25 * 29), cells);
        EXPECT_EQ(std::vector<int16_t>(h->lpNoiseLevels, h->lpNoiseLevels + 54), values);
        freeRestErrHeader(nullptr, h);
    }
}

// With an unchanged shape init zeroes only lpErrors, table 0, and leaves the other five as they
// were filled. For instance table 2, row 1, column 3 must still hold 2104 from scribble.
TEST(RestErrHeader, InitClearsTheRestoringErrorsOnly)
{
    RestoreErrorHeader *h = getRestErrHeader(nullptr, 4, 3, 10, nullptr);
    ASSERT_NE(h, nullptr);
    scribble(h);
    h->ifComplete = 1;
    ASSERT_EQ(initRestErrHeader(nullptr, 4, 2, 3, 3, 0, 20, 12, h), 1);
    EXPECT_EQ(h->ifComplete, 0);
    EXPECT_EQ(h->repeats, 12);
    for (int t = 0; t < 6; ++t)
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(tableOf(h, t)[k][j], t == 0 ? 0 : 1000 * t + 100 * k + j + 1);
    freeRestErrHeader(nullptr, h);
}

TEST(RestErrHeader, InitOfAnotherShapeLaysOutCleanRows)
{
    // Reserved for 6 x 5 but laid out for 4 x 2, the record takes a 3 x 5
    // grid: rows of the new shape and every table clean.
    RestoreErrorHeader *h = getRestErrHeader(nullptr, 6, 5, 10, nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(getRestErrHeader(nullptr, 4, 2, 10, h), h);
    // Six tables of 4 x 2 leave 48 non-zero cells at the start of the block. The 3 x 5 layout
    // covers the first 90, so old numbers would turn up in its rows unless every table is cleared.
    scribble(h);
    ASSERT_EQ(initRestErrHeader(nullptr, 3, 1, 1, 5, 0, 1, 10, h), 1);
    for (int t = 0; t < 6; ++t)
        for (int k = 0; k < 5; ++k) {
            ASSERT_EQ(tableOf(h, t)[k], h->lpErrorCells + t * 15 + k * 3);
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(tableOf(h, t)[k][j], 0);
        }
    EXPECT_EQ(h->wPulseValues, h->lpNoiseLevels + 5);
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(h->wPulseValues[j], 1 + j);
    freeRestErrHeader(nullptr, h);
}

// Series and task names are looked up independently, so 32 with 1 has a task name but no series
// name. One record takes the cases in turn: after 36, the code 16 must replace the earlier names
// by null instead of leaving them standing.
TEST(RestErrHeader, LabelsNameTheSimulatedCodes)
{
    struct Case {
        uint16_t seriesType, task;
        const char *seriesName, *taskName;
    };
    const Case cases[] = {
        {8, 2, "unknown number of cut-off pulses", "recognition"},
        {4, 4, "unknown number of whole pulses", "joint detection and identification"},
        {40, 40, "unknown number of whole pulses tuples", "recognition"},
        {36, 36, "known number of whole pulses tuples", "detection"},
        {16, 64, nullptr, nullptr},
        {32, 1, nullptr, "detection"},
    };
    RestoreErrorHeader *h = getRestErrHeader(nullptr, 2, 2, 10, nullptr);
    ASSERT_NE(h, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seriesType);
        ASSERT_EQ(addInitRestErrHeader(nullptr, c.seriesType, c.task, 60, 55, h), 1);
        EXPECT_EQ(h->wInfoLevel, 2);
        EXPECT_EQ(h->wSeriesType, c.seriesType);
        EXPECT_EQ(h->wProcessingTask, c.task);
        EXPECT_EQ(h->wMakingEnergyLevel, 60);
        EXPECT_EQ(h->wProcessingEnergyLevel, 55);
        if (c.seriesName)
            EXPECT_STREQ(h->lpSeriesName, c.seriesName);
        else
            EXPECT_EQ(h->lpSeriesName, nullptr);
        if (c.taskName)
            EXPECT_STREQ(h->lpTaskName, c.taskName);
        else
            EXPECT_EQ(h->lpTaskName, nullptr);
    }
    freeRestErrHeader(nullptr, h);

    MessageCapture capture;
    EXPECT_EQ(addInitRestErrHeader(nullptr, 8, 2, 75, 75, nullptr), 0);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "Не определен lpErrorHeader!");
    EXPECT_EQ(capture.messages[0].caption, " addInitRestErrHeader ");
    EXPECT_EQ(capture.messages[0].style, 0u);
}

TEST(RestErrHeader, AboutShowsTheGridAndTwoTables)
{
    RestoreErrorHeader *h = getRestErrHeader(nullptr, 2, 3, 10, nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(initRestErrHeader(nullptr, 2, 6, 4, 3, 0, 5, 10, h), 1);
    // Cell values encode their place, row k in the tens and column j in the units. The message
    // prints the grid turned round, one line per pulse count: the line for 10 reads 1 11 21, as j
    // stays 1 and k runs from 0 to 2.
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 2; ++j) {
            h->lpErrors[k][j] = 10 * k + j;
            h->lpDetectionErrors[k][j] = -(10 * k + j);
        }
    h->ifComplete = 1;

    MessageCapture capture(MSG_IDOK);
    EXPECT_EQ(aboutRestErrHeader(nullptr, h), MSG_IDOK);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].caption, "aboutRestErrHeader Info");
    EXPECT_EQ(capture.messages[0].style, 0u);
    EXPECT_EQ(capture.messages[0].text,
              "lpRestErrorHeader:\n"
              "wReservedPulses: 2\nwVariousPulses: 2\nwReservedLevels: 3\nwNoiseLevels: 3\n"
              "repeats: 10\nifComplete: 1\n"
              "lpNoiseLevels:  0 5 10\n"
              "wPulseValues:  6 10\n"
              "Restoring Errors: \n"
              " 1 [6]:  0 10 20\n"
              " 2 [10]:  1 11 21\n"
              "\n"
              "Detection Errors: \n"
              " 1 [6]:  0 -10 -20\n"
              " 2 [10]:  -1 -11 -21\n"
              "\n");
    freeRestErrHeader(nullptr, h);

    // Clearing first lets the empty list prove that a null record shows nothing and gives 0,
    // whereas freeing null counts as success with 1.
    capture.clear();
    EXPECT_EQ(aboutRestErrHeader(nullptr, nullptr), 0);
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_EQ(freeRestErrHeader(nullptr, nullptr), 1);
}

}  // namespace
