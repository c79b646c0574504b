/*
 * Pumps the thread's messages, catches modal boxes and copies window pixels for tests. A
 * BoxCatcher hears of boxes in two ways, the message hook of showMessage() and a WH_CBT hook for
 * real dialogs, and both record into the newest catcher. For a real dialog the chosen button is
 * posted and a timer bounds its life; g_open links the dialog to its record until it is destroyed
 * or its catcher ends. The pixel functions draw or copy into a memory bitmap and hand back an
 * Image. One static object also writes a Wine setting before main.
 */
#include "harness.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "msgbox.h"

namespace kvtest {

// ---- message pumping ----------------------------------------------------------------

namespace {
// Remembers a WM_QUIT that pumpPending() removed, until takeQuitMessage() reports and clears it.
bool g_quitDropped = false;
}

void pumpPending()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            g_quitDropped = true;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool pumpUntil(const std::function<bool()> &ready, DWORD timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        pumpPending();
        if (ready())
            return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return ready();
        // Waits in slices of at most 50 ms, since ready() may turn true without a message
        // arriving; an idle timeout of 120 ms is waited as about 50, 50 and 20.
        const DWORD slice = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 50));
        MsgWaitForMultipleObjects(0, nullptr, FALSE, slice, QS_ALLINPUT);
    }
}

bool takeQuitMessage()
{
    MSG msg;
    bool found = g_quitDropped;
    g_quitDropped = false;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        found = true;
    return found;
}

// ---- text ---------------------------------------------------------------------------

std::string toUtf8(const wchar_t *text)
{
    if (!text)
        return std::string();
    // The length counts the terminating null: "ab" gives 3, an empty text 1 and a failure 0, so
    // the last two both return an empty string. The terminator is written into the string and then
    // cut off by the resize.
    int len = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (len <= 1)
        return std::string();
    std::string out(static_cast<size_t>(len), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], len, nullptr, nullptr);
    out.resize(static_cast<size_t>(len - 1));
    return out;
}

std::wstring toWide(const char *utf8)
{
    if (!utf8)
        return std::wstring();
    int len = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (len <= 1)
        return std::wstring();
    std::wstring out(static_cast<size_t>(len), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &out[0], len);
    out.resize(static_cast<size_t>(len - 1));
    return out;
}

std::string rectText(const RECT &r)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%ld, %ld, %ld, %ld)", static_cast<long>(r.left),
                  static_cast<long>(r.top), static_cast<long>(r.right), static_cast<long>(r.bottom));
    return buf;
}

namespace {

std::string windowText(HWND w)
{
    int len = GetWindowTextLengthW(w);
    std::wstring buf(static_cast<size_t>(len) + 1, L'\0');
    GetWindowTextW(w, &buf[0], len + 1);
    return toUtf8(buf.c_str());
}

std::string className(HWND w)
{
    char buf[64] = {0};
    GetClassNameA(w, buf, sizeof buf);
    return buf;
}

// Only one catcher hooks the thread at a time; nested ones stack.
BoxCatcher *g_current = nullptr;

// Dialogs seen and still open, with the index of their record.
struct OpenDialog {
    HWND window;
    BoxCatcher *catcher;
    // An index, not a pointer, because boxes may reallocate as records are added.
    size_t index;
};
std::vector<OpenDialog> g_open;

const UINT_PTR kBoundTimerId = 0x4B56;

}  // namespace

// ---- the catcher ----------------------------------------------------------------------

BoxCatcher::BoxCatcher(int answer, DWORD boundMs) : answer_(answer), boundMs_(boundMs)
{
    // Catchers form a stack through previous_, so they must end in the reverse order of their
    // creation. An outer catcher's hook stays installed, but cbtProc and the seam both deliver to
    // the newest one.
    previous_ = g_current;
    g_current = this;
    hook_ = SetWindowsHookExW(WH_CBT, &BoxCatcher::cbtProc, nullptr, GetCurrentThreadId());
    setMessageHook(&BoxCatcher::seamHook, this);
}

BoxCatcher::~BoxCatcher()
{
    if (hook_)
        UnhookWindowsHookEx(hook_);
    // Without this a dialog's timer could reach the destroyed catcher through g_open.
    g_open.erase(std::remove_if(g_open.begin(), g_open.end(),
                                [this](const OpenDialog &d) { return d.catcher == this; }),
                 g_open.end());
    g_current = previous_;
    if (previous_)
        setMessageHook(&BoxCatcher::seamHook, previous_);
    else
        setMessageHook(nullptr, nullptr);
}

std::string BoxCatcher::summary() const
{
    std::string out;
    for (const Box &b : boxes) {
        out += "[" + b.caption + "] " + b.text;
        for (size_t i = 1; i < b.statics.size(); ++i)
            out += " | " + b.statics[i];
        out += "\n";
    }
    return out.empty() ? std::string("(no box)") : out;
}

int BoxCatcher::seamHook(void *context, void *owner, const char *text, const char *caption,
                         unsigned style)
{
    auto *self = static_cast<BoxCatcher *>(context);
    Box b;
    b.throughSeam = true;
    b.caption = caption ? caption : "";
    b.text = text ? text : "";
    b.statics.push_back(b.text);
    b.style = style;
    b.owner = static_cast<HWND>(owner);
    // A box without OK answers with its first button when the answer is OK.
    int answer = self->answer_;
    // The low four bits hold the button set: MB_YESNO | MB_ICONQUESTION is 0x24, which masks to 4,
    // MB_YESNO, so an answer of IDOK becomes IDYES.
    const unsigned kind = style & 0x0Fu;
    if (kind == MB_YESNO && answer != IDYES && answer != IDNO)
        answer = IDYES;
    b.pressed = answer;
    self->boxes.push_back(b);
    if (self->onShown)
        self->onShown(self->boxes.back());
    return answer;
}

LRESULT CALLBACK BoxCatcher::cbtProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE && g_current) {
        HWND w = reinterpret_cast<HWND>(wParam);
        // A dialog can be activated more than once, and with nested catchers each hook runs this
        // for the same event; the entry in g_open keeps it to one record.
        bool seen = std::any_of(g_open.begin(), g_open.end(),
                                [w](const OpenDialog &d) { return d.window == w; });
        if (!seen && className(w) == "#32770")
            g_current->activated(w);
    } else if (code == HCBT_DESTROYWND) {
        HWND w = reinterpret_cast<HWND>(wParam);
        // Window handles are reused, so a stale entry could hide a later dialog.
        g_open.erase(std::remove_if(g_open.begin(), g_open.end(),
                                    [w](const OpenDialog &d) { return d.window == w; }),
                     g_open.end());
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void BoxCatcher::activated(HWND dialog)
{
    Box b;
    b.caption = windowText(dialog);
    b.owner = GetWindow(dialog, GW_OWNER);
    HWND messageText = GetDlgItem(dialog, 0xFFFF);
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        std::string cls = className(c);
        LONG style = GetWindowLongW(c, GWL_STYLE);
        if (_stricmp(cls.c_str(), "Static") == 0) {
            // The type is a number in the low bits, not a flag, so it is masked and compared.
            if ((style & SS_TYPEMASK) == SS_ICON || (style & SS_TYPEMASK) == SS_BITMAP)
                continue;
            b.statics.push_back(windowText(c));
        } else if (_stricmp(cls.c_str(), "Button") == 0) {
            LONG type = style & BS_TYPEMASK;
            if ((type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) && (style & WS_VISIBLE))
                b.buttons.push_back(GetDlgCtrlID(c));
        }
    }
    if (messageText)
        b.text = windowText(messageText);
    else if (!b.statics.empty())
        b.text = b.statics.front();

    boxes.push_back(b);
    const size_t index = boxes.size() - 1;
    // Listed before the callbacks run, so a further activation caused by them finds the dialog
    // already seen.
    g_open.push_back({dialog, this, index});
    if (onShown)
        onShown(boxes[index]);

    // The handler's choice is taken as it is; only the default answer is checked against the
    // buttons. With IDYES and IDNO in the list, in that order, an answer of IDOK becomes IDYES.
    int press = onDialog ? onDialog(dialog, boxes[index]) : answer_;
    if (!onDialog && !boxes[index].buttons.empty() &&
        std::find(boxes[index].buttons.begin(), boxes[index].buttons.end(), press) ==
            boxes[index].buttons.end()) {
        // The box has no such button (OK asked of a Yes/No box): take its first.
        press = boxes[index].buttons.front();
    }
    boxes[index].pressed = press;
    // Posted rather than sent: the dialog is still being activated, and its own message loop
    // handles the press later. 0 posts nothing and leaves the end to the timer.
    if (press != 0)
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, press)));
    // Set even when a button was posted, because the press may not close the dialog.
    SetTimer(dialog, kBoundTimerId, boundMs_, &BoxCatcher::boundTimer);
}

void CALLBACK BoxCatcher::boundTimer(HWND dialog, UINT, UINT_PTR id, DWORD)
{
    // A timer repeats until killed. The dialog is closed even if its catcher is gone; then there
    // is no record to mark.
    KillTimer(dialog, id);
    for (const OpenDialog &d : g_open) {
        if (d.window == dialog) {
            d.catcher->boxes[d.index].forcedClosed = true;
            break;
        }
    }
    EndDialog(dialog, IDCANCEL);
}

// ---- pixels -----------------------------------------------------------------------------

COLORREF Image::at(int x, int y) const
{
    if (!contains(x, y))
        return CLR_INVALID;
    // Red and blue change places: 0x00FF8000 becomes RGB(255, 128, 0), which is 0x000080FF as a
    // COLORREF.
    uint32_t p = pixels[static_cast<size_t>(y) * width + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

int Image::count(const RECT &r, COLORREF c) const
{
    int n = 0;
    for (int y = std::max<int>(0, r.top); y < std::min<int>(height, r.bottom); ++y)
        for (int x = std::max<int>(0, r.left); x < std::min<int>(width, r.right); ++x)
            if (at(x, y) == c)
                ++n;
    return n;
}

int Image::countOther(const RECT &r, COLORREF c) const
{
    // Clipping to the image matters here: a pixel outside would read as CLR_INVALID and count as
    // another colour.
    int n = 0;
    for (int y = std::max<int>(0, r.top); y < std::min<int>(height, r.bottom); ++y)
        for (int x = std::max<int>(0, r.left); x < std::min<int>(width, r.right); ++x)
            if (at(x, y) != c)
                ++n;
    return n;
}

bool Image::saveBmp(const char *path) const
{
    FILE *f = std::fopen(path, "wb");
    if (!f)
        return false;
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3
    // gives 16.
    const int rowBytes = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + static_cast<DWORD>(rowBytes) * height;
    ih.biSize = sizeof ih;
    ih.biWidth = width;
    ih.biHeight = height;  // bottom-up
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    std::fwrite(&fh, sizeof fh, 1, f);
    std::fwrite(&ih, sizeof ih, 1, f);
    std::vector<unsigned char> row(static_cast<size_t>(rowBytes), 0);
    // The image is stored from the top down, so its last row is written first; each pixel goes out
    // as blue, green, red.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            row[x * 3] = p & 0xFF;
            row[x * 3 + 1] = (p >> 8) & 0xFF;
            row[x * 3 + 2] = (p >> 16) & 0xFF;
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}

namespace {

// A memory device context over a 32-bit top-down DIB of the given size.
struct MemorySurface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t *bits = nullptr;
    int width = 0, height = 0;

    // When the bitmap cannot be created, bits stays null and image() returns an empty image; the
    // users below test bits before drawing.
    MemorySurface(HDC like, int w, int h) : width(w), height(h)
    {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        dc = CreateCompatibleDC(like);
        void *p = nullptr;
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t *>(p);
        if (bitmap)
            old = SelectObject(dc, bitmap);
    }
    ~MemorySurface()
    {
        // A bitmap cannot be deleted while selected into a device context, so the old one goes
        // back first.
        if (old)
            SelectObject(dc, old);
        if (bitmap)
            DeleteObject(bitmap);
        if (dc)
            DeleteDC(dc);
    }
    Image image() const
    {
        Image img;
        if (!bits)
            return img;
        // GDI may still hold batched drawing calls; they must finish before the bits are read
        // directly.
        GdiFlush();
        img.width = width;
        img.height = height;
        img.pixels.resize(static_cast<size_t>(width) * height);
        // The top byte carries no colour; clearing it lets images be compared by value.
        for (size_t i = 0; i < img.pixels.size(); ++i)
            img.pixels[i] = bits[i] & 0x00FFFFFFu;
        return img;
    }
};

}  // namespace

Image paintAndGrab(HWND window)
{
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    pumpPending();
    RECT rc;
    GetClientRect(window, &rc);
    if (rc.right <= 0 || rc.bottom <= 0)
        return Image();
    HDC dc = GetDC(window);
    Image img;
    {
        // The inner scope destroys the surface before the device context it was made from is
        // released.
        MemorySurface s(dc, rc.right, rc.bottom);
        if (s.bits && BitBlt(s.dc, 0, 0, rc.right, rc.bottom, dc, 0, 0, SRCCOPY))
            img = s.image();
    }
    ReleaseDC(window, dc);
    return img;
}

Image printClient(HWND window)
{
    RECT rc;
    GetClientRect(window, &rc);
    if (rc.right <= 0 || rc.bottom <= 0)
        return Image();
    HDC screen = GetDC(nullptr);
    Image img;
    {
        MemorySurface s(screen, rc.right, rc.bottom);
        if (s.bits) {
            // A new DIB section is all zero, so without the fill areas the window leaves undrawn
            // would come out black.
            FillRect(s.dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(s.dc),
                         PRF_CLIENT | PRF_ERASEBKGND);
            img = s.image();
        }
    }
    ReleaseDC(nullptr, screen);
    return img;
}

}  // namespace kvtest

namespace {

// Under Wine without a window manager every hidden or destroyed managed
// window waits up to two seconds for the manager. Test programs ask for
// unmanaged windows (a per-program Wine setting, read when the display
// driver loads with the first window, so it is written before main).
struct UnmanagedWindows {
    UnmanagedWindows()
    {
        wchar_t path[MAX_PATH] = {0};
        if (!GetModuleFileNameW(nullptr, path, MAX_PATH))
            return;
        const wchar_t *name = path;
        // Keeps what follows the last separator, as the setting is filed under the bare program
        // name: C:\build\t.exe gives t.exe.
        for (const wchar_t *p = path; *p; ++p)
            if (*p == L'\\' || *p == L'/')
                name = p + 1;
        std::wstring key = std::wstring(L"Software\\Wine\\AppDefaults\\") + name + L"\\X11 Driver";
        HKEY k;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k,
                            nullptr) == ERROR_SUCCESS) {
            const wchar_t value[] = L"N";
            RegSetValueExW(k, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE *>(value),
                           sizeof value);
            RegCloseKey(k);
        }
    }
} g_unmanagedWindows;

}  // namespace
