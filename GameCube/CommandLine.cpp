/*
 * Turns the program's arguments into the settings of a run. Parse walks argv once and matches each
 * argument against the known options with MatchOption. Option values come after '=' or from the
 * next argument, and ParseCount and ParseSeconds check the numbers. The results go into the
 * members as pointers into argv, not copies. The first bad argument ends the walk and leaves its
 * reason in m_szError through Fail.
 */
#include "GameCube/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Common/game/Game.h"

namespace
{
// The step --fixed-step keeps when it is given no seconds.
constexpr double kStandardStep = 1.0 / 60.0;
// The largest step accepted, in seconds; the refusal message spells out the same 3600.
constexpr double kLongestStep = 3600.0;
// The --level refusal writes 259 into its text, so this ties that text to the limit it names.
static_assert(kMaxLevelPath == 259, "the --level refusal names the longest level path");

// "--name=value" or "--name" followed by the value in the next argument.
bool MatchOption(const char* arg, const char* name, const char*& inlineValue)
{
    // Example: arg "--frames=5" with name "--frames" gives length 8, arg[8] is '=', and the value
    // is "5". For "--frames-out" the character at 8 is '-', so it does not match "--frames".
    const std::size_t length = std::strlen(name);
    if (std::strncmp(arg, name, length) != 0)
        return false;
    if (arg[length] == '=')
    {
        inlineValue = arg + length + 1;
        return true;
    }
    inlineValue = nullptr;
    return arg[length] == 0;
}

bool ParseCount(const char* text, u32& out)
{
    // A digit first refuses a leading sign or white space, which strtoull would otherwise skip or
    // apply.
    if (!text || *text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // errno catches numbers past unsigned long long, and *end catches trailing text such as "10x".
    // Zero is refused because 0 in m_nFrameLimit means no limit, and anything above 4294967295
    // does not fit u32.
    if (errno != 0 || *end != 0 || value == 0 || value > 0xFFFFFFFFull)
        return false;
    out = u32(value);
    return true;
}

// Whether the whole text is a number (of any value): the optional value of an option.
bool IsNumber(const char* text)
{
    // Whatever strtod reads whole counts, such as "-1", "1e3" or "nan", so such a value is
    // consumed and then judged by ParseSeconds; an empty text leaves end at text.
    char* end = nullptr;
    std::strtod(text, &end);
    return end != text && *end == 0;
}

bool ParseSeconds(const char* text, double& out)
{
    if (!text || !*text)
        return false;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // isfinite keeps out "nan", which both bound checks would let through; "1e999" sets errno and
    // is refused.
    if (errno != 0 || *end != 0 || !std::isfinite(value) || value <= 0.0 || value > kLongestStep)
        return false;
    out = value;
    return true;
}
}

CommandLine::CommandLine(const char* defaultDisc)
    : m_szDisc(defaultDisc), m_nFrameLimit(0), m_szPadScript(nullptr), m_bFixedStep(false), m_fStep(kStandardStep),
      m_szFramesOut(nullptr), m_bWindow(false), m_szLevel(nullptr), m_bHelp(false)
{
    m_szError[0] = 0;
}

bool CommandLine::Fail(const char* format, const char* what)
{
    // snprintf cuts a long argument to fit the 256 bytes; the false result lets callers end with
    // return Fail(...).
    std::snprintf(m_szError, sizeof m_szError, format, what);
    return false;
}

bool CommandLine::Parse(int argc, const char* const* argv)
{
    // argv starts at the first option, and a later copy of an option overwrites the earlier one.
    for (int i = 0; i < argc; ++i)
    {
        const char* arg = argv[i];
        const char* value = nullptr;
        // The value of an option that takes one: inline, or the next argument.
        auto takeValue = [&](const char* name) -> bool {
            // Without an inline value, the next argument is taken whatever it looks like: "--disc
            // --window" makes "--window" the disc folder. An empty value, or none after the last
            // argument, fails.
            if (!value && i + 1 < argc)
                value = argv[++i];
            return value && *value ? true : Fail("%s needs a value", name);
        };
        // --help only sets a flag, so a bad argument after it still fails the line.
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
            m_bHelp = true;
        else if (std::strcmp(arg, "--window") == 0)
            m_bWindow = true;
        else if (MatchOption(arg, "--disc", value))
        {
            if (!takeValue("--disc"))
                return false;
            m_szDisc = value;
        }
        else if (MatchOption(arg, "--frames-out", value))
        {
            if (!takeValue("--frames-out"))
                return false;
            m_szFramesOut = value;
        }
        else if (MatchOption(arg, "--frames", value))
        {
            if (!takeValue("--frames"))
                return false;
            if (!ParseCount(value, m_nFrameLimit))
                return Fail("--frames needs a whole number of frames from 1 up, not '%s'", value);
        }
        else if (MatchOption(arg, "--pad", value))
        {
            if (!takeValue("--pad"))
                return false;
            m_szPadScript = value;
        }
        else if (MatchOption(arg, "--level", value))
        {
            if (!takeValue("--level"))
                return false;
            if (std::strlen(value) > std::size_t(kMaxLevelPath))
                return Fail("--level needs a level name of at most 259 characters, not '%.40s...'", value);
            m_szLevel = value;
        }
        else if (MatchOption(arg, "--fixed-step", value))
        {
            m_bFixedStep = true;
            // The next argument is taken only when it reads as a number. So "--fixed-step --frames
            // 5" keeps 1/60 s, while "--fixed-step -1" takes "-1" and fails in ParseSeconds.
            if (!value && i + 1 < argc && IsNumber(argv[i + 1]))
                value = argv[++i];
            if (value && !ParseSeconds(value, m_fStep))
                return Fail("--fixed-step needs seconds above 0 and at most 3600, not '%s'", value);
        }
        else
            return Fail("unknown argument '%s'", arg);
    }
    // A line with --help also succeeds; the caller acts on m_bHelp.
    return true;
}

void CommandLine::PrintHelp(std::FILE* out, const char* defaultDisc)
{
    std::fprintf(out,
                 "Usage: vek [options]\n"
                 "Runs the game, headless unless --window is given: it reads the game from a disc folder\n"
                 "and runs until the game ends, the frame limit is reached or the window is closed. Log\n"
                 "lines go to standard output.\n"
                 "\n"
                 "Options (a value may also follow the option after '='):\n"
                 "  --disc <folder>          the folder that stands for the game disc\n"
                 "                           (default: %s)\n"
                 "  --frames <n>             end the run in order after n presented frames, as the menu's\n"
                 "                           exit does\n"
                 "  --pad <file>             play the controller ports from a pad script\n"
                 "  --fixed-step [<seconds>] fixed-step time: each presented frame moves the clock on by\n"
                 "                           the step (default 1/60 s), so runs are reproducible\n"
                 "  --frames-out <folder>    write each presented frame into the folder as a PNG image,\n"
                 "                           frame00000.png onwards, each under a hidden temporary name\n"
                 "                           (.frame00000.png.part) until whole; a frame that cannot be\n"
                 "                           written ends the run as failed\n"
                 "  --level <name>           start the level file <name> of the disc's level folder\n"
                 "                           (Graphics\\Levels), as choosing it in the menu does\n"
                 "  --window                 show the frames in a window at 60 frames a second and play\n"
                 "                           controller port 0 from the keyboard and a gamepad (builds\n"
                 "                           with SDL2 only); closing the window ends the run in order\n"
                 "  --help                   show this text\n"
                 "\n"
                 "Keys of the window (controller port 0):\n"
                 "  arrow keys   main stick: move the character; in a menu, point at an entry (let go:\n"
                 "               the entry in the middle, which leads back)\n"
                 "  Z or space   A: jump; in a menu, take the entry the stick points at once the title\n"
                 "               box names it\n"
                 "  V            Y: open the in-game menu (its first entry, up, resumes the game)\n"
                 "  X            B: lock-on: held, aim from the character's eyes with the stick; let go,\n"
                 "               lock onto what the aim meets; in a menu, as A\n"
                 "  C, Return    X, START: nothing yet\n"
                 "  I J K L      second stick: in a level, the command menu (L opens and chooses, I and\n"
                 "               K scroll, J goes back and closes); W A S D: cross pad (nothing yet)\n"
                 "  Escape       end the run in order, as closing the window does\n"
                 "\n"
                 "SIGINT (Ctrl-C), SIGTERM and SIGHUP end the run in order, as Escape does; the program\n"
                 "then ends by that signal (a shell shows 128 + its number).\n"
                 "\n"
                 "Exit status: 0 after the orderly end; 1 when a failure ended the run; 2 when the\n"
                 "command line, the disc folder, the pad script, the image folder or the window is not\n"
                 "usable.\n",
                 defaultDisc);
}
