// The run right after the main window was created, and commands that must
// leave it alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_window.h"
#include "chains_header.h"
#include "resource.h"
#include "series_header.h"

using namespace kvtest;

namespace {

// ---- start of a run ------------------------------------------------------------------

TEST(StartState, WindowIsCreatedMaximisedWithoutAnyBox)
{
    HWND w = programWindow();
    ASSERT_NE(w, nullptr);
    // Each box is reported with its own text, so a failed start shows its reason in the test log
    // and not just a count.
    for (const Box &b : startBoxes())
        ADD_FAILURE() << "box at start: [" << b.caption << "] " << b.text;
    EXPECT_EQ(hMainWnd, w);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_TRUE(IsZoomed(w));

    char text[64] = {0};
    GetClassNameA(w, text, sizeof text);
    EXPECT_STREQ(text, "KelvaranMainFrame");
    GetWindowTextA(w, text, sizeof text);
    EXPECT_STREQ(text, "KelvaranMainFrame");
    EXPECT_EQ(GetClassLongPtrA(w, GCL_STYLE), static_cast<ULONG_PTR>(CS_HREDRAW | CS_VREDRAW));
    // WS_OVERLAPPEDWINDOW is several bits. Masking first demands every one of them while leaving
    // others, such as WS_VISIBLE or WS_MAXIMIZE, free to be set.
    EXPECT_EQ(GetWindowLongA(w, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
    EXPECT_NE(GetMenu(w), nullptr);

    // The child edit control of the parameters chart, not yet placed.
    ASSERT_NE(hTminEdit, nullptr);
    EXPECT_EQ(GetDlgItem(w, IDC_TMIN_TEXT), hTminEdit);
    // The same buffer serves each query, so every check has to follow its own call before the next
    // one overwrites the text.
    GetClassNameA(hTminEdit, text, sizeof text);
    EXPECT_STRCASEEQ(text, "Edit");
    GetWindowTextA(hTminEdit, text, sizeof text);
    EXPECT_STREQ(text, "Tmin Text");

    // The font is a stock object owned by the system, so comparing the handles is enough and
    // nothing here has to delete it.
    EXPECT_EQ(hTextFont, static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT)));
    struct Button {
        const char *name;
        HBITMAP handle;
    } buttons[] = {{"Restart", hbmRestart}, {"Exit", hbmExit}, {"Next", hbmNext},
                   {"Select All", hbmSelectAll}, {"Unselect All", hbmUnselectAll}};
    for (const Button &b : buttons) {
        BITMAP bm = {};
        // GetObjectW returns 0 for a null or invalid handle, so this line also proves that the
        // bitmap was loaded. After a failure the sizes below would just be the zeros of bm.
        ASSERT_TRUE(GetObjectW(b.handle, sizeof bm, &bm)) << b.name;
        EXPECT_EQ(bm.bmWidth, 144) << b.name;
        EXPECT_EQ(bm.bmHeight, 32) << b.name;
    }
}

TEST(StartState, SettingsAndCountsHaveTheirStartValues)
{
    ASSERT_NE(programWindow(), nullptr);
    // The settings have different integer types; long long holds them all without loss, and the
    // name lets one loop report each wrong value while still checking the rest. Some entries have
    // to agree with each other: the 30 of wPulsesMax returns in wChainsPulses and in the room of
    // the sequences.
    struct Value {
        const char *name;
        long long actual;
        long long expected;
    } values[] = {
        {"dwScreenMode", dwScreenMode, 5},
        {"wSeriesType", wSeriesType, 8},
        {"wTaskType", wTaskType, 2},
        {"wProcessingTask", wProcessingTask, 2},
        {"wResultsView", wResultsView, 1},
        {"dwSeriesSizeSetting", dwSeriesSizeSetting, 1200},
        {"dwBuiltSeriesSize", dwBuiltSeriesSize, 1200},
        {"seriesLengthOptions.chosen", seriesLengthOptions.chosen, 3},
        {"wTmin", wTmin, 40},
        {"wTmax", wTmax, 181},
        {"wPulsesMin", wPulsesMin, 6},
        {"wPulsesMax", wPulsesMax, 30},
        {"wPulsesRequested", wPulsesRequested, 18},
        {"wPulsesInSeries", wPulsesInSeries, 14},
        {"wNoiseSetting", wNoiseSetting, 20},
        {"wNoiseBuilt", wNoiseBuilt, 20},
        {"noiseLevelOptions.chosen", noiseLevelOptions.chosen, 1},
        {"wLostLevelSetting", wLostLevelSetting, 25},
        {"wLostLevelBuilt", wLostLevelBuilt, 25},
        {"lostDataOptions.chosen", lostDataOptions.chosen, 2},
        {"wSavedEnergySetting", wSavedEnergySetting, 75},
        {"wSavedEnergyMake", wSavedEnergyMake, 75},
        {"wNewSavedEnergyMake", wNewSavedEnergyMake, 75},
        {"wSavedEnergyProcSetting", wSavedEnergyProcSetting, 75},
        {"wSavedEnergyProc", wSavedEnergyProc, 75},
        {"wNewSavedEnergyProc", wNewSavedEnergyProc, 75},
        {"dwEtalonNumber", dwEtalonNumber, 1},
        {"dwEtalonNumberInput", dwEtalonNumberInput, 1},
        {"wChainsCapacity", wChainsCapacity, 10},
        {"wChainsPulses", wChainsPulses, 30},
        // The first series is neither noised nor processed.
        {"wNoiseSeed", wNoiseSeed, 10597},
    };
    for (const Value &v : values)
        EXPECT_EQ(v.actual, v.expected) << v.name;
}

// Etalons are numbered from 1 but stored from index 0, so etalons[0] carries number 1 and
// etalons[19] number 20. The required list holds numbers and not indices: with everything selected
// its entry 0 is 1 and its entry 19 is 20.
TEST(StartState, EveryEtalonIsSelectedAndRequiredInOrder)
{
    ASSERT_NE(programWindow(), nullptr);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(etalonSelected[i], 1) << "etalon " << i + 1;
        ASSERT_NE(etalons[i].lpData, nullptr) << "etalon " << i + 1;
        EXPECT_EQ(etalons[i].wNumber, i + 1);
        EXPECT_EQ(etalons[i].wSize, 20);
    }
    EXPECT_EQ(wRequiredCount, 20);
    EXPECT_EQ(wRequiredCapacity, 20);
    // The loop below reads 20 entries, so a missing list has to stop the test here.
    ASSERT_NE(lpRequiredList, nullptr);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(lpRequiredList[i], i + 1) << "entry " << i;
}

TEST(StartState, MenuMarksSeriesTypeEightAndRecognition)
{
    HWND w = programWindow();
    ASSERT_NE(w, nullptr);
    struct Item {
        int id;
        bool checked;
    } items[] = {
        {IDM_TYPE_UNFIXED_CUTOFF, true},   {IDM_TYPE_UNFIXED_WHOLE, false},
        {IDM_TYPE_FIXED_WHOLE, false},     {IDM_TYPE_FIXED_CUTOFF, false},
        {IDM_TYPE_FIXED_TUPLES, false},    {IDM_TYPE_UNFIXED_TUPLES, false},
        {IDM_TASK_RECOGNITION, true},      {IDM_TASK_JOINT, false},
        {IDM_TASK_DETECTION, false},       {IDM_TASK_SERIES_PROCESSING, false},
    };
    HMENU menu = GetMenu(w);
    for (const Item &item : items) {
        // GetMenuState gives -1 for an id that the menu lacks. That value has every bit set, the
        // checked bit included, so a missing item must be told apart before its mark is read.
        EXPECT_NE(GetMenuState(menu, item.id, MF_BYCOMMAND), static_cast<UINT>(-1))
            << "menu item " << item.id << " missing";
        EXPECT_EQ(menuChecked(w, item.id), item.checked) << "menu item " << item.id;
    }
}

TEST(StartState, SequencesAndChainsHaveRoomForThirtyPulses)
{
    ASSERT_NE(programWindow(), nullptr);
    // These stop the test on a mismatch because the loop below reads 30 slots of both arrays.
    ASSERT_EQ(wSequenceCapacity, 30);
    ASSERT_EQ(wSequenceEditCapacity, 30);
    ASSERT_NE(lpSequence, nullptr);
    ASSERT_NE(lpSequenceEdit, nullptr);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(lpSequence[i], 1) << "slot " << i;
        EXPECT_EQ(lpSequenceEdit[i], 1) << "slot " << i;
    }
    ASSERT_NE(lpChainsHeader, nullptr);
    EXPECT_EQ(lpChainsHeader->wMaxSize, 10);
    EXPECT_EQ(lpChainsHeader->wMaxPulses, 30);
}

TEST(StartState, FirstSeriesHasFourteenPulsesAndNoNoise)
{
    ASSERT_NE(programWindow(), nullptr);
    const SeriesHeader *s = lpCutOffSeriesHeader;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->dwSeriesSize, 1200u);
    EXPECT_EQ(s->wImpulseQuantity, 14);
    EXPECT_EQ(s->wTmin, 40);
    EXPECT_EQ(s->wTmax, 181);
    ASSERT_NE(s->lpPureData, nullptr);
    ASSERT_NE(s->lpNoisyData, nullptr);
    // Equal pure and noisy samples would also be found in two blocks of zeros; counting the
    // samples that are not zero shows that pulses were really laid into the series.
    int nonZero = 0;
    for (uint32_t i = 0; i < s->dwSeriesSize; ++i) {
        // Stops at the first difference, so a noised series gives one message instead of up to
        // 1200.
        ASSERT_EQ(s->lpNoisyData[i], s->lpPureData[i]) << "sample " << i;
        nonZero += s->lpPureData[i] != 0;
    }
    EXPECT_GT(nonZero, 0) << "the pulses are missing from the series";
    // Every pulse carries an etalon of the sequence (all 1 at start).
    for (int p = 0; p < s->wImpulseQuantity; ++p)
        EXPECT_EQ(s->lpPulseEtalons[p], 1) << "pulse " << p;
}

TEST(StartState, ExitCommandReleasesTheRunAndEndsTheLoop)
{
    // Runs last in its process: everything above has read the start state.
    HWND w = programWindow();
    ASSERT_NE(w, nullptr);
    // Kept from before the command, because the check below needs the old handle whatever the exit
    // does to the global.
    HWND edit = hTminEdit;
    // Takes away a quit message from earlier, so that the one found after the command must come
    // from the command itself.
    takeQuitMessage();
    std::vector<Box> boxes = sendCommand(204);
    for (const Box &b : boxes)
        ADD_FAILURE() << "box: [" << b.caption << "] " << b.text;
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_TRUE(takeQuitMessage());
    EXPECT_EQ(lpCutOffSeriesHeader, nullptr);
    EXPECT_EQ(lpChainsHeader, nullptr);
    EXPECT_EQ(lpRequiredList, nullptr);
    // The counts have to fall together with their pointers: loops elsewhere run up to the count,
    // and a count left at 20 beside a null list would send them through it.
    EXPECT_EQ(wRequiredCount, 0);
    EXPECT_EQ(lpSequence, nullptr);
    EXPECT_EQ(wSequenceCapacity, 0);
    EXPECT_EQ(lpSequenceEdit, nullptr);
    EXPECT_EQ(wSequenceEditCapacity, 0);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(etalons[i].lpData, nullptr) << "etalon " << i + 1;
}

// ---- commands without an action -------------------------------------------------------

// Everything a command could change, as named numbers.
std::vector<std::pair<std::string, long long>> runState()
{
    // The entries come in a fixed order, but their number depends on the run: list slots, series
    // values and chain counts are added only while their owner is held. Two snapshots can
    // therefore be compared by index only once their sizes are known to agree.
    std::vector<std::pair<std::string, long long>> v;
    auto add = [&](const std::string &name, long long value) { v.emplace_back(name, value); };
    add("dwScreenMode", dwScreenMode);
    add("wSeriesType", wSeriesType);
    add("wTaskType", wTaskType);
    add("wProcessingTask", wProcessingTask);
    add("wResultsView", wResultsView);
    add("dwSeriesSizeSetting", dwSeriesSizeSetting);
    add("dwBuiltSeriesSize", dwBuiltSeriesSize);
    add("wTmin", wTmin);
    add("wTmax", wTmax);
    add("wNoiseSetting", wNoiseSetting);
    add("wNoiseBuilt", wNoiseBuilt);
    add("wLostLevelSetting", wLostLevelSetting);
    add("wLostLevelBuilt", wLostLevelBuilt);
    add("wSavedEnergyMake", wSavedEnergyMake);
    add("wSavedEnergyProc", wSavedEnergyProc);
    add("wPulsesMin", wPulsesMin);
    add("wPulsesMax", wPulsesMax);
    add("wPulsesRequested", wPulsesRequested);
    add("wPulsesInSeries", wPulsesInSeries);
    add("dwEtalonNumber", dwEtalonNumber);
    add("wRequiredCount", wRequiredCount);
    add("wSequenceCapacity", wSequenceCapacity);
    add("wChainsPulses", wChainsPulses);
    add("bDialogOk", bDialogOk);
    add("wNoiseSeed", wNoiseSeed);
    add("dwSequenceSeed", dwSequenceSeed);
    add("wPulseCountSeed", wPulseCountSeed);
    add("wPositionSeed", wPositionSeed);
    add("seriesLengthOptions.chosen", seriesLengthOptions.chosen);
    add("noiseLevelOptions.chosen", noiseLevelOptions.chosen);
    add("lostDataOptions.chosen", lostDataOptions.chosen);
    // The addresses go in as numbers. A series or header that was released and made again
    // elsewhere with the same contents then still counts as a change.
    add("series", reinterpret_cast<intptr_t>(lpCutOffSeriesHeader));
    add("chains", reinterpret_cast<intptr_t>(lpChainsHeader));
    for (int i = 0; i < 20; ++i)
        add("etalonSelected[" + std::to_string(i) + "]", etalonSelected[i]);
    // The pointer is part of the loop condition, so a null list adds no entries even when its
    // count is not zero.
    for (int i = 0; i < wRequiredCount && lpRequiredList; ++i)
        add("lpRequiredList[" + std::to_string(i) + "]", lpRequiredList[i]);
    // The whole room of the sequence is recorded, not just the slots used by the current pulses,
    // so a write behind the last pulse is noticed too.
    for (int i = 0; i < wSequenceCapacity && lpSequence; ++i)
        add("lpSequence[" + std::to_string(i) + "]", lpSequence[i]);
    if (const SeriesHeader *s = lpCutOffSeriesHeader) {
        add("series pulses", s->wImpulseQuantity);
        long long sum = 0;
        for (uint32_t i = 0; i < s->dwSeriesSize; ++i)
            sum = sum * 31 + s->lpNoisyData[i] + 7 * s->lpPureData[i];
        add("series samples", sum);
    }
    if (const ChainsHeader *c = lpChainsHeader) {
        add("chains labelled", c->wInfoLevel);
        add("chains stored", c->wPretenders);
    }
    return v;
}

TEST(NoAction, CommandsWithoutAnActionChangeNothing)
{
    ASSERT_NE(programWindow(), nullptr);
    struct Command {
        const char *name;
        WPARAM wParam;
        LPARAM lParam;
    } commands[] = {
        {"edit notification", MAKEWPARAM(IDC_TMIN_TEXT, EN_CHANGE), reinterpret_cast<LPARAM>(hTminEdit)},
        {"Create Series... without action", IDM_ELSE_CREATE_SERIES, 0},
        {"207", 207, 0},
        {"217", 217, 0},
        {"219", 219, 0},
        {"220", 220, 0},
        {"206 (repaint only)", 206, 0},
        {"unknown id 300", 300, 0},
        {"unknown id 40100", 40100, 0},
    };
    for (const Command &c : commands) {
        SCOPED_TRACE(c.name);
        // Taken anew for each command, so a change made by one is not reported again under the
        // names of those after it.
        auto before = runState();
        // Has to exist before the message is sent, as the box would open during the call.
        BoxCatcher boxes;
        // SendMessageA returns once the window procedure is done. Pumping afterwards lets posted
        // messages and repaints run too, so their effects are inside the second snapshot.
        SendMessageA(hMainWnd, WM_COMMAND, c.wParam, c.lParam);
        pumpPending();
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.summary();
        auto after = runState();
        // The loop indexes both lists with one counter, so a list that grew or shrank ends the
        // test here.
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(after[i].second, before[i].second) << after[i].first;
    }
}

}  // namespace
