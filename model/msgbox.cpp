/*
 * Passes each message to the hook while one is set, otherwise on Windows to MessageBoxW after
 * converting both texts to UTF-16. Elsewhere no box appears and the affirmative answer, Yes or OK,
 * comes back at once.
 */
#include "msgbox.h"

#ifdef _WIN32
#include <windows.h>

#include <vector>
#endif

namespace {
MessageHook g_hook = nullptr;
void *g_hookContext = nullptr;

#ifdef _WIN32
std::vector<wchar_t> toWide(const char *utf8)
{
    // The length -1 makes the count include the terminating zero; a failed conversion leaves one
    // zero, an empty string.
    int len = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::vector<wchar_t> out(len > 0 ? len : 1, L'\0');
    if (len > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), len);
    return out;
}
#endif
}  // namespace

void setMessageHook(MessageHook hook, void *context)
{
    g_hook = hook;
    g_hookContext = context;
}

int showMessage(OwnerWnd owner, const char *text, const char *caption, unsigned style)
{
    if (g_hook)
        return g_hook(g_hookContext, owner, text ? text : "", caption, style);
#ifdef _WIN32
    std::vector<wchar_t> wtext = toWide(text ? text : "");
    std::vector<wchar_t> wcaption = toWide(caption ? caption : "");
    return MessageBoxW(static_cast<HWND>(owner), wtext.data(), wcaption.data(), style);
#else
    (void)owner;
    (void)style;
    return (style & 0x0Fu) == MSG_YESNO ? MSG_IDYES : MSG_IDOK;
#endif
}
