/*
 * Parses a pad script into a list of changes ordered by frame, then plays it back one frame at a
 * time into four port states. Load reads the file line by line through LineParser, which splits
 * each line into words and keeps only the first fault. ReadStatement checks each statement against
 * what the Reading has gathered so far. Any fault, or a missing end marker, leaves the script
 * empty and unloaded. Playback keeps a frame counter and the index of the next unapplied change.
 * Rewind and AdvanceFrame both apply every change due by the current frame, and from the end frame
 * on, every port reads no controller.
 */
#include "Console/PADScript.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Console/OS.h"

namespace
{
constexpr std::uint16_t kKnownButtons = PAD_BUTTON_LEFT | PAD_BUTTON_RIGHT | PAD_BUTTON_DOWN | PAD_BUTTON_UP |
                                        PAD_BUTTON_A | PAD_BUTTON_B | PAD_BUTTON_X | PAD_BUTTON_Y |
                                        PAD_BUTTON_START;
// The highest frame number a script may name, and the value at which the frame counter stops.
constexpr long kMaxFrame = 0x7fffffff;
constexpr int kMaxTokens = 13; // one more than the longest statement, so extra words are seen

PADStatus NoController()
{
    PADStatus status = {};
    status.err = PAD_ERR_NO_CONTROLLER;
    return status;
}

// What the loader has gathered so far.
struct Reading
{
    std::vector<PADScript::Change> m_aChanges;
    std::uint32_t m_nEndFrame = 0;
    bool m_bEnded = false;
};

// Reads one statement's words in order; the first fault is kept as the line's message.
class LineParser
{
public:
    explicit LineParser(char* line)
    {
        // strtok writes zeros into the line and the words point into it, so the line buffer must
        // outlive the parser.
        if (char* comment = std::strchr(line, '#'))
            *comment = 0;
        for (char* word = std::strtok(line, " \t\r\n"); word; word = std::strtok(nullptr, " \t\r\n"))
        {
            // Words beyond kMaxTokens are dropped. Keeping one more than any statement needs is
            // enough for ExpectEnd to see that there are extra words.
            if (m_nCount == kMaxTokens)
                break;
            m_apWords[m_nCount++] = word;
        }
    }

    bool IsEmpty() const { return m_nCount == 0; }
    // Returns an empty word rather than null when no words are left, so it can go straight into a
    // message.
    const char* Peek() const { return m_nNext < m_nCount ? m_apWords[m_nNext] : ""; }
    const char* Fault() const { return m_szFault; }
    bool Failed() const { return m_szFault[0] != 0; }
    // True when the next word is `word` (and takes it).
    bool Next(const char* word)
    {
        if (Failed() || m_nNext >= m_nCount || std::strcmp(m_apWords[m_nNext], word) != 0)
            return false;
        ++m_nNext;
        return true;
    }
    void Expect(const char* word)
    {
        if (!Next(word))
            Fail("'%s' expected", word);
    }
    long Decimal(const char* what, long low, long high);
    std::uint16_t Buttons();
    void ExpectEnd()
    {
        if (m_nNext < m_nCount)
            Fail("unexpected '%s'", m_apWords[m_nNext]);
    }
    void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    const char* Word(const char* what)
    {
        if (Failed())
            return nullptr;
        if (m_nNext >= m_nCount)
        {
            Fail("%s missing", what);
            return nullptr;
        }
        return m_apWords[m_nNext++];
    }

    const char* m_apWords[kMaxTokens] = {};
    int m_nCount = 0;
    int m_nNext = 0;
    char m_szFault[160] = {};
};

void LineParser::Fail(const char* format, ...)
{
    // Only the first fault is kept. The readers check Failed before taking a word, so once a line
    // has faulted, the rest of it is not read.
    if (Failed())
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_szFault, sizeof m_szFault, format, args);
    va_end(args);
}

int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value of a word of digits in the base (at most maxDigits of them); -1 when it is not one.
long ParseDigits(const char* word, int base, int maxDigits)
{
    long value = 0;
    int count = 0;
    for (; *word; ++word, ++count)
    {
        const int digit = DigitValue(*word);
        // Count is checked before the digit is added, so the digit after maxDigits is refused: in
        // base 16 with 4 digits, 'ffff' gives 65535 and 'fffff' gives -1.
        if (digit < 0 || digit >= base || count == maxDigits)
            return -1;
        value = value * base + digit;
    }
    // An empty word is not a number, so '-' alone or '0x' alone is refused.
    return count ? value : -1;
}

long LineParser::Decimal(const char* what, long low, long high)
{
    const char* word = Word(what);
    if (!word)
        return 0;
    // A leading '-' is skipped while reading the digits and applied afterwards. A '+' is refused
    // because it is not a digit.
    const bool negative = word[0] == '-';
    const long digits = ParseDigits(word + negative, 10, 10);
    const long value = negative ? -digits : digits;
    if (digits < 0 || value < low || value > high)
        Fail("%s must be a whole number from %ld to %ld, not '%s'", what, low, high, word);
    return value;
}

std::uint16_t LineParser::Buttons()
{
    const char* word = Word("button bits");
    if (!word)
        return 0;
    // Only a leading 0x or 0X counts as a prefix; without one, the word is still read as
    // hexadecimal, so '10' means 0x10.
    const bool prefixed = word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const long value = ParseDigits(word + (prefixed ? 2 : 0), 16, 4);
    if (value < 0)
        Fail("button bits must be hexadecimal (at most 4 digits), not '%s'", word);
    else if (value & ~long(kKnownButtons))
        Fail("unknown button bits 0x%lx", value & ~long(kKnownButtons));
    return std::uint16_t(value);
}

std::int8_t StickValue(LineParser& parser, const char* what)
{
    // The range check keeps the narrowing to int8_t exact.
    return std::int8_t(parser.Decimal(what, -128, 127));
}

// A "frame" statement after its first word.
PADScript::Change ParseFrame(LineParser& parser)
{
    PADScript::Change change = {};
    change.m_nFrame = std::uint32_t(parser.Decimal("frame number", 0, kMaxFrame));
    parser.Expect("port");
    change.m_nPort = int(parser.Decimal("port", 0, PAD_MAX_CONTROLLERS - 1));
    // A 'disconnected' statement ends here; ReadStatement's ExpectEnd refuses any words after it.
    if (parser.Next("disconnected"))
    {
        change.m_Status = NoController();
        return change;
    }
    parser.Expect("buttons");
    change.m_Status.button = parser.Buttons();
    parser.Expect("stick");
    change.m_Status.stickX = StickValue(parser, "stick x");
    change.m_Status.stickY = StickValue(parser, "stick y");
    parser.Expect("cstick");
    change.m_Status.substickX = StickValue(parser, "cstick x");
    change.m_Status.substickY = StickValue(parser, "cstick y");
    return change;
}

// Checks the ordering rules of a new frame line against the lines before it.
void CheckOrder(LineParser& parser, const std::vector<PADScript::Change>& changes, const PADScript::Change& change)
{
    if (changes.empty())
        return;
    if (change.m_nFrame < changes.back().m_nFrame)
        parser.Fail("frame %u comes after frame %u", change.m_nFrame, changes.back().m_nFrame);
    // Only the trailing run of changes with the same frame is searched, since every earlier frame
    // is smaller.
    for (auto it = changes.rbegin(); it != changes.rend() && it->m_nFrame == change.m_nFrame; ++it)
        if (it->m_nPort == change.m_nPort)
            parser.Fail("port %d is given twice in frame %u", change.m_nPort, change.m_nFrame);
}

// Takes one statement into the reading; a fault is left in the parser.
void ReadStatement(LineParser& parser, Reading& reading)
{
    // Blank and comment-only lines never get here, so only real statements after the end marker
    // are refused.
    if (reading.m_bEnded)
        parser.Fail("nothing may follow the end marker");
    else if (parser.Next("end"))
    {
        reading.m_nEndFrame = std::uint32_t(parser.Decimal("end frame", 0, kMaxFrame));
        const auto& changes = reading.m_aChanges;
        // With no frame lines, any end frame is accepted, including 0.
        if (!changes.empty() && reading.m_nEndFrame <= changes.back().m_nFrame)
            parser.Fail("the end frame %u must come after frame %u", reading.m_nEndFrame, changes.back().m_nFrame);
        reading.m_bEnded = true;
    }
    else if (parser.Next("frame"))
    {
        const PADScript::Change change = ParseFrame(parser);
        CheckOrder(parser, reading.m_aChanges, change);
        reading.m_aChanges.push_back(change);
    }
    else
        parser.Fail("unknown statement '%s'", parser.Peek());
    parser.ExpectEnd();
}
}

PADScript::PADScript() : m_nEndFrame(0), m_bLoaded(false), m_nFrame(0), m_nNextChange(0)
{
    Rewind();
}

bool PADScript::Load(const char* path)
{
    // The old script is dropped before the file is opened, so a failed load leaves every port
    // reading no controller.
    m_aChanges.clear();
    m_bLoaded = false;
    Rewind();
    std::FILE* file = std::fopen(path, "r");
    if (!file)
    {
        OSReport("PAD script %s: cannot be opened\n", path);
        return false;
    }
    Reading reading;
    char* text = nullptr;
    std::size_t capacity = 0;
    int lineNumber = 0;
    bool good = true;
    for (ssize_t length; good && (length = getline(&text, &capacity, file)) >= 0;)
    {
        ++lineNumber;
        // getline returns the number of bytes read. A zero byte inside the line makes strlen
        // shorter than that, and the parser would not see the rest of the line.
        const bool zeroByte = std::strlen(text) != std::size_t(length);
        LineParser parser(text);
        if (zeroByte)
            parser.Fail("the line holds a zero byte");
        else if (!parser.IsEmpty())
            ReadStatement(parser, reading);
        if (parser.Failed())
        {
            OSReport("PAD script %s line %d: %s\n", path, lineNumber, parser.Fault());
            good = false;
        }
    }
    // A file can be refused after its last line has been read, when no end statement appeared in
    // it.
    if (good && !reading.m_bEnded)
    {
        OSReport("PAD script %s: the end marker is missing\n", path);
        good = false;
    }
    std::free(text);
    std::fclose(file);
    if (!good)
        return false;
    m_aChanges = std::move(reading.m_aChanges);
    m_nEndFrame = reading.m_nEndFrame;
    m_bLoaded = true;
    Rewind();
    return true;
}

bool PADScript::IsLoaded() const
{
    return m_bLoaded;
}

void PADScript::Rewind()
{
    m_nFrame = 0;
    m_nNextChange = 0;
    for (PADStatus& port : m_aPorts)
        port = NoController();
    ApplyDueChanges();
}

void PADScript::AdvanceFrame()
{
    if (m_nFrame < std::uint32_t(kMaxFrame))
        ++m_nFrame;
    ApplyDueChanges();
}

const PADStatus& PADScript::Port(int port) const
{
    // There is no range check here: port must lie from 0 to PAD_MAX_CONTROLLERS - 1.
    return m_aPorts[port];
}

void PADScript::ApplyDueChanges()
{
    // Because changes are ordered by frame, a single index walks forward through them and applies
    // each change once.
    for (; m_nNextChange < m_aChanges.size() && m_aChanges[m_nNextChange].m_nFrame <= m_nFrame; ++m_nNextChange)
        m_aPorts[m_aChanges[m_nNextChange].m_nPort] = m_aChanges[m_nNextChange].m_Status;
    // m_nEndFrame is 0 when no script is loaded, so the loaded check is needed; without a script,
    // the ports keep the no-controller state that Rewind gave them.
    if (m_bLoaded && m_nFrame >= m_nEndFrame)
        for (PADStatus& port : m_aPorts)
            port = NoController();
}
