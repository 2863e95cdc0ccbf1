/*
 * Tests mounting resource packs listed in the GameCube configuration and loading resources out of
 * them, using packs made by the pack builder as well as packs put together byte by byte. PackBytes
 * lays a pack out as a chunk header, a flags word, one record per root (the offset of the next
 * record, the root name and its directory) ended by a zero word, then the payload. Entry and
 * ExampleDirectory encode directory entries as stems that reuse the previous one. PackTest writes
 * the configuration, inserts the disc and mounts it; the tests then check the log, the roots and
 * what Lock returns.
 */
#include "tests/Common/resource/ResourceTestSupport.h"

#include <filesystem>
#include <fstream>
#include <thread>

namespace
{
// Takes the low bytes of value, least significant first: Le(85, 4) gives 0x55 and then three zero
// bytes, which is how every header field here is written.
std::string Le(u32 value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (8 * i));
    return out;
}

// A directory entry: drop count, stem bytes, end byte (and a new extension), location, size.
std::string Entry(u8 drop, const std::string& stem, const std::string& end, u32 location, u32 size)
{
    // The drop count removes that many characters from the end of the previous stem before stem is
    // appended: in ExampleDirectory, drop 0 with "s" turns rock into rocks, and drop 5 with "sky"
    // clears rocks before adding sky.
    return std::string(1, char(drop)) + stem + end + Le(location, 4) + Le(size, 4);
}

struct RootBytes
{
    std::string name;      // with its terminating zero unless a test leaves it out
    std::string directory; // entries and the end byte
};

// A pack of the given roots, their records in order from position 16, then payload.
std::string PackBytes(u32 flags, const std::vector<RootBytes>& roots, const std::string& payload = "")
{
    // The flags sit at offset 12, right after the 12-byte chunk header: the magic, two 16-bit
    // versions and the body size.
    std::string body = Le(flags, 4);
    // The first root record begins at offset 16, after the header and the flags word.
    u32 position = 16;
    for (const RootBytes& root : roots)
    {
        // Each record stores where the next one starts. For the worked example this is 16 + 4 + 2
        // + 21 (the name with its zero) + 42 (the directory) = 85, the value the test reads at
        // offset 16.
        position += u32(4 + 2 + root.name.size() + root.directory.size());
        body += Le(position, 4) + Le(u32(root.name.size()), 2) + root.name + root.directory;
    }
    // A zero next-record word ends the list, so the payload starts 4 bytes later; in the worked
    // example that is at 89, where rock's bytes begin.
    body += Le(0, 4) + payload;
    // The body size counts from the flags word onward, without the 12 header bytes; the first
    // version field, 4, is the one a damaged-pack case changes to 3.
    return Le(ArchiveMagic("RSRC"), 4) + Le(4, 2) + Le(2, 2) + Le(u32(body.size()), 4) + body;
}

// The directory of the worked example: rock.s3t, rocks.s3t and sky.s3t.
std::string ExampleDirectory(u32 rock, u32 rocks, u32 sky)
{
    // The locations are parameters, so the same names can point into the example's payload (89, 93
    // and 99, with sizes 4, 6 and 1) or anywhere else a test needs; the final 0xFF ends the
    // directory.
    return Entry(0, "rock", "\x81s3\xF4", rock, 4) + Entry(0, "s", "\x81", rocks, 6) + Entry(5, "sky", "\x81", sky, 1) +
           "\xFF";
}

// A root name with its terminating zero, 21 bytes in all; the damaged cases drop the zero or empty
// the name to have the pack refused.
const std::string kTextures = std::string("graphics\\textures\\gc") + '\0';

struct Listed
{
    std::string name;
    u32 location;
    u32 size;
    bool operator==(const Listed&) const = default;
};

std::vector<Listed> ListRoot(ResourceFile& pack, int root)
{
    std::vector<Listed> entries;
    char name[kMaxPath];
    u32 location = 0, size = 0;
    // Enumeration has to be started on the root before NextFile returns its entries, each with its
    // full name rebuilt from drop counts, stems and extensions.
    EXPECT_TRUE(pack.BeginFileEnumeration(root));
    while (pack.NextFile(name, location, size))
        entries.push_back({name, location, size});
    return entries;
}

struct PackTest : ResourceTest
{
    // Writes the configuration file onto the disc image; it only takes effect when Mount inserts
    // the disc and reads it.
    void Config(const std::string& text) { disc.File("Resources/GameCube.cfg", text); }
    void Mount()
    {
        ASSERT_TRUE(disc.Insert());
        // Pack names in the configuration are taken relative to \Resources, as every logged path
        // below shows.
        G_ResourceDirectory.AddResourceFilesFromConfig("\\Resources\\GameCube.cfg");
    }
    int Packs() const { return G_ResourceDirectory.m_aResourceFile.Count(); }
    ResourceFile& Pack(int i) const { return *G_ResourceDirectory.m_aResourceFile[i]; }
};

struct BuiltPackTest : PackTest, testing::WithParamInterface<bool>
{
};
}

TEST_P(BuiltPackTest, PacksFromThePackBuilderLoadAndHideLooseFiles)
{
    const std::string big = PatternBytes(20000); // over a file block and an inflate buffer
    disc.File("src/Graphics/Textures/GC/Rock.s3t", S3t("rock"));
    disc.File("src/Graphics/Textures/GC/big.s3t", S3t(big));
    disc.File("src/Graphics/Materials/stone.mat", Chunk(ArchiveMagic("MATL"), 19, "stone body"));
    disc.File("Graphics/Textures/GC/loose.s3t", S3t("loose"));
    disc.Folder("Resources");
    // A true parameter adds -z and builds a compressed pack; IsCompressed is checked against the
    // parameter further down.
    ASSERT_TRUE(BuildPack(std::string(GetParam() ? "-z " : "") + OnDisc("Resources/main.pak") + " " + OnDisc("src")));
    Config("main.pak\n");
    ResourceTree* textures = Textures();
    // Rock.s3t and big.s3t are found through "rock" and "BIG", so lookup ignores letter case, and
    // texture names resolve without their .s3t.
    ResourceHandle rock = textures->Add("rock"), bigOne = textures->Add("BIG"), loose = textures->Add("loose");
    ResourceHandle stone = Materials()->Add("stone.mat");
    Mount();
    EXPECT_TRUE(Logged("Adding resource file \\Resources\\main.pak ... OK"));
    EXPECT_EQ(Pack(0).IsCompressed(), GetParam());
    ASSERT_NE(rock->Lock(), nullptr);
    ASSERT_NE(bigOne->Lock(), nullptr);
    ASSERT_NE(stone->Lock(), nullptr);
    EXPECT_EQ(DataOf(rock), "rock");
    EXPECT_EQ(DataOf(bigOne), big);
    EXPECT_EQ(DataOf(stone), "stone body");
    // m_dwSize is the stored size: the 20000 image bytes plus the 16-byte texture header that
    // DataOf leaves out.
    EXPECT_EQ(bigOne->m_dwSize, 20016u);
    EXPECT_EQ(loose->Lock(), nullptr); // packs are configured: no loose files
    EXPECT_TRUE(Logged("ResourceTree for prefix Graphics\\Textures\\GC is completely resolved."));
    // A name added later makes the tree resolve again on its next load.
    ResourceHandle again = textures->Add("rock2");
    // Adding a name clears Resolved; the failed Lock of rock2 then resolves the tree again, which
    // the next line checks.
    EXPECT_FALSE(textures->TestFlags(ResourceTree::Resolved));
    EXPECT_EQ(again->Lock(), nullptr);
    EXPECT_TRUE(textures->TestFlags(ResourceTree::Resolved));
}

// A resource whose chunk tag is damaged is skipped, stored or compressed, and named with the tag
// it holds, without an assertion; its load fails as before.
TEST_P(BuiltPackTest, AResourceWithADamagedChunkTagIsNamedWithTheTag)
{
    // This chunk carries the tag XTAM where MATL is expected, while stone in the same pack is
    // valid and must still load.
    disc.File("src/Graphics/Materials/water.mat", Chunk(ArchiveMagic("XTAM"), 19, "water body"));
    disc.File("src/Graphics/Materials/stone.mat", Chunk(ArchiveMagic("MATL"), 19, "stone body"));
    disc.Folder("Resources");
    ASSERT_TRUE(BuildPack(std::string(GetParam() ? "-z " : "") + OnDisc("Resources/main.pak") + " " + OnDisc("src")));
    Config("main.pak\n");
    ResourceTree* materials = Materials();
    ResourceHandle water = materials->Add("water.mat"), stone = materials->Add("stone.mat");
    Mount();
    EXPECT_EQ(water->Lock(), nullptr);
    ASSERT_NE(stone->Lock(), nullptr);
    EXPECT_EQ(DataOf(stone), "stone body");
    // Counted rather than only searched for, so a skip reported more than once for one load fails
    // the test.
    EXPECT_EQ(CountLogged("water.mat: a chunk \"XTAM\" was skipped where a chunk \"MATL\" was expected"), 1);
    EXPECT_TRUE(Logged("Load failed: Material 'water.mat'"));
    // No dialog appears, so the damaged tag is reported only through the log.
    EXPECT_TRUE(dialogs.Quiet());
}

INSTANTIATE_TEST_SUITE_P(StoredAndCompressed, BuiltPackTest, testing::Bool());

TEST_F(PackTest, APackBuiltFromNamedFoldersHasTheirRoots)
{
    disc.File("src/Graphics/Textures/GC/rock.s3t", S3t("rock"));
    disc.File("src/Graphics/Materials/stone.mat", Chunk(ArchiveMagic("MATL"), 19, "stone"));
    disc.Folder("Resources");
    // Folders as a shell completes them, or with a "." step, name the same roots.
    ASSERT_TRUE(BuildPack(OnDisc("Resources/main.pak") + " " + OnDisc("src") +
                          " Graphics/Textures/GC/ ./Graphics/Materials"));
    Config("main.pak\n");
    ResourceHandle rock = Textures()->Add("rock");
    Mount();
    // Only the two named folders become roots, in lower case, with backslashes and in the order
    // given, whether they were written with a trailing slash or a leading ./ step.
    ASSERT_EQ(Pack(0).NumRoots(), 2);
    EXPECT_STREQ(Pack(0).GetRoot(0), "graphics\\textures\\gc");
    EXPECT_STREQ(Pack(0).GetRoot(1), "graphics\\materials");
    ASSERT_NE(rock->Lock(), nullptr);
    EXPECT_EQ(DataOf(rock), "rock");
}

TEST_F(PackTest, TheWorkedExampleDirectoryDecodesAndEachRootHasItsOwnExtensions)
{
    // One root with three entries and an 11-byte payload; the locations 89, 93 and 99 are where
    // AAAA, BBBBBB and C fall after the 89 bytes of header, record and end word.
    const std::string example = PackBytes(0, {{kTextures, ExampleDirectory(89, 93, 99)}}, "AAAABBBBBBC");
    ASSERT_EQ(example.size(), 89u + 11u);
    // 43 = 16 + 4 (next offset) + 2 (name length) + 21 (name): the first entry's zero drop count,
    // then rock, then the 0x81 end byte and its extension.
    EXPECT_EQ(example.substr(0, 89).find("\x00\x72\x6F\x63\x6B\x81\x73\x33\xF4", 0, 9), 43u);
    EXPECT_EQ(Le(85, 4), example.substr(16, 4));
    // The pack builder writes these very bytes.
    disc.File("src/graphics/textures/gc/rock.s3t", "AAAA");
    disc.File("src/graphics/textures/gc/rocks.s3t", "BBBBBB");
    disc.File("src/graphics/textures/gc/sky.s3t", "C");
    ASSERT_TRUE(BuildPack(OnDisc("built.pak") + " " + OnDisc("src")));
    std::ifstream built(OnDisc("built.pak"), std::ios::binary);
    // Byte-for-byte equality ties PackBytes and ExampleDirectory to what the builder really
    // writes, so the decoding checks below hold for real packs.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(built), {}), example);

    // A second root starts with no extensions known: 0x81 there brings a new one.
    disc.File("two.pak", PackBytes(0, {{kTextures, ExampleDirectory(20, 20, 20)},
                                       {std::string("graphics\\materials") + '\0',
                                        Entry(0, "a", "\x81ma\xF4", 20, 0) + Entry(0, "b", "\x81", 20, 0) + "\xFF"}}));
    ASSERT_TRUE(disc.Insert());
    ResourceFile pack;
    ASSERT_TRUE(pack.Open("\\two.pak"));
    ASSERT_EQ(pack.NumRoots(), 2);
    EXPECT_STREQ(pack.GetRoot(0), "graphics\\textures\\gc");
    EXPECT_STREQ(pack.GetRoot(1), "graphics\\materials");
    // Every location is 20, and with these sizes each entry lies inside the file even though there
    // is no payload.
    EXPECT_EQ(ListRoot(pack, 0),
              (std::vector<Listed>{{"rock.s3t", 20, 4}, {"rocks.s3t", 20, 6}, {"sky.s3t", 20, 1}}));
    // In root 1 the first 0x81 carries its own extension, so these names end in .mat rather than
    // root 0's .s3t; b with drop 0 extends a to ab.
    EXPECT_EQ(ListRoot(pack, 1), (std::vector<Listed>{{"a.mat", 20, 0}, {"ab.mat", 20, 0}}));
}

TEST_F(PackTest, ANameFoundOnlyInTheSecondPackComesFromIt)
{
    disc.File("one/Graphics/Textures/GC/a.s3t", S3t("one a"));
    disc.File("two/Graphics/Textures/GC/a.s3t", S3t("two a"));
    disc.File("two/Graphics/Textures/GC/b.s3t", S3t("two b"));
    disc.Folder("Resources");
    ASSERT_TRUE(BuildPack(OnDisc("Resources/one.pak") + " " + OnDisc("one")));
    ASSERT_TRUE(BuildPack("-z " + OnDisc("Resources/two.pak") + " " + OnDisc("two")));
    Config("one.pak\ntwo.pak\n");
    Mount();
    ResourceTree* textures = Textures();
    // Each pack adds a root for this folder, and the roots are searched in the order the
    // configuration lists the packs.
    EXPECT_EQ(textures->m_adwResourceFileRoot.Count(), 2);
    ResourceHandle a = textures->Add("a"), b = textures->Add("b");
    ASSERT_NE(a->Lock(), nullptr);
    ASSERT_NE(b->Lock(), nullptr);
    EXPECT_EQ(DataOf(a), "one a");
    // a is in both packs; the first listed pack serves it and m_wResourceFile records its index,
    // 0.
    EXPECT_EQ(a->m_wResourceFile, 0);
    EXPECT_EQ(DataOf(b), "two b");
    // b is only in two.pak, so the search goes on to the second root and the compressed pack
    // serves it.
    EXPECT_EQ(b->m_wResourceFile, 1);
}

TEST_F(PackTest, ConfigurationLines)
{
    disc.File("Resources/first.pak", PackBytes(0, {}));
    disc.File("Resources/second.pak", PackBytes(0, {}));
    // A tab and a byte 0xE9 are dropped, CR is skipped, the empty line is ignored and the last
    // line has no line end, so it is not used, with a warning.
    Config("fi\trst.p\xE9" "ak\r\n\n" + std::string(300, 'x') + "\nsecond.pak");
    Mount();
    // Two packs: first.pak, and the over-long x line, which stays in the list even though it fails
    // to open; second.pak is never added.
    ASSERT_EQ(Packs(), 2);
    EXPECT_TRUE(Logged("Adding resource file \\Resources\\first.pak ... OK"));
    EXPECT_TRUE(Logged("Adding resource file \\Resources\\" + std::string(259 - 11, 'x') + " ... Failed"));
    EXPECT_TRUE(Logged("Warning: the last line of \\Resources\\GameCube.cfg has no line end; \"second.pak\" is not used"));
    EXPECT_FALSE(G_ResourceDirectory.TestFlags(ResourceDirectory::NoPacks));
}

// A pack listed again (the disc ignores letter case) is mounted once; each line listing it again
// is named in a warning, so a configuration listing it thousands of times opens one file.
TEST_F(PackTest, APackListedAgainIsMountedOnce)
{
    disc.File("Resources/main.pak", PackBytes(0, {}));
    disc.File("Resources/other.pak", PackBytes(0, {}));
    std::string config = "main.pak\nother.pak\nMAIN.pak\n";
    for (int i = 0; i < 5000; ++i)
        config += "main.pak\n";
    Config(config);
    Mount();
    // Only main.pak and other.pak are in the list: none of the 5001 repeated lines added a pack.
    ASSERT_EQ(Packs(), 2);
    EXPECT_EQ(CountLogged("Adding resource file \\Resources\\main.pak ... OK"), 1);
    EXPECT_TRUE(Logged("Adding resource file \\Resources\\other.pak ... OK"));
    EXPECT_TRUE(Logged("Warning: \\Resources\\GameCube.cfg line 3 lists \\Resources\\MAIN.pak again: it is mounted once"));
    EXPECT_TRUE(Logged("Warning: \\Resources\\GameCube.cfg line 5003 lists \\Resources\\main.pak again: it is mounted once"));
    EXPECT_FALSE(Logged("Adding resource file \\Resources\\MAIN.pak ... OK"));
}

// A configuration that names no pack mounts none and says so.
TEST_F(PackTest, AConfigurationListingNoPackSaysSo)
{
    int said = 0;
    // An empty file, blank lines only, and one last line without a line end each name no pack; the
    // log is not cleared between rounds, so the expected count goes up by one each time.
    for (const std::string config : {"", "\r\n\n", "main.pak"})
    {
        SCOPED_TRACE(config);
        Config(config);
        Mount();
        EXPECT_EQ(Packs(), 0);
        EXPECT_EQ(CountLogged("Warning: \\Resources\\GameCube.cfg lists no resource pack"), ++said);
    }
}

TEST_F(PackTest, WithoutAConfigurationLooseFilesStay)
{
    disc.File("Graphics/Textures/GC/wall.s3t", S3t("wall"));
    ResourceTree* textures = Textures();
    Mount();
    EXPECT_TRUE(dialogs.Saw("Can't read resource configuration file"));
    EXPECT_TRUE(textures->TestFlags(ResourceTree::Loose));
    ResourceHandle wall = textures->Add("wall");
    ASSERT_NE(wall->Lock(), nullptr);
    EXPECT_EQ(DataOf(wall), "wall");
}

TEST_F(PackTest, PackNamesStayInsideTheDataFolder)
{
    // From \Resources, ..\..\outside.pak points one level above the disc root, which is where this
    // file is placed.
    const std::filesystem::path outside = disc.Root().parent_path() / "outside.pak";
    std::ofstream(outside, std::ios::binary) << PackBytes(0, {});
    disc.File("inside.pak", PackBytes(0, {}));
    Config("..\\..\\outside.pak\n..\\inside.pak\n");
    Mount();
    // Removed right after mounting so the host file is not left behind; the log already holds the
    // outcome.
    std::filesystem::remove(outside);
    EXPECT_TRUE(Logged("Adding resource file \\Resources\\..\\..\\outside.pak ... Failed"));
    EXPECT_TRUE(Logged("Adding resource file \\Resources\\..\\inside.pak ... OK"));
}

TEST_F(PackTest, DamagedPacksMountNothing)
{
    const std::string good = ExampleDirectory(89, 93, 99);
    // The stem is 260 characters long, one past the 259 allowed.
    const std::string stem260 = Entry(0, std::string(260, 'a'), "\x80", 16, 0) + "\xFF";
    std::string lateNext = PackBytes(0, {{kTextures, good}});
    // Sets the low byte of the first record's next offset to 200, past the end of the 89-byte
    // file.
    lateNext[16] = char(200);
    std::string backNext = lateNext;
    // 10 points before the record's own start at 16.
    backNext[16] = 10;
    std::string wrongMagic = PackBytes(0, {{kTextures, good}});
    wrongMagic[0] = 'X';
    std::string oldVersion = PackBytes(0, {{kTextures, good}});
    // Byte 4 is the low byte of the first version field, which is 4 in a valid pack.
    oldVersion[4] = 3;
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"wrong magic", wrongMagic},
        {"version 3", oldVersion},
        {"next record beyond the file", lateNext},
        {"next record before this one", backNext},
        {"empty root name", PackBytes(0, {{"", good}})},
        {"root name without its zero", PackBytes(0, {{"graphics", good}})},
        {"root name longer than a path", PackBytes(0, {{std::string(300, 'a') + '\0', good}})},
        {"drop count beyond the stem", PackBytes(0, {{kTextures, Entry(1, "rock", "\x80", 16, 0) + "\xFF"}})},
        {"stem past 259 characters", PackBytes(0, {{kTextures, stem260}})},
        {"name with extension past 259", PackBytes(0, {{kTextures, Entry(0, std::string(257, 'a'), "\x81s3\xF4", 16, 0) + "\xFF"}})},
        {"unknown extension number", PackBytes(0, {{kTextures, Entry(0, "rock", "\x83", 16, 0) + "\xFF"}})},
        {"zero inside a stem", PackBytes(0, {{kTextures, Entry(0, std::string("ro\0ck", 5), "\x80", 16, 0) + "\xFF"}})},
        {"entry beyond the file", PackBytes(0, {{kTextures, Entry(0, "rock", "\x80", 16, 1000) + "\xFF"}})},
        {"directory without its end", PackBytes(0, {{kTextures, good.substr(0, good.size() - 1)}})},
        {"cut in the middle", PackBytes(0, {{kTextures, good}}).substr(0, 50)},
        // The compressed payload starts at 62, inside the file, but the file ends before the chunk.
        {"cut inside a compressed payload",
         PackBytes(ResourceFile::Compressed, {{kTextures, Entry(0, "rock", "\x80", 62, 100) + "\xFF"}}, std::string(40, 'z'))
             .substr(0, 80)},
    };
    ResourceTree* textures = Textures();
    ResourceHandle rock = textures->Add("rock");
    std::string config;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        disc.File("Resources/bad" + std::to_string(i) + ".pak", cases[i].bytes);
        config += "bad" + std::to_string(i) + ".pak\n";
    }
    Config(config);
    Mount();
    // A pack that failed still takes its slot in the list, with no roots, so Pack(i) matches case
    // i.
    ASSERT_EQ(Packs(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_TRUE(Logged("Adding resource file \\Resources\\bad" + std::to_string(i) + ".pak ... Failed"))
            << cases[i].what;
        EXPECT_EQ(Pack(int(i)).NumRoots(), 0) << cases[i].what;
    }
    // No root from a damaged pack reaches the texture tree, so rock has nowhere to load from.
    EXPECT_EQ(textures->m_adwResourceFileRoot.Count(), 0);
    EXPECT_EQ(rock->Lock(), nullptr);
}

// A pack cut inside a compressed payload is refused at mount, being shorter than its chunk says;
// where the chunk size was made to fit the cut, the payload still ends early and its load fails
// with a message.
TEST_F(PackTest, APackCutInsideAPayload)
{
    disc.File("src/Graphics/Textures/GC/big.s3t", S3t(PatternBytes(20000)));
    disc.Folder("Resources");
    ASSERT_TRUE(BuildPack("-z " + OnDisc("Resources/whole.pak") + " " + OnDisc("src")));
    std::ifstream whole(OnDisc("Resources/whole.pak"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    // Dropping the last 100 bytes leaves the chunk size claiming more than the file holds, so the
    // pack is refused at mount.
    bytes.resize(bytes.size() - 100);
    disc.File("Resources/cut.pak", bytes);
    // Rewriting the size at offset 8 to the length minus the 12-byte header lets the pack mount,
    // while its compressed data is still cut short.
    bytes.replace(8, 4, Le(u32(bytes.size() - 12), 4));
    disc.File("Resources/fitted.pak", bytes);
    Config("cut.pak\nfitted.pak\n");
    ResourceHandle big = Textures()->Add("big");
    Mount();
    EXPECT_TRUE(Logged("Resource file \\Resources\\cut.pak is damaged"));
    EXPECT_TRUE(Logged("Adding resource file \\Resources\\cut.pak ... Failed"));
    EXPECT_TRUE(Logged("Adding resource file \\Resources\\fitted.pak ... OK"));
    // Mounting worked, so the failure comes later, when the cut payload is read for big.
    EXPECT_EQ(big->Lock(), nullptr);
    EXPECT_TRUE(big->m_Flags.TestFlag(Resource::LoadFailed));
    EXPECT_TRUE(Logged("Load failed: Texture 'big.s3t'"));
}

TEST_F(PackTest, AResourceWhoseChunkIsRefusedFailsToLoad)
{
    disc.File("Graphics/Materials/good.mat", Chunk(ArchiveMagic("MATL"), 19, "good"));
    disc.File("Graphics/Materials/old.mat", Chunk(ArchiveMagic("MATL"), 1, "old"));
    disc.File("Graphics/Materials/foreign.mat", Chunk(ArchiveMagic("XXXX"), 19, "foreign"));
    disc.File("Graphics/Materials/newer.mat", Chunk(ArchiveMagic("MATL"), 20, "newer"));
    disc.File("Graphics/Materials/short.mat", Chunk(ArchiveMagic("MATL"), 19, "short").substr(0, 14));
    ASSERT_TRUE(disc.Insert());
    ResourceTree* materials = Materials();
    // A version 1 chunk is accepted just as version 19 is, while version 20 is refused.
    for (const char* name : {"good.mat", "old.mat"})
        EXPECT_NE(ResourceHandle(materials->Add(name))->Lock(), nullptr) << name;
    for (const char* name : {"foreign.mat", "newer.mat", "short.mat"})
    {
        ResourceHandle h = materials->Add(name);
        EXPECT_EQ(h->Lock(), nullptr) << name;
        EXPECT_TRUE(h->m_Flags.TestFlag(Resource::LoadFailed)) << name;
        EXPECT_TRUE(Logged(std::string("Load failed: Material '") + name + "'")) << name;
    }
    EXPECT_TRUE(dialogs.Saw("Unsupported Version in Archive"));
    EXPECT_EQ(G_ResourceDirectory.Stats(8003).m_nResourcesLoaded, 0); // the good ones were released
}

TEST_F(PackTest, TheTickReadsWaitingResourcesOnTheWorkerThread)
{
    disc.File("src/Graphics/Textures/GC/far.s3t", S3t(PatternBytes(5000)));
    disc.Folder("Resources");
    ASSERT_TRUE(BuildPack("-z " + OnDisc("Resources/main.pak") + " " + OnDisc("src")));
    Config("main.pak\n");
    Mount();
    ResourceTree* textures = Textures();
    ResourceHandle far = textures->Add("far"), none = textures->Add("none");
    // Nothing in the game places resources on the list of background reads; here it is done by hand.
    Resource* head = G_ResourceDirectory.m_pAsyncLoadHead;
    // Each resource is linked in just before head on the circular list, which puts it at the tail,
    // and is marked Requested as a queued read would be.
    for (Resource* r : {far.m_pResource, none.m_pResource})
    {
        r->m_pPrev = head->m_pPrev;
        r->m_pNext = head;
        head->m_pPrev->m_pNext = r;
        head->m_pPrev = r;
        r->m_Flags.SetFlags(Resource::Requested);
    }
    G_ResourceDirectory.Tick(); // far goes out; none has no bytes and ends the round
    EXPECT_EQ(head->m_pNext, head);
    EXPECT_EQ(far->m_dwRefCnt, 2u); // the packet holds one
    EXPECT_EQ(none->m_dwRefCnt, 1u);
    EXPECT_FALSE(none->m_Flags.TestFlag(Resource::Requested)); // its request ended with it
    // Waiting for and handling the worker's packets finishes far's read, sets Loaded, clears
    // Requested and gives back the reference the packet held.
    G_ResourceDirectory.GetWorkerThread()->ReceivePackets(true, true);
    EXPECT_TRUE(far->m_Flags.TestFlag(Resource::Loaded));
    EXPECT_FALSE(far->m_Flags.TestFlag(Resource::Requested));
    EXPECT_EQ(far->m_dwRefCnt, 1u);
    EXPECT_EQ(DataOf(far), PatternBytes(5000));
}
