#pragma once
// Assertion, error and warning reports. On the console they return at once and the caller
// carries on; a hook lets tests and tools see what was reported.

enum DialogKind
{
    DIALOG_ASSERT,
    DIALOG_ERROR,
    DIALOG_WARNING
};

typedef void (*DialogHook)(DialogKind kind, const char* text, const char* file, int line);

int AssertDialog(const char* text, const char* file, int line);
int ErrorDialog(const char* text, const char* file, int line);
void WarningDialog(const char* text, const char* file, int line);

// Installs the observer of every report (null for none); returns the previous one.
DialogHook SetDialogHook(DialogHook hook);

// Evaluates to the condition; reports it through AssertDialog when it fails, so a precondition
// reads `if (!VEK_ASSERT(p)) return false;`.
#define VEK_ASSERT(cond) ((cond) ? true : (AssertDialog(#cond, __FILE__, __LINE__), false))
