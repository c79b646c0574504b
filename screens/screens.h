// The screens of the workbench and the small painters they share.
//
// Every painter draws into the device context it is given (the paint DC or a
// memory DC), reads the layout of the last paint from app_state.h and uses
// the DC's current font, text colours, pen and brush; a pen or brush it makes
// is deleted before it returns, with the displaced object selected back.
#pragma once

#include <windows.h>

#include <cstdint>

#include "series_header.h"  // PulseHeader

// ---- shared painters ---------------------------------------------------------

// Glyph styles of drawEtalonGlyph; any other non-zero style draws grey.
enum : int32_t { GLYPH_PLAIN = 0, GLYPH_GREY = 1, GLYPH_RED = 2 };

// One etalon as a small labelled plot in box: its letter (etalon k is the
// character 96 + k), an axis, a zero line and the curve of its samples scaled
// so that -amplitude is the plot's bottom and +amplitude its top. The plot
// starts L + L/4 + 1 below the box top (L = dwLineHeight) and is as high as
// the box, so it reaches below it. Returns 1.
int drawEtalonGlyph(HWND hwnd, HDC hdc, const PulseHeader *etalon, int16_t amplitude,
                    int32_t style, const RECT *box);

// Variants kept beside the glyph: the plot indented 10 pixels with the label
// " pulse %d:" and the first seven samples listed at its right; plain with
// the label " %c"; and " %c" on a wider grey background when grey is set.
int drawEtalonGlyphWithValues(HWND hwnd, HDC hdc, const PulseHeader *etalon,
                              int16_t amplitude, const RECT *box);
int drawEtalonGlyphPlain(HWND hwnd, HDC hdc, const PulseHeader *etalon, int16_t amplitude,
                         const RECT *box);
int drawEtalonGlyphGrey(HWND hwnd, HDC hdc, const PulseHeader *etalon, int16_t amplitude,
                        int32_t grey, const RECT *box);

// One radio-style option panel: a frame, the caption on its top edge and one
// circle with its value per option; the chosen option (1-based; out of range
// means the first) gets a black dot when its value is current, else a grey
// one. Fills items[0 .. count-1] with the rectangle of each option row.
// Returns 1.
int drawOptionList(HWND hwnd, HDC hdc, const RECT *panel, RECT *items, const char *caption,
                   int32_t count, const int32_t *values, int32_t chosen, int32_t current);

// Curve of an etalon's samples: from (x, y + h/2) through sample j at
// (x + j * span / (n - 1), y + h - (s_j + A) * h / (2A)) and back to the zero
// line at the last sample, moved by dx, dy. Draws with the current pen.
void drawSampleCurve(HDC hdc, const PulseHeader *etalon, int32_t amplitude, int32_t x,
                     int32_t y, int32_t span, int32_t h, int32_t dx, int32_t dy);

// Outline of a box: (x, y) to (x, y + h) to (x + w, y + h) to (x + w, y) and
// back, with the current pen.
void drawOutline(HDC hdc, int32_t x, int32_t y, int32_t w, int32_t h);

// ---- screens -------------------------------------------------------------------

// Screen 5, the etalon alphabet: a frame around the drawing area and every
// etalon in its cell with its number, energy and curve; selected etalons in
// blue with a triple light-grey frame, the others in dark blue with a single
// mid-grey frame. Returns 1.
int drawEtalons(HWND hwnd, HDC hdc);
