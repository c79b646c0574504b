// The first pass of the processing chain in a run: the new sequence drawn
// from the fresh generator, the series built, noised, processed and labelled.
// Each suite runs in a process of its own, so the generator is fresh.
#include <gtest/gtest.h>

#include <vector>

#include "app_window.h"
#include "chains_header.h"

using namespace kvtest;

namespace {

// What one whole pass leaves behind, whatever the task.
void expectWholePass(uint16_t task)
{
    EXPECT_EQ(wProcessingTask, task);
    EXPECT_EQ(dwScreenMode, 6);
    EXPECT_EQ(wResultsView, 1);
    const SeriesHeader *s = lpCutOffSeriesHeader;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->dwSeriesSize, 1200u);
    EXPECT_EQ(wPulsesInSeries, s->wImpulseQuantity);
    int differing = 0;
    for (uint32_t i = 0; i < s->dwSeriesSize; ++i)
        differing += s->lpNoisyData[i] != s->lpPureData[i];
    EXPECT_GT(differing, 600) << "noise of level 20 was not added";
    EXPECT_NE(wNoiseSeed, 10597) << "the noise stream did not advance";
    ASSERT_NE(lpChainsHeader, nullptr);
    EXPECT_EQ(lpChainsHeader->wInfoLevel, 2);
    EXPECT_EQ(lpChainsHeader->wSeriesType, 8);
    EXPECT_EQ(lpChainsHeader->wProcessingTask, task);
    EXPECT_GT(lpChainsHeader->wPretenders, 0) << "processing stored no chain";
}

TEST(FirstSequenceJoint, DrawsFromTheWholeRequiredList)
{
    ASSERT_NE(programWindow(), nullptr);
    wTaskType = 4;  // joint detection and identification
    std::vector<Box> boxes = sendCommand(205);
    for (const Box &b : boxes)
        ADD_FAILURE() << "box: [" << b.caption << "] " << b.text;
    const uint16_t first[10] = {6, 9, 12, 13, 17, 6, 15, 10, 11, 19};
    ASSERT_GE(wSequenceCapacity, 30);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(lpSequence[i], first[i]) << "slot " << i;
    for (int i = 0; i < 30; ++i) {
        EXPECT_GE(lpSequence[i], 1) << "slot " << i;
        EXPECT_LE(lpSequence[i], 20) << "slot " << i;
    }
    expectWholePass(4);
}

TEST(FirstSequenceRecognition, EverySlotTakesTheEtalonOfTheFirst)
{
    ASSERT_NE(programWindow(), nullptr);
    ASSERT_EQ(wTaskType, 2);
    std::vector<Box> boxes = sendCommand(205);
    for (const Box &b : boxes)
        ADD_FAILURE() << "box: [" << b.caption << "] " << b.text;
    ASSERT_GE(wSequenceCapacity, 30);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(lpSequence[i], 6) << "slot " << i;
    expectWholePass(2);
    const SeriesHeader *s = lpCutOffSeriesHeader;
    ASSERT_NE(s, nullptr);
    for (int p = 0; p < s->wImpulseQuantity; ++p)
        EXPECT_EQ(s->lpPulseEtalons[p], 6) << "pulse " << p;
}

}  // namespace
