#include <cstdarg>
#include <cstdio>

#include "Console/OS.h"

void OSReport(const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fputs(text, stdout); // one call, so text from two threads does not interleave
    std::fflush(stdout);
}
