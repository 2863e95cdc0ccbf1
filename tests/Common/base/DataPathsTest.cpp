/*
 * Table-driven checks of the path string helpers, the case-insensitive compare, the asset folder
 * globals and the build identity constants. Each PathCase wraps one call in a lambda that writes
 * into a caller's buffer or returns a pointer, and turns the result into text so every case is
 * compared the same way. Helpers with an output argument write a complete string there, and those
 * returning a pointer give null when no match exists.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "Common/base/BuildInfo.h"
#include "Common/base/StringCompare.h"
#include "Common/base/DataPaths.h"

namespace
{
// One call of a path function and the text it should give ("<null>" for a null result).
struct PathCase
{
    const char* what;
    // Receives a kMaxPath buffer; cases that return a pointer ignore it and convert their own
    // result.
    std::function<std::string(char* out)> call;
    std::string expected;
};

// Maps a null result to "<null>" so null and empty results stay distinct in the comparison.
std::string Text(const char* text)
{
    return text ? text : "<null>";
}
}

TEST(PathFunctions, Cases)
{
    // Captured by reference by the "[&]" cases below, so it must outlive the loop that runs them.
    const char* const levelName = "Graphics\\Levels\\test1.scx";
    // Helpers accept either slash and ignore case when matching. MatchExtension looks after the
    // last dot but GetExtension returns everything after the first ("a.tar.gz" gives "tar.gz").
    // GetPath drops the last separator and what follows, so a separator only at index 0 gives "".
    // StriCmp folds only A to Z, so "@" and "`" compare by raw code and give -1. It compares chars
    // as signed, so "\xe9" is below "a".
    const PathCase cases[] = {
        {"join", [](char* o) { ConcatenatePath(o, "\\Games", "tessary.gam"); return Text(o); }, "\\Games\\tessary.gam"},
        {"join empty name", [](char* o) { ConcatenatePath(o, "\\Games", ""); return Text(o); }, "\\Games"},
        {"join null name", [](char* o) { ConcatenatePath(o, "\\Games", nullptr); return Text(o); }, "\\Games"},
        {"join onto itself", [](char* o) { std::strcpy(o, "a"); ConcatenatePath(o, o, "b"); return Text(o); }, "a\\b"},
        {"relative: case and slashes", [](char*) { return Text(GetRootRelativeName("C:/DATA/Levels\\x.gcx", "c:\\data\\levels")); }, "x.gcx"},
        {"relative: equal", [](char*) { return Text(GetRootRelativeName("\\Games", "\\games")); }, ""},
        {"relative: not a prefix", [](char*) { return Text(GetRootRelativeName("\\Games\\x", "\\Text")); }, "<null>"},
        {"relative: root longer", [](char*) { return Text(GetRootRelativeName("\\Ga", "\\Games")); }, "<null>"},
        {"relative: empty root", [](char*) { return Text(GetRootRelativeName("\\Games\\x", "")); }, "Games\\x"},
        {"match: case", [](char*) { return std::to_string(MatchExtension("a.b\\PIC.TGA", "tga")); }, "1"},
        {"match: last dot only", [](char*) { return std::to_string(MatchExtension("pic.tga.bak", "tga")); }, "0"},
        {"match: no dot", [](char*) { return std::to_string(MatchExtension("tga", "tga")); }, "0"},
        {"extension: first dot", [](char* o) { GetExtension("a.tar.gz", o); return Text(o); }, "tar.gz"},
        {"extension: none", [](char* o) { GetExtension("abc", o); return Text(o); }, ""},
        {"path", [](char* o) { GetPath(o, "Graphics\\Levels/test1.gcx"); return Text(o); }, "Graphics\\Levels"},
        {"path: separator only first", [](char* o) { GetPath(o, "\\Games"); return Text(o); }, ""},
        {"path: none", [](char* o) { GetPath(o, "file"); return Text(o); }, ""},
        {"path: null", [](char* o) { GetPath(o, nullptr); return Text(o); }, ""},
        {"new extension", [&](char* o) { GetFilenameWithNewExtension(o, levelName, "lmp"); return Text(o); }, "Graphics\\Levels\\test1.lmp"},
        {"no extension", [&](char* o) { GetFilenameWithNewExtension(o, levelName, nullptr); return Text(o); }, "Graphics\\Levels\\test1"},
        {"added extension", [](char* o) { GetFilenameWithNewExtension(o, "test1", "lmp"); return Text(o); }, "test1.lmp"},
        {"leading dot kept", [](char* o) { GetFilenameWithNewExtension(o, ".scx", "lmp"); return Text(o); }, ".scxlmp"},
        {"in place", [](char* o) { std::strcpy(o, "a.b"); GetFilenameWithNewExtension(o, o, "cd"); return Text(o); }, "a.cd"},
        {"stripped", [](char* o) { GetStrippedFilename(o, "C:\\a/b c\\my file.txt", false); return Text(o); }, "my file.txt"},
        {"stripped underscores", [](char* o) { GetStrippedFilename(o, "dev:my file.txt", true); return Text(o); }, "my_file.txt"},
        {"stricmp equal", [](char*) { return std::to_string(S_Gen::StriCmp("Game Saves", "game saves")); }, "0"},
        {"stricmp less", [](char*) { return std::to_string(S_Gen::StriCmp("abc", "ABD")); }, "-1"},
        {"stricmp prefix", [](char*) { return std::to_string(S_Gen::StriCmp("abc", "ab")); }, "1"},
        {"stricmp signed bytes", [](char*) { return std::to_string(S_Gen::StriCmp("\xe9", "a")); }, "-1"},
        {"stricmp only A to Z", [](char*) { return std::to_string(S_Gen::StriCmp("@", "`")); }, "-1"},
    };
    for (const PathCase& c : cases)
    {
        // Pre-filled with text no case expects, so a helper that leaves its output unwritten fails
        // its case.
        char out[kMaxPath] = "untouched";
        // The case name is streamed into the failure message so a broken row can be told apart
        // from the others.
        EXPECT_EQ(c.call(out), c.expected) << c.what;
    }
}

// A null output buffer or a null source name makes the call return without writing anything.
TEST(PathFunctions, NullOutputIsIgnored)
{
    GetFilenameWithNewExtension(nullptr, "a.b", "c");
    char out[8] = "same";
    GetFilenameWithNewExtension(out, nullptr, "c");
    EXPECT_STREQ(out, "same");
}

TEST(DataPaths, AssetFoldersHangUnderTheRoot)
{
    // Each folder global is the root joined with a fixed subfolder, so an empty root leaves the
    // paths starting with a backslash.
    MakeAllAssetPaths("");
    EXPECT_EQ(bPathsBuilt, 1);
    EXPECT_STREQ(szGamePath, "\\Games");
    EXPECT_STREQ(szSavePath, "\\Graphics\\Levels\\Saves");
    EXPECT_STREQ(szAnimationResourcePath, "\\Graphics\\Entities\\Projects\\Animations");
    EXPECT_STREQ(szMaterialEffectPath, "\\Graphics\\Materials");
    // Calling again rebuilds every path from the new root.
    MakeAllAssetPaths("D:");
    EXPECT_STREQ(szAIResourceBrainPath, "D:\\AI\\Brains");
}

TEST(BuildIdentity, CoderAndVersion)
{
    EXPECT_STREQ(G_szCoder, "NoCoder");
    EXPECT_STREQ(G_szFullVersion, "0.00.0000 ");
    int count = 0;
    // G_aszCoders ends with a null entry; the loop counts the names before it.
    while (G_aszCoders[count])
        ++count;
    EXPECT_EQ(count, 11);
    EXPECT_STREQ(G_aszCoders[10], "Quell");
}
