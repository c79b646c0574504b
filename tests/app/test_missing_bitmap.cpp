// A button bitmap missing from the program's resources ends the start with
// a fatal message, and the program with exit code 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_window.h"

using namespace kvtest;

namespace {

// Starts the program with one button bitmap missing, first inside this process and then as a
// separate one, and checks the fatal box that follows. The first test walks five resource modules,
// each short of one bitmap, and looks at the handles while the box shows and again after creation
// has failed. The second starts a real executable, finds its box by process id among the top-level
// windows, answers it with a posted OK and reads the exit code. Modules and executable are looked
// for in the directory of the running test.
std::wstring besideThisProgram(const wchar_t *name)
{
    wchar_t path[MAX_PATH] = {0};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path);
    // With a separator found, slash + 1 keeps it in the path. Without one, npos + 1 wraps to 0 and
    // the bare name is returned.
    size_t slash = p.find_last_of(L"\\/");
    return p.substr(0, slash + 1) + name;
}

TEST(MissingBitmap, EachMissingButtonNamesItselfAndCreationFails)
{
    // In the order the bitmaps are loaded.
    HBITMAP *const handles[] = {&hbmRestart, &hbmExit, &hbmNext, &hbmSelectAll, &hbmUnselectAll};
    struct Case {
        const wchar_t *module;
        const char *text;
    } cases[] = {
        {L"without_103.dll", "No Bitmap <ButtonStart>"},
        {L"without_102.dll", "No Bitmap <ButtonExit>"},
        {L"without_101.dll", "No Bitmap <IDB_BITMAP1>"},
        {L"without_109.dll", "No Bitmap <IDB_BITMAP5>"},
        {L"without_108.dll", "No Bitmap <IDB_BITMAP4>"},
    };
    for (int k = 0; k < 5; ++k) {
        const Case &c = cases[k];
        SCOPED_TRACE(c.text);
        HMODULE module = LoadLibraryW(besideThisProgram(c.module).c_str());
        ASSERT_NE(module, nullptr) << "resource module missing";
        // The handles are globals shared by the five passes, so a value left from an earlier pass
        // would count as loaded.
        for (HBITMAP *h : handles)
            *h = nullptr;

        // While the box shows: the bitmaps before the missing one are loaded.
        std::vector<bool> loaded;
        std::vector<Box> boxes;
        HWND w = startProgram(module, &boxes, [&](const Box &) {
            for (HBITMAP *h : handles)
                loaded.push_back(*h != nullptr);
        });
        EXPECT_EQ(w, nullptr);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Fatal Error");
        EXPECT_EQ(boxes[0].text, c.text);
        if (boxes[0].throughSeam)
            EXPECT_EQ(boxes[0].style & 0x0Fu, static_cast<unsigned>(MB_OK));
        else
            EXPECT_EQ(boxes[0].buttons, std::vector<int>{IDOK});
        EXPECT_NE(boxes[0].owner, nullptr) << "the box has no owner window";
        ASSERT_EQ(loaded.size(), 5u);
        // Case k lacks the bitmap at place k: for k = 2 the flags read true, true, false, false,
        // false.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(loaded[i], i < k) << "bitmap " << i + 1 << " of the loading order";

        // No window is left, the bitmaps loaded before the failure are
        // released, and nothing of the run was made.
        EXPECT_TRUE(threadWindows("KelvaranMainFrame").empty());
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(*handles[i], nullptr) << "bitmap " << i + 1 << " still held";
        EXPECT_EQ(lpCutOffSeriesHeader, nullptr);
        EXPECT_EQ(lpChainsHeader, nullptr);
        EXPECT_EQ(lpSequence, nullptr);

        takeQuitMessage();
        // Windows keeps the classes of a DLL registered when it is unloaded, so the class goes
        // while the module handle is still valid.
        UnregisterClassA("KelvaranMainFrame", module);
        FreeLibrary(module);
    }
}

// The box of a program in another process: its text once it shows.
struct ForeignBox {
    HWND window = nullptr;
    std::string caption, text;
};

// Keeps the first visible dialog of the process and ends the walk there by returning FALSE.
// Without a match the window stays null, which is what the caller polls for.
ForeignBox findBoxOf(DWORD processId)
{
    struct Search {
        DWORD pid;
        ForeignBox box;
    } s{processId, {}};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto *s = reinterpret_cast<Search *>(p);
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            char cls[64] = {0};
            GetClassNameA(w, cls, sizeof cls);
            // #32770 is the system's dialog class, which message boxes use too.
            if (pid != s->pid || std::string(cls) != "#32770" || !IsWindowVisible(w))
                return TRUE;
            wchar_t buf[256] = {0};
            GetWindowTextW(w, buf, 256);
            s->box.caption = toUtf8(buf);
            // Cleared so that the caption does not pass for the text when the box has no such
            // control.
            buf[0] = 0;
            if (HWND t = GetDlgItem(w, 0xFFFF))
                GetWindowTextW(t, buf, 256);
            s->box.text = toUtf8(buf);
            s->box.window = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.box;
}

TEST(MissingBitmap, ProgramWithoutTheFourthBitmapEndsWithCodeZero)
{
    std::wstring exe = besideThisProgram(L"kelvaran_without_109.exe");
    // CreateProcessW may write into the command line, so it gets a buffer of its own; the quotes
    // hold a path with spaces together.
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &si, &pi))
        << "cannot start the program";

    ForeignBox box;
    bool exited = false;
    pumpUntil(
        [&] {
            box = findBoxOf(pi.dwProcessId);
            exited = WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0;
            return box.window != nullptr || exited;
        },
        60000);
    EXPECT_NE(box.window, nullptr) << "no message box appeared";
    EXPECT_EQ(box.caption, "Fatal Error");
    EXPECT_EQ(box.text, "No Bitmap <IDB_BITMAP5>");
    if (box.window)
        PostMessageW(box.window, WM_COMMAND, IDOK, 0);

    DWORD waited = WaitForSingleObject(pi.hProcess, 60000);
    EXPECT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0)) << "the program did not end";
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 99);
    // Starts at 99 so that a failed query cannot read as the expected 0.
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

}  // namespace
