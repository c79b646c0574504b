// The main window: its class, creation, window procedure, the creation of
// every object of the run and their release, and the run-state rules that
// several commands share.
#include <windows.h>

#include "alloc.h"
#include "app_state.h"
#include "chains_header.h"
#include "msgbox.h"
#include "resource.h"
#include "rest_error_header.h"
#include "series_header.h"

// ---- run-state rules ---------------------------------------------------------

uint16_t effectiveTask()
{
    // Series types 36 and 40 replace the chosen task by a tuple task, and which one depends on
    // wTaskType, not on the series type: with type 36 and task 2 the result is 40. Other task
    // values pass through unchanged.
    if (wSeriesType == 36 || wSeriesType == 40) {
        if (wTaskType == 1) return 36;
        if (wTaskType == 2) return 40;
    }
    return wTaskType;
}

// The quotient is rounded down. With N = 1200, n = 20 and tmax = 181 it is 1219 / 181, so 6. A
// zero tmax gives 0 instead of a division by zero.
uint16_t fewestPulses(uint32_t N, uint16_t n, uint16_t tmax)
{
    if (tmax == 0) return 0;
    return static_cast<uint16_t>((N + n - 1u) / tmax);
}

// Counts the pulses of n samples that fit whole into N samples when their starts lie tmin apart: N
// = 1200, n = 20, tmin = 40 gives 1220 / 40 = 30, the last one covering samples 1160 to 1179.
uint16_t mostPulses(uint32_t N, uint16_t n, uint16_t tmin)
{
    // The arithmetic is unsigned. N - n alone may wrap, but adding tmin brings it back unless N +
    // tmin is below n, and that case is turned away here.
    if (tmin == 0 || N + tmin < n) return 0;
    return static_cast<uint16_t>((N - n + tmin) / tmin);
}

// Etalon numbers start at 1, so a valid number less 1 is an index into the etalon arrays. Both
// limits count: the number of etalons in use and the fixed size of the arrays.
int isEtalonNumber(int32_t number)
{
    return number >= 1 && number <= wEtalonCount && number <= ETALON_SLOTS;
}

// Falls back to 1, so the result less 1 can index the slot arrays even when the input is zero,
// negative or too large.
int32_t validEtalonNumber(int32_t number)
{
    return isEtalonNumber(number) ? number : 1;
}

// The chosen position counts from 1. A position outside the list, or beyond the third, gives the
// first value.
int32_t optionValue(const OptionList &list)
{
    const int32_t index = (list.chosen >= 1 && list.chosen <= list.count && list.chosen <= 3)
                              ? list.chosen - 1 : 0;
    return list.values[index];
}

bool unknownCountSeriesType()
{
    return wSeriesType == 4 || wSeriesType == 8 || wSeriesType == 40;
}

// Both calls get the current lpCutOffSeriesHeader as their last argument. The global is not
// updated here, so the caller has to store the returned pointer, as onCreate does.
SeriesHeader *synthesizeSeries(HWND window, uint32_t N)
{
    if (unknownCountSeriesType())
        return getRandomQuantityCutOffSeries(window, wEtalonCount, etalons, wEtalonSize, wTmin, wTmax, N,
                                             wPulsesInSeries, lpSequence, wEtalonAmplitude, wSavedEnergyMake,
                                             lpCutOffSeriesHeader);
    return getCutOffSeries(window, wEtalonCount, etalons, wEtalonSize, wTmin, wTmax, N, wPulsesInSeries,
                           lpSequence, wEtalonAmplitude, wSavedEnergyMake, lpCutOffSeriesHeader);
}

int etalonsReady()
{
    // A count above ETALON_SLOTS is refused before the loop, which would otherwise read past the
    // array.
    if (wEtalonCount == 0 || wEtalonCount > ETALON_SLOTS) return 0;
    for (int i = 0; i < wEtalonCount; ++i)
        if (etalons[i].lpData == nullptr) return 0;
    return 1;
}

// Packs the selection flags into a list of etalon numbers counted from 1: flags 0, 1, 1 give the
// entries 2, 3 and a count of 2. Call it after each change of etalonSelected, or the list keeps
// the old choice. Entries beyond wRequiredCount are stale.
void rebuildRequiredList()
{
    if (lpRequiredList == nullptr) {
        wRequiredCount = 0;
        return;
    }
    uint16_t count = 0;
    for (int i = 0; i < wEtalonCount && i < ETALON_SLOTS; ++i)
        if (etalonSelected[i] == 1 && count < wRequiredCapacity)
            lpRequiredList[count++] = static_cast<uint16_t>(i + 1);
    wRequiredCount = count;
}

// Replaces *array by one of `room` entries that keeps the old entries and
// fills the new ones with the fill value. 0 after a message when memory runs out.
static int growSequence(HWND window, uint16_t **array, uint16_t *capacity, uint16_t room,
                        const char *failure)
{
    // The new array is complete before the old one is freed, so when memory runs out the caller's
    // array and capacity stay as they were.
    uint16_t *grown = kvAllocArray<uint16_t>(room);
    if (grown == nullptr) {
        showMessage(window, failure, nullptr, MSG_OK);
        return 0;
    }
    const uint16_t fill = static_cast<uint16_t>(validEtalonNumber(dwEtalonNumberInput));
    for (uint16_t i = 0; i < room; ++i)
        grown[i] = (*array != nullptr && i < *capacity) ? (*array)[i] : fill;
    kvFree(*array);
    *array = grown;
    *capacity = room;
    return 1;
}

// Run this after wPulsesMax changes. Room only grows: a smaller maximum leaves longer arrays in
// place. The result speaks for the two sequences, not for the chains header, whose pointer has to
// be tested separately.
int applyRoomRule(HWND window)
{
    int ok = 1;
    // Joining with &= rather than returning early lets the second sequence be tried even if the
    // first one failed.
    if (lpSequence == nullptr || wSequenceCapacity < wPulsesMax)
        ok &= growSequence(window, &lpSequence, &wSequenceCapacity, wPulsesMax,
                           "Нет памяти для lpSequence!");
    if (lpSequenceEdit == nullptr || wSequenceEditCapacity < wPulsesMax)
        ok &= growSequence(window, &lpSequenceEdit, &wSequenceEditCapacity, wPulsesMax,
                           "Нет памяти для lpSequenceEdit!");
    // A header lost to an earlier failure is asked for again.
    if (wChainsPulses < wPulsesMax || lpChainsHeader == nullptr) {
        if (wChainsPulses < wPulsesMax) wChainsPulses = wPulsesMax;
        lpChainsHeader = getChainsHeader(window, wChainsCapacity, wChainsPulses, lpChainsHeader);
    }
    return ok;
}

// ---- class and window --------------------------------------------------------

int registerMainWindowClass(HINSTANCE instance)
{
    WNDCLASSA wc = {};
    // The layout is computed from the client rectangle, so any change of width or height must
    // repaint the whole area, not just the uncovered strip.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = mainWindowProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(32512));
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    // The window is created without a menu of its own and so takes this one. checkMenuChoice finds
    // it through GetMenu.
    wc.lpszMenuName = MAKEINTRESOURCEA(IDR_MAINMENU);
    wc.lpszClassName = kMainWindowClass;
    return RegisterClassA(&wc) != 0 ? 1 : 0;
}

HWND createMainWindow(HINSTANCE instance, int /*showCommand*/)
{
    // Must come before CreateWindowExA: WM_CREATE is handled inside that call, and onCreate loads
    // the bitmaps through hInst.
    hInst = instance;
    HWND window = CreateWindowExA(0, kMainWindowClass, "KelvaranMainFrame", WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  nullptr, nullptr, instance, nullptr);
    if (window != nullptr) {
        hMainWnd = window;
        ShowWindow(window, SW_SHOWMAXIMIZED);
        UpdateWindow(window);
    }
    return window;
}

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        // The -1 makes CreateWindowExA return null, and WinMain then ends without entering the
        // message loop.
        return onCreate(window, lParam) ? 0 : -1;
    case WM_DESTROY:
        onDestroy(window);
        return 0;
    case WM_PAINT:
        onPaint(window);
        return 0;
    case WM_COMMAND:
        onCommand(window, LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// ---- creation ------------------------------------------------------------------

void checkMenuChoice(HWND window, const UINT *ids, int count, UINT checked)
{
    HMENU menu = GetMenu(window);
    if (menu == nullptr) return;
    // Unchecking the other items gives the group radio behaviour. Only the marks change; the
    // caller sets the matching state variable itself.
    for (int i = 0; i < count; ++i)
        CheckMenuItem(menu, ids[i], MF_BYCOMMAND | (ids[i] == checked ? MF_CHECKED : MF_UNCHECKED));
}

// The button bitmaps, their resources and the message when one is missing.
struct ButtonBitmap {
    // Points at the global handle that painting uses, so one table serves both loading and
    // deletion.
    HBITMAP *handle;
    int id;
    const char *missing;
};
static const ButtonBitmap kButtonBitmaps[] = {
    {&hbmRestart, IDB_RESTART, "No Bitmap <ButtonStart>"},
    {&hbmExit, IDB_EXIT, "No Bitmap <ButtonExit>"},
    {&hbmNext, IDB_NEXT, "No Bitmap <IDB_BITMAP1>"},
    {&hbmSelectAll, IDB_SELECT_ALL, "No Bitmap <IDB_BITMAP5>"},
    {&hbmUnselectAll, IDB_UNSELECT_ALL, "No Bitmap <IDB_BITMAP4>"},
};

// Clearing each handle makes a second call harmless. That happens when onCreate fails and the
// system still sends WM_DESTROY.
static void deleteButtonBitmaps()
{
    for (const ButtonBitmap &b : kButtonBitmaps) {
        if (*b.handle != nullptr) DeleteObject(*b.handle);
        *b.handle = nullptr;
    }
}

static uint16_t *makeFilledSequence(uint16_t room, uint16_t fill)
{
    uint16_t *array = kvAllocArray<uint16_t>(room);
    if (array != nullptr)
        for (uint16_t i = 0; i < room; ++i) array[i] = fill;
    return array;
}

// Only a missing bitmap makes creation fail. When memory runs out for a later object, the window
// still opens with that pointer null, so users of these objects must test them.
int onCreate(HWND window, LPARAM /*creationData*/)
{
    for (const ButtonBitmap &b : kButtonBitmaps) {
        *b.handle = LoadBitmapA(hInst, MAKEINTRESOURCEA(b.id));
        if (*b.handle == nullptr) {
            showMessage(window, b.missing, "Fatal Error", MSG_OK);
            // Released here: not every system sends WM_DESTROY when
            // WM_CREATE fails (Wine sends only WM_NCDESTROY).
            deleteButtonBitmaps();
            return 0;
        }
    }

    hTextFont = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));

    // Cleared first so that a slot left unfilled reads as missing in etalonsReady and is skipped
    // in onDestroy.
    for (PulseHeader &e : etalons) e.lpData = nullptr;
    makeEtalons(window, wEtalonAmplitude, wEtalonCount, wEtalonSize, etalons);

    // With room for every etalon, rebuildRequiredList never has to drop a selected one.
    wRequiredCount = wRequiredCapacity = wEtalonCount;
    lpRequiredList = getRequiredList(window, wRequiredCount, lpRequiredList);
    if (lpRequiredList == nullptr) wRequiredCount = wRequiredCapacity = 0;

    static const UINT typeItems[] = {IDM_TYPE_UNFIXED_CUTOFF, IDM_TYPE_UNFIXED_WHOLE,
                                     IDM_TYPE_FIXED_WHOLE,    IDM_TYPE_FIXED_CUTOFF,
                                     IDM_TYPE_FIXED_TUPLES,   IDM_TYPE_UNFIXED_TUPLES};
    wSeriesType = 8;
    checkMenuChoice(window, typeItems, 6, IDM_TYPE_UNFIXED_CUTOFF);
    static const UINT taskItems[] = {IDM_TASK_JOINT, IDM_TASK_DETECTION, IDM_TASK_RECOGNITION,
                                     IDM_TASK_SERIES_PROCESSING};
    wTaskType = 2;
    checkMenuChoice(window, taskItems, 4, IDM_TASK_RECOGNITION);

    // Needs both wSeriesType and wTaskType. With the 8 and 2 set above the result is 2, so all
    // etalons get selected and the screen mode becomes 5.
    wProcessingTask = effectiveTask();
    wResultsView = 1;

    if (wProcessingTask == 1) {
        dwEtalonNumber = validEtalonNumber(dwEtalonNumberInput);
        for (int16_t &flag : etalonSelected) flag = 0;
        etalonSelected[dwEtalonNumber - 1] = 1;
    } else {
        for (int i = 0; i < ETALON_SLOTS; ++i) etalonSelected[i] = i < wEtalonCount ? 1 : 0;
    }
    dwScreenMode = (wProcessingTask == 36 || wProcessingTask == 40) ? 9 : 5;
    // Has to follow the selection flags, from which the list is derived.
    rebuildRequiredList();

    seriesLengthOptions.chosen = seriesLengthOptions.count;
    dwSeriesSizeSetting = optionValue(seriesLengthOptions);
    dwBuiltSeriesSize = dwSeriesSizeSetting;

    wPulsesMin = fewestPulses(static_cast<uint32_t>(dwBuiltSeriesSize), wEtalonSize, wTmax);
    wPulsesMax = mostPulses(static_cast<uint32_t>(dwBuiltSeriesSize), wEtalonSize, wTmin);
    // Starts midway between the limits: 6 and 30 give 18. For series types of unknown count, the
    // number found in the built series replaces it below.
    wPulsesRequested = static_cast<uint16_t>((wPulsesMin + wPulsesMax) / 2);
    wPulsesInSeries = wPulsesRequested;

    const uint16_t fill = static_cast<uint16_t>(validEtalonNumber(dwEtalonNumberInput));
    kvFree(lpSequence);
    lpSequence = makeFilledSequence(wPulsesMax, fill);
    // A capacity of 0 after a failure agrees with the null pointer, and applyRoomRule will then
    // try the allocation again.
    wSequenceCapacity = lpSequence != nullptr ? wPulsesMax : 0;
    kvFree(lpSequenceEdit);
    lpSequenceEdit = makeFilledSequence(wPulsesMax, fill);
    wSequenceEditCapacity = lpSequenceEdit != nullptr ? wPulsesMax : 0;
    if (lpSequence == nullptr)
        showMessage(window, "Нет памяти для lpSequence!", nullptr, MSG_OK);
    else if (lpSequenceEdit == nullptr)
        showMessage(window, "Нет памяти для lpSequenceEdit!", nullptr, MSG_OK);

    noiseLevelOptions.chosen = 1;
    wNoiseSetting = static_cast<int16_t>(noiseLevelOptions.values[0]);
    wNoiseBuilt = wNoiseSetting;

    wChainsCapacity = 10;
    wChainsPulses = wPulsesMax;
    lpChainsHeader = getChainsHeader(window, wChainsCapacity, wChainsPulses, lpChainsHeader);

    // The same condition decides in drawPanels whether the lost data panel is shown; other series
    // types lose nothing.
    if (wSeriesType == 2 || wSeriesType == 8) {
        lostDataOptions.chosen = 2;
        wLostLevelSetting = static_cast<int16_t>(lostDataOptions.values[1]);
    } else {
        lostDataOptions.chosen = 1;
        wLostLevelSetting = 0;
    }
    wLostLevelBuilt = wLostLevelSetting;

    // Saved energy is the complement of the lost level in percent: a loss of 25 gives 75. It must
    // be set before synthesizeSeries, which passes wSavedEnergyMake on.
    wSavedEnergySetting = static_cast<uint16_t>(100 - wLostLevelBuilt);
    wNewSavedEnergyMake = wSavedEnergyMake = wSavedEnergySetting;
    wSavedEnergyProcSetting = static_cast<uint16_t>(100 - wLostLevelBuilt);
    wNewSavedEnergyProc = wSavedEnergyProc = wSavedEnergyProcSetting;

    // The first series, neither noised nor processed; it needs the whole
    // alphabet and a sequence with room for every pulse.
    if (etalonsReady() && lpSequence != nullptr && wSequenceCapacity >= wPulsesMax) {
        lpCutOffSeriesHeader = synthesizeSeries(window, static_cast<uint32_t>(dwBuiltSeriesSize));
        if (unknownCountSeriesType() && lpCutOffSeriesHeader != nullptr)
            wPulsesInSeries = lpCutOffSeriesHeader->wImpulseQuantity;
    }

    // Created with zero size, so it covers nothing until it is resized. For a child window the
    // menu argument carries the control's identifier.
    hTminEdit = CreateWindowExA(0, "edit", "Tmin Text", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 0, 0,
                                window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_TMIN_TEXT)),
                                hInst, nullptr);
    return 1;
}

// ---- destruction ---------------------------------------------------------------

void onDestroy(HWND window)
{
    deleteButtonBitmaps();
    if (hTextFont != nullptr) DeleteObject(hTextFont);  // a stock font: no effect
    hTextFont = nullptr;

    // The bounds match those of the other etalon loops, keeping the index inside the array even if
    // the count exceeds it.
    for (int i = 0; i < wEtalonCount && i < ETALON_SLOTS; ++i) {
        if (etalons[i].lpData != nullptr) {
            kvFree(etalons[i].lpData);
            etalons[i].lpData = nullptr;
        }
    }

    if (lpRequiredList != nullptr) {
        freeRequiredList(lpRequiredList);
        lpRequiredList = nullptr;
        wRequiredCount = 0;
    }
    if (lpSequence != nullptr) {
        kvFree(lpSequence);
        lpSequence = nullptr;
        wSequenceCapacity = 0;
    }
    if (lpSequenceEdit != nullptr) {
        kvFree(lpSequenceEdit);
        lpSequenceEdit = nullptr;
        wSequenceEditCapacity = 0;
    }

    // Headers go through their own release functions rather than a plain kvFree, and the globals
    // are cleared so that no freed pointer stays behind.
    if (lpCutOffSeriesHeader != nullptr) {
        freeSeriesHeader(window, lpCutOffSeriesHeader);
        lpCutOffSeriesHeader = nullptr;
    }
    if (lpChainsHeader != nullptr) {
        freeChainsHeader(window, lpChainsHeader);
        lpChainsHeader = nullptr;
    }
    if (lpRestErrorHeader != nullptr) {
        freeRestErrHeader(window, lpRestErrorHeader);
        lpRestErrorHeader = nullptr;
    }
    freeSubsetArrays();

    hTminEdit = nullptr;  // destroyed with its parent
    if (hMainWnd == window) hMainWnd = nullptr;
    // Makes GetMessageA return 0, which ends the loop in WinMain with exit code 0.
    PostQuitMessage(0);
}
