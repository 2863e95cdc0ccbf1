#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "Console/OS.h"

void OSPanic(const char* file, int line, const char* message)
{
    const char* text = message ? message : "";
    std::fflush(stdout);
    std::fprintf(stderr, "%s:%d: %s\n", file ? file : "?", line, text);
    std::fflush(stderr);
    _exit(std::strcmp(text, "Thanks for playing") == 0 ? 0 : 1);
}
