/*
 * Implements line-buffered streams. Every character goes through Line(), which picks the stream's
 * own buffer for the thread that made the stream and a thread-local buffer for any other thread.
 * EndLine terminates that line, resets it and hands it to the owned buffer's SendLine. The base
 * SendLine drops lines; LogOutputStreamBuf forwards them to the file system. Number formats follow
 * the hex flag of the calling thread's line buffer.
 */
#include "Common/base/LogStream.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "Common/base/FileIO.h"
#include "Common/base/Memory.h"

namespace
{
unsigned long ThisThread()
{
    // Each thread takes the next number on its first call, starting at 1; the atomic counter keeps
    // two threads from sharing one.
    static std::atomic<unsigned long> s_next{1};
    thread_local const unsigned long id = s_next++;
    return id;
}

// Lines written by a thread other than a stream's own are assembled here.
thread_local OutputStreamBuf t_foreignLine;
}

OutputStreamBuf::OutputStreamBuf() : m_pCur(m_acLine), m_bHex(0)
{
    m_acLine[0] = 0;
}

void OutputStreamBuf::SendLine(char*, int)
{
}

void LogOutputStreamBuf::SendLine(char* line, int)
{
    if (FileIO::pFileSystem)
        FileIO::pFileSystem->LogOutput(line);
}

OutputStream::OutputStream(OutputStreamBuf* buf) : m_pBuf(buf), m_homeThread(ThisThread())
{
}

OutputStream::~OutputStream()
{
    if (m_pBuf)
    {
        // The buffer was made with placement new on S_Mem memory, so it is destroyed explicitly
        // and then freed rather than deleted.
        m_pBuf->~OutputStreamBuf();
        S_Mem::Free(m_pBuf);
    }
}

OutputStreamBuf& OutputStream::Line()
{
    // A stream without a buffer also writes into the thread-local line, whose lines EndLine then
    // discards.
    return m_pBuf && ThisThread() == m_homeThread ? *m_pBuf : t_foreignLine;
}

void OutputStream::Put(char c)
{
    if (c == '\n')
    {
        EndLine();
        return;
    }
    OutputStreamBuf& line = Line();
    // Characters past 1023 are silently dropped; the extra array slot keeps room for the
    // terminator.
    if (line.m_pCur - line.m_acLine < OutputStreamBuf::kMaxLine)
        *line.m_pCur++ = c;
}

void OutputStream::Text(const char* text)
{
    if (!text)
        return;
    while (*text)
        Put(*text++);
}

void OutputStream::EndLine()
{
    OutputStreamBuf& line = Line();
    *line.m_pCur = 0;
    // The length is taken before the cursor is reset.
    const int length = int(line.m_pCur - line.m_acLine);
    line.m_pCur = line.m_acLine;
    // Lines of other threads go to the same sink as the home thread's.
    if (m_pBuf)
        m_pBuf->SendLine(line.m_acLine, length);
}

void OutputStream::SetHex(bool hex)
{
    Line().m_bHex = hex;
}

OutputStream& OutputStream::operator<<(char c)
{
    Put(c);
    return *this;
}

OutputStream& OutputStream::operator<<(const char* text)
{
    Text(text);
    return *this;
}

namespace
{
template <typename T>
void Format(OutputStream& stream, const char* format, T value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    stream << static_cast<const char*>(text);
}
}

OutputStream& OutputStream::operator<<(int value)
{
    // Negative values show their bits in hex: -1 prints as ffffffff.
    Format(*this, Line().m_bHex ? "%08x" : "%d", value);
    return *this;
}

OutputStream& OutputStream::operator<<(short value)
{
    // Going through u16 keeps four digits: -1 prints as ffff.
    if (Line().m_bHex)
        Format(*this, "%04x", unsigned(u16(value)));
    else
        Format(*this, "%d", int(value));
    return *this;
}

OutputStream& OutputStream::operator<<(long value)
{
    Format(*this, Line().m_bHex ? "%08lx" : "%ld", value);
    return *this;
}

OutputStream& OutputStream::operator<<(unsigned int value)
{
    Format(*this, Line().m_bHex ? "%08x" : "%u", value);
    return *this;
}

OutputStream& OutputStream::operator<<(unsigned long value)
{
    Format(*this, Line().m_bHex ? "%08lx" : "%lu", value);
    return *this;
}

OutputStream& OutputStream::operator<<(unsigned short value)
{
    Format(*this, Line().m_bHex ? "%04x" : "%u", unsigned(value));
    return *this;
}

OutputStream& OutputStream::operator<<(float value)
{
    // Always three decimals: 2.5 prints as 2.500.
    Format(*this, "%3.3f", double(value));
    return *this;
}

OutputStream& OutputStream::operator<<(double value)
{
    Format(*this, "%3.3f", value);
    return *this;
}

OutputStream& OutputStream::operator<<(bool value)
{
    Text(value ? "true" : "false");
    return *this;
}

OutputStream& OutputStream::operator<<(OutputStream& (*manipulator)(OutputStream&))
{
    return manipulator(*this);
}

OutputStream& OutputStream::operator()(const char* format, ...)
{
    char text[OutputStreamBuf::kMaxLine + 1];
    va_list args;
    va_start(args, format);
    // Output longer than 1023 characters is cut off.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A pending partial line is sent first, so the formatted text starts its own line; any '\n'
    // inside it splits the text through Put.
    if (Line().m_pCur != Line().m_acLine)
        EndLine();
    Text(text);
    EndLine();
    return *this;
}

OutputStream& endl(OutputStream& stream)
{
    stream.EndLine();
    return stream;
}

OutputStream& hex(OutputStream& stream)
{
    // Sets the flag only for the calling thread's line buffer, and it lasts until dec.
    stream.SetHex(true);
    return stream;
}

OutputStream& dec(OutputStream& stream)
{
    stream.SetHex(false);
    return stream;
}

namespace
{
OutputStreamBuf* NewLogBuf()
{
    void* memory = S_Mem::Alloc(sizeof(LogOutputStreamBuf), false);
    // On a failed allocation the stream gets no buffer, and its lines are discarded.
    return memory ? new (memory) LogOutputStreamBuf : nullptr;
}
}

// The name is not used.
LogStream::LogStream(const char*) : OutputStream(NewLogBuf())
{
}
