#pragma once
// The tools' command lines are checked before a tool does anything: --help (or -h) prints the
// tool's usage to the standard output and the tool ends with status 0; an argument that starts
// with '-' and is none of the tool's options is named on the error output after the usage, and
// the tool ends with status 2. Either way nothing is read or written.

#include <initializer_list>
#include <string_view>

namespace ToolOptions
{
constexpr int kUsageError = 2;

// False when the tool must end at once with status; true (status untouched) when it goes on.
// usage is the tool's usage text, its first line "usage: <tool> ...".
bool Check(int argc, char** argv, const char* usage, std::initializer_list<std::string_view> options, int& status);
}
