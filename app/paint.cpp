// The paint dispatcher: on every paint the whole layout is computed anew from
// the client rectangle, then the screen of the current mode, its bitmap
// buttons and the option-list panels are drawn.
#include <windows.h>

#include "app_state.h"
#include "screens.h"

static const int kButtonWidth = 144;
static const int kButtonHeight = 32;

static RECT buttonAt(LONG right, LONG top)
{
    RECT r;
    r.left = right - 154;
    r.top = top;
    r.right = right - 11;
    r.bottom = top + kButtonHeight - 1;
    return r;
}

// Detection and the tuple tasks have no Select All / Unselect All slot.
static bool hasSelectSlot()
{
    return wProcessingTask != 1 && wProcessingTask != 36 && wProcessingTask != 40;
}

static void layoutButtons(LONG R, LONG B)
{
    exitButtonRect = buttonAt(R, B - 42);
    nextButtonRect = buttonAt(R, B - 84);
    LONG slot = B - 126;
    if (hasSelectSlot()) {
        selectAllButtonRect = buttonAt(R, slot);
        unselectAllButtonRect = selectAllButtonRect;
        slot -= 42;
    }
    restartButtonRect = buttonAt(R, slot);
    slot -= 42;
    buttonColumnRect.left = R - 154;
    buttonColumnRect.top = slot;
    buttonColumnRect.right = R - 11;
    buttonColumnRect.bottom = B - 95;
}

// Drawing area and etalon grid. When the client area is too small for cells
// of 10 pixels (the boxes, 10 smaller, would be negative), the cells are
// stored with zero size (rectangles that no point hits). Returns 1 when the boxes are large enough
// for a screen to be drawn into the area.
static int layoutDrawingArea(LONG L, LONG T, LONG R, LONG B)
{
    const int count = wEtalonCount < ETALON_SLOTS ? int(wEtalonCount) : int(ETALON_SLOTS);
    int rows = 1;
    while (rows * (rows + 1) < count) ++rows;
    const int columns = rows + 1;

    const int32_t availableWidth = R - L - 173;
    const int32_t availableHeight = B - T - 19;
    int32_t cellWidth = (availableWidth - 10 * (columns + 1)) / columns;
    int32_t cellHeight = (availableHeight - 10 * (rows + 1)) / rows;
    if (cellWidth < 10 || cellHeight < 10) cellWidth = cellHeight = 0;
    wEtalonCellWidth = static_cast<uint16_t>(cellWidth);
    wEtalonCellHeight = static_cast<uint16_t>(cellHeight);
    wEtalonBoxWidth = static_cast<uint16_t>(cellWidth > 10 ? cellWidth - 10 : 0);
    wEtalonBoxHeight = static_cast<uint16_t>(cellHeight > 10 ? cellHeight - 10 : 0);
    // A curve spans the box width less 6 and is drawn below a label line.
    const int fits = wEtalonBoxWidth > 6 && wEtalonBoxHeight > dwLineHeight;

    drawingAreaRect.left = L + 10;
    drawingAreaRect.top = T + 10;
    drawingAreaRect.right = drawingAreaRect.left + columns * (wEtalonCellWidth + 10) + 10 - 1;
    drawingAreaRect.bottom = drawingAreaRect.top + rows * (wEtalonCellHeight + 10) + 10 - 1;

    LONG x = drawingAreaRect.left + 10;
    LONG y = drawingAreaRect.top + 10;
    for (int i = 0; i < count; ++i) {
        etalonCellRect[i].left = x;
        etalonCellRect[i].top = y;
        etalonCellRect[i].right = x + wEtalonCellWidth - 1;
        etalonCellRect[i].bottom = y + wEtalonCellHeight - 1;
        x += wEtalonCellWidth + 10;
        if ((i + 1) % columns == 0) {
            x = drawingAreaRect.left + 10;
            y += wEtalonCellHeight + 10;
        }
    }
    return fits;
}

// memory: a memory DC compatible with hdc, or nullptr (nothing is drawn).
static void blitButton(HDC hdc, HDC memory, HBITMAP bitmap, const RECT &where)
{
    if (bitmap == nullptr || memory == nullptr) return;
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(hdc, where.left, where.top, kButtonWidth, kButtonHeight, memory, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
}

static void blitSelectSlot(HDC hdc, HDC memory)
{
    if (!hasSelectSlot()) return;
    int selected = 0;
    for (int i = 0; i < wEtalonCount && i < ETALON_SLOTS; ++i)
        if (etalonSelected[i] == 1) ++selected;
    bShowSelectAll = 2 * selected <= wEtalonCount ? 1 : 0;
    blitButton(hdc, memory, bShowSelectAll ? hbmSelectAll : hbmUnselectAll, selectAllButtonRect);
}

// Draws the screen of the current mode (when the grid fits) and its buttons,
// all blitted through one memory DC.
static void drawScreen(HWND window, HDC hdc, int fits)
{
    switch (dwScreenMode) {
    case 5:
        if (fits) drawEtalons(window, hdc);
        break;
    case 6:
        if (wResultsView != 2) bNoEraseRepaint = 0;
        break;
    case 9:
    case 10:
        break;
    default:
        return;  // no screen and no buttons
    }
    HDC memory = CreateCompatibleDC(hdc);
    if (dwScreenMode == 6) blitButton(hdc, memory, hbmRestart, restartButtonRect);
    blitButton(hdc, memory, hbmNext, nextButtonRect);
    blitButton(hdc, memory, hbmExit, exitButtonRect);
    blitSelectSlot(hdc, memory);
    if (memory != nullptr) DeleteDC(memory);
}

static void drawPanel(HWND window, HDC hdc, RECT *panel, LONG top, LONG R, RECT *items,
                      const char *caption, OptionList &list, int32_t current)
{
    panel->left = drawingAreaRect.right + 10;
    panel->right = R - 10;
    panel->top = top;
    panel->bottom = top + 6 * dwLineHeight;
    if (panel->right <= panel->left) {
        // No room right of the drawing area: no panel, and no item a click can hit.
        for (int i = 0; i < 3; ++i) items[i] = RECT{0, 0, -1, -1};
        return;
    }
    drawOptionList(window, hdc, panel, items, caption, list.count, list.values, list.chosen, current);
}

static void drawPanels(HWND window, HDC hdc, LONG R)
{
    drawPanel(window, hdc, &seriesLengthPanelRect, drawingAreaRect.top, R, seriesLengthItemRect,
              " series length: ", seriesLengthOptions, dwBuiltSeriesSize);
    drawPanel(window, hdc, &noiseLevelPanelRect, seriesLengthPanelRect.bottom + dwLineHeight, R,
              noiseLevelItemRect, " noise level: ", noiseLevelOptions, wNoiseBuilt);
    if (wSeriesType == 2 || wSeriesType == 8)
        drawPanel(window, hdc, &lostDataPanelRect, noiseLevelPanelRect.bottom + dwLineHeight, R,
                  lostDataItemRect, " lost data level: ", lostDataOptions, wLostLevelBuilt);
}

void paintMainWindow(HWND window, HDC hdc)
{
    RECT client;
    GetClientRect(window, &client);

    hOldFont = hTextFont != nullptr ? static_cast<HFONT>(SelectObject(hdc, hTextFont)) : nullptr;
    GetTextMetricsA(hdc, &textMetric);
    dwLineHeight = textMetric.tmHeight + textMetric.tmExternalLeading - 1;
    dwAveCharWidth = textMetric.tmAveCharWidth;

    layoutButtons(client.right, client.bottom);
    const int fits = layoutDrawingArea(client.left, client.top, client.right, client.bottom);
    drawScreen(window, hdc, fits);
    drawPanels(window, hdc, client.right);

    if (hOldFont != nullptr) SelectObject(hdc, hOldFont);
}

void onPaint(HWND window)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(window, &ps);
    if (hdc != nullptr) paintMainWindow(window, hdc);
    EndPaint(window, &ps);
}
