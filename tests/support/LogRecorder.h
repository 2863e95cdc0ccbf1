#pragma once
// A disc file system that also keeps every log line, installed as the engine's file system so
// tests can read what the program logged, in order.

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "Common/base/FileIO.h"
#include "GameCube/GCFileSystem.h"

class LogRecorder : public GCFileSystem
{
public:
    // The resource system's worker thread logs too, so lines may come from two threads.
    FSRESULT LogOutput(const char* text) override
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_aLines.push_back(text ? text : "");
        return FS_OK;
    }

    // Makes a recorder the installed file system (FileIO owns it) and returns it.
    static LogRecorder* Install()
    {
        LogRecorder* recorder = new LogRecorder;
        FileIO::Init(recorder);
        return recorder;
    }

    // The lines so far, copied under the lock (the worker may be logging meanwhile).
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_aLines;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_aLines.clear();
    }

    int Count(const std::string& line) const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return int(std::count(m_aLines.begin(), m_aLines.end(), line));
    }

private:
    std::vector<std::string> m_aLines;
    mutable std::mutex m_Lock;
};
