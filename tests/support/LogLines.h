#pragma once
// Keeps the lines logged while it lives instead of writing them anywhere (host files otherwise).

#include <string>
#include <vector>

#include "tests/Common/base/ArchiveTestSupport.h"

class LogLines : public HostFileSystem
{
public:
    LogLines() : m_pPrevious(FileIO::pFileSystem) { FileIO::pFileSystem = this; }
    ~LogLines() override { FileIO::pFileSystem = m_pPrevious; }
    FSRESULT LogOutput(const char* text) override
    {
        m_lines.push_back(text);
        return FS_OK;
    }

    std::vector<std::string> m_lines;

private:
    FileSystem* m_pPrevious;
};
