#pragma once
// Keeps the lines logged while it lives instead of writing them anywhere (host files otherwise).
// Worker threads (the resource loader's) log too, at any moment, even while a capture ends: the
// lines go through one file system that lives for the whole process and hands each line, under a
// lock, to the capture alive at that moment, if any.

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "tests/Common/base/ArchiveTestSupport.h"

class LogLines
{
public:
    LogLines()
    {
        Sink& sink = TheSink();
        std::lock_guard<std::mutex> hold(sink.m_Lock);
        m_pPreviousSystem = FileIO::pFileSystem;
        m_pPreviousLines = sink.m_pLines;
        sink.m_pLines = this;
        FileIO::pFileSystem = &sink;
    }
    ~LogLines()
    {
        Sink& sink = TheSink();
        std::lock_guard<std::mutex> hold(sink.m_Lock);
        FileIO::pFileSystem = m_pPreviousSystem;
        sink.m_pLines = m_pPreviousLines;
    }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // The lines so far, copied under the lock.
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> hold(TheSink().m_Lock);
        return m_aLines;
    }

    // How many lines are exactly the text.
    int Count(const std::string& line) const
    {
        std::lock_guard<std::mutex> hold(TheSink().m_Lock);
        return int(std::count(m_aLines.begin(), m_aLines.end(), line));
    }

    // How many lines hold the text somewhere.
    int CountHolding(const std::string& part) const
    {
        std::lock_guard<std::mutex> hold(TheSink().m_Lock);
        return int(std::count_if(m_aLines.begin(), m_aLines.end(),
                                 [&](const std::string& line) { return line.find(part) != std::string::npos; }));
    }

private:
    // The installed file system while a capture lives; host files otherwise.
    struct Sink : HostFileSystem
    {
        FSRESULT LogOutput(const char* text) override
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            if (m_pLines)
                m_pLines->m_aLines.push_back(text ? text : "");
            return FS_OK;
        }
        std::mutex m_Lock;
        LogLines* m_pLines = nullptr;
    };

    // Never destroyed: a worker may still be inside it when the last capture ends.
    static Sink& TheSink()
    {
        static Sink* sink = new Sink;
        return *sink;
    }

    std::vector<std::string> m_aLines; // guarded by the sink's lock
    FileSystem* m_pPreviousSystem = nullptr;
    LogLines* m_pPreviousLines = nullptr;
};
