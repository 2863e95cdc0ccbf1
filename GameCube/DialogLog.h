#pragma once
// The program's reader of assertion, error and warning reports. On the console the dialogs return
// at once and show nothing, yet their text is what tells a user why a file was refused or a run
// went wrong: while installed, each report becomes a line of the log, and is still handed to the
// hook that was installed before (a test's recorder).
//
// A report raised from code that runs every frame (damaged data can reach such code) would fill
// the log with one line again and again: a report is logged the first time its line (kind, text,
// file and line) comes, then only counted; when the logger is removed, at the end of the run, one
// line more for each report that came again says how often. Reports of another text from the
// same place, such as refusals naming different files, are lines of their own.

#include "Common/base/Diagnostics.h"

class DialogLog
{
public:
    // Installs the logger as the dialog hook; the file system that logs must be in place.
    static void Install();
    // Logs how often each report came again after its first line, then puts the previous hook
    // back; nothing when the logger is not installed.
    static void Remove();

private:
    static void Report(DialogKind kind, const char* text, const char* file, int line);

    static DialogHook sm_pPrevious;
    static bool sm_bInstalled;
};
