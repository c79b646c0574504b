// Internal commands outside the processing chain: taking the option-list
// values over as settings, and the repaint requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_window.h"

using namespace kvtest;

namespace {

// Sends command ids to the running program window and checks what they change in its globals and
// update region. The first test picks other option values and expects command 211 to move the
// settings while the series already built stays as it was. The second reads the area each command
// invalidates before a paint can serve it, and probes it with points. Both work on the
// process-wide state of one window, so they restore or drain what they disturb.
TEST(Commands, OptionValuesBecomeSettingsWithoutANewSeries)
{
    ASSERT_NE(programWindow(), nullptr);
    const SeriesHeader *series = lpCutOffSeriesHeader;
    ASSERT_NE(series, nullptr);
    // A copy of the samples, because comparing pointers alone would miss a series rebuilt in the
    // same buffer.
    std::vector<int16_t> samples(series->lpNoisyData, series->lpNoisyData + series->dwSeriesSize);
    const uint32_t generator = dwSequenceSeed;

    // Choices count from 1. All three differ from the values in use, so a command that did nothing
    // would fail.
    seriesLengthOptions.chosen = 2;  // 600
    noiseLevelOptions.chosen = 3;    // 50
    lostDataOptions.chosen = 3;      // 50
    EXPECT_TRUE(sendCommand(211).empty());

    struct Value {
        const char *name;
        long long actual, expected;
    } values[] = {
        {"dwSeriesSizeSetting", dwSeriesSizeSetting, 600},
        {"wPulsesMin", wPulsesMin, 3},
        {"wPulsesMax", wPulsesMax, 15},
        {"wPulsesRequested", wPulsesRequested, 9},
        {"wNoiseSetting", wNoiseSetting, 50},
        {"wLostLevelSetting", wLostLevelSetting, 50},
        {"wSavedEnergySetting", wSavedEnergySetting, 50},
        {"wSavedEnergyProcSetting", wSavedEnergyProcSetting, 50},
        // The built copies wait for the next new series.
        {"dwBuiltSeriesSize", dwBuiltSeriesSize, 1200},
        {"wNoiseBuilt", wNoiseBuilt, 20},
        {"wLostLevelBuilt", wLostLevelBuilt, 25},
        {"wSavedEnergyMake", wSavedEnergyMake, 75},
        {"wSavedEnergyProc", wSavedEnergyProc, 75},
        {"wPulsesInSeries", wPulsesInSeries, 14},
        {"dwScreenMode", dwScreenMode, 5},
        {"wSequenceCapacity", wSequenceCapacity, 30},
    };
    for (const Value &v : values)
        EXPECT_EQ(v.actual, v.expected) << v.name;
    EXPECT_EQ(lpCutOffSeriesHeader, series);
    EXPECT_EQ(std::vector<int16_t>(series->lpNoisyData, series->lpNoisyData + series->dwSeriesSize),
              samples);
    // An unmoved seed shows that nothing was drawn from the sequence generator.
    EXPECT_EQ(dwSequenceSeed, generator);

    // Back to 1200, 20 and 25, the values the series was built with, for tests sharing this
    // process.
    seriesLengthOptions.chosen = 3;
    noiseLevelOptions.chosen = 1;
    lostDataOptions.chosen = 2;
    sendCommand(211);
    EXPECT_EQ(dwSeriesSizeSetting, 1200);
    EXPECT_EQ(wPulsesRequested, 18);
}

// The area a command asks to repaint, before any paint serves it.
HRGN requestedBy(int id)
{
    // Waiting messages are served and the client validated first, so that the region holds only
    // what this command adds.
    pumpPending();
    ValidateRect(hMainWnd, nullptr);
    SendMessageA(hMainWnd, WM_COMMAND, static_cast<WPARAM>(id), 0);
    // GetUpdateRgn fills an existing region, hence the empty one. The caller owns the handle and
    // must delete it.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(hMainWnd, region, FALSE);
    return region;
}

TEST(Commands, RepaintRequestsCoverTheirRectangles)
{
    ASSERT_NE(programWindow(), nullptr);
    RECT client;
    GetClientRect(hMainWnd, &client);
    ASSERT_GT(drawingAreaRect.right, 0) << "no paint has laid the window out";
    ASSERT_EQ(wProcessingTask, 2);
    ASSERT_EQ(dwEtalonNumber, 1);
    const RECT area = drawingAreaRect, cell = etalonCellRect[0], slot = selectAllButtonRect;
    const RECT panel = seriesLengthPanelRect, otherCell = etalonCellRect[6];
    const POINT areaRaised = {area.left + 5, area.top - 10};  // the area's top is raised by 10
    const POINT areaInside = {(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    const POINT cellOuter = {cell.left - 1, cell.top - 1};   // the outer frame of a selected cell
    // The frame reaches two pixels past the right and bottom: a cell ending at (177, 176) needs
    // (179, 178) requested.
    const POINT cellFar = {cell.right + 2, cell.bottom + 2};
    const POINT slotInside = {slot.left + 5, slot.top + 5};
    const POINT panelInside = {panel.left + 5, panel.top + 5};
    const POINT otherCellInside = {otherCell.left + 5, otherCell.top + 5};
    const POINT corner = {client.right - 2, client.bottom - 2};
    struct Case {
        int id;
        std::vector<POINT> inside, outside;
    } cases[] = {
        {206, {areaInside, panelInside, slotInside, corner}, {}},
        {212, {cellOuter, cellFar, slotInside}, {otherCellInside, panelInside, areaRaised}},
        {213, {areaRaised, areaInside, slotInside}, {panelInside}},
        {222, {areaRaised, areaInside}, {panelInside, slotInside}},
        {223, {areaRaised, areaInside}, {panelInside, slotInside}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.id);
        HRGN region = requestedBy(c.id);
        for (const POINT &p : c.inside)
            EXPECT_TRUE(PtInRegion(region, p.x, p.y)) << "(" << p.x << ", " << p.y << ") not requested";
        for (const POINT &p : c.outside)
            EXPECT_FALSE(PtInRegion(region, p.x, p.y)) << "(" << p.x << ", " << p.y << ") requested";
        DeleteObject(region);
    }
    // Serves the last request, so that no later test inherits it.
    pumpPending();
}

}  // namespace
