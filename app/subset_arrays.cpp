// The arrays of the subset-selection screen: the subset being composed with
// its marks and slot rectangles, and the reserve of stored subsets with the
// rectangles of its places. Made once, kept until the window goes.
#include "alloc.h"
#include "app_state.h"
#include "msgbox.h"

namespace {

const int32_t kComposedRoom = 10;

template <typename T>
void freeRows(T **&rows)
{
    if (rows == nullptr) return;
    kvFree(rows[0]);  // the one block of all rows
    kvFree(rows);
    rows = nullptr;
}

// Row pointers into one block with rowStep entries per row and spare entries
// after the last row; on a failure nothing is held and failure names it.
template <typename T>
void makeRows(int32_t rowCount, int32_t rowStep, int32_t spare, T ***rows, const char *rowsMessage,
             const char *blockMessage, const char **failure)
{
    *rows = kvAllocArray<T *>(static_cast<size_t>(rowCount));
    if (*rows == nullptr) {
        *failure = rowsMessage;
        return;
    }
    T *block = kvAllocArray<T>(static_cast<size_t>(rowCount) * rowStep + spare);
    if (block == nullptr) {
        kvFree(*rows);
        *rows = nullptr;
        *failure = blockMessage;
        return;
    }
    for (int32_t i = 0; i < rowCount; ++i) (*rows)[i] = block + static_cast<size_t>(i) * rowStep;
}

}  // namespace

void freeSubsetArrays()
{
    kvFree(ButtonsWhileSelectedSubsetRect);
    ButtonsWhileSelectedSubsetRect = nullptr;
    kvFree(possibleSubsetRect);
    possibleSubsetRect = nullptr;
    kvFree(selectedSubset);
    selectedSubset = nullptr;
    selectedSubsetMarks = nullptr;
    freeRows(selectedSubsetArray);
    freeRows(possibleSubsetArrayRect);
    subsetStripRect = nullptr;
    kvFree(selectedSubsetArraySize);
    selectedSubsetArraySize = nullptr;
    selectedSubsetCapacity = 0;
    selectedSubsetCount = 0;
    selectedSubsetArrayCapacity = 0;
    selectedSubsetArrayCount = 0;
    chosenSubset = 0;
    buttonsCount = 0;
}

int32_t prepareSubsetArrays(HWND window)
{
    if (selectedSubsetCapacity >= kComposedRoom) return 1;

    kvFree(possibleSubsetRect);
    possibleSubsetRect = nullptr;
    kvFree(selectedSubset);
    selectedSubset = nullptr;
    selectedSubsetMarks = nullptr;
    selectedSubsetCount = 0;
    selectedSubsetCapacity = kComposedRoom;

    const char *failure = nullptr;
    possibleSubsetRect = kvAllocArray<RECT>(static_cast<size_t>(selectedSubsetCapacity));
    if (possibleSubsetRect == nullptr) failure = "Нет памяти для possibleSubsetRect!";
    if (failure == nullptr) {
        selectedSubset = kvAllocArray<int32_t>(2 * static_cast<size_t>(selectedSubsetCapacity));
        if (selectedSubset == nullptr) failure = "Нет памяти для selectedSubset!";
        else selectedSubsetMarks = selectedSubset + selectedSubsetCapacity;
    }

    if (failure == nullptr) {
        freeRows(selectedSubsetArray);
        freeRows(possibleSubsetArrayRect);
        subsetStripRect = nullptr;
        if (selectedSubsetArrayCapacity <= 0 || selectedSubsetArraySize == nullptr) {
            kvFree(selectedSubsetArraySize);
            selectedSubsetArrayCount = 0;
            selectedSubsetArrayCapacity = reserveCapacityInit > 0 ? reserveCapacityInit : 1;
            selectedSubsetArraySize = kvAllocArray<int32_t>(static_cast<size_t>(selectedSubsetArrayCapacity));
            if (selectedSubsetArraySize == nullptr) failure = "Нет памяти для selectedSubsetArraySize!";
        }
        if (failure == nullptr)
            for (int32_t i = 0; i < selectedSubsetArrayCapacity; ++i) selectedSubsetArraySize[i] = 0;
    }

    const int32_t P = selectedSubsetArrayCapacity;
    const int32_t S = selectedSubsetCapacity;
    // Each row: S element entries and one more (the frame of a place); the
    // rectangle block also holds the strip of S rectangles after the last row.
    const int32_t spare = P > S ? P : S;
    if (failure == nullptr)
        makeRows(P, S + 1, spare, &possibleSubsetArrayRect, "Нет памяти для possibleSubsetArrayRect!",
                 "Нет памяти для possibleSubsetRect!", &failure);
    if (failure == nullptr)
        makeRows(P, S + 1, spare, &selectedSubsetArray, "Нет памяти для selectedSubset!",
                 "Нет памяти для selectedSubset!", &failure);

    if (failure != nullptr) {
        freeSubsetArrays();
        showMessage(window, failure, nullptr, MSG_OK);
        return 0;
    }
    subsetStripRect = possibleSubsetArrayRect[P - 1] + S + 1;
    return 1;
}
