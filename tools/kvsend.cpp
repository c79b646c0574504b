// kvsend: drives a running workbench from outside.
//
//   kvsend [--wait SECONDS] [--close] [COMMAND-ID ...]
//
// Waits (at most SECONDS, default 60) until the main window of a running
// kelvaran.exe ("KelvaranMainFrame") is shown, sends it each COMMAND-ID as
// WM_COMMAND (as the menu does), waits until the window has handled them
// and repainted, and with --close asks it to close. Exit code 0 on success,
// 1 when no window appeared, 2 for bad arguments, 3 when a command did not
// return in time.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

const DWORD kCommandBoundMs = 300000;  // a simulation may run for minutes

bool isWorkbenchProcess(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return false;
    wchar_t path[MAX_PATH] = {0};
    DWORD size = MAX_PATH;
    bool ok = QueryFullProcessImageNameW(process, 0, path, &size) != 0;
    CloseHandle(process);
    if (!ok)
        return false;
    const wchar_t *name = path;
    for (const wchar_t *p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/')
            name = p + 1;
    return _wcsicmp(name, L"kelvaran.exe") == 0;
}

HWND findWorkbench()
{
    HWND found = nullptr;
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            char cls[64] = {0};
            GetClassNameA(w, cls, sizeof cls);
            if (std::strcmp(cls, "KelvaranMainFrame") != 0 || !IsWindowVisible(w))
                return TRUE;
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (!isWorkbenchProcess(pid))
                return TRUE;
            *reinterpret_cast<HWND *>(p) = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Returns once the window's thread has handled everything sent so far.
bool settle(HWND w)
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_NORMAL, kCommandBoundMs, &result) != 0;
}

int usage()
{
    std::fprintf(stderr, "usage: kvsend [--wait SECONDS] [--close] [COMMAND-ID ...]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    long waitSeconds = 60;
    bool close = false;
    std::vector<unsigned> ids;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--wait" && i + 1 < argc) {
            char *end = nullptr;
            waitSeconds = std::strtol(argv[++i], &end, 10);
            if (*end || waitSeconds < 0)
                return usage();
        } else if (a == "--close") {
            close = true;
        } else {
            char *end = nullptr;
            unsigned long id = std::strtoul(a.c_str(), &end, 10);
            if (a.empty() || *end || id == 0 || id > 0xFFFF)
                return usage();
            ids.push_back(static_cast<unsigned>(id));
        }
    }

    HWND w = nullptr;
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(waitSeconds) * 1000;
    while (!(w = findWorkbench()) && GetTickCount64() < deadline)
        Sleep(200);
    if (!w) {
        std::fprintf(stderr, "kvsend: no KelvaranMainFrame window appeared within %ld s\n", waitSeconds);
        return 1;
    }
    if (!settle(w))
        return 3;
    for (unsigned id : ids) {
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(w, WM_COMMAND, id, 0, SMTO_NORMAL, kCommandBoundMs, &result)) {
            std::fprintf(stderr, "kvsend: command %u did not return in time\n", id);
            return 3;
        }
    }
    // Let the window serve the repaint its commands asked for.
    RedrawWindow(w, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(300);
    if (!settle(w))
        return 3;
    if (close)
        PostMessageW(w, WM_CLOSE, 0, 0);
    return 0;
}
