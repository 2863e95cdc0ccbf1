#include "GameCube/DialogLog.h"

#include <iterator>

#include "Common/base/LogStream.h"

DialogHook DialogLog::sm_pPrevious = nullptr;
bool DialogLog::sm_bInstalled = false;

namespace
{
// A stream of its own: a report may come while a line of the general log is half written.
LogStream s_Log("#ff0000:Dialogs");

const char* const kKinds[] = {"Assertion failed", "Error", "Warning"};

// The file's name without its folders.
const char* BaseName(const char* file)
{
    const char* name = file ? file : "";
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}
}

void DialogLog::Install()
{
    if (sm_bInstalled)
        return;
    sm_pPrevious = SetDialogHook(&Report);
    sm_bInstalled = true;
}

void DialogLog::Remove()
{
    if (!sm_bInstalled)
        return;
    SetDialogHook(sm_pPrevious);
    sm_pPrevious = nullptr;
    sm_bInstalled = false;
}

void DialogLog::Report(DialogKind kind, const char* text, const char* file, int line)
{
    // A report raised while one is being logged (the log out of memory) is not logged again.
    static thread_local bool s_bLogging = false;
    if (!s_bLogging)
    {
        s_bLogging = true;
        s_Log << (unsigned(kind) < std::size(kKinds) ? kKinds[kind] : "Report") << ": " << (text ? text : "") << " (" << BaseName(file) << ":" << line << ")" << endl;
        s_bLogging = false;
    }
    if (DialogHook previous = sm_pPrevious)
        previous(kind, text, file, line);
}
