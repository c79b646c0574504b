/*
 * Manages a record of six error tables, each with a row per noise level and a column per pulse
 * count, plus the two lists of axis values. getRestErrHeader comes first: it allocates or reuses
 * three blocks (axis values, row pointers, cells) and points the tables into them.
 * initRestErrHeader then fills the axes, reshaping the grid if needed, and addInitRestErrHeader
 * sets the run labels. The table pointers are views into shared blocks, so the record is released
 * as a whole through freeRestErrHeader.
 */
#include "rest_error_header.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "alloc.h"
#include "chains_header.h"

namespace {

const int kTables = 6;

void releaseCells(RestoreErrorHeader *h)
{
    kvFree(h->lpErrorCells);
    h->lpErrorCells = nullptr;
}

// The pulse counts lie in the same block behind the noise levels, so one free serves both and both
// pointers must be cleared.
void releaseValues(RestoreErrorHeader *h)
{
    kvFree(h->lpNoiseLevels);
    h->lpNoiseLevels = nullptr;
    h->wPulseValues = nullptr;
}

// Only lpErrors owns the row block; the other five pointers point into it and would dangle if they
// were kept.
void releaseRows(RestoreErrorHeader *h)
{
    kvFree(h->lpErrors);
    h->lpErrors = h->lpDetectionErrors = h->lpSpareErrors1 = nullptr;
    h->lpRecognitionErrors = h->lpSpareErrors2 = h->lpSpareErrors3 = nullptr;
}

void releaseBlocks(RestoreErrorHeader *h)
{
    releaseCells(h);
    releaseRows(h);
    releaseValues(h);
}

// Also runs on a half-built record, whose missing blocks are null, so it relies on kvFree
// accepting null.
void releaseAll(RestoreErrorHeader *h)
{
    releaseBlocks(h);
    kvFree(h);
}

// Points the pulse counts, the six tables and their rows at the blocks for
// P columns and L rows. The blocks always have room for this shape.
void layOut(RestoreErrorHeader *h, uint16_t P, uint16_t L)
{
    // The pulse counts start right after the L noise levels, so another L moves them and the old
    // axis values lose their meaning.
    h->wPulseValues = h->lpNoiseLevels + L;
    int32_t **rows = h->lpErrors;
    int32_t ***tables[kTables] = {&h->lpErrors,           &h->lpDetectionErrors, &h->lpSpareErrors1,
                                  &h->lpRecognitionErrors, &h->lpSpareErrors2,    &h->lpSpareErrors3};
    const std::size_t tableCells = static_cast<std::size_t>(P) * L;
    for (int t = 0; t < kTables; ++t) {
        // With P = 4 and L = 3, table 2 takes row pointers 6 to 8 and cells 24 to 35, and its row
        // 1 starts at cell 28. Table 0 starts at the block itself, so lpErrors stays the pointer
        // to free.
        int32_t **tableRows = rows + static_cast<std::size_t>(t) * L;
        int32_t *cells = h->lpErrorCells + t * tableCells;
        for (uint16_t i = 0; i < L; ++i)
            tableRows[i] = cells + static_cast<std::size_t>(i) * P;
        *tables[t] = tableRows;
    }
}

void zeroContents(RestoreErrorHeader *h, uint16_t P, uint16_t L)
{
    std::memset(h->lpNoiseLevels, 0, (static_cast<std::size_t>(P) + L) * sizeof(int16_t));
    std::memset(h->lpErrorCells, 0, kTables * static_cast<std::size_t>(P) * L * sizeof(int32_t));
}

void say(OwnerWnd owner, const char *text, const char *caption)
{
    showMessage(owner, text, caption, MSG_OK);
}

// The piece holds 31 characters and a longer one is cut, so long titles are appended to the text
// directly.
void appendf(std::string &text, const char *format, int value)
{
    char piece[32];
    std::snprintf(piece, sizeof piece, format, value);
    text += piece;
}

}  // namespace

RestoreErrorHeader *getRestErrHeader(OwnerWnd owner, uint16_t P, uint16_t L, int32_t repeats,
                                     RestoreErrorHeader *old)
{
    const char *caption = " getRestErrHeader ";
    RestoreErrorHeader *h = old;
    if (!h) {
        h = kvAllocArray<RestoreErrorHeader>(1);
        if (!h) {
            say(owner, "Нет памяти для newRestErrorHeader!", caption);
            return nullptr;
        }
    }

    // The blocks are judged by total size, not by each count. With 2 pulses and 10 levels
    // reserved, a request for 6 by 6 needs 36 cells instead of 20 and drops the cells, but its 12
    // axis values still fit. That block stays, and so do the reserved counts, 2 and 10.
    const uint32_t reservedCells = static_cast<uint32_t>(h->wReservedPulses) * h->wReservedLevels;
    const uint32_t reservedValues = static_cast<uint32_t>(h->wReservedPulses) + h->wReservedLevels;
    if (L > h->wReservedLevels) {
        releaseBlocks(h);
    } else {
        if (static_cast<uint32_t>(P) * L > reservedCells)
            releaseCells(h);
        if (static_cast<uint32_t>(P) + L > reservedValues)
            releaseValues(h);
    }

    if (!h->lpNoiseLevels) {
        h->lpNoiseLevels = kvAllocArray<int16_t>(static_cast<std::size_t>(P) + L);
        if (!h->lpNoiseLevels) {
            // A failure frees the whole record, including one passed in as old, so after a null
            // result the caller must not use or free the old pointer.
            releaseAll(h);
            say(owner, "Нет памяти для newRestErrorHeader->lpNoiseLevel!", caption);
            return nullptr;
        }
        h->wReservedPulses = P;
        h->wReservedLevels = L;
    }
    if (!h->lpErrors) {
        h->lpErrors = kvAllocArray<int32_t *>(static_cast<std::size_t>(kTables) * L);
        if (!h->lpErrors) {
            releaseAll(h);
            say(owner, "Нет памяти для newRestErrorHeader->lpErrors!", caption);
            return nullptr;
        }
    }
    if (!h->lpErrorCells) {
        h->lpErrorCells = kvAllocArray<int32_t>(static_cast<std::size_t>(kTables) * P * L);
        if (!h->lpErrorCells) {
            releaseAll(h);
            say(owner, "Нет памяти для newRestErrorHeader->lpErrors[]!", caption);
            return nullptr;
        }
    }

    // Needed for reused blocks too, because their row pointers still follow the previous shape.
    layOut(h, P, L);
    h->wNoiseLevels = L;
    h->wVariousPulses = P;
    h->repeats = repeats;
    zeroContents(h, P, L);
    return h;
}

int initRestErrHeader(OwnerWnd owner, uint16_t P, uint16_t firstPulses, uint16_t pulsesStep, uint16_t L,
                      uint16_t firstLevel, uint16_t levelStep, int32_t repeats, RestoreErrorHeader *record)
{
    const char *caption = " initRestErrHeader ";
    if (!record) {
        say(owner, "Не определен lpErrorHeader!", caption);
        return 0;
    }
    // A grid within the shape that getRestErrHeader laid out always fits,
    // also when that shape exceeds one of the reserved counts.
    const bool withinLayout = P <= record->wVariousPulses && L <= record->wNoiseLevels;
    // Both limits are tested before anything is written, so a refused grid leaves the record as it
    // was.
    if (!withinLayout && P > record->wReservedPulses) {
        say(owner, "Неверно задан wVariousPulsesNumber!", caption);
        return 0;
    }
    if (!withinLayout && L > record->wReservedLevels) {
        say(owner, "Неверно задан wNoiseLevels!", caption);
        return 0;
    }

    // A grid of another shape than the one laid out gets rows of its own
    // and clean tables; the blocks have room for any shape within the
    // reserved counts.
    if (P != record->wVariousPulses || L != record->wNoiseLevels) {
        layOut(record, P, L);
        zeroContents(record, P, L);
    }
    record->wVariousPulses = P;
    record->wNoiseLevels = L;
    record->repeats = repeats;
    record->ifComplete = 0;

    // A first count of 5 with step 3 and P = 4 gives 5, 8, 11, 14; the noise levels below are
    // formed the same way.
    for (uint16_t i = 0; i < P; ++i)
        record->wPulseValues[i] = static_cast<int16_t>(firstPulses + pulsesStep * i);
    for (uint16_t k = 0; k < L; ++k)
        record->lpNoiseLevels[k] = static_cast<int16_t>(firstLevel + levelStep * k);
    // With an unchanged shape only the lpErrors table is cleared here, and the other five keep
    // their contents.
    for (uint16_t k = 0; k < L; ++k)
        std::memset(record->lpErrors[k], 0, static_cast<std::size_t>(P) * sizeof(int32_t));
    return 1;
}

int addInitRestErrHeader(OwnerWnd owner, uint16_t seriesType, uint16_t task, uint16_t makingEnergy,
                         uint16_t processingEnergy, RestoreErrorHeader *record)
{
    if (!record) {
        say(owner, "Не определен lpErrorHeader!", " addInitRestErrHeader ");
        return 0;
    }
    setRunLabels(record, seriesType, task, makingEnergy, processingEnergy);
    return 1;
}

// A null record is accepted and also gives 1.
int freeRestErrHeader(OwnerWnd, RestoreErrorHeader *record)
{
    if (record)
        releaseAll(record);
    return 1;
}

// Lists the axes and the first two tables in one message box and returns its button, or 0 without
// a box for a null record. The tables must already be laid out.
int aboutRestErrHeader(OwnerWnd owner, const RestoreErrorHeader *record)
{
    if (!record)
        return 0;
    const RestoreErrorHeader &h = *record;
    std::string text = "lpRestErrorHeader:\n";
    appendf(text, "wReservedPulses: %d\n", h.wReservedPulses);
    appendf(text, "wVariousPulses: %d\n", h.wVariousPulses);
    appendf(text, "wReservedLevels: %d\n", h.wReservedLevels);
    appendf(text, "wNoiseLevels: %d\n", h.wNoiseLevels);
    appendf(text, "repeats: %d\n", h.repeats);
    appendf(text, "ifComplete: %d\n", h.ifComplete);
    text += "lpNoiseLevels: ";
    for (uint16_t k = 0; k < h.wNoiseLevels; ++k)
        appendf(text, " %d", h.lpNoiseLevels[k]);
    text += "\n";
    text += "wPulseValues: ";
    for (uint16_t j = 0; j < h.wVariousPulses; ++j)
        appendf(text, " %d", h.wPulseValues[j]);
    text += "\n";

    const char *titles[2] = {"Restoring Errors: \n", "Detection Errors: \n"};
    int32_t **tables[2] = {h.lpErrors, h.lpDetectionErrors};
    for (int t = 0; t < 2; ++t) {
        text += titles[t];
        // The print is transposed: a line per pulse count, with its 1-based number and the count
        // in brackets, then the errors across the noise levels. Hence the level k comes first in
        // the index.
        for (uint16_t j = 0; j < h.wVariousPulses; ++j) {
            appendf(text, " %d", j + 1);
            appendf(text, " [%d]: ", h.wPulseValues[j]);
            for (uint16_t k = 0; k < h.wNoiseLevels; ++k)
                appendf(text, " %d", tables[t][k][j]);
            text += "\n";
        }
        text += "\n";
    }
    return showMessage(owner, text.c_str(), "aboutRestErrHeader Info", MSG_OK);
}
