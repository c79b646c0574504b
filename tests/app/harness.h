// Test support for window code: bounded message pumping, catching modal
// message boxes and dialogs, and reading the pixels a window paints.
// Nothing here knows the workbench; app_window.h adds that part.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvtest {

// ---- message pumping (every wait is bounded) ----------------------------------

// Dispatches the messages waiting for this thread, paints included. A WM_QUIT
// found on the way is dropped (the window under test posts one when it is
// destroyed; left in the queue it would end the next modal loop at once).
void pumpPending();

// Pumps messages until ready() returns true or timeoutMs has passed; returns
// the last value of ready().
bool pumpUntil(const std::function<bool()> &ready, DWORD timeoutMs);

// Removes a pending WM_QUIT of this thread; returns whether one was posted
// since the last call (pending, or dropped by the pumping above).
bool takeQuitMessage();

// ---- modal boxes and dialogs ---------------------------------------------------

// One box or dialog that was shown while a BoxCatcher was active.
struct Box {
    bool throughSeam = false;  // shown through showMessage() rather than a real window
    std::string caption;       // UTF-8
    std::string text;          // UTF-8: the message text of a box, else the first static text
    std::vector<std::string> statics;  // every static text of the dialog, in child order
    std::vector<int> buttons;  // ids of the visible push buttons (real windows only)
    unsigned style = 0;        // MB_* style (seam only)
    HWND owner = nullptr;
    int pressed = 0;           // the button the catcher pressed (0: left open)
    bool forcedClosed = false; // still open when the bound ran out, closed by the catcher
};

// While alive, catches every message box and dialog of this thread: the
// boxes the model shows through showMessage() (model/msgbox.h) and every
// real window of the dialog class "#32770" (MessageBox, DialogBox...),
// through a WH_CBT hook on HCBT_ACTIVATE. Each one is recorded and answered
// with a button; a dialog that is still open after the bound is closed with
// IDCANCEL and marked forcedClosed, so no test waits for ever.
class BoxCatcher {
public:
    explicit BoxCatcher(int answer = IDOK, DWORD boundMs = 15000);
    ~BoxCatcher();
    BoxCatcher(const BoxCatcher &) = delete;
    BoxCatcher &operator=(const BoxCatcher &) = delete;

    // The button pressed for the next boxes (IDOK, IDCANCEL, IDYES, IDNO...).
    void setAnswer(int id) { answer_ = id; }

    // Called for a real dialog when it is activated (after WM_INITDIALOG),
    // with the dialog window and its record. It may read and set controls
    // (SetDlgItemTextA...) and returns the id of the button to press, or 0 to
    // leave the dialog open (it is closed at the bound). Without a handler
    // the answer is pressed.
    std::function<int(HWND dialog, Box &box)> onDialog;

    // Called for every box and dialog while it is shown (before onDialog),
    // for instance to look at the run state at that moment.
    std::function<void(const Box &box)> onShown;

    std::vector<Box> boxes;
    void clear() { boxes.clear(); }

    // Texts of every box, joined for failure messages.
    std::string summary() const;

private:
    static LRESULT CALLBACK cbtProc(int code, WPARAM wParam, LPARAM lParam);
    static int seamHook(void *context, void *owner, const char *text, const char *caption,
                        unsigned style);
    static void CALLBACK boundTimer(HWND, UINT, UINT_PTR, DWORD);
    void activated(HWND dialog);

    int answer_;
    DWORD boundMs_;
    HHOOK hook_ = nullptr;
    BoxCatcher *previous_ = nullptr;
};

// ---- pixels ---------------------------------------------------------------------

// A 32-bit top-down copy of a window's client area.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB

    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // The pixel as a COLORREF (0x00BBGGRR, like GetPixel); CLR_INVALID outside.
    COLORREF at(int x, int y) const;
    // Pixels of colour c in the rectangle [left, right) x [top, bottom).
    int count(const RECT &r, COLORREF c) const;
    // Pixels in that rectangle that are not colour c.
    int countOther(const RECT &r, COLORREF c) const;
    // Writes the image as a 24-bit BMP (for looking at a failure).
    bool saveBmp(const char *path) const;
};

// Repaints the window now (invalidated and erased, WM_PAINT served) and copies
// its client area from the window's own device context.
Image paintAndGrab(HWND window);

// Asks the window to draw its client area into a memory device context with
// WM_PRINTCLIENT (PRF_CLIENT | PRF_ERASEBKGND) on a white background.
Image printClient(HWND window);

// Converts between UTF-8 and UTF-16.
std::string toUtf8(const wchar_t *text);
std::wstring toWide(const char *utf8);

// "(l, t, r, b)" for failure messages.
std::string rectText(const RECT &r);

}  // namespace kvtest
