// Etalon glyphs: one etalon as a small labelled plot, shared by the alphabet
// panels of several screens; and the curve and outline helpers of the screens.
#include <cstdio>
#include <cstring>

#include "app_state.h"
#include "screens.h"

namespace {

const COLORREF kGlyphRed = RGB(255, 0, 0);
const COLORREF kGlyphGrey = RGB(163, 163, 163);
const COLORREF kGlyphWhite = RGB(255, 255, 255);

void textAt(HDC hdc, int32_t x, int32_t y, const char *text) {
    TextOutA(hdc, x, y, text, static_cast<int>(std::strlen(text)));
}

// Letter of an etalon: etalon 1 is 'a'.
char etalonLetter(const PulseHeader *etalon) {
    // Works by adding to the ASCII code: 1 + 96 = 97 is 'a' and 26 gives 'z'. Numbers outside
    // 1..26 are not checked and give other characters.
    return static_cast<char>(etalon->wNumber + 96);
}

// Axis, zero line (reaching 5 pixels past the plot) and curve; drawn thick
// when thick is set.
void drawPlot(HDC hdc, const PulseHeader *etalon, int32_t A, int32_t x, int32_t y, int32_t w,
              int32_t h, bool thick) {
    MoveToEx(hdc, x, y, nullptr);
    LineTo(hdc, x, y + h);
    MoveToEx(hdc, x, y + h / 2, nullptr);
    LineTo(hdc, x + w + 5, y + h / 2);
    drawSampleCurve(hdc, etalon, A, x, y, w, h, 0, 0);
    // The two extra passes shift the curve one pixel right and one pixel up; the axis and zero
    // line stay single.
    if (thick) {
        drawSampleCurve(hdc, etalon, A, x, y, w, h, 1, 0);
        drawSampleCurve(hdc, etalon, A, x, y, w, h, 0, -1);
    }
}

// The plot of a glyph: plain with the current pen, or white and thick on a
// background (GDI Rectangle bounds) of the style's colour.
void drawStyledPlot(HDC hdc, const PulseHeader *etalon, int32_t A, int32_t style, int32_t x,
                    int32_t y, int32_t w, int32_t h, const RECT &background) {
    // Returns before any pen is made, so the caller's pen draws the plot and the background is
    // ignored.
    if (style == GLYPH_PLAIN) {
        drawPlot(hdc, etalon, A, x, y, w, h, false);
        return;
    }
    const COLORREF colour = style == GLYPH_RED ? kGlyphRed : kGlyphGrey;
    HPEN fillPen = CreatePen(PS_SOLID, 1, colour);
    HBRUSH fillBrush = CreateSolidBrush(colour);
    // The DC's own pen is kept here until the end. Pen and brush share one colour so that
    // Rectangle leaves no contrasting border.
    HGDIOBJ oldPen = SelectObject(hdc, fillPen);
    HGDIOBJ oldBrush = SelectObject(hdc, fillBrush);
    Rectangle(hdc, background.left, background.top, background.right, background.bottom);
    SelectObject(hdc, oldBrush);
    DeleteObject(fillBrush);

    HPEN whitePen = CreatePen(PS_SOLID, 1, kGlyphWhite);
    // Selecting the white pen displaces the fill pen, which can then be deleted; a GDI pen must
    // not be deleted while a DC still holds it.
    SelectObject(hdc, whitePen);
    DeleteObject(fillPen);
    drawPlot(hdc, etalon, A, x, y, w, h, true);
    SelectObject(hdc, oldPen);
    DeleteObject(whitePen);
}

}  // namespace

// The sides lie w and h away from (x, y), so x = 10 with w = 20 touches columns 10 to 30. LineTo
// leaves out its end point, but each next side starts there, and the last one ends on the first
// pixel drawn.
void drawOutline(HDC hdc, int32_t x, int32_t y, int32_t w, int32_t h) {
    MoveToEx(hdc, x, y, nullptr);
    LineTo(hdc, x, y + h);
    LineTo(hdc, x + w, y + h);
    LineTo(hdc, x + w, y);
    LineTo(hdc, x, y);
}

void drawSampleCurve(HDC hdc, const PulseHeader *etalon, int32_t amplitude, int32_t x,
                     int32_t y, int32_t span, int32_t h, int32_t dx, int32_t dy) {
    if (etalon == nullptr || etalon->lpData == nullptr || etalon->wSize == 0) return;
    const int32_t n = etalon->wSize;
    // n samples have n - 1 gaps, which puts the last sample exactly at x + span: 5 samples over
    // 100 pixels fall at 0, 25, 50, 75 and 100. The 1 avoids a division by zero.
    const int64_t steps = n > 1 ? n - 1 : 1;  // a single sample sits on the axis
    const int32_t zero = y + h / 2;
    MoveToEx(hdc, x + dx, zero + dy, nullptr);
    int32_t px = x;
    for (int32_t j = 0; j < n; ++j) {
        px = x + static_cast<int32_t>(j * static_cast<int64_t>(span) / steps);
        int32_t py = zero;  // an amplitude of 0 leaves nothing to scale by
        if (amplitude != 0) {
            const int64_t s = etalon->lpData[j];
            // With y = 10, h = 40 and amplitude 100, samples -100, 0 and 100 give 50, 30 and 10.
            // Samples beyond the amplitude are not clipped and leave the plot.
            py = y + h - static_cast<int32_t>((s + amplitude) * h / (2 * int64_t{amplitude}));
        }
        LineTo(hdc, px + dx, py + dy);
    }
    // px still holds the last sample's column, so the closing line drops straight to the zero
    // line.
    LineTo(hdc, px + dx, zero + dy);
}

// etalon must not be null, since its number is read for the label. With null sample data the axis
// and zero line still appear, without a curve.
int drawEtalonGlyph(HWND hwnd, HDC hdc, const PulseHeader *etalon, int16_t amplitude,
                    int32_t style, const RECT *box) {
    (void)hwnd;
    const int32_t L = dwLineHeight;
    const int32_t x = box->left;
    const int32_t y0 = box->top + 1;
    const int32_t w = box->right - box->left;
    const int32_t h = box->bottom - box->top;

    char label[16];
    std::snprintf(label, sizeof label, " %c ", etalonLetter(etalon));
    textAt(hdc, x, y0 + 1, label);

    const int32_t y = y0 + L + (L >> 2);
    // The margins hold what drawPlot adds around the plot: the zero line's 5 extra pixels at the
    // right and the curve copy moved up by one.
    const RECT background = {x - 3, y - 1, x + w + 6, y + h + 1};
    drawStyledPlot(hdc, etalon, amplitude, style, x, y, w, h, background);
    return 1;
}

int drawEtalonGlyphWithValues(HWND hwnd, HDC hdc, const PulseHeader *etalon,
                              int16_t amplitude, const RECT *box) {
    (void)hwnd;
    const int32_t L = dwLineHeight;
    const int32_t x = box->left + 10;
    const int32_t labelY = box->top + 2;
    // Measured from the indented x, so the plot still ends at the box's right edge.
    const int32_t w = box->right - x;
    const int32_t h = box->bottom - box->top;

    char text[32];
    std::snprintf(text, sizeof text, " pulse %d:", etalon->wNumber);
    textAt(hdc, x, labelY, text);

    const int32_t y = labelY + L + (L >> 1);
    drawSampleCurve(hdc, etalon, amplitude, x, y, w, h, 0, 0);

    // drawSampleCurve makes its own null check, but this loop reads the samples directly.
    if (etalon->lpData != nullptr) {
        const int32_t shown = etalon->wSize < 7 ? etalon->wSize : 7;
        for (int32_t j = 0; j < shown; ++j) {
            std::snprintf(text, sizeof text, "%d. %d", j + 1, etalon->lpData[j]);
            // The list stands 10 pixels right of the box, with rows L - 2 apart: for L = 16, the
            // seventh is 84 pixels below the label.
            textAt(hdc, x + w + 10, labelY + j * (L - 2), text);
        }
    }
    return 1;
}

int drawEtalonGlyphPlain(HWND hwnd, HDC hdc, const PulseHeader *etalon, int16_t amplitude,
                         const RECT *box) {
    // A grey of 0 selects the plain style, so the caller's current pen draws the plot.
    return drawEtalonGlyphGrey(hwnd, hdc, etalon, amplitude, 0, box);
}

int drawEtalonGlyphGrey(HWND hwnd, HDC hdc, const PulseHeader *etalon, int16_t amplitude,
                        int32_t grey, const RECT *box) {
    (void)hwnd;
    const int32_t L = dwLineHeight;
    const int32_t x = box->left + 10;
    const int32_t y0 = box->top + 1;
    const int32_t w = box->right - x;
    const int32_t h = box->bottom - box->top;

    char label[16];
    std::snprintf(label, sizeof label, " %c", etalonLetter(etalon));
    textAt(hdc, x, y0 + 1, label);

    const int32_t y = y0 + L + (L >> 2);
    const RECT background = {x - 3, y - 3, x + w + 8, y + h + 3};
    drawStyledPlot(hdc, etalon, amplitude, grey != 0 ? GLYPH_GREY : GLYPH_PLAIN, x, y, w, h,
                   background);
    return 1;
}
