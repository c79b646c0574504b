// The sequence arrays and the chains header grow with the most pulses that
// fit, keep what they held, and never shrink.
#include <gtest/gtest.h>

#include <vector>

#include "app_window.h"
#include "chains_header.h"

using namespace kvtest;

namespace {

TEST(RoomRule, RoomGrowsWithTheMostPulsesAndNeverShrinks)
{
    ASSERT_NE(programWindow(), nullptr);
    ASSERT_EQ(wSequenceCapacity, 30);
    ASSERT_EQ(wSequenceEditCapacity, 30);
    ASSERT_EQ(wChainsPulses, 30);

    // Entries that tell old slots from new ones.
    for (int i = 0; i < 30; ++i) {
        lpSequence[i] = static_cast<uint16_t>(1 + i % 20);
        lpSequenceEdit[i] = static_cast<uint16_t>(20 - i % 20);
    }
    Scoped<int32_t> fill(dwEtalonNumberInput, 7);

    // Tmin 20 with N = 1200: (1200 - 20 + 20) / 20 = 60 pulses fit.
    wTmin = 20;
    EXPECT_TRUE(sendCommand(211).empty());
    ASSERT_EQ(wPulsesMax, 60);
    ASSERT_EQ(wSequenceCapacity, 60);
    ASSERT_EQ(wSequenceEditCapacity, 60);
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lpSequence[i], i < 30 ? 1 + i % 20 : 7);
        EXPECT_EQ(lpSequenceEdit[i], i < 30 ? 20 - i % 20 : 7);
    }
    EXPECT_EQ(wChainsPulses, 60);
    ASSERT_NE(lpChainsHeader, nullptr);
    EXPECT_EQ(lpChainsHeader->wMaxPulses, 60);
    EXPECT_EQ(lpChainsHeader->wMaxSize, 10);

    // Back to Tmin 40: 30 pulses fit, the room stays.
    const uint16_t *sequence = lpSequence;
    const uint16_t *edit = lpSequenceEdit;
    const ChainsHeader *chains = lpChainsHeader;
    std::vector<uint16_t> held(lpSequence, lpSequence + 60);
    wTmin = 40;
    EXPECT_TRUE(sendCommand(211).empty());
    EXPECT_EQ(wPulsesMax, 30);
    EXPECT_EQ(wSequenceCapacity, 60);
    EXPECT_EQ(wSequenceEditCapacity, 60);
    EXPECT_EQ(wChainsPulses, 60);
    EXPECT_EQ(lpSequence, sequence);
    EXPECT_EQ(lpSequenceEdit, edit);
    EXPECT_EQ(lpChainsHeader, chains);
    EXPECT_EQ(std::vector<uint16_t>(lpSequence, lpSequence + 60), held);

    // A new series with the larger room is built with at most 30 pulses.
    EXPECT_TRUE(sendCommand(205).empty());
    EXPECT_EQ(wSequenceCapacity, 60);
    ASSERT_NE(lpCutOffSeriesHeader, nullptr);
    EXPECT_EQ(lpCutOffSeriesHeader->wImpulseQuantity, wPulsesInSeries);
    EXPECT_LE(wPulsesInSeries, 30);
}

}  // namespace
