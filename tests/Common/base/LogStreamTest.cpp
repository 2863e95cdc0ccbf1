/*
 * Captures the lines an OutputStream sends: RecordingBuf pushes each one into a vector owned by
 * RecordingStream, whose buffer is placement-new'd into S_Mem memory. The tests cover the
 * 1023-character line cap, formatted calls, number formatting and per-thread pending lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Common/base/LogStream.h"
#include "Common/base/Memory.h"

namespace
{
struct RecordingBuf : OutputStreamBuf
{
    std::vector<std::string>* lines;
    void SendLine(char* line, int length) override
    {
        // The length passed must match the string's own length.
        EXPECT_EQ(int(std::string(line).size()), length);
        lines->push_back(line);
    }
};

struct RecordingStream : OutputStream
{
    std::vector<std::string> lines;
    RecordingStream() : OutputStream(Make(lines)) {}
    static OutputStreamBuf* Make(std::vector<std::string>& lines)
    {
        // Built in S_Mem memory with placement new before the stream base takes the buffer.
        auto* buf = new (S_Mem::Alloc(sizeof(RecordingBuf), false)) RecordingBuf;
        buf->lines = &lines;
        return buf;
    }
};
}

TEST(LogStream, LinesAreCutAt1023Characters)
{
    RecordingStream s;
    for (int i = 0; i < 1500; ++i)
        s << char('a' + i % 26);
    s << '\n';
    ASSERT_EQ(s.lines.size(), 1u);
    // 1500 characters give one line of 1023. The characters past the cap are dropped, not sent as
    // a second line.
    EXPECT_EQ(s.lines[0].size(), 1023u);
    EXPECT_EQ(s.lines[0].substr(0, 3), "abc");
}

TEST(LogStream, FormattedCallEndsThePendingLineAndItsOwn)
{
    RecordingStream s;
    s << "x";
    s("a\nb");
    EXPECT_EQ(s.lines, (std::vector<std::string>{"x", "a", "b"}));
    s << endl;
    EXPECT_EQ(s.lines.back(), "");
}

TEST(LogStream, NumberFormats)
{
    RecordingStream s;
    // In hex an int shows 8 digits and a short shows 4. The float gets three decimals and bool
    // prints as a word.
    s << hex << 255 << ' ' << (unsigned short)255 << ' ' << 1.5f << ' ' << true << dec << ' ' << 255
      << ' ' << (short)-3 << endl;
    EXPECT_EQ(s.lines.back(), "000000ff 00ff 1.500 true 255 -3");
}

TEST(LogStream, LinesOfTwoThreadsDoNotMix)
{
    RecordingStream s;
    s << "main ";
    std::thread worker([&] { s << "worker line" << endl; });
    worker.join();
    s << "line" << endl;
    // Each thread keeps its own pending line, so "main " survives the worker's line and is
    // completed afterwards.
    EXPECT_EQ(s.lines, (std::vector<std::string>{"worker line", "main line"}));
}
