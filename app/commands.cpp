// Commands of the main window: the internal commands the program sends
// itself (204 to 224), with the processing chain 205 -> 208 -> 216 -> 209 ->
// 210 -> 218, and the menu commands.
#include <windows.h>

#include "app_state.h"
#include "chains_header.h"
#include "known_search.h"
#include "msgbox.h"
#include "resource.h"
#include "series_header.h"
#include "unknown_search.h"

static void sendCommand(HWND window, int id)
{
    SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

// ---- repaint requests ----------------------------------------------------------

void requestRepaint(HWND window, const RECT &rect, int erase)
{
    InvalidateRect(window, &rect, erase ? TRUE : FALSE);
}

void requestDrawingAreaRepaint(HWND window, int erase)
{
    RECT r = drawingAreaRect;
    r.top -= 10;
    requestRepaint(window, r, erase);
}

void requestButtonColumnRepaint(HWND window)
{
    RECT r = buttonColumnRect;
    r.right += 1;
    r.bottom += 1;
    requestRepaint(window, r, 1);
}

void requestEtalonCellRepaint(HWND window, int32_t number)
{
    if (!isEtalonNumber(number)) return;
    RECT r = etalonCellRect[number - 1];
    r.left -= 1;
    r.top -= 1;
    r.right += 3;
    r.bottom += 3;
    requestRepaint(window, r, 1);
}

// The button column when it is flagged, erased; the flag is cleared.
static void repaintButtonColumnIfDirty(HWND window)
{
    if (bButtonColumnDirty == 1) {
        requestButtonColumnRepaint(window);
        bButtonColumnDirty = 0;
    }
}

// ---- the processing chain --------------------------------------------------------

static void repaintAfterProcessing(HWND window);  // 218
static void processSeries(HWND window);           // 210
static void addNoise(HWND window);                // 209
static void buildSeries(HWND window);             // 216
static void takeSettings(HWND window);            // 208

static uint16_t meanOfBounds()
{
    return static_cast<uint16_t>((wPulsesMin + wPulsesMax) / 2);
}

// Fewest and most pulses for the series length setting.
static void setPulseBoundsFromSettings()
{
    wPulsesMin = fewestPulses(static_cast<uint32_t>(dwSeriesSizeSetting), wEtalonSize, wTmax);
    wPulsesMax = mostPulses(static_cast<uint32_t>(dwSeriesSizeSetting), wEtalonSize, wTmin);
}

// 205: a new sequence of etalons drawn from the required list.
static void newSequence(HWND window)
{
    if (wRequiredCount == 0 || lpRequiredList == nullptr) return;
    wProcessingTask = effectiveTask();
    wPulsesInSeries = wPulsesRequested;
    wPulsesMax = mostPulses(static_cast<uint32_t>(dwSeriesSizeSetting), wEtalonSize, wTmin);
    if (!applyRoomRule(window)) return;
    // Only the entries the list has room for are drawn from.
    const uint16_t listed = wRequiredCount <= wRequiredCapacity ? wRequiredCount : wRequiredCapacity;
    if (listed == 0) return;
    for (uint16_t i = 0; i < wPulsesMax && i < wSequenceCapacity; ++i) {
        const uint16_t r = getSequenceRandom();
        lpSequence[i] = lpRequiredList[(r >> 3) % listed];
    }
    takeSettings(window);
}

// 208: the settings become the values of the new series.
static void takeSettings(HWND window)
{
    dwBuiltSeriesSize = dwSeriesSizeSetting;
    setPulseBoundsFromSettings();
    if (!applyRoomRule(window)) return;
    wPulsesInSeries = wPulsesRequested;
    if (wPulsesInSeries > wPulsesMax || wPulsesInSeries < wPulsesMin) wPulsesInSeries = meanOfBounds();
    wNoiseBuilt = wNoiseSetting;
    wLostLevelBuilt = wLostLevelSetting;
    wSavedEnergyMake = wSavedEnergySetting;
    wSavedEnergyProc = wSavedEnergyProcSetting;
    if ((wProcessingTask == 1 || wProcessingTask == 2) && lpSequence != nullptr) {
        for (uint16_t i = 1; i < wPulsesMax && i < wSequenceCapacity; ++i) lpSequence[i] = lpSequence[0];
    }
    buildSeries(window);
}

// Whether the synthesis would refuse these values: it then returns the held
// record unchanged, so the pointer it gives back does not tell.
static bool synthesisRefuses(uint32_t N)
{
    if (seriesParametersProblem(wEtalonCount, etalons, wEtalonSize, wTmin, wTmax, N, lpSequence) != nullptr)
        return true;
    if (unknownCountSeriesType()) return false;  // the count is drawn between the bounds
    uint16_t fewest, most;
    seriesPulseBounds(N, wEtalonSize, wTmin, wTmax, &fewest, &most);
    return wPulsesInSeries < fewest || wPulsesInSeries > most;
}

// The sequence has room for every pulse the series can get: the count asked
// for, or for a drawn count the most pulses that fit.
static bool sequenceHasRoom(uint32_t N)
{
    if (!etalonsReady() || lpSequence == nullptr) return false;
    uint16_t fewest, most;
    seriesPulseBounds(N, wEtalonSize, wTmin, wTmax, &fewest, &most);
    if (!unknownCountSeriesType()) return wSequenceCapacity >= wPulsesInSeries;
    return most < fewest || wSequenceCapacity >= most;  // no count fits: nothing is read
}

// 216: build the series.
static void buildSeries(HWND window)
{
    dwBuiltSeriesSize = dwSeriesSizeSetting;
    wPulsesInSeries = wPulsesRequested;
    if (wPulsesInSeries < wPulsesMin || wPulsesInSeries > wPulsesMax) wPulsesInSeries = meanOfBounds();
    wNoiseBuilt = wNoiseSetting;

    const uint32_t N = dwBuiltSeriesSize > 0 ? static_cast<uint32_t>(dwBuiltSeriesSize) : 0;
    const bool refused = synthesisRefuses(N);
    if (!refused && !sequenceHasRoom(N)) {
        // The held series is kept: nothing was asked of the synthesis.
        showMessage(window, "Не могу создать ряд!", "CM_INFO", MSG_OK);
        return;
    }
    // A refused call shows the reason and keeps the held series; it is not
    // a new one, so the pass ends here as for a failed build.
    lpCutOffSeriesHeader = synthesizeSeries(window, N);
    if (unknownCountSeriesType() && lpCutOffSeriesHeader != nullptr && !refused)
        wPulsesInSeries = lpCutOffSeriesHeader->wImpulseQuantity;
    if (lpCutOffSeriesHeader == nullptr || refused) {
        showMessage(window, "Не могу создать ряд!", "CM_INFO", MSG_OK);
        return;
    }
    addNoise(window);
}

// 209: the noisy samples made anew from the pure ones.
static void addNoise(HWND window)
{
    addNoiseToSeries(window, wNoiseBuilt, lpCutOffSeriesHeader, &wNoiseSeed);
    processSeries(window);
}

// The composed tuple and the stored subsets as far as their arrays hold them.
static int32_t composedCount()
{
    if (selectedSubset == nullptr || selectedSubsetCount <= 0) return 0;
    return selectedSubsetCount < selectedSubsetCapacity ? selectedSubsetCount : selectedSubsetCapacity;
}

static int32_t storedCount()
{
    if (selectedSubsetArray == nullptr || selectedSubsetArraySize == nullptr || selectedSubsetArrayCount <= 0)
        return 0;
    return selectedSubsetArrayCount < selectedSubsetArrayCapacity ? selectedSubsetArrayCount
                                                                  : selectedSubsetArrayCapacity;
}

// Runs the processing routine for the effective task and the series type.
static void runProcessing(HWND window)
{
    const bool unknownCount = wSeriesType == 4 || wSeriesType == 8;
    const bool unknownTuples = unknownCount || wSeriesType == 40;
    switch (wProcessingTask) {
    case 2:
        if (unknownCount)
            recognizePulsesOfUnknownQuantity(window, etalons, wRequiredCount, lpRequiredList, wTmin, wTmax,
                                             wSavedEnergyProc, lpChainsHeader, lpCutOffSeriesHeader);
        else
            recognizePulsesOfKnownQuantity(window, etalons, wRequiredCount, lpRequiredList, wTmin, wTmax,
                                           wSavedEnergyProc, lpChainsHeader, lpCutOffSeriesHeader);
        break;
    case 36:
        if (unknownTuples)
            TuplesDetection(window, etalons, composedCount(), selectedSubset, wSubsetProceeding, wTmin, wTmax,
                            wSavedEnergyProc, lpChainsHeader, lpCutOffSeriesHeader);
        else
            seekTuplesOfKnownQuantity(window, etalons, composedCount(), selectedSubset, wSubsetProceeding, wTmin,
                                      wTmax, wSavedEnergyProc, lpChainsHeader, lpCutOffSeriesHeader);
        break;
    case 40:
        if (unknownTuples)
            recognizeTuplesOfUnknownQuantity(window, etalons, selectedSubsetArraySize, selectedSubsetArray,
                                             storedCount(), wSubsetProceeding, wTmin, wTmax, wSavedEnergyProc,
                                             lpChainsHeader, lpCutOffSeriesHeader);
        else
            recognizeTuplesOfKnownQuantity(window, etalons, selectedSubsetArraySize, selectedSubsetArray,
                                           storedCount(), wSubsetProceeding, wTmin, wTmax, wSavedEnergyProc,
                                           lpChainsHeader, lpCutOffSeriesHeader);
        break;
    default:
        if (unknownCount)
            seekPulsesOfUnknownQuantity(window, etalons, wRequiredCount, lpRequiredList, wTmin, wTmax,
                                        wSavedEnergyProc, lpChainsHeader, lpCutOffSeriesHeader);
        else
            seekPulsesOfKnownQuantity(window, etalons, wRequiredCount, lpRequiredList, wTmin, wTmax,
                                      wSavedEnergyProc, lpChainsHeader, lpCutOffSeriesHeader);
        break;
    }
}

// 210: process the series and record the result.
static void processSeries(HWND window)
{
    if (lpCutOffSeriesHeader == nullptr) {
        showMessage(window, "Нет ряда для обработки!", "CM_INFO", MSG_OK);
        return;
    }
    // A tuple task without its tuple (and, for recognition, without stored
    // subsets): the subset-selection screen comes next.
    const bool lacksSubsets = (wProcessingTask == 36 && composedCount() == 0) ||
                              (wProcessingTask == 40 && (composedCount() == 0 || storedCount() == 0));
    if (lacksSubsets) {
        sendCommand(window, IDM_SELECT_SET_OF_PULSES);
        return;
    }
    runProcessing(window);
    if (!addToChainsHeader(window, wSeriesType, wProcessingTask, wSavedEnergyMake, wSavedEnergyProc,
                           lpChainsHeader)) {
        showMessage(window, "Ошибка addToChainsHeader!", " About ChainsHeader ", MSG_OK);
        return;
    }
    dwScreenMode = 6;
    wResultsView = 1;
    repaintAfterProcessing(window);
}

// 218: repaint after processing.
static void repaintAfterProcessing(HWND window)
{
    requestDrawingAreaRepaint(window, bNoEraseRepaint ? 0 : 1);
    if (bSeriesLengthPanelDirty) {
        requestRepaint(window, seriesLengthPanelRect, 1);
        bSeriesLengthPanelDirty = 0;
    }
    if (bNoiseLevelPanelDirty) {
        requestRepaint(window, noiseLevelPanelRect, 1);
        bNoiseLevelPanelDirty = 0;
    }
    if (bLostDataPanelDirty) {
        requestRepaint(window, lostDataPanelRect, 1);
        bLostDataPanelDirty = 0;
    }
    repaintButtonColumnIfDirty(window);
}

// ---- the other internal commands -------------------------------------------------

// 211: the option-list values become the settings, without a new series.
static void applyOptionLists(HWND window)
{
    dwSeriesSizeSetting = optionValue(seriesLengthOptions);
    setPulseBoundsFromSettings();
    wPulsesRequested = meanOfBounds();
    applyRoomRule(window);
    wNoiseSetting = static_cast<int16_t>(optionValue(noiseLevelOptions));
    wLostLevelSetting = static_cast<int16_t>(optionValue(lostDataOptions));
    wSavedEnergySetting = static_cast<uint16_t>(100 - wLostLevelSetting);
    wSavedEnergyProcSetting = static_cast<uint16_t>(100 - wLostLevelSetting);
    InvalidateRect(window, nullptr, TRUE);
}

// 212: the cell of the current etalon, and the previous one or the Select All slot.
static void repaintEtalonCells(HWND window)
{
    requestEtalonCellRepaint(window, dwEtalonNumber);
    if (wProcessingTask == 1)
        requestEtalonCellRepaint(window, dwPrevEtalonNumber);
    else
        requestRepaint(window, selectAllButtonRect, 1);
}

// 213: the drawing area, the Select All slot and, when flagged, the button column.
static void repaintAreaAndSlot(HWND window)
{
    requestDrawingAreaRepaint(window, 1);
    if (wProcessingTask != 1) requestRepaint(window, selectAllButtonRect, 1);
    repaintButtonColumnIfDirty(window);
}

// 221: the panel of the subset being composed.
static void repaintComposedSubset(HWND window)
{
    requestRepaint(window, selectedSubsetPanelRect, 1);
}

// 224: the frame of every stored-subset row, then the composed-subset panel.
static void repaintReserveFrames(HWND window)
{
    if (possibleSubsetArrayRect != nullptr && selectedSubsetCapacity >= 0) {
        for (int32_t k = 0; k < selectedSubsetArrayCapacity; ++k)
            requestRepaint(window, possibleSubsetArrayRect[k][selectedSubsetCapacity], 1);
    }
    repaintComposedSubset(window);
}

static void internalCommand(HWND window, int id)
{
    switch (id) {
    case 204: SendMessageA(window, WM_CLOSE, 0, 0); break;
    case 205: newSequence(window); break;
    case 206: InvalidateRect(window, nullptr, TRUE); break;
    case 208: takeSettings(window); break;
    case 209: addNoise(window); break;
    case 210: processSeries(window); break;
    case 211: applyOptionLists(window); break;
    case 212: repaintEtalonCells(window); break;
    case 213: repaintAreaAndSlot(window); break;
    case 214:  // the simulation set-up needs its dialogs
    case 215: bDialogOk = 0; break;
    case 216: buildSeries(window); break;
    case 218: repaintAfterProcessing(window); break;
    case 221: repaintComposedSubset(window); break;
    case 222: requestDrawingAreaRepaint(window, 1); break;
    case 223: requestDrawingAreaRepaint(window, 0); break;
    case 224: repaintReserveFrames(window); break;
    default: break;  // 207, 217, 219, 220: no action
    }
}

// ---- menu commands ---------------------------------------------------------------

static void chooseTask(HWND window, UINT item)
{
    static const UINT items[] = {IDM_TASK_DETECTION, IDM_TASK_RECOGNITION, IDM_TASK_JOINT,
                                 IDM_TASK_SERIES_PROCESSING};
    checkMenuChoice(window, items, 4, item);
    const bool tuples = wSeriesType == 36 || wSeriesType == 40;
    switch (item) {
    case IDM_TASK_DETECTION:
        wTaskType = 1;
        if (tuples) {
            wProcessingTask = 36;
        } else {
            wProcessingTask = 1;
            dwEtalonNumber = validEtalonNumber(dwEtalonNumber);
            for (int16_t &flag : etalonSelected) flag = 0;
            etalonSelected[dwEtalonNumber - 1] = 1;
            rebuildRequiredList();
        }
        break;
    case IDM_TASK_RECOGNITION:
        wTaskType = 2;
        wProcessingTask = tuples ? 40 : 2;
        break;
    case IDM_TASK_JOINT:
        wTaskType = wProcessingTask = 4;
        break;
    default:  // series processing
        wTaskType = wProcessingTask = 64;
        wResultsView = 1;
        sendCommand(window, 207);
        break;
    }
}

static void chooseSeriesType(HWND window, UINT item)
{
    static const UINT items[] = {IDM_TYPE_FIXED_WHOLE,   IDM_TYPE_UNFIXED_WHOLE, IDM_TYPE_FIXED_CUTOFF,
                                 IDM_TYPE_UNFIXED_CUTOFF, IDM_TYPE_FIXED_TUPLES, IDM_TYPE_UNFIXED_TUPLES};
    static const uint16_t codes[] = {1, 4, 2, 8, 36, 40};
    checkMenuChoice(window, items, 6, item);
    for (int i = 0; i < 6; ++i)
        if (items[i] == item) wSeriesType = codes[i];
    if (item == IDM_TYPE_FIXED_CUTOFF || item == IDM_TYPE_UNFIXED_CUTOFF) return;
    lostDataOptions.chosen = 1;
    wLostLevelSetting = wLostLevelBuilt = 0;
    wSavedEnergySetting = wNewSavedEnergyMake = wSavedEnergyMake = 100;
    wSavedEnergyProcSetting = wNewSavedEnergyProc = wSavedEnergyProc = 100;
}

// A new series (205) after the series type or the task was set without
// touching the check marks.
static void newSeriesWith(HWND window, uint16_t *variable, uint16_t value)
{
    *variable = value;
    wResultsView = 1;
    sendCommand(window, 205);
}

static void menuCommand(HWND window, int id)
{
    switch (id) {
    case IDM_EXIT: SendMessageA(window, WM_CLOSE, 0, 0); break;
    case IDM_TASK_DETECTION:
    case IDM_TASK_RECOGNITION:
    case IDM_TASK_JOINT:
    case IDM_TASK_SERIES_PROCESSING: chooseTask(window, static_cast<UINT>(id)); break;
    case IDM_TYPE_FIXED_WHOLE:
    case IDM_TYPE_UNFIXED_WHOLE:
    case IDM_TYPE_FIXED_CUTOFF:
    case IDM_TYPE_UNFIXED_CUTOFF:
    case IDM_TYPE_FIXED_TUPLES:
    case IDM_TYPE_UNFIXED_TUPLES: chooseSeriesType(window, static_cast<UINT>(id)); break;
    case IDM_SELECT_SET_OF_PULSES:
        dwScreenMode = 9;
        requestDrawingAreaRepaint(window, 1);
        break;
    case IDM_PROCESS_SAME:
        wResultsView = 1;
        sendCommand(window, 210);
        break;
    case IDM_PROCESS_NEXT:
        wResultsView = 1;
        sendCommand(window, 205);
        break;
    case IDM_MORE_DETAILS: sendCommand(window, 210); break;
    case IDM_TYPE_MORE_DETAILS:
        bNoEraseRepaint = 1;
        sendCommand(window, 218);
        break;
    case IDM_FIXED_CASE: newSeriesWith(window, &wSeriesType, 1); break;
    case IDM_UNFIXED_CASE: newSeriesWith(window, &wSeriesType, 4); break;
    case IDM_REPEAT_DETECTION: newSeriesWith(window, &wTaskType, 1); break;
    case IDM_REPEAT_RECOGNITION: newSeriesWith(window, &wTaskType, 2); break;
    case IDM_REPEAT_JOINT: newSeriesWith(window, &wTaskType, 4); break;
    case IDM_REPEAT_SERIES_PROCESSING: newSeriesWith(window, &wTaskType, 64); break;
    case IDM_DEBUG_REPEAT:
        bDebugRepeat = 1;
        wResultsView = 1;
        sendCommand(window, 210);
        break;
    default: break;  // 40014 has no action
    }
}

void onCommand(HWND window, int id, HWND /*control*/, int /*notificationCode*/)
{
    if (id >= IDC_CMD_FIRST && id <= IDC_CMD_LAST)
        internalCommand(window, id);
    else if (id >= IDM_CREATE_SERIES_DLG && id <= IDM_DEBUG_REPEAT)
        menuCommand(window, id);
}
