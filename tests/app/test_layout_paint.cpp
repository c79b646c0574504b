// The layout of a 1024 x 700 client area, and the pixels of the alphabet
// screen, the option panels and the bitmap buttons painted there.
#include <gtest/gtest.h>

#include <string>

#include "app_window.h"

using namespace kvtest;

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kDarkBlue = RGB(0, 0, 127);
const COLORREF kLightGrey = RGB(163, 163, 163);
const COLORREF kMidGrey = RGB(127, 127, 127);

RECT rect(long l, long t, long r, long b)
{
    RECT x = {l, t, r, b};
    return x;
}

::testing::AssertionResult sameRect(const RECT &actual, const RECT &expected)
{
    if (EqualRect(&actual, &expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << rectText(actual) << " instead of " << rectText(expected);
}

// Every test of this suite paints a 1024 x 700 client area.
class LayoutPaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = programWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(setClientSize(window, 1024, 700));
    }
    Image paint()
    {
        BoxCatcher boxes;
        Image img = paintAndGrab(window);
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.summary();
        EXPECT_EQ(img.width, 1024);
        EXPECT_EQ(img.height, 700);
        return img;
    }
    // Pixels of img at (x, y) that differ from the bitmap.
    static int differences(const Image &img, int x, int y, HBITMAP bitmap)
    {
        Image bm = bitmapImage(bitmap);
        if (bm.width != 144 || bm.height != 32)
            return -1;
        int n = 0;
        for (int j = 0; j < bm.height; ++j)
            for (int i = 0; i < bm.width; ++i)
                n += img.at(x + i, y + j) != bm.at(i, j);
        return n;
    }
    HWND window = nullptr;
};

TEST_F(LayoutPaint, RectanglesOfA1024By700ClientArea)
{
    ASSERT_EQ(wProcessingTask, 2);
    paint();
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    const int L = tm.tmHeight + tm.tmExternalLeading - 1;
    EXPECT_EQ(dwLineHeight, L);
    EXPECT_EQ(dwAveCharWidth, tm.tmAveCharWidth);
    EXPECT_EQ(textMetric.tmHeight, tm.tmHeight);

    EXPECT_TRUE(sameRect(exitButtonRect, rect(870, 658, 1013, 689)));
    EXPECT_TRUE(sameRect(nextButtonRect, rect(870, 616, 1013, 647)));
    EXPECT_TRUE(sameRect(selectAllButtonRect, rect(870, 574, 1013, 605)));
    EXPECT_TRUE(sameRect(unselectAllButtonRect, rect(870, 574, 1013, 605)));
    EXPECT_TRUE(sameRect(restartButtonRect, rect(870, 532, 1013, 563)));
    EXPECT_TRUE(sameRect(buttonColumnRect, rect(870, 490, 1013, 605)));

    EXPECT_EQ(wEtalonCellWidth, 158);
    EXPECT_EQ(wEtalonCellHeight, 157);
    EXPECT_EQ(wEtalonBoxWidth, 148);
    EXPECT_EQ(wEtalonBoxHeight, 147);
    EXPECT_TRUE(sameRect(drawingAreaRect, rect(10, 10, 859, 687)));
    for (int i = 0; i < 20; ++i) {
        const long x = 20 + 168 * (i % 5), y = 20 + 167 * (i / 5);
        EXPECT_TRUE(sameRect(etalonCellRect[i], rect(x, y, x + 157, y + 156))) << "cell " << i + 1;
    }
    EXPECT_TRUE(sameRect(etalonCellRect[0], rect(20, 20, 177, 176)));
    EXPECT_TRUE(sameRect(etalonCellRect[5], rect(20, 187, 177, 343)));

    EXPECT_TRUE(sameRect(seriesLengthPanelRect, rect(869, 10, 1014, 10 + 6 * L)));
    EXPECT_TRUE(sameRect(noiseLevelPanelRect, rect(869, 10 + 7 * L, 1014, 10 + 13 * L)));
    EXPECT_TRUE(sameRect(lostDataPanelRect, rect(869, 10 + 14 * L, 1014, 10 + 20 * L)));
    const int row = L + L / 2;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const long top = 10 + row * (i + 1);
        EXPECT_TRUE(sameRect(seriesLengthItemRect[i], rect(879, top, 1005, top + row - 1)));
        EXPECT_TRUE(sameRect(noiseLevelItemRect[i], rect(879, top + 7 * L, 1005, top + 7 * L + row - 1)));
        EXPECT_TRUE(sameRect(lostDataItemRect[i], rect(879, top + 14 * L, 1005, top + 14 * L + row - 1)));
    }

    // Detection (of single etalons or of tuples) and tuple recognition have
    // no Select/Unselect slot: Restart moves down into it.
    for (uint16_t t : {1, 36, 40}) {
        SCOPED_TRACE(t);
        Scoped<uint16_t> task(wProcessingTask, t);
        paint();
        EXPECT_TRUE(sameRect(restartButtonRect, rect(870, 574, 1013, 605)));
        EXPECT_TRUE(sameRect(buttonColumnRect, rect(870, 532, 1013, 605)));
        EXPECT_TRUE(sameRect(exitButtonRect, rect(870, 658, 1013, 689)));
        EXPECT_TRUE(sameRect(nextButtonRect, rect(870, 616, 1013, 647)));
    }
    paint();
}

TEST_F(LayoutPaint, GridRowsAndColumnsFollowTheEtalonCount)
{
    struct Case {
        uint16_t count;
        int cellWidth, cellHeight;
        RECT area;
        RECT last;  // the cell of the last etalon
    } cases[] = {
        {1, 410, 661, rect(10, 10, 859, 690), rect(20, 20, 429, 680)},   // 1 row, 2 columns
        {3, 270, 325, rect(10, 10, 859, 689), rect(580, 20, 849, 344)},  // 2 rows, 3 columns
        {20, 158, 157, rect(10, 10, 859, 687), rect(692, 521, 849, 677)}, // 4 rows, 5 columns
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " etalons");
        {
            Scoped<uint16_t> count(wEtalonCount, c.count);
            paint();
            EXPECT_EQ(wEtalonCellWidth, c.cellWidth);
            EXPECT_EQ(wEtalonCellHeight, c.cellHeight);
            EXPECT_TRUE(sameRect(drawingAreaRect, c.area));
            EXPECT_TRUE(sameRect(etalonCellRect[c.count - 1], c.last));
        }
    }
    paint();
}

TEST_F(LayoutPaint, AlphabetShowsSelectedAndUnselectedEtalons)
{
    ASSERT_EQ(dwScreenMode, 5);
    Scoped<int16_t> second(etalonSelected[1], 0);
    Image img = paint();
    const int L = dwLineHeight;
    ASSERT_GT(L, 0);

    // The frame around the drawing area; its right and bottom lines lie one
    // pixel outside the area.
    EXPECT_EQ(img.at(10, 300), kBlack);
    EXPECT_EQ(img.at(860, 300), kBlack);
    EXPECT_EQ(img.at(400, 10), kBlack);
    EXPECT_EQ(img.at(400, 688), kBlack);
    EXPECT_EQ(img.at(11, 300), kWhite);
    EXPECT_EQ(img.at(855, 300), kWhite);
    EXPECT_EQ(img.at(861, 300), kWhite);
    EXPECT_EQ(img.at(400, 689), kWhite);

    // Etalon 1, selected: three light-grey outlines at, inside and outside the cell.
    const int y = 100;
    for (int x : {19, 20, 21, 177, 178, 179})
        EXPECT_EQ(img.at(x, y), kLightGrey) << "x " << x;
    for (int x : {18, 22, 176, 180})
        EXPECT_EQ(img.at(x, y), kWhite) << "x " << x;
    for (int yy : {19, 20, 21, 176, 177, 178})
        EXPECT_EQ(img.at(100, yy), kLightGrey) << "y " << yy;
    // Etalon 2, not selected: one mid-grey outline.
    for (int x : {188, 346})
        EXPECT_EQ(img.at(x, y), kMidGrey) << "x " << x;
    for (int x : {187, 189, 345, 347})
        EXPECT_EQ(img.at(x, y), kWhite) << "x " << x;

    // Curves: blue for the selected, dark blue for the other.
    const int top = 25 + L, h = 147 - L;
    const RECT plot1 = rect(25, top - 2, 175, top + h + 2);
    const RECT plot2 = rect(193, top - 2, 343, top + h + 2);
    EXPECT_GT(img.count(plot1, kBlue), 100);
    EXPECT_EQ(img.count(plot1, kDarkBlue), 0);
    EXPECT_GT(img.count(plot2, kDarkBlue), 100);
    EXPECT_EQ(img.count(plot2, kBlue), 0);

    // The curve spans box width - 6 = 142 pixels right of the axis (and the
    // thick copy one more); the zero line runs to box width - 1.
    int minX = 10000, maxX = -1;
    for (int yy = plot1.top; yy < plot1.bottom; ++yy)
        for (int x = plot1.left; x < plot1.right; ++x)
            if (img.at(x, yy) == kBlue) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    EXPECT_GE(minX, 25);
    EXPECT_LE(minX, 26);
    EXPECT_GE(maxX, 165);
    EXPECT_LE(maxX, 168);
    const int zero = top + h / 2;
    EXPECT_EQ(img.at(170, zero), kBlack);
    EXPECT_EQ(img.at(171, zero), kBlack);
    EXPECT_EQ(img.at(172, zero), kWhite);
    // The axis, and the label " pulse 1 [E]" above the plot.
    int axis = 0;
    for (int yy = top; yy < top + h; ++yy)
        axis += img.at(25, yy) == kBlack;
    EXPECT_GT(axis, h / 2);
    EXPECT_GT(img.count(rect(25, 25, 173, 25 + L), kBlack), 20);
    EXPECT_EQ(img.count(rect(22, 25, 25, 25 + L), kBlack), 0) << "label left of the box";
}

TEST_F(LayoutPaint, OptionPanelsMarkTheChosenValue)
{
    const int L = dwLineHeight > 0 ? dwLineHeight : 12;
    const int row = L + L / 2;
    // Centre of the circle of option i of a panel whose top is panelTop.
    auto centre = [&](int panelTop, int i) {
        POINT p = {879 + L / 2, panelTop + row * (i + 1) + L / 2};
        return p;
    };
    struct Case {
        int chosen;
        int marked;      // option with the dot
        COLORREF dot;    // black when its value is the one in use (1200)
    } cases[] = {
        {3, 2, kBlack}, {2, 1, kLightGrey}, {1, 0, kLightGrey}, {0, 0, kLightGrey}, {4, 0, kLightGrey},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "chosen " << c.chosen);
        Scoped<int32_t> chosen(seriesLengthOptions.chosen, c.chosen);
        Image img = paint();
        for (int i = 0; i < 3; ++i) {
            POINT p = centre(10, i);
            EXPECT_EQ(img.at(p.x, p.y), i == c.marked ? c.dot : kWhite) << "option " << i;
            EXPECT_EQ(img.at(879, p.y), kBlack) << "circle of option " << i;
            EXPECT_GT(img.count(rect(879 + 2 * L, p.y - L / 2, 1005, p.y + L / 2 + 1), kBlack), 5)
                << "value of option " << i;
        }
    }
    Image img = paint();
    // The series-length frame: x 869 to 1015, y 10 to 11 + 6L.
    EXPECT_EQ(img.at(869, 10 + 3 * L), kBlack);
    EXPECT_EQ(img.at(1015, 10 + 3 * L), kBlack);
    EXPECT_EQ(img.at(940, 11 + 6 * L), kBlack);
    EXPECT_EQ(img.at(1010, 10), kBlack);
    EXPECT_EQ(img.at(868, 10 + 3 * L), kWhite);
    EXPECT_EQ(img.at(1016, 10 + 3 * L), kWhite);
    // Noise 20 and lost data 25 are chosen and in use.
    POINT noise = centre(10 + 7 * L, 0), lost = centre(10 + 14 * L, 1);
    EXPECT_EQ(img.at(noise.x, noise.y), kBlack);
    EXPECT_EQ(img.at(lost.x, lost.y), kBlack);
    EXPECT_EQ(img.at(869, 10 + 17 * L), kBlack) << "lost-data panel frame";

    // Series types without lost data have no such panel; its rectangle stays.
    {
        RECT kept = lostDataPanelRect;
        Scoped<uint16_t> type(wSeriesType, 1);
        Image whole = paint();
        EXPECT_TRUE(sameRect(lostDataPanelRect, kept));
        RECT panel = rect(kept.left - 5, kept.top - L / 2, kept.right + 5, kept.bottom + 5);
        EXPECT_EQ(whole.countOther(panel, kWhite), 0);
    }
    paint();
}

TEST_F(LayoutPaint, ButtonsAreCopiedUnchangedIntoTheirSlots)
{
    ASSERT_EQ(dwScreenMode, 5);
    struct Case {
        int selected;  // etalons 1..selected are selected
        int showSelectAll;
    } cases[] = {{20, 0}, {11, 0}, {10, 1}, {0, 1}};
    int16_t saved[20];
    std::copy(etalonSelected, etalonSelected + 20, saved);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << " selected");
        for (int i = 0; i < 20; ++i)
            etalonSelected[i] = i < c.selected ? 1 : 0;
        Image img = paint();
        EXPECT_EQ(bShowSelectAll, c.showSelectAll);
        EXPECT_EQ(differences(img, 870, 616, hbmNext), 0) << "Next";
        EXPECT_EQ(differences(img, 870, 658, hbmExit), 0) << "Exit";
        EXPECT_EQ(differences(img, 870, 574, c.showSelectAll ? hbmSelectAll : hbmUnselectAll), 0)
            << "Select/Unselect";
        // The alphabet shows no Restart button.
        EXPECT_EQ(img.countOther(rect(870, 532, 1014, 564), kWhite), 0) << "Restart";
    }
    std::copy(saved, saved + 20, etalonSelected);

    // Detection and tuple recognition show no Select/Unselect slot.
    for (uint16_t t : {1, 36, 40}) {
        SCOPED_TRACE(t);
        Scoped<uint16_t> task(wProcessingTask, t);
        Image img = paint();
        EXPECT_EQ(img.countOther(rect(870, 532, 1014, 606), kWhite), 0);
        EXPECT_EQ(differences(img, 870, 616, hbmNext), 0) << "Next";
    }
    paint();
}

TEST_F(LayoutPaint, ScreensSevenAndEightDrawOnlyThePanels)
{
    for (int mode : {7, 8}) {
        SCOPED_TRACE(mode);
        Scoped<int32_t> screen(dwScreenMode, mode);
        Image img = paint();
        EXPECT_EQ(img.countOther(rect(0, 0, 864, 700), kWhite), 0) << "drawing area";
        EXPECT_EQ(img.countOther(rect(865, 480, 1024, 700), kWhite), 0) << "button column";
        EXPECT_EQ(img.at(869, 10 + 3 * dwLineHeight), kBlack) << "series-length panel";
    }
    paint();
}

TEST_F(LayoutPaint, ResultsScreenAddsTheRestartButton)
{
    // Runs last in its process: it processes a series.
    EXPECT_TRUE(sendCommand(205).empty());
    ASSERT_EQ(dwScreenMode, 6);
    ASSERT_TRUE(setClientSize(window, 1024, 700));
    struct Case {
        uint16_t task, seriesType;
        bool areaBlank;  // series processing draws no series of a tuple type
    } cases[] = {{2, 8, false}, {64, 36, true}, {64, 8, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "task " << c.task << " series type " << c.seriesType);
        Scoped<uint16_t> task(wProcessingTask, c.task);
        Scoped<uint16_t> type(wSeriesType, c.seriesType);
        bNoEraseRepaint = 1;
        Image img = paint();
        EXPECT_EQ(bNoEraseRepaint, 0) << "the series view keeps the no-erase request";
        EXPECT_EQ(differences(img, 870, 532, hbmRestart), 0) << "Restart";
        EXPECT_EQ(differences(img, 870, 616, hbmNext), 0) << "Next";
        EXPECT_EQ(differences(img, 870, 658, hbmExit), 0) << "Exit";
        EXPECT_EQ(differences(img, 870, 574, hbmUnselectAll), 0) << "Unselect All";
        if (c.areaBlank) {
            EXPECT_EQ(img.countOther(rect(0, 0, 864, 700), kWhite), 0);
        }
    }
    // Other screens leave the no-erase request alone.
    Scoped<int32_t> screen(dwScreenMode, 5);
    bNoEraseRepaint = 1;
    paint();
    EXPECT_EQ(bNoEraseRepaint, 1);
    bNoEraseRepaint = 0;
}

}  // namespace
