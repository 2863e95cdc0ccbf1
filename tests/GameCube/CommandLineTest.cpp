/*
 * Checks how CommandLine reads the program's options: the values it holds with no arguments, each
 * option written as "--name value" and as "--name=value", the fixed step's optional value, and the
 * exact reason it gives for each line it refuses. Parse builds a fresh CommandLine for every call
 * and hands back both the verdict and the object, so a test can inspect the fields after a success
 * or m_szError after a refusal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameCube/CommandLine.h"

namespace
{
// The verdict of one parse kept beside the parsed line, so the fields can be read whatever Parse
// returned.
struct Parsed
{
    bool ok;
    // The disc given to the constructor stands until --disc replaces it; DefaultsWithoutArguments
    // relies on this.
    CommandLine line{"default-disc"};
};

// The vector holds the options alone, with no program name in front: a lone "level.gcx" is refused
// as an unknown argument rather than skipped.
Parsed Parse(std::vector<const char*> args)
{
    Parsed p;
    p.ok = p.line.Parse(int(args.size()), args.data());
    return p;
}
}

TEST(CommandLine, DefaultsWithoutArguments)
{
    const Parsed p = Parse({});
    ASSERT_TRUE(p.ok);
    EXPECT_STREQ(p.line.m_szDisc, "default-disc");
    EXPECT_EQ(p.line.m_nFrameLimit, 0u);
    EXPECT_EQ(p.line.m_szPadScript, nullptr);
    EXPECT_FALSE(p.line.m_bFixedStep);
    EXPECT_EQ(p.line.m_szFramesOut, nullptr);
    EXPECT_FALSE(p.line.m_bWindow);
    EXPECT_EQ(p.line.m_szLevel, nullptr);
    EXPECT_FALSE(p.line.m_bHelp);
}

TEST(CommandLine, EveryOptionInBothForms)
{
    const Parsed a = Parse({"--disc", "d", "--frames", "120", "--pad", "p.pad", "--fixed-step", "--frames-out", "out",
                            "--level", "sample.gcx"});
    // The same options in the joined form, except --fixed-step, which carries no value here in
    // either list.
    const Parsed b =
        Parse({"--disc=d", "--frames=120", "--pad=p.pad", "--fixed-step", "--frames-out=out", "--level=sample.gcx"});
    for (const Parsed* p : {&a, &b})
    {
        ASSERT_TRUE(p->ok) << p->line.m_szError;
        EXPECT_STREQ(p->line.m_szDisc, "d");
        EXPECT_EQ(p->line.m_nFrameLimit, 120u);
        EXPECT_STREQ(p->line.m_szPadScript, "p.pad");
        EXPECT_TRUE(p->line.m_bFixedStep);
        // A bare --fixed-step sets the step to one sixtieth of a second.
        EXPECT_DOUBLE_EQ(p->line.m_fStep, 1.0 / 60.0);
        EXPECT_STREQ(p->line.m_szFramesOut, "out");
        EXPECT_STREQ(p->line.m_szLevel, "sample.gcx");
    }
    // A joined value replaces that sixtieth, and --help and --window are flags that take no value.
    const Parsed step = Parse({"--fixed-step=0.02", "--help", "--window"});
    ASSERT_TRUE(step.ok);
    EXPECT_DOUBLE_EQ(step.line.m_fStep, 0.02);
    EXPECT_TRUE(step.line.m_bHelp);
    EXPECT_TRUE(step.line.m_bWindow);
}

// The fixed step's value is optional: given after a space it is taken when the next argument is a
// number, as most programs take it; otherwise the next argument is an option of its own.
TEST(CommandLine, TheFixedStepTakesItsValueAfterASpace)
{
    const Parsed spaced = Parse({"--fixed-step", "0.1", "--frames", "3"});
    ASSERT_TRUE(spaced.ok) << spaced.line.m_szError;
    EXPECT_TRUE(spaced.line.m_bFixedStep);
    EXPECT_DOUBLE_EQ(spaced.line.m_fStep, 0.1);
    EXPECT_EQ(spaced.line.m_nFrameLimit, 3u);
    const Parsed bare = Parse({"--fixed-step", "--frames", "3"});
    ASSERT_TRUE(bare.ok) << bare.line.m_szError;
    EXPECT_DOUBLE_EQ(bare.line.m_fStep, 1.0 / 60.0);
    // With nothing after it, the option falls back to the sixtieth instead of failing for want of
    // a value.
    const Parsed last = Parse({"--frames", "3", "--fixed-step"});
    ASSERT_TRUE(last.ok) << last.line.m_szError;
    EXPECT_DOUBLE_EQ(last.line.m_fStep, 1.0 / 60.0);
}

TEST(CommandLine, MalformedLinesAreRefusedWithTheReason)
{
    // The refusal quotes only the start of such a name, followed by "...".
    const std::string longName(260, 'a'); // one more than the game's level path holds
    const struct
    {
        std::vector<const char*> args;
        const char* reason;
    } cases[] = {
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "0"}, "--frames needs a whole number of frames from 1 up, not '0'"},
        {{"--frames", "-3"}, "--frames needs a whole number of frames from 1 up, not '-3'"},
        {{"--frames=12x"}, "--frames needs a whole number of frames from 1 up, not '12x'"},
        {{"--frames", "99999999999"}, "--frames needs a whole number of frames from 1 up, not '99999999999'"},
        {{"--disc="}, "--disc needs a value"},
        {{"--pad"}, "--pad needs a value"},
        {{"--fixed-step=0"}, "--fixed-step needs seconds above 0 and at most 3600, not '0'"},
        {{"--fixed-step=nan"}, "--fixed-step needs seconds above 0 and at most 3600, not 'nan'"},
        {{"--fixed-step=4000"}, "--fixed-step needs seconds above 0 and at most 3600, not '4000'"},
        {{"--fixed-step", "-0.5"}, "--fixed-step needs seconds above 0 and at most 3600, not '-0.5'"},
        {{"--fixed-step", "0"}, "--fixed-step needs seconds above 0 and at most 3600, not '0'"},
        {{"--framesout", "x"}, "unknown argument '--framesout'"},
        {{"level.gcx"}, "unknown argument 'level.gcx'"},
        {{"--level"}, "--level needs a value"},
        {{"--level", longName.c_str()},
         "--level needs a level name of at most 259 characters, not 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...'"},
    };
    // Each case is parsed on a new line object, so no error text can carry over from the case
    // before it.
    for (const auto& c : cases)
    {
        const Parsed p = Parse(c.args);
        EXPECT_FALSE(p.ok) << c.reason;
        EXPECT_STREQ(p.line.m_szError, c.reason);
    }
}
