#pragma once
// The program's command line: where the disc is, how long to run and how to feed and record the
// headless run.

#include <cstdio>

#include "Common/base/Types.h"

class CommandLine
{
public:
    static constexpr int kErrorSize = 256;

    // defaultDisc: the folder used when --disc is not given.
    explicit CommandLine(const char* defaultDisc);

    // Reads the arguments after the program name. False for a malformed line, with the reason in
    // m_szError.
    bool Parse(int argc, const char* const* argv);
    static void PrintHelp(std::FILE* out, const char* defaultDisc);

    const char* m_szDisc;
    u32 m_nFrameLimit;            // 0: no limit
    const char* m_szPadScript;    // null: none
    bool m_bFixedStep;
    double m_fStep;               // seconds per presented frame with the fixed step
    const char* m_szFramesOut;    // null: no images
    bool m_bWindow;               // show the frames in a window
    const char* m_szLevel;        // the level to start, below the scene folder; null: the menu
    bool m_bHelp;
    char m_szError[kErrorSize];

private:
    bool Fail(const char* format, const char* what);
};
