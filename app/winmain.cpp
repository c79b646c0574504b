// Entry point of the workbench: registers the class, creates the main window
// and runs the message loop until the quit message.
#include <windows.h>

#include "app_state.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR /*commandLine*/,
                   int showCommand)
{
    if (previousInstance == nullptr && !registerMainWindowClass(instance)) return 0;
    hMainWnd = createMainWindow(instance, showCommand);
    if (hMainWnd == nullptr) return 0;

    MSG message = {};
    BOOL got;
    // GetMessage returns -1 on an error; that ends the loop too.
    while ((got = GetMessageA(&message, nullptr, 0, 0)) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return got == 0 ? static_cast<int>(message.wParam) : 0;
}
