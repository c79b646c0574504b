// The workbench's main window inside a test process: started as the program
// starts it, driven by commands, its run state read from app_state.h.
//
// The run state lives in globals that start at their load values, so only
// the first window of a process sees the true start of a run. Tests that
// need it run in a test process of their own (one ctest entry per suite).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "app_state.h"
#include "harness.h"

namespace kvtest {

// Registers the class and creates the main window the way WinMain does
// (shown maximised and painted inside createMainWindow), with the resources
// of module. Boxes shown meanwhile are caught and answered with OK; they are
// appended to boxes when it is given. Messages posted meanwhile (WM_QUIT of a
// failed creation among them) stay in the queue. onShown, when given, is
// called while each box is shown. Returns the window, or null.
HWND startProgram(HINSTANCE module, std::vector<Box> *boxes = nullptr,
                  const std::function<void(const Box &)> &onShown = nullptr);

// The program window of this process, started with this executable's
// resources on first use and kept until the process ends.
HWND programWindow();

// Boxes shown while programWindow() started the window.
const std::vector<Box> &startBoxes();

// SendMessageA(hMainWnd, WM_COMMAND, id, 0) with every box caught.
// The boxes shown meanwhile are returned.
std::vector<Box> sendCommand(int id, int answer = IDOK);

// Restores the window from maximised, moves it to the screen's origin and
// sizes it so that its client area is width x height; true when that size
// was reached.
bool setClientSize(HWND window, int width, int height);

// Whether the menu item with this command id is checked (false when absent).
bool menuChecked(HWND window, int id);

// The top-level windows of this thread with the given class.
std::vector<HWND> threadWindows(const char *className);

// The pixels of a bitmap as a 32-bit image (to compare blitted buttons).
Image bitmapImage(HBITMAP bitmap);

// Sets a variable for the rest of the scope and puts its old value back.
template <typename T>
class Scoped {
public:
    Scoped(T &var, T value) : var_(var), old_(var) { var_ = value; }
    ~Scoped() { var_ = old_; }
    Scoped(const Scoped &) = delete;
    Scoped &operator=(const Scoped &) = delete;

private:
    T &var_;
    T old_;
};

}  // namespace kvtest
