/*
 * Keeps a bounded list of pulse chains by sorted insertion over storage laid out once.
 * getChainsHeader must come first, since it sizes the two shared blocks and the row pointers that
 * the later calls index. A processing call then starts with clearChainsHeader, and candidates go
 * to offerToChainsHeader, with chainsHeaderKeeps as a cheap test before the arrays are built. Both
 * place a distance through insertionPoint, so their answers agree. Shifting copies row contents
 * and leaves the row pointers in place, which keeps the start of the block in pulsesList[0] for
 * the release.
 */
#include "chains_header.h"

#include <cstdio>
#include <cstring>

#include "alloc.h"

namespace {

const char *const kCaption = " getChainsHeader ";

// Releases the three storage blocks; the record itself stays.
void releaseStorage(ChainsHeader *h)
{
    // Also frees the pulse counts, which are the second half of this block.
    kvFree(h->distance);
    // Row 0 starts the block behind all four row tables. With zero capacity there is no element 0
    // to read.
    if (h->pulsesList && h->wMaxSize > 0)
        kvFree(h->pulsesList[0]);
    kvFree(h->pulsesList);
    // The failure paths of getChainsHeader release twice, here and again through freeAll; stale
    // pointers would be freed a second time.
    h->distance = nullptr;
    h->pulsesQuantity = nullptr;
    h->pulsesList = h->positionsList = h->cutBeginsList = h->cutEndsList = nullptr;
}

void freeAll(ChainsHeader *h)
{
    releaseStorage(h);
    kvFree(h);
}

void copyChain(ChainsHeader *h, int from, int to)
{
    h->distance[to] = h->distance[from];
    int count = h->pulsesQuantity[from];
    h->pulsesQuantity[to] = count;
    if (count > h->wMaxPulses)
        count = h->wMaxPulses;
    // An empty chain leaves the old samples in the target row; its count marks them as unused.
    if (count <= 0)
        return;
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(int16_t);
    std::memmove(h->pulsesList[to], h->pulsesList[from], bytes);
    std::memmove(h->positionsList[to], h->positionsList[from], bytes);
    std::memmove(h->cutBeginsList[to], h->cutBeginsList[from], bytes);
    std::memmove(h->cutEndsList[to], h->cutEndsList[from], bytes);
}

// Where a chain of this distance goes: after every stored chain that is at
// least as good.
int insertionPoint(const ChainsHeader *h, int32_t distance)
{
    // Relies on the ascending order. With 10, 20, 20, 30 stored, a distance of 20 gives 3, behind
    // its equals.
    int k = 0;
    while (k < h->wPretenders && h->distance[k] <= distance)
        ++k;
    return k;
}

}  // namespace

const char *chainsSeriesName(uint16_t seriesType)
{
    switch (seriesType) {
    case 1: return "known number of whole pulses";
    case 2: return "known number of cut-off pulses";
    case 4: return "unknown number of whole pulses";
    case 8: return "unknown number of cut-off pulses";
    case 36: return "known number of whole pulses tuples";
    case 40: return "unknown number of whole pulses tuples";
    default: return nullptr;
    }
}

const char *chainsTaskName(uint16_t task)
{
    switch (task) {
    case 1:
    case 36: return "detection";
    case 2:
    case 40: return "recognition";
    case 4: return "joint detection and identification";
    default: return nullptr;
    }
}

ChainsHeader *getChainsHeader(OwnerWnd owner, uint16_t maxChains, uint16_t maxPulses, ChainsHeader *existing)
{
    ChainsHeader *h = existing;
    if (!h) {
        h = kvAllocArray<ChainsHeader>(1);
        if (!h) {
            showMessage(owner, "Нет памяти для newChainsHeader!", kCaption, MSG_OK);
            return nullptr;
        }
    }
    // New storage takes exactly the requested sizes, so growing one capacity can shrink the other:
    // 10 chains of 100 pulses asked for 20 of 50 become 20 of 50.
    if (maxChains > h->wMaxSize || maxPulses > h->wMaxPulses) {
        releaseStorage(h);
        // Zero capacity during the rebuild keeps releaseStorage from reading pulsesList[0] if an
        // allocation below fails.
        h->wMaxSize = 0;
        h->wMaxPulses = 0;
        int32_t *dist = kvAllocArray<int32_t>(2 * static_cast<std::size_t>(maxChains));
        if (!dist) {
            freeAll(h);
            showMessage(owner, "Нет памяти для newChainsHeader->distance!", kCaption, MSG_OK);
            return nullptr;
        }
        h->distance = dist;
        int16_t **rows = kvAllocArray<int16_t *>(4 * static_cast<std::size_t>(maxChains));
        if (!rows) {
            freeAll(h);
            showMessage(owner, "Нет памяти для newChainsHeader->pulsesList!", kCaption, MSG_OK);
            return nullptr;
        }
        h->pulsesList = rows;
        // For 3 chains of 5 pulses there are 12 rows and 60 values. cutEndsList starts at rows[9],
        // so cutEndsList[1] is rows[10], at block + 50.
        const std::size_t rowCount = 4 * static_cast<std::size_t>(maxChains);
        int16_t *block = kvAllocArray<int16_t>(rowCount * maxPulses);
        if (!block) {
            // rows[0] is still null, so only the pointer array goes.
            freeAll(h);
            showMessage(owner, "Нет памяти для newChainsHeader->pulsesList[0]!", kCaption, MSG_OK);
            return nullptr;
        }
        h->pulsesQuantity = dist + maxChains;
        h->positionsList = rows + maxChains;
        h->cutBeginsList = rows + 2 * static_cast<std::size_t>(maxChains);
        h->cutEndsList = rows + 3 * static_cast<std::size_t>(maxChains);
        for (std::size_t r = 0; r < rowCount; ++r)
            rows[r] = block + r * maxPulses;
        if (rowCount == 0)
            kvFree(block);  // no row holds it
        // Capacities are set last, once every row pointer is valid.
        h->wMaxSize = maxChains;
        h->wMaxPulses = maxPulses;
    }
    h->wPretenders = 0;
    h->wQuanPulses = 0;
    h->wSeekingPulsesQuantity = 0;
    if (h->wMaxSize > 0) {
        // The factor 2 clears the pulse counts together with the distances.
        std::memset(h->distance, 0, 2 * static_cast<std::size_t>(h->wMaxSize) * sizeof(int32_t));
        // The rows are contiguous, so one call from row 0 clears all four tables.
        std::memset(h->pulsesList[0], 0,
                    4 * static_cast<std::size_t>(h->wMaxSize) * h->wMaxPulses * sizeof(int16_t));
    }
    return h;
}

int addToChainsHeader(OwnerWnd owner, uint16_t seriesType, uint16_t task, uint16_t makingEnergyLevel,
                      uint16_t processingEnergyLevel, ChainsHeader *header)
{
    if (!header) {
        showMessage(owner, "Не определен lpChainsHeader!", " addToChainsHeader ", MSG_OK);
        return 0;
    }
    setRunLabels(header, seriesType, task, makingEnergyLevel, processingEnergyLevel);
    return 1;
}

int freeChainsHeader(OwnerWnd, ChainsHeader *header)
{
    if (header)
        freeAll(header);
    return 1;
}

int aboutChainsHeader(OwnerWnd owner, const ChainsHeader *header)
{
    if (!header)
        return 0;
    enum { kBuffer = 2500, kMaxText = kBuffer - 1 };
    static const char kCut[] = "...\n";
    const int cutLength = static_cast<int>(sizeof(kCut) - 1);
    char text[kBuffer];
    char line[kBuffer];
    int len = std::snprintf(text, sizeof text,
                            "ChainsHeader:\nwMaxSize: %d\nwPretenders: %d\nwMaxPulses: %d\n"
                            "wQuanPulses: %d\nwSeekingPulsesQuantity: %d\n",
                            header->wMaxSize, header->wPretenders, header->wMaxPulses, header->wQuanPulses,
                            header->wSeekingPulsesQuantity);
    const int chains = header->wPretenders < header->wMaxSize ? header->wPretenders : header->wMaxSize;
    for (int i = 0; i < chains; ++i) {
        // Build the chain's line on its own; it goes in whole or not at all.
        int lineLen = std::snprintf(line, sizeof line, " %d. %d", i + 1, static_cast<int>(header->distance[i]));
        int count = header->pulsesQuantity[i];
        if (count > header->wMaxPulses)
            count = header->wMaxPulses;
        // snprintf returns the length it wanted, so lineLen can pass the buffer's end; the test
        // stops the loop before the remaining size would go wrong.
        for (int j = 0; j < count && lineLen < kMaxText; ++j)
            lineLen += std::snprintf(line + lineLen, sizeof line - lineLen, " %d (%d) [%d %d]",
                                     header->positionsList[i][j], header->pulsesList[i][j],
                                     header->cutBeginsList[i][j], header->cutEndsList[i][j]);
        if (lineLen < kMaxText)
            lineLen += std::snprintf(line + lineLen, sizeof line - lineLen, "\n");
        const bool last = i == chains - 1;
        // A chain that is not the last must leave room for the cut mark. With len 2400 and a line
        // of 97, the last chain needs 2497 and fits, while an earlier one needs 2501 and is cut.
        // This reserve is why the mark and its terminator fit whenever they are written.
        const int need = len + lineLen + (last ? 0 : cutLength);
        if (lineLen >= kMaxText || need > kMaxText) {
            std::memcpy(text + len, kCut, sizeof kCut);
            len += cutLength;
            break;
        }
        std::memcpy(text + len, line, static_cast<std::size_t>(lineLen) + 1);
        len += lineLen;
    }
    return showMessage(owner, text, "aboutChainsHeader Info", MSG_OK);
}

void clearChainsHeader(ChainsHeader *header, uint16_t quanPulses, uint16_t seekingPulses, int32_t rowLength)
{
    if (!header)
        return;
    // The pulse counts keep their old values; the functions here read them just for chains below
    // wPretenders, and an offer writes them first.
    header->wPretenders = 0;
    header->wQuanPulses = quanPulses;
    header->wSeekingPulsesQuantity = seekingPulses;
    if (rowLength > header->wMaxPulses)
        rowLength = header->wMaxPulses;
    for (int i = 0; i < header->wMaxSize; ++i) {
        header->distance[i] = 0;
        if (rowLength <= 0)
            continue;
        const std::size_t bytes = static_cast<std::size_t>(rowLength) * sizeof(int16_t);
        std::memset(header->pulsesList[i], 0, bytes);
        std::memset(header->positionsList[i], 0, bytes);
        std::memset(header->cutBeginsList[i], 0, bytes);
        std::memset(header->cutEndsList[i], 0, bytes);
    }
}

bool chainsHeaderKeeps(const ChainsHeader *header, int32_t distance)
{
    if (!header)
        return false;
    // A full header refuses a distance equal to its worst one, because the insertion point then
    // lies past the last slot.
    return insertionPoint(header, distance) < header->wMaxSize;
}

void offerToChainsHeader(ChainsHeader *header, int32_t distance, int32_t count, const int32_t *etalons,
                         const int32_t *positions, const int32_t *cutBegins, const int32_t *cutEnds)
{
    if (!header)
        return;
    ChainsHeader *h = header;
    const int stored = h->wPretenders;
    const int k = insertionPoint(h, distance);
    // Also taken for zero capacity, before any row is touched.
    if (k >= h->wMaxSize)
        return;  // full, and every chain is at least as good
    if (k < stored) {
        // When full, the shift ends in the last slot and overwrites the worst chain. With capacity
        // 4 and 10, 20, 30, 40 stored, offering 25 gives k = 2 and leaves 10, 20, 25, 30.
        const int start = stored == h->wMaxSize ? h->wMaxSize - 1 : stored;
        // Runs from the end down so that each chain is copied before its slot is overwritten.
        for (int s = start; s > k; --s)
            copyChain(h, s - 1, s);
    }
    if (count < 0)
        count = 0;
    if (count > h->wMaxPulses)
        count = h->wMaxPulses;
    h->distance[k] = distance;
    h->pulsesQuantity[k] = count;
    // Entries past count keep whatever the row held before, so readers must stop at
    // pulsesQuantity.
    for (int j = 0; j < count; ++j) {
        h->pulsesList[k][j] = static_cast<int16_t>(etalons[j]);
        h->positionsList[k][j] = static_cast<int16_t>(positions[j]);
        h->cutBeginsList[k][j] = static_cast<int16_t>(cutBegins[j]);
        h->cutEndsList[k][j] = static_cast<int16_t>(cutEnds[j]);
    }
    // In a full header the new chain replaced the worst one, so the number stored stays the same.
    if (h->wPretenders < h->wMaxSize)
        ++h->wPretenders;
}
