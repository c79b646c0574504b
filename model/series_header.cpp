// The series record: allocation and reuse, release, and the subsets that
// synthesis embeds and tuple recognition chooses from.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "alloc.h"
#include "series_header.h"

namespace {

// Points the array fields of the record into a data block of 2N + 13U values.
void layOutDataBlock(SeriesHeader *rec, int16_t *block, uint32_t N, uint16_t U)
{
    // Hands out consecutive stretches of the one block: with N = 1000 and U = 20, lpNoisyData
    // starts at 1000, lpPulseEtalons at 2000, lpDetectedEtalons at 2020, and lpTupleLast ends the
    // block at 2260.
    int16_t *p = block;
    rec->lpPureData = p;
    p += N;
    rec->lpNoisyData = p;
    p += N;
    // The 13 fields here must agree with the 13 * maxPulses values allocated in
    // getCutOffSeriesHeader; a field added here without enlarging that sum would point past the
    // end.
    int16_t **perPulse[] = {&rec->lpPulseEtalons,      &rec->lpDetectedEtalons,   &rec->lpPositions,
                            &rec->lpDetectedPositions, &rec->lpMinPositions,      &rec->lpMaxPositions,
                            &rec->lpCutBegins,         &rec->lpCutEnds,           &rec->lpDetectedCutBegins,
                            &rec->lpDetectedCutEnds,   &rec->lpCurrentSubset,     &rec->lpTupleFirst,
                            &rec->lpTupleLast};
    for (int16_t **field : perPulse) {
        *field = p;
        p += U;
    }
}

// Besides releasing the memory this clears the pointers and limits, so
// addSomeSelectedSubsetToSeriesHeader sees no block and allocates both parts anew. The rows live
// in the selectedSubsetSize allocation and need no freeing of their own.
void freeSubsetBlock(SeriesHeader *rec)
{
    kvFree(rec->selectedSubsetSize);
    kvFree(rec->selectedSubsetList);
    rec->selectedSubsetSize = nullptr;
    rec->selectedSubsetList = nullptr;
    rec->wMaxSubsets = 0;
    rec->wMaxSubsetSize = 0;
    rec->wSubsets = 0;
}

// Stores the entries of a subset as the current one: at most as many as
// wMaxPulses (and the capacity) allow; the rest of the array is cleared so
// that entries that were not stored read as 0.
void storeCurrentSubset(SeriesHeader *rec, const int32_t *subset, uint32_t count)
{
    uint32_t limit = rec->wMaxPulses < rec->wPulsesCapacity ? rec->wMaxPulses : rec->wPulsesCapacity;
    uint32_t i = 0;
    for (; i < count && i < limit; ++i)
        rec->lpCurrentSubset[i] = static_cast<int16_t>(subset[i]);
    for (uint32_t j = i; j < rec->wPulsesCapacity; ++j)
        rec->lpCurrentSubset[j] = 0;
}

}  // namespace

// With N = 1000, n = 50, Tmin = 100 and Tmax = 150 the fewest is 1049 / 150 = 6 and the most 1050
// / 100 = 10: ten starts 100 apart end at sample 949. N must not be below n, since N - n is
// unsigned.
void seriesPulseBounds(uint32_t N, uint16_t n, uint16_t Tmin, uint16_t Tmax, uint16_t *minPulses,
                       uint16_t *maxPulses)
{
    uint32_t tmin = Tmin != 0 ? Tmin : 1;
    uint32_t tmax = Tmax != 0 ? Tmax : 1;
    uint16_t lo = static_cast<uint16_t>((N + n - 1u) / tmax);
    uint16_t hi = static_cast<uint16_t>((N - n + Tmin) / tmin);
    *minPulses = lo != 0 ? lo : 1;
    *maxPulses = hi;
}

// Prepares a record for a series of N samples, replacing its blocks only when they are too small.
// The caller must go on with the returned pointer: after a failed allocation the old record is
// freed and null returned. Samples and positions are not carried into a new data block.
SeriesHeader *getCutOffSeriesHeader(OwnerWnd owner, uint16_t etalonCount, uint16_t n, uint16_t Tmin,
                                    uint16_t Tmax, uint32_t N, SeriesHeader *old)
{
    uint16_t minPulses = 0;
    uint16_t maxPulses = 0;
    seriesPulseBounds(N, n, Tmin, Tmax, &minPulses, &maxPulses);

    SeriesHeader *rec = old;
    if (rec == nullptr) {
        rec = kvAllocArray<SeriesHeader>(1);
        if (rec == nullptr) {
            showMessage(owner, "Нет памяти для newSeriesHeader!", " getCutOffSeriesHeader ", MSG_OK);
            return nullptr;
        }
    }

    // Exceeding either limit replaces the whole block, sized exactly for the new N and maxPulses,
    // so the other capacity may shrink: from 1000 samples and 20 pulses, a request for 2000 and 10
    // leaves room for 10 pulses.
    if (N > rec->dwSeriesCapacity || maxPulses > rec->wPulsesCapacity) {
        std::size_t values = 2u * static_cast<std::size_t>(N) + 13u * static_cast<std::size_t>(maxPulses);
        int16_t *block = kvAllocArray<int16_t>(values);
        if (block == nullptr) {
            freeSeriesHeader(owner, rec);
            showMessage(owner, "Нет памяти для newSeriesHeader->lpPureData!", " getExtSeriesHeader ", MSG_OK);
            return nullptr;
        }
        // Both old addresses are saved before layOutDataBlock overwrites the fields; oldSubset
        // points into oldBlock, so the copy has to come before kvFree.
        int16_t *oldBlock = rec->lpPureData;
        const int16_t *oldSubset = rec->lpCurrentSubset;
        layOutDataBlock(rec, block, N, maxPulses);
        // The current subset moves into the new block when it fits the new
        // most pulses; otherwise the block holds zeros in its place.
        // Of a subset longer than the old array only the entries it held move.
        uint16_t S = rec->wCurrentSubsetSize;
        if (S > 0 && S <= maxPulses && oldSubset != nullptr) {
            uint16_t held = S < rec->wPulsesCapacity ? S : rec->wPulsesCapacity;
            std::memcpy(rec->lpCurrentSubset, oldSubset, held * sizeof(int16_t));
        }
        kvFree(oldBlock);
        // Updated only now, because the copy above still needs the old wPulsesCapacity.
        rec->dwSeriesCapacity = N;
        rec->wPulsesCapacity = maxPulses;
    }

    if (etalonCount > rec->wPulsesListCapacity) {
        PulseHeader **list = kvAllocArray<PulseHeader *>(etalonCount);
        if (list == nullptr) {
            freeSeriesHeader(owner, rec);
            showMessage(owner, "Нет памяти для newSeriesHeader->lpPulsesList!", " getExtSeriesHeader ", MSG_OK);
            return nullptr;
        }
        kvFree(rec->lpPulsesList);
        rec->lpPulsesList = list;
        rec->wPulsesListCapacity = etalonCount;
    }

    rec->wPulsesListSize = etalonCount;
    rec->dwSeriesSize = N;
    rec->wMaxPulses = maxPulses;
    rec->wMinPulses = minPulses;
    rec->wTmin = Tmin;
    rec->wTmax = Tmax;
    // Clears the full capacity and not just etalonCount entries, so no pointer to an etalon of an
    // earlier series stays behind.
    for (uint16_t i = 0; i < rec->wPulsesListCapacity; ++i)
        rec->lpPulsesList[i] = nullptr;
    return rec;
}

int freeSeriesHeader(OwnerWnd, SeriesHeader *record)
{
    if (record == nullptr)
        return 1;
    // lpPureData is the start of the data block, so this one call releases the arrays laid out in
    // it. The etalons behind lpPulsesList are not freed here.
    kvFree(record->lpPureData);
    kvFree(record->lpPulsesList);
    kvFree(record->selectedSubsetSize);
    kvFree(record->selectedSubsetList);
    kvFree(record);
    return 1;
}

int setSelectedSubset(OwnerWnd, const int32_t *subset, uint16_t count, uint16_t employment,
                      uint16_t initPosition, SeriesHeader *record)
{
    if (record == nullptr)
        return 1;
    storeCurrentSubset(record, subset, count);
    record->wCurrentSubsetSize = count;
    record->wSubsetEmployment = employment;
    record->wSubsetInitPosition = initPosition;
    return 1;
}

// Copies the caller's subsets into the record's own 16-bit block and makes one of them current.
// Returns 0 for no subsets or a failed allocation, and 1 with nothing done for a null record when
// count is positive.
int addSomeSelectedSubsetToSeriesHeader(OwnerWnd owner, const int32_t *sizes, int32_t *const *subsets,
                                        int32_t count, int32_t maxSubsets, int32_t maxLength,
                                        int32_t chosen, uint16_t employment, uint16_t initPosition,
                                        SeriesHeader *record)
{
    if (count <= 0)
        return 0;
    if (record == nullptr)
        return 1;
    if (maxSubsets < 0)
        maxSubsets = 0;
    if (maxLength < 0)
        maxLength = 0;

    if (record->wMaxSubsets < maxSubsets || record->wMaxSubsetSize < maxLength)
        freeSubsetBlock(record);

    if (record->selectedSubsetSize == nullptr) {
        // One allocation holds the lengths and then the rows: 4 subsets of up to 10 entries take 4
        // * 11 = 44 values, lengths at 0..3 and rows starting at 4, 14, 24 and 34.
        std::size_t values = static_cast<std::size_t>(maxSubsets) * (static_cast<std::size_t>(maxLength) + 1u);
        record->selectedSubsetSize = kvAllocArray<int16_t>(values);
        if (record->selectedSubsetSize == nullptr) {
            freeSubsetBlock(record);
            showMessage(owner, "Нет памяти для lpSeriesHeader->selectedSubsetSize!",
                        " addSomeSelectedSubsetToSeriesHeader ", MSG_OK);
            return 0;
        }
    }
    if (record->selectedSubsetList == nullptr) {
        record->selectedSubsetList = kvAllocArray<int16_t *>(static_cast<std::size_t>(maxSubsets));
        if (record->selectedSubsetList == nullptr) {
            freeSubsetBlock(record);
            showMessage(owner, "Нет памяти для lpSeriesHeader->selectedSubsetList!",
                        " addSomeSelectedSubsetToSeriesHeader ", MSG_OK);
            return 0;
        }
        int16_t *row = record->selectedSubsetSize + maxSubsets;
        for (int32_t i = 0; i < maxSubsets; ++i, row += maxLength)
            record->selectedSubsetList[i] = row;
        record->wMaxSubsets = static_cast<uint16_t>(maxSubsets);
        record->wMaxSubsetSize = static_cast<uint16_t>(maxLength);
    }

    // Never more subsets or entries than the block has room for.
    int32_t stored = count < record->wMaxSubsets ? count : record->wMaxSubsets;
    record->wSubsets = static_cast<uint16_t>(stored);
    for (int32_t i = 0; i < stored; ++i) {
        int32_t length = sizes[i] < record->wMaxSubsetSize ? sizes[i] : record->wMaxSubsetSize;
        record->selectedSubsetSize[i] = static_cast<int16_t>(length);
        for (int32_t j = 0; j < length; ++j)
            record->selectedSubsetList[i][j] = static_cast<int16_t>(subsets[i][j]);
    }

    // chosen is 1-based, and outside 1..count the last subset is taken: with count 5, chosen 3
    // gives index 2, while 0 and 9 both give 4.
    int32_t c = chosen - 1;
    if (c < 0 || c >= count)
        c = count - 1;
    uint16_t length = sizes[c] > 0 ? static_cast<uint16_t>(sizes[c]) : 0;
    // Read from the caller's arrays, so the current subset is not cut to the row width and may be
    // one that did not fit the block.
    storeCurrentSubset(record, subsets[c], length);
    record->wCurrentSubsetSize = length;
    record->wSubsetEmployment = employment;
    record->wSubsetInitPosition = initPosition;
    return 1;
}
