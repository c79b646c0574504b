// The chains header: the best hypotheses (chains of pulses) offered during
// one processing call, sorted by ascending distance, with labels naming the
// series type and task that produced them.
#pragma once

#include <cstdint>

#include "msgbox.h"

struct ChainsHeader {
    uint16_t wMaxSize;                // capacity in chains
    uint16_t wPretenders;             // chains stored, 0..wMaxSize
    uint16_t wMaxPulses;              // capacity of every row in pulses
    uint16_t wQuanPulses;             // pulse count assumed by the last processing call, or 0
    uint16_t wSeekingPulsesQuantity;  // pulses of chain 0
    int32_t *distance;                // [wMaxSize], ascending; one block with pulsesQuantity
    int32_t *pulsesQuantity;          // [wMaxSize]
    int16_t **pulsesList;             // [wMaxSize] rows: etalon number (1-based) of each pulse
    int16_t **positionsList;          // [wMaxSize] rows: start of each pulse
    int16_t **cutBeginsList;          // [wMaxSize] rows: first kept sample
    int16_t **cutEndsList;            // [wMaxSize] rows: last kept sample (inclusive)
    uint16_t wInfoLevel;              // 0 when made, 2 once labelled
    uint16_t wSeriesType;
    uint16_t wProcessingTask;
    const char *lpTaskName;           // constant text or nullptr
    const char *lpSeriesName;         // constant text or nullptr
    uint16_t wMakingEnergyLevel;
    uint16_t wProcessingEnergyLevel;
};

// Makes a header (existing == nullptr) or reuses one; storage is replaced
// when either capacity must grow. Counters, distances and rows are zeroed,
// labels kept. Null after an out-of-memory message (the header passed in is
// freed then).
ChainsHeader *getChainsHeader(OwnerWnd owner, uint16_t maxChains, uint16_t maxPulses, ChainsHeader *existing);

// Sets the labels and their names; 0 (after a message) for a null header.
int addToChainsHeader(OwnerWnd owner, uint16_t seriesType, uint16_t task, uint16_t makingEnergyLevel,
                      uint16_t processingEnergyLevel, ChainsHeader *header);

// Frees the header and its storage; accepts nullptr; returns 1.
int freeChainsHeader(OwnerWnd owner, ChainsHeader *header);

// Debugging dump in a message box; returns the box's result (0 for a null
// header, which shows nothing). Chains that do not fit the 2,500-character
// text are left out whole and "...\n" marks the cut.
int aboutChainsHeader(OwnerWnd owner, const ChainsHeader *header);

// Start of a processing call: no chains, the two counters set, distances
// and the first rowLength entries of every row zeroed (rowLength is clipped
// to wMaxPulses). Nothing for a null header.
void clearChainsHeader(ChainsHeader *header, uint16_t quanPulses, uint16_t seekingPulses, int32_t rowLength);

// Whether offerToChainsHeader would keep a hypothesis of this distance
// (false for a null header).
bool chainsHeaderKeeps(const ChainsHeader *header, int32_t distance);

// Offers one finished hypothesis of count pulses; kept in ascending order of
// distance, equal distances in the order offered; dropped when the header is
// full of chains at least as good. Values are stored as 16-bit. A count above
// wMaxPulses is clipped to it. Nothing for a null header.
void offerToChainsHeader(ChainsHeader *header, int32_t distance, int32_t count, const int32_t *etalons,
                         const int32_t *positions, const int32_t *cutBegins, const int32_t *cutEnds);

// Names of the series type and task codes (nullptr for codes without one).
const char *chainsSeriesName(uint16_t seriesType);
const char *chainsTaskName(uint16_t task);

// Labels a record that carries these fields (the chains header, the error
// record): the codes, their names and the energy levels; wInfoLevel 2.
template <class Labelled>
void setRunLabels(Labelled *record, uint16_t seriesType, uint16_t task, uint16_t makingEnergyLevel,
                  uint16_t processingEnergyLevel)
{
    record->wInfoLevel = 2;
    record->wSeriesType = seriesType;
    record->lpSeriesName = chainsSeriesName(seriesType);
    record->wProcessingTask = task;
    record->lpTaskName = chainsTaskName(task);
    record->wMakingEnergyLevel = makingEnergyLevel;
    record->wProcessingEnergyLevel = processingEnergyLevel;
}
