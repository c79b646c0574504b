// Option-list panel: a framed column of radio-style options with the chosen
// one marked, and the rectangle of each option kept for the mouse handlers.
#include <cstdio>
#include <cstring>

#include "app_state.h"
#include "screens.h"

int drawOptionList(HWND hwnd, HDC hdc, const RECT *panel, RECT *items, const char *caption,
                   int32_t count, const int32_t *values, int32_t chosen, int32_t current) {
    (void)hwnd;
    const int32_t L = dwLineHeight;
    int32_t x = panel->left;
    int32_t y = panel->top;
    const int32_t w = panel->right - panel->left + 1;
    const int32_t h = panel->bottom - panel->top + 1;

    drawOutline(hdc, x, y, w, h);

    x = panel->left + 10;
    int32_t d = (L + 1) >> 3;  // inset of the dot inside its circle
    if (d == 0) d = 1;

    // The caption sits on the frame's top edge.
    if (caption != nullptr)
        TextOutA(hdc, x - 5, y - (L >> 1), caption, static_cast<int>(std::strlen(caption)));

    const int32_t row = L + (L >> 1);
    y += row;
    for (int32_t i = 0; i < count; ++i) {
        Ellipse(hdc, x, y, x + L, y + L);
        char text[24];
        std::snprintf(text, sizeof text, " %5d ", static_cast<int>(values[i]));
        TextOutA(hdc, x + 2 * L, y, text, static_cast<int>(std::strlen(text)));
        items[i] = RECT{x, y, x + w - 20, y + row - 1};
        y += row;
    }
    if (count <= 0) return 1;

    int32_t k = chosen - 1;
    if (k < 0 || k >= count) k = 0;
    // Black: the chosen value is the one in use; grey: chosen, not yet applied.
    HBRUSH dot = CreateSolidBrush(values[k] == current ? RGB(0, 0, 0) : RGB(163, 163, 163));
    HGDIOBJ oldBrush = SelectObject(hdc, dot);
    Ellipse(hdc, items[k].left + d, items[k].top + d, items[k].left + L - d, items[k].top + L - d);
    SelectObject(hdc, oldBrush);
    DeleteObject(dot);
    return 1;
}
