#pragma once
// Line-buffered text output. Characters gather in a line of at most 1023 characters; a line
// break, `endl` or the end of a formatted call sends the finished line to the stream's sink.
// A stream assembles lines of the thread that made it in its own buffer and lines of any other
// thread in a buffer of that thread, so lines of two threads never mix.

#include "Common/base/Types.h"

class OutputStreamBuf
{
public:
    static constexpr int kMaxLine = 1023;

    OutputStreamBuf();
    virtual ~OutputStreamBuf() = default;

    // Receives each finished line (zero-terminated, length characters).
    virtual void SendLine(char* line, int length);

    char m_acLine[kMaxLine + 1];
    char* m_pCur;
    u8 m_bHex;
};

// Sends each line to the installed file system's log output.
class LogOutputStreamBuf : public OutputStreamBuf
{
public:
    void SendLine(char* line, int length) override;
};

class OutputStream
{
public:
    explicit OutputStream(OutputStreamBuf* buf); // takes ownership; buf comes from S_Mem
    virtual ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    OutputStream& operator<<(char c);
    OutputStream& operator<<(const char* text);
    OutputStream& operator<<(int value);
    OutputStream& operator<<(short value);
    OutputStream& operator<<(long value);
    OutputStream& operator<<(unsigned int value);
    OutputStream& operator<<(unsigned long value);
    OutputStream& operator<<(unsigned short value);
    OutputStream& operator<<(float value);
    OutputStream& operator<<(double value);
    OutputStream& operator<<(bool value);
    OutputStream& operator<<(OutputStream& (*manipulator)(OutputStream&));

    // printf-style; always produces whole lines and leaves the stream at the start of a line.
    OutputStream& operator()(const char* format, ...) __attribute__((format(printf, 2, 3)));

    void EndLine();
    void SetHex(bool hex);

protected:
    OutputStreamBuf* m_pBuf;

private:
    OutputStreamBuf& Line(); // the line buffer of the calling thread
    void Put(char c);
    void Text(const char* text);

    unsigned long m_homeThread;
};

OutputStream& endl(OutputStream& stream);
OutputStream& hex(OutputStream& stream);
OutputStream& dec(OutputStream& stream);

class LogStream : public OutputStream
{
public:
    // The name is a colour tag and a title ("#ff0000:Common"); it is not kept.
    explicit LogStream(const char* name);
};
