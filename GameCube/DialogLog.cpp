#include "GameCube/DialogLog.h"

#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

#include "Common/base/LogStream.h"

DialogHook DialogLog::sm_pPrevious = nullptr;
bool DialogLog::sm_bInstalled = false;

namespace
{
// A stream of its own: a report may come while a line of the general log is half written.
LogStream s_Log("#ff0000:Dialogs");

const char* const kKinds[] = {"Assertion failed", "Error", "Warning"};

// Each report's line, with how often it came after its first; reports come from any thread.
std::mutex s_Lock;
std::map<std::string, std::uint64_t> s_Repeats;

// The file's name without its folders.
const char* BaseName(const char* file)
{
    const char* name = file ? file : "";
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

std::string LineOf(DialogKind kind, const char* text, const char* file, int line)
{
    const char* what = unsigned(kind) < std::size(kKinds) ? kKinds[kind] : "Report";
    return std::string(what) + ": " + (text ? text : "") + " (" + BaseName(file) + ":" + std::to_string(line) + ")";
}

// True the first time the line comes; later times are counted.
bool FirstTime(const std::string& line)
{
    const std::lock_guard<std::mutex> hold(s_Lock);
    const auto [entry, added] = s_Repeats.try_emplace(line, 0);
    if (!added)
        ++entry->second;
    return added;
}

// Says how often each report came again, once, and forgets them all.
void LogRepeats()
{
    std::map<std::string, std::uint64_t> repeats;
    {
        const std::lock_guard<std::mutex> hold(s_Lock);
        repeats.swap(s_Repeats);
    }
    for (const auto& [line, count] : repeats)
        if (count > 0)
            s_Log << "Repeated " << (unsigned long)count << " times after the first: " << line.c_str() << endl;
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
    LogRepeats();
}

void DialogLog::Report(DialogKind kind, const char* text, const char* file, int line)
{
    // A report raised while one is being logged (the log out of memory) is not logged again.
    static thread_local bool s_bLogging = false;
    if (!s_bLogging)
    {
        s_bLogging = true;
        const std::string logged = LineOf(kind, text, file, line);
        if (FirstTime(logged))
            s_Log << logged.c_str() << endl;
        s_bLogging = false;
    }
    if (DialogHook previous = sm_pPrevious)
        previous(kind, text, file, line);
}
