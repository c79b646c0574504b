// The harness against a small window of its own: pixels read both ways,
// real and model message boxes, a dialog filled in and confirmed, a dialog
// left open, and bounded waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "msgbox.h"

using namespace kvtest;

namespace {

// Checks the test harness against a window whose content and answers are known in advance. Each
// test gets a fresh window from the fixture and sends it a command; the window procedure then
// opens a box or dialog and blocks until a BoxCatcher, which must already exist, answers it. The
// result comes back through two globals that the fixture clears before each test, so a test
// compares what the catcher recorded with what the calling code received. Other tests cover
// painted pixels, quit messages and waits without opening a dialog.
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kWhite = RGB(255, 255, 255);
// FillRect leaves out the right and bottom edges, so this paints x 10 to 49 and y 10 to 29.
const RECT kRedRect = {10, 10, 50, 30};

enum ProbeCommand { PROBE_REAL_BOX = 1, PROBE_SEAM_BOX, PROBE_DIALOG, PROBE_YESNO_BOX };

int g_lastResult = 0;
// Written only when the dialog is confirmed with OK, so an empty string also tells that it was
// not.
std::string g_dialogEdit;

// Shared by WM_PAINT and WM_PRINTCLIENT, so both ways of grabbing the window must give the same
// pixels.
void drawProbe(HDC dc)
{
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(dc, &kRedRect, red);
    DeleteObject(red);
}

// A dialog of a static text, an edit field (100), OK and Cancel, built in memory.
std::vector<WORD> dialogTemplate()
{
    std::vector<WORD> t;
    // The low word goes first, the order in which Windows reads a DWORD from memory.
    auto dword = [&](DWORD v) {
        t.push_back(LOWORD(v));
        t.push_back(HIWORD(v));
    };
    auto text = [&](const wchar_t *s) {
        for (; *s; ++s)
            t.push_back(*s);
        t.push_back(0);
    };
    // Each item must start on a DWORD boundary. The header with its title and font takes 41 words
    // here, so one zero is added before the first item.
    auto align = [&]() {
        if (t.size() % 2)
            t.push_back(0);
    };
    auto item = [&](DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls,
                    const wchar_t *title) {
        align();
        dword(style | WS_CHILD | WS_VISIBLE);
        dword(0);
        t.push_back(x);
        t.push_back(y);
        t.push_back(cx);
        t.push_back(cy);
        t.push_back(id);
        // 0xFFFF announces that the class follows as a predefined number instead of a name: 0x0080
        // button, 0x0081 edit, 0x0082 static.
        t.push_back(0xFFFF);
        t.push_back(cls);
        text(title);
        t.push_back(0);  // no creation data
    };
    // DS_SETFONT makes Windows expect a point size and a typeface name after the title; without
    // those two fields the items would be misread.
    dword(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT);
    dword(0);
    // Must equal the number of item() calls below.
    t.push_back(4);  // items
    t.push_back(0);
    t.push_back(0);
    t.push_back(160);
    t.push_back(60);
    t.push_back(0);  // no menu
    t.push_back(0);  // default class
    text(L"Probe settings");
    t.push_back(8);
    text(L"MS Sans Serif");
    item(SS_LEFT, 5, 5, 60, 10, 0xFFFF, 0x0082, L"Series length:");
    item(ES_LEFT | WS_BORDER | WS_TABSTOP, 70, 5, 60, 12, 100, 0x0081, L"200");
    item(BS_DEFPUSHBUTTON | WS_TABSTOP, 20, 35, 50, 14, IDOK, 0x0080, L"OK");
    item(BS_PUSHBUTTON | WS_TABSTOP, 90, 35, 50, 14, IDCANCEL, 0x0080, L"Cancel");
    align();
    return t;
}

INT_PTR CALLBACK probeDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_INITDIALOG)
        return TRUE;
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        if (LOWORD(wParam) == IDOK) {
            wchar_t buf[64] = {0};
            GetDlgItemTextW(dialog, 100, buf, 64);
            g_dialogEdit = toUtf8(buf);
        }
        // The id given here becomes the return value of DialogBoxIndirectParamW, and so
        // g_lastResult.
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

LRESULT CALLBACK probeProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        drawProbe(dc);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        drawProbe(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case PROBE_REAL_BOX:
            g_lastResult = MessageBoxW(w, L"\x041D\x0435 \x043C\x043E\x0433\x0443 "
                                          L"\x0441\x043E\x0437\x0434\x0430\x0442\x044C "
                                          L"\x0440\x044F\x0434!",
                                       L"CM_INFO", MB_OK);
            break;
        case PROBE_SEAM_BOX:
            g_lastResult = showMessage(w, "Replace it?", "Question", MSG_YESNO | MSG_ICONQUESTION);
            break;
        case PROBE_DIALOG: {
            // The template stays alive in this scope for the whole modal call, which returns only
            // after EndDialog.
            std::vector<WORD> t = dialogTemplate();
            g_lastResult = static_cast<int>(DialogBoxIndirectParamW(
                GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), w,
                probeDialogProc, 0));
            break;
        }
        case PROBE_YESNO_BOX:
            g_lastResult = MessageBoxW(w, L"Keep going?", L"Probe", MB_YESNO);
            break;
        }
        return 0;
    }
    return DefWindowProcW(w, msg, wParam, lParam);
}

class Probe : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A window class is registered once per process; a second registration under the same name
        // would fail, while the window itself is made anew for each test.
        static bool registered = false;
        if (!registered) {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = probeProc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
            wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
            wc.lpszClassName = L"KvHarnessProbe";
            ASSERT_NE(RegisterClassW(&wc), 0);
            registered = true;
        }
        window = CreateWindowExW(0, L"KvHarnessProbe", L"probe", WS_OVERLAPPEDWINDOW, 40, 40, 300,
                                 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
        g_lastResult = 0;
        g_dialogEdit.clear();
    }
    void TearDown() override
    {
        // A failed assertion in SetUp can leave this null, and TearDown still runs.
        if (window)
            DestroyWindow(window);
        pumpPending();
    }
    // SendMessageW returns only when the box or dialog is closed, so the answer has to be arranged
    // before the call.
    void command(int id) { SendMessageW(window, WM_COMMAND, id, 0); }
    HWND window = nullptr;
};

TEST_F(Probe, BothWaysOfReadingPixelsSeeWhatWasPainted)
{
    struct Way {
        const char *name;
        Image (*grab)(HWND);
    } ways[] = {{"paintAndGrab", paintAndGrab}, {"printClient", printClient}};
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        Image img = way.grab(window);
        RECT rc;
        GetClientRect(window, &rc);
        ASSERT_EQ(img.width, rc.right);
        ASSERT_EQ(img.height, rc.bottom);
        EXPECT_EQ(img.count(kRedRect, kRed), 40 * 20);
        // The one-pixel ring around the rectangle stays white.
        const RECT ring = {9, 9, 51, 31};
        EXPECT_EQ(img.count(ring, kRed), 40 * 20);
        // The ring rectangle is 42 x 22 = 924 pixels; less the 800 red ones, 124 must be white.
        EXPECT_EQ(img.count(ring, kWhite), 42 * 22 - 40 * 20);
        EXPECT_EQ(img.at(9, 10), kWhite);
        EXPECT_EQ(img.at(10, 9), kWhite);
        EXPECT_EQ(img.at(49, 29), kRed);
        EXPECT_EQ(img.at(50, 29), kWhite);
        // A point outside the image gives CLR_INVALID and is not read from the pixels.
        EXPECT_EQ(img.at(-1, 0), CLR_INVALID);
    }
}

TEST_F(Probe, RealMessageBoxIsReadAndAnswered)
{
    BoxCatcher boxes;
    command(PROBE_REAL_BOX);
    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.summary();
    const Box &b = boxes.boxes[0];
    EXPECT_FALSE(b.throughSeam);
    EXPECT_EQ(b.caption, "CM_INFO");
    EXPECT_EQ(b.text, "Не могу создать ряд!");
    EXPECT_EQ(b.buttons, std::vector<int>{IDOK});
    EXPECT_EQ(b.owner, window);
    EXPECT_EQ(b.pressed, IDOK);
    EXPECT_FALSE(b.forcedClosed);
    EXPECT_EQ(g_lastResult, IDOK);
}

TEST_F(Probe, ChosenAnswerReachesTheCaller)
{
    struct Case {
        int command;
        int answer;
        int expected;
        bool seam;
    } cases[] = {
        {PROBE_YESNO_BOX, IDNO, IDNO, false},
        {PROBE_YESNO_BOX, IDYES, IDYES, false},
        {PROBE_YESNO_BOX, IDOK, IDYES, false},  // no OK button: the first button
        {PROBE_SEAM_BOX, IDNO, IDNO, true},
        {PROBE_SEAM_BOX, IDOK, IDYES, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.command << " answer " << c.answer);
        // A new catcher for each case, so that its list holds just the one box.
        BoxCatcher boxes(c.answer);
        int shown = 0;
        boxes.onShown = [&](const Box &) { ++shown; };
        command(c.command);
        EXPECT_EQ(shown, 1);
        ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.summary();
        EXPECT_EQ(boxes.boxes[0].throughSeam, c.seam);
        EXPECT_EQ(g_lastResult, c.expected);
        if (c.seam) {
            EXPECT_EQ(boxes.boxes[0].caption, "Question");
            EXPECT_EQ(boxes.boxes[0].text, "Replace it?");
            EXPECT_EQ(boxes.boxes[0].style, unsigned(MSG_YESNO | MSG_ICONQUESTION));
        } else {
            std::vector<int> yesNo = {IDYES, IDNO};
            EXPECT_EQ(boxes.boxes[0].buttons, yesNo);
        }
    }
}

TEST_F(Probe, DialogIsFilledInAndConfirmed)
{
    BoxCatcher boxes;
    std::string shownBefore;
    std::vector<std::string> seen;
    boxes.onShown = [&](const Box &b) { seen.push_back(b.caption); };
    // Runs while the dialog is open, inside the command() call below; the id it returns is the
    // button to press.
    boxes.onDialog = [&](HWND dialog, Box &) {
        EXPECT_EQ(seen.size(), 1u) << "onShown comes first";
        char buf[64] = {0};
        GetDlgItemTextA(dialog, 100, buf, sizeof buf);
        shownBefore = buf;
        SetDlgItemTextA(dialog, 100, "600");
        return IDOK;
    };
    command(PROBE_DIALOG);
    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.summary();
    EXPECT_EQ(boxes.boxes[0].caption, "Probe settings");
    EXPECT_EQ(boxes.boxes[0].statics, std::vector<std::string>{"Series length:"});
    std::vector<int> okCancel = {IDOK, IDCANCEL};
    EXPECT_EQ(boxes.boxes[0].buttons, okCancel);
    EXPECT_EQ(shownBefore, "200");
    EXPECT_EQ(seen, std::vector<std::string>{"Probe settings"});
    EXPECT_EQ(g_lastResult, IDOK);
    EXPECT_EQ(g_dialogEdit, "600");
}

TEST_F(Probe, DialogLeftOpenIsClosedAtTheBound)
{
    BoxCatcher boxes(IDOK, 300);
    // Returning 0 presses nothing, so the dialog stays until the catcher's bound of 300 closes it.
    boxes.onDialog = [](HWND, Box &) { return 0; };
    command(PROBE_DIALOG);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].forcedClosed);
    // The forced close arrives as Cancel, which skips the branch that stores the edit text.
    EXPECT_EQ(g_lastResult, IDCANCEL);
    EXPECT_EQ(g_dialogEdit, "");
}

TEST_F(Probe, PendingQuitDoesNotEndTheNextBox)
{
    // A quit message left in the queue would end the modal loop of the next box before it was
    // answered.
    PostQuitMessage(0);
    EXPECT_TRUE(takeQuitMessage());
    EXPECT_FALSE(takeQuitMessage());
    PostQuitMessage(0);
    pumpPending();  // drops it, and remembers it
    EXPECT_TRUE(takeQuitMessage());
    EXPECT_FALSE(takeQuitMessage());
    PostQuitMessage(0);
    pumpPending();
    BoxCatcher boxes;
    command(PROBE_REAL_BOX);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_FALSE(boxes.boxes[0].forcedClosed);
    EXPECT_EQ(g_lastResult, IDOK);
    // Takes the quit remembered by the last pumpPending, so that it does not reach a later test.
    takeQuitMessage();
}

bool g_timerFired = false;

void CALLBACK probeTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    // A timer repeats until killed; with no window, the id passed in is the one SetTimer
    // generated.
    KillTimer(nullptr, id);
    g_timerFired = true;
}

TEST_F(Probe, WaitsEndAtTheirBound)
{
    // The condition never holds, so only the bound can end this wait, and the result must be
    // false.
    EXPECT_FALSE(pumpUntil([] { return false; }, 100));
    g_timerFired = false;
    ASSERT_NE(SetTimer(nullptr, 0, 10, probeTimer), 0u);
    // The callback runs only when WM_TIMER is dispatched, so success also proves that the wait
    // pumps messages.
    EXPECT_TRUE(pumpUntil([] { return g_timerFired; }, 5000));
}

}  // namespace
