// Message boxes of the model go through this one function. On Windows it
// shows a real message box (texts are UTF-8 in the source and are converted
// to UTF-16 for the wide API); tests install a hook that records the call.
#pragma once

#include <cstdint>

typedef void *OwnerWnd;  // the owner window (an HWND on Windows)

// Style bits, numerically equal to the Windows MB_* values.
enum : unsigned {
    MSG_OK = 0x00000000u,
    MSG_OKCANCEL = 0x00000001u,
    MSG_YESNO = 0x00000004u,
    MSG_ICONERROR = 0x00000010u,
    MSG_ICONQUESTION = 0x00000020u,
    MSG_ICONWARNING = 0x00000030u,
    MSG_ICONINFORMATION = 0x00000040u,
};

// Button results, numerically equal to the Windows ID* values.
enum : int { MSG_IDOK = 1, MSG_IDCANCEL = 2, MSG_IDYES = 6, MSG_IDNO = 7 };

// Shows text with caption (nullptr = no caption) and the given style bits.
// Returns the button pressed.
int showMessage(OwnerWnd owner, const char *text, const char *caption, unsigned style);

// A hook replaces the real box while it is set; it returns the button that
// the box "pressed". Pass nullptr to restore the real box.
typedef int (*MessageHook)(void *context, OwnerWnd owner, const char *text,
                           const char *caption, unsigned style);
void setMessageHook(MessageHook hook, void *context);
