/*
 * Routes assertion, error and warning reports to one optional hook, held atomically so it can be
 * swapped while other threads report. AssertDialog and ErrorDialog return 1 so they can be used
 * inside expressions.
 */
#include "Common/base/Diagnostics.h"

#include <atomic>

namespace
{
std::atomic<DialogHook> s_hook{nullptr};

void Notify(DialogKind kind, const char* text, const char* file, int line)
{
    // The hook is loaded once per report, so a concurrent SetDialogHook cannot change it between
    // the null check and the call.
    if (DialogHook hook = s_hook.load())
        hook(kind, text, file, line);
}
}

int AssertDialog(const char* text, const char* file, int line)
{
    Notify(DIALOG_ASSERT, text, file, line);
    return 1;
}

int ErrorDialog(const char* text, const char* file, int line)
{
    Notify(DIALOG_ERROR, text, file, line);
    return 1;
}

void WarningDialog(const char* text, const char* file, int line)
{
    Notify(DIALOG_WARNING, text, file, line);
}

DialogHook SetDialogHook(DialogHook hook)
{
    return s_hook.exchange(hook);
}
