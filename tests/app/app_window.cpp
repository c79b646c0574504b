/*
 * Starts the program's main window once per test process and drives it from tests. The window is
 * created on first request, under a BoxCatcher that records and answers its boxes, and is then
 * shared by later callers through the globals below. Commands go to it as synchronous WM_COMMAND
 * messages followed by a pump of the queue, so messages they post are handled before the boxes are
 * returned. A global test environment destroys the window after the last test, and the remaining
 * helpers read or adjust window state and bitmaps.
 */
#include "app_window.h"

#include <gtest/gtest.h>

namespace kvtest {

namespace {

std::vector<Box> g_startBoxes;
HWND g_window = nullptr;
bool g_started = false;

// Destroys the window at the end of the test program (its WM_DESTROY
// releases the run's records), so leaks and faults of the release show.
class ProgramWindowEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (g_window && IsWindow(g_window)) {
            // The catcher answers a box shown during destruction, which would otherwise block the
            // program's end.
            BoxCatcher catcher;
            DestroyWindow(g_window);
            pumpPending();
        }
        g_window = nullptr;
    }
};

::testing::Environment *const g_environment =
    ::testing::AddGlobalTestEnvironment(new ProgramWindowEnvironment);

}  // namespace

HWND startProgram(HINSTANCE module, std::vector<Box> *boxes,
                  const std::function<void(const Box &)> &onShown)
{
    BoxCatcher catcher;
    catcher.onShown = onShown;
    HWND window = nullptr;
    if (registerMainWindowClass(module))
        window = createMainWindow(module, SW_SHOWNORMAL);
    if (boxes)
        boxes->insert(boxes->end(), catcher.boxes.begin(), catcher.boxes.end());
    return window;
}

HWND programWindow()
{
    if (!g_started) {
        // Set before the start, so a failed creation is not tried again: later calls return null.
        g_started = true;
        g_window = startProgram(GetModuleHandleW(nullptr), &g_startBoxes);
    }
    return g_window;
}

const std::vector<Box> &startBoxes()
{
    programWindow();
    return g_startBoxes;
}

std::vector<Box> sendCommand(int id, int answer)
{
    BoxCatcher catcher(answer);
    SendMessageA(hMainWnd, WM_COMMAND, static_cast<WPARAM>(id), 0);
    pumpPending();
    return catcher.boxes;
}

bool setClientSize(HWND window, int width, int height)
{
    ShowWindow(window, SW_RESTORE);
    pumpPending();
    for (int attempt = 0; attempt < 3; ++attempt) {
        RECT client, frame;
        GetClientRect(window, &client);
        GetWindowRect(window, &frame);
        if (client.right == width && client.bottom == height && frame.left == 0 && frame.top == 0)
            return true;
        // The frame keeps its border share and takes on the missing client size: an 816 wide frame
        // with an 800 wide client, asked for 640, becomes 816 + (640 - 800) = 656. A new width can
        // wrap the menu bar and change the client height, hence the repeated measuring.
        const int w = (frame.right - frame.left) + (width - client.right);
        const int h = (frame.bottom - frame.top) + (height - client.bottom);
        // At the screen's origin, so that the whole client area is on the screen.
        SetWindowPos(window, nullptr, 0, 0, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        pumpPending();
    }
    RECT client;
    GetClientRect(window, &client);
    return client.right == width && client.bottom == height;
}

bool menuChecked(HWND window, int id)
{
    HMENU menu = GetMenu(window);
    if (!menu)
        return false;
    UINT state = GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND);
    // An absent item gives -1, whose bits are all set, so the flag test alone would report it as
    // checked.
    return state != static_cast<UINT>(-1) && (state & MF_CHECKED) != 0;
}

std::vector<HWND> threadWindows(const char *className)
{
    struct Search {
        const char *cls;
        std::vector<HWND> found;
    } search{className, {}};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM p) -> BOOL {
            auto *s = reinterpret_cast<Search *>(p);
            char buf[64] = {0};
            GetClassNameA(w, buf, sizeof buf);
            if (lstrcmpiA(buf, s->cls) == 0)
                s->found.push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

Image bitmapImage(HBITMAP bitmap)
{
    Image img;
    BITMAP bm;
    if (!bitmap || !GetObjectW(bitmap, sizeof bm, &bm))
        return img;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = bm.bmWidth;
    // The negative height asks for rows from the top down, the order Image uses.
    bi.bmiHeader.biHeight = -bm.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> bits(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
    HDC dc = GetDC(nullptr);
    int lines = GetDIBits(dc, bitmap, 0, bm.bmHeight, bits.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    if (lines != bm.bmHeight)
        return img;
    img.width = bm.bmWidth;
    img.height = bm.bmHeight;
    img.pixels.resize(bits.size());
    for (size_t i = 0; i < bits.size(); ++i)
        img.pixels[i] = bits[i] & 0x00FFFFFFu;
    return img;
}

}  // namespace kvtest
