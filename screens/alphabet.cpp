// Screen 5: the etalon alphabet, one etalon per cell of the grid laid out by
// the paint, the etalons taking part in processing set off from the others.
#include <cstdio>
#include <cstring>

#include "app_state.h"
#include "screens.h"

namespace {

const COLORREF kSelectedCurve = RGB(0, 0, 255);
const COLORREF kUnselectedCurve = RGB(0, 0, 127);
const COLORREF kSelectedFrame = RGB(163, 163, 163);
const COLORREF kUnselectedFrame = RGB(127, 127, 127);

// Sum of the squared samples, in 32-bit arithmetic as the label shows it.
int32_t etalonEnergy(const PulseHeader &etalon) {
    uint32_t sum = 0;  // unsigned to wrap like the 32-bit sum without overflow faults
    for (int32_t j = 0; j < etalon.wSize; ++j) {
        const int32_t s = etalon.lpData[j];
        sum += static_cast<uint32_t>(s * s);
    }
    return static_cast<int32_t>(sum);
}

}  // namespace

int drawEtalons(HWND hwnd, HDC hdc) {
    (void)hwnd;
    const int32_t L = dwLineHeight;
    const int32_t A = wEtalonAmplitude;

    const RECT &area = drawingAreaRect;
    drawOutline(hdc, area.left, area.top, area.right - area.left + 1, area.bottom - area.top + 1);

    // The four pens of the alphabet, made once per paint rather than per cell.
    HPEN curvePen[2] = {CreatePen(PS_SOLID, 1, kUnselectedCurve), CreatePen(PS_SOLID, 1, kSelectedCurve)};
    HPEN framePen[2] = {CreatePen(PS_SOLID, 1, kUnselectedFrame), CreatePen(PS_SOLID, 1, kSelectedFrame)};

    const int32_t cellW = wEtalonCellWidth;
    const int32_t cellH = wEtalonCellHeight;
    const int32_t count = wEtalonCount < int32_t{ETALON_SLOTS} ? wEtalonCount : int32_t{ETALON_SLOTS};
    for (int32_t i = 0; i < count; ++i) {
        const RECT &c = etalonCellRect[i];
        const PulseHeader &etalon = etalons[i];
        const bool selected = etalonSelected[i] == 1;

        // An etalon that could not be made shows only its cell frame.
        if (etalon.lpData != nullptr) {
            const int32_t x = c.left + 5;
            int32_t y = c.top + 5;
            const int32_t w = wEtalonBoxWidth;
            const int32_t h = wEtalonBoxHeight - L;

            char label[48];
            std::snprintf(label, sizeof label, " pulse %d [%d]", etalon.wNumber,
                          static_cast<int>(etalonEnergy(etalon)));
            TextOutA(hdc, x, y, label, static_cast<int>(std::strlen(label)));
            y += L;

            MoveToEx(hdc, x, y, nullptr);
            LineTo(hdc, x, y + h);
            MoveToEx(hdc, x, y + h / 2, nullptr);
            LineTo(hdc, x + w - 1, y + h / 2);

            HGDIOBJ oldPen = SelectObject(hdc, curvePen[selected]);
            drawSampleCurve(hdc, &etalon, A, x, y, w - 6, h, 0, 0);
            drawSampleCurve(hdc, &etalon, A, x, y, w - 6, h, 1, 0);
            drawSampleCurve(hdc, &etalon, A, x, y, w - 6, h, 0, -1);
            SelectObject(hdc, oldPen);
        }

        HGDIOBJ oldPen = SelectObject(hdc, framePen[selected]);
        drawOutline(hdc, c.left, c.top, cellW, cellH);
        if (selected) {
            drawOutline(hdc, c.left + 1, c.top + 1, cellW - 2, cellH - 2);
            drawOutline(hdc, c.left - 1, c.top - 1, cellW + 2, cellH + 2);
        }
        SelectObject(hdc, oldPen);
    }
    for (HPEN pen : curvePen) DeleteObject(pen);
    for (HPEN pen : framePen) DeleteObject(pen);
    return 1;
}
