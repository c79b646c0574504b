// Passes of the processing chain: where they end early, and what a pass
// takes over from the settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_window.h"
#include "alloc.h"
#include "chains_header.h"

using namespace kvtest;

namespace {

// Runs each test against the one program window of the process, whose run state lives in globals.
// A test that changes a setting uses Scoped so that the value returns, but the series a pass
// builds stays for the next test. SetUp keeps such a series whatever its length and builds one
// only when none is left, so a test that needs a series made from the current settings sends
// command 205 itself.
class Chain : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(programWindow(), nullptr);
        // Each test starts from a built series on the alphabet screen.
        dwScreenMode = 5;
        if (!lpCutOffSeriesHeader) {
            // The pass moves on to another screen, so the mode is set again afterwards.
            sendCommand(205);
            dwScreenMode = 5;
        }
        ASSERT_NE(lpCutOffSeriesHeader, nullptr);
    }
    static std::vector<int16_t> noisy()
    {
        const SeriesHeader *s = lpCutOffSeriesHeader;
        return s ? std::vector<int16_t>(s->lpNoisyData, s->lpNoisyData + s->dwSeriesSize)
                 : std::vector<int16_t>();
    }
};

TEST_F(Chain, NothingHappensWhileNoEtalonIsRequired)
{
    Scoped<uint16_t> none(wRequiredCount, 0);
    std::vector<uint16_t> sequence(lpSequence, lpSequence + wSequenceCapacity);
    // Snapshots of the seeds, the sequence and the samples: equal values afterwards show that the
    // pass ended before it generated anything.
    const uint32_t generator = dwSequenceSeed;
    const int16_t noise = wNoiseSeed;
    const uint16_t pulseCount = wPulseCountSeed;
    std::vector<int16_t> samples = noisy();
    const uint16_t inSeries = wPulsesInSeries;

    EXPECT_TRUE(sendCommand(205).empty());
    EXPECT_EQ(dwScreenMode, 5);
    EXPECT_EQ(dwSequenceSeed, generator);
    EXPECT_EQ(wNoiseSeed, noise);
    EXPECT_EQ(wPulseCountSeed, pulseCount);
    EXPECT_EQ(wPulsesInSeries, inSeries);
    EXPECT_EQ(std::vector<uint16_t>(lpSequence, lpSequence + wSequenceCapacity), sequence);
    EXPECT_EQ(noisy(), samples);
}

TEST_F(Chain, TupleTaskWithoutItsSubsetsShowsTheSubsetScreen)
{
    // The task alone decides the effective type: task 2 gives 40 and task 1 gives 36, also where
    // the series type says the other one, as in the first and last rows.
    struct Case {
        uint16_t task, seriesType, effective;
    } cases[] = {{2, 36, 40}, {2, 40, 40}, {1, 36, 36}, {1, 40, 36}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "task " << c.task << " series type " << c.seriesType);
        Scoped<uint16_t> task(wTaskType, c.task);
        Scoped<uint16_t> type(wSeriesType, c.seriesType);
        // Assigns the variable its own value; the point is the restore, because the pass
        // overwrites it.
        Scoped<uint16_t> effective(wProcessingTask, wProcessingTask);
        dwScreenMode = 5;
        ASSERT_NE(lpChainsHeader, nullptr);
        const uint16_t labelType = lpChainsHeader->wSeriesType;
        const uint16_t labelTask = lpChainsHeader->wProcessingTask;
        const uint16_t stored = lpChainsHeader->wPretenders;

        std::vector<Box> boxes = sendCommand(205);
        EXPECT_TRUE(boxes.empty()) << boxes.size() << " box(es), first: "
                                   << (boxes.empty() ? "" : boxes[0].text);
        EXPECT_EQ(wProcessingTask, c.effective);
        EXPECT_EQ(dwScreenMode, 9);
        EXPECT_EQ(lpChainsHeader->wSeriesType, labelType);
        EXPECT_EQ(lpChainsHeader->wProcessingTask, labelTask);
        EXPECT_EQ(lpChainsHeader->wPretenders, stored);
        dwScreenMode = 5;
    }
    // Back to a single-etalon series for the tests that follow.
    sendCommand(205);
    // The Scoped values ended with the loop, so this pass ran with the original settings; mode 6
    // marks a pass that went through.
    EXPECT_EQ(dwScreenMode, 6);
}

std::string boxTexts(const std::vector<Box> &boxes)
{
    std::string out;
    for (const Box &b : boxes)
        out += "[" + b.caption + "] " + b.text + "\n";
    return out;
}

// The last box of a failed build and what the failure leaves.
void expectSeriesNotBuilt(const std::vector<Box> &boxes, int16_t noiseBefore)
{
    // A fatal assertion leaves only this helper, but it keeps back() from being called on an empty
    // list.
    ASSERT_FALSE(boxes.empty());
    const Box &b = boxes.back();
    EXPECT_EQ(b.caption, "CM_INFO");
    EXPECT_EQ(b.text, "Не могу создать ряд!");
    // A seam record has a style and no buttons, a real window has buttons and no style.
    if (b.throughSeam)
        EXPECT_EQ(b.style & 0x0Fu, static_cast<unsigned>(MB_OK));
    else
        EXPECT_EQ(b.buttons, std::vector<int>{IDOK});
    EXPECT_EQ(b.owner, hMainWnd);
    EXPECT_EQ(lpCutOffSeriesHeader, nullptr);
    EXPECT_EQ(dwScreenMode, 5) << "the pass went on after the failed build";
    EXPECT_EQ(wNoiseSeed, noiseBefore) << "noise was added to a missing series";

    // Processing again without a series: nothing to process, no fault.
    std::vector<Box> again = sendCommand(210);
    EXPECT_EQ(lpCutOffSeriesHeader, nullptr);
    EXPECT_EQ(wNoiseSeed, noiseBefore);
    EXPECT_EQ(dwScreenMode, 5);
    for (const Box &a : again)
        EXPECT_NE(a.caption, " About ChainsHeader ") << a.text;
}

TEST_F(Chain, SeriesWithoutAFittingPulseCountIsReported)
{
    const int16_t noise = wNoiseSeed;
    {
        // No pulse count fits: at least (1201 + 19) / 20 = 61, at most
        // (1201 - 20 + 20) / 20 = 60, with distances that are valid.
        Scoped<int32_t> size(dwSeriesSizeSetting, 1201);
        // One sample decides it: by the same formulas a size of 1200 gives 1219 / 20 = 60 and 1200
        // / 20 = 60, so a count of 60 would fit.
        Scoped<uint16_t> tmin(wTmin, 20);
        Scoped<uint16_t> tmax(wTmax, 20);
        std::vector<Box> boxes = sendCommand(205);
        EXPECT_EQ(boxes.size(), 1u) << "the synthesis reports nothing of its own here; shown:\n"
                                    << boxTexts(boxes);
        expectSeriesNotBuilt(boxes, noise);
    }
    // With bounds that fit, the next pass builds a series again.
    sendCommand(205);
    ASSERT_NE(lpCutOffSeriesHeader, nullptr);
    EXPECT_EQ(dwScreenMode, 6);
}

TEST_F(Chain, SeriesWithoutMemoryIsReported)
{
    const int16_t noise = wNoiseSeed;
    {
        // A longer series than the record holds needs new storage, which fails.
        Scoped<int32_t> size(dwSeriesSizeSetting, 1210);
        // The failure is meant for this one command; it is lifted before the checks, which send a
        // further command, and before the rebuild below.
        allocFailFrom(1);
        std::vector<Box> boxes = sendCommand(216);
        allocFailAt(0);
        EXPECT_GE(boxes.size(), 2u) << "the synthesis reports the lack of memory first";
        expectSeriesNotBuilt(boxes, noise);
    }
    sendCommand(205);
    ASSERT_NE(lpCutOffSeriesHeader, nullptr);
    // 1200 is the restored setting, not the 1210 that failed.
    EXPECT_EQ(lpCutOffSeriesHeader->dwSeriesSize, 1200u);
    EXPECT_EQ(dwScreenMode, 6);
}

TEST_F(Chain, RequestOutsideTheBoundsGivesTheMiddleCount)
{
    Scoped<uint16_t> type(wSeriesType, 1);  // known number of whole pulses
    Scoped<uint16_t> request(wPulsesRequested, 40);
    EXPECT_TRUE(sendCommand(205).empty());
    EXPECT_EQ(wPulsesMin, 6);
    EXPECT_EQ(wPulsesMax, 30);
    // The request of 40 lies above the upper bound of 30, and the result is the middle, (6 + 30) /
    // 2 = 18, not the nearest bound. The request itself stays at 40, so the setting is not
    // corrected.
    EXPECT_EQ(wPulsesInSeries, 18);
    EXPECT_EQ(wPulsesRequested, 40);
    ASSERT_NE(lpCutOffSeriesHeader, nullptr);
    EXPECT_EQ(lpCutOffSeriesHeader->wImpulseQuantity, 18);
    EXPECT_EQ(dwScreenMode, 6);
}

TEST_F(Chain, DrawnCountReplacesTheRequestForUnknownCounts)
{
    for (uint16_t type : {4, 8}) {
        SCOPED_TRACE(type);
        Scoped<uint16_t> seriesType(wSeriesType, type);
        EXPECT_TRUE(sendCommand(205).empty());
        ASSERT_NE(lpCutOffSeriesHeader, nullptr);
        EXPECT_EQ(wPulsesInSeries, lpCutOffSeriesHeader->wImpulseQuantity);
        // The count is drawn, so it can only be checked against the bounds and the header; it goes
        // to wPulsesInSeries while the request keeps its 18.
        EXPECT_GE(wPulsesInSeries, wPulsesMin);
        EXPECT_LE(wPulsesInSeries, wPulsesMax);
        EXPECT_EQ(wPulsesRequested, 18);
    }
}

TEST_F(Chain, SettingsBecomeTheValuesOfTheNewSeries)
{
    Scoped<int32_t> size(dwSeriesSizeSetting, 600);
    Scoped<int16_t> noiseSetting(wNoiseSetting, 35);
    Scoped<int16_t> lost(wLostLevelSetting, 50);
    Scoped<uint16_t> make(wSavedEnergySetting, 50);
    Scoped<uint16_t> proc(wSavedEnergyProcSetting, 50);
    EXPECT_TRUE(sendCommand(205).empty());
    EXPECT_EQ(dwBuiltSeriesSize, 600);
    EXPECT_EQ(wNoiseBuilt, 35);
    EXPECT_EQ(wLostLevelBuilt, 50);
    EXPECT_EQ(wSavedEnergyMake, 50);
    EXPECT_EQ(wSavedEnergyProc, 50);
    // Half the length halves the bounds: 3 to 15 where 1200 samples give 6 to 30.
    EXPECT_EQ(wPulsesMin, 3);
    EXPECT_EQ(wPulsesMax, 15);
    ASSERT_NE(lpCutOffSeriesHeader, nullptr);
    EXPECT_EQ(lpCutOffSeriesHeader->dwSeriesSize, 600u);
    EXPECT_EQ(dwScreenMode, 6);
    ASSERT_NE(lpChainsHeader, nullptr);
    EXPECT_EQ(lpChainsHeader->wMakingEnergyLevel, 50);
    EXPECT_EQ(lpChainsHeader->wProcessingEnergyLevel, 50);
}

TEST_F(Chain, ProcessingTheSameDataAddsNoNewNoise)
{
    // Builds a series with the current settings first, so the snapshots below belong to the data
    // that command 210 processes.
    EXPECT_TRUE(sendCommand(205).empty());
    const int16_t noise = wNoiseSeed;
    const uint32_t generator = dwSequenceSeed;
    std::vector<int16_t> samples = noisy();
    // Reset so that the 6 expected below can only come from the second pass.
    dwScreenMode = 5;
    EXPECT_TRUE(sendCommand(210).empty());
    EXPECT_EQ(wNoiseSeed, noise);
    EXPECT_EQ(dwSequenceSeed, generator);
    EXPECT_EQ(noisy(), samples);
    EXPECT_EQ(dwScreenMode, 6);
    EXPECT_EQ(wResultsView, 1);
}

TEST_F(Chain, RepaintAfterProcessingClearsEveryDirtyPanel)
{
    for (int32_t keep : {0, 1}) {
        SCOPED_TRACE(keep);
        Scoped<int32_t> noErase(bNoEraseRepaint, keep);
        bSeriesLengthPanelDirty = bNoiseLevelPanelDirty = bLostDataPanelDirty = bButtonColumnDirty = 1;
        // Sent directly, not through sendCommand(), whose pump would serve the paint and leave no
        // update region for the check below.
        SendMessageA(hMainWnd, WM_COMMAND, 218, 0);
        EXPECT_EQ(bSeriesLengthPanelDirty, 0);
        EXPECT_EQ(bNoiseLevelPanelDirty, 0);
        EXPECT_EQ(bLostDataPanelDirty, 0);
        EXPECT_EQ(bButtonColumnDirty, 0);
        EXPECT_EQ(bNoEraseRepaint, keep) << "only the paint of the series view clears it";
        RECT update;
        EXPECT_TRUE(GetUpdateRect(hMainWnd, &update, FALSE)) << "no repaint was requested";
        // The paint is served while bNoEraseRepaint is still under this round's Scoped, before the
        // old value is put back.
        pumpPending();
    }
}

}  // namespace
