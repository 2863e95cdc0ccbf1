// Copies of the data set in which one byte of an identity a stored handle names is flipped, so that
// the handle names no object: the senses of the arena's companion or enemy (their owner found
// through their controller, which the handle names), a brain generator's owner, and the front end's
// menu, which its root ring names. Each would leave the run going on with a part that does nothing
// or fails at every step (the senses' assertion three times a frame, the front end stuck on its
// ring); the program refuses the file instead, in one line naming it and the object, and ends as
// failed. The level's other records: a handle its record cannot do its job without (a waypoint's
// connection, a camera's target) refuses the level the same way, naming the record and the handle;
// any other (a water box's effect or group, a carried prop) is said once in a line naming the
// level, the record and the handle, and the level plays without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "Common/base/Guid.h"
#include "Common/object/BaseController.h"
#include "Common/object/BaseObject.h"
#include "tests/GameCube/DamagedDataSupport.h"
#include "tests/GameCube/ProgramRunSupport.h"
#include "tests/support/TestPaths.h"

namespace
{
constexpr u32 kIntroTag = 0x494E5452; // "INTR": the front end's page tree
constexpr const char* kArena = damaged::kArenaFile;
constexpr const char* kIntroMenu = "Menu/IntroMenu.gmu";
constexpr const char* kArenaRefused = "Level file \\Graphics\\Levels\\arena.GCX could not be used: the AI controller of Actor ";

// A stored handle (or identity) as a file holds it: the class, then the GUID.
std::string StoredHandle(u32 classID, const VEK_GUID& g)
{
    return damaged::StoredBytes(&classID, 4) + damaged::StoredBytes(g);
}

// Flips the bits in one byte of the GUID at the given place of those where the file holds the
// stored handle (or identity), when it holds it at that many places: where that GUID stands, or npos.
std::size_t FlipInGuid(std::string& bytes, u32 classID, const VEK_GUID& identity, std::size_t places,
                       std::size_t place, std::size_t byte, u8 bits)
{
    const std::vector<std::size_t> at = damaged::PlacesOf(bytes, StoredHandle(classID, identity));
    if (at.size() != places)
        return std::string::npos;
    const std::size_t guid = at[place] + 4;
    bytes[guid + byte] = char(u8(bytes[guid + byte]) ^ bits);
    return guid;
}

// Runs the program on a copy of the data set whose file holds the bytes: the exit status, and the
// lines of its log.
int RunOnCopy(const char* file, const std::string& bytes, const std::string& args, const std::string& name,
              std::vector<std::string>& log)
{
    DiscFolder disc;
    damaged::CopyWithFile(disc, file, bytes);
    const int status = RunProgram("--disc " + disc.Root().string() + " " + args, name);
    log = ProgramLog(name);
    return status;
}

// How many lines of the log the test holds for.
template <class Test>
long Holding(const std::vector<std::string>& log, const Test& test)
{
    return long(std::count_if(log.begin(), log.end(), test));
}

struct DamageCase
{
    const char* m_szName;
    const char* m_szFile;
    u32 m_dwClassID; // the stored handle's class and identity
    u32 m_dwTag;
    u32 m_nIdentity;
    std::size_t m_nPlaces; // where the file holds it: the object's own identity first, then handles
    std::size_t m_nDamaged; // the place whose byte is flipped
    const char* m_szArgs;
    std::string m_sRefusal;
};

std::string ArenaRefusal(u32 tag, const char* part)
{
    return kArenaRefused + GuidText(SampleLevel::Identity(tag, 0)) + " names no object for " + part;
}

const DamageCase kDamageCases[] = {
    {"CompanionSenses", kArena, CLASS_AI_CONTROLLER, SampleLevel::kCompanionTag, 1, 2, 1,
     "--level arena.gcx --frames 3 --fixed-step=0.1", ArenaRefusal(SampleLevel::kCompanionTag, "its senses' owner")},
    {"EnemySenses", kArena, CLASS_AI_CONTROLLER, SampleLevel::kEnemyTag, 1, 2, 1,
     "--level arena.gcx --frames 3 --fixed-step=0.1", ArenaRefusal(SampleLevel::kEnemyTag, "its senses' owner")},
    {"EnemyControllerIdentity", kArena, CLASS_AI_CONTROLLER, SampleLevel::kEnemyTag, 1, 2, 0,
     "--level arena.gcx --frames 3 --fixed-step=0.1", ArenaRefusal(SampleLevel::kEnemyTag, "its senses' owner")},
    {"CompanionBrainGenerator", kArena, CLASS_ACTOR, SampleLevel::kCompanionTag, 0, 2, 1,
     "--level arena.gcx --frames 3 --fixed-step=0.1", ArenaRefusal(SampleLevel::kCompanionTag, "its task generator's owner")},
    {"FrontEndMenu", kIntroMenu, CLASS_MENU, kIntroTag, 0, 5, 0, "--frames 60 --fixed-step",
     "Menu file \\Menu\\IntroMenu.gmu could not be used: MenuRing " + GuidText(SampleLevel::Identity(kIntroTag, 1)) +
         " names no menu; the menu has no pages"},
};

void PrintTo(const DamageCase& c, std::ostream* out)
{
    *out << c.m_szName;
}

class HandleDamage : public testing::TestWithParam<DamageCase>
{
};

TEST_P(HandleDamage, TheFileIsRefusedNamingTheObjectAndTheRunFails)
{
    const DamageCase& c = GetParam();
    std::string bytes = damaged::SampleFile(c.m_szFile);
    // A byte of the feature's tag in the GUID.
    ASSERT_NE(FlipInGuid(bytes, c.m_dwClassID, SampleLevel::Identity(c.m_dwTag, c.m_nIdentity), c.m_nPlaces,
                         c.m_nDamaged, 10, 0xD9),
              std::string::npos);

    std::vector<std::string> log;
    EXPECT_EQ(RunOnCopy(c.m_szFile, bytes, c.m_szArgs, c.m_szName, log), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), c.m_sRefusal), 1);
    const auto said = [&](const std::string& start) {
        return Holding(log, [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    };
    EXPECT_EQ(said(c.m_szFile == kArena ? "Level file " : "Menu file "), 1);
    EXPECT_EQ(said("Assertion failed"), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, HandleDamage, testing::ValuesIn(kDamageCases),
                         [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.m_szName); });

constexpr u32 kCameraTag = 0x43414D53; // "CAMS": the level's camera
constexpr u32 kWaterTag = 0x57415452;  // "WATR": the pool's group (0), boxes (1, 8) and effects (100, 101)
constexpr const char* kSample = "Graphics/Levels/sample.GCX";

std::string Named(const char* className, u32 tag, u32 n)
{
    return std::string(className) + " " + GuidText(SampleLevel::Identity(tag, n));
}

// A level with one identity's byte flipped: the identity as a stored handle or an object's own
// identity holds it (class, tag and number), where the file holds it, the place flipped, the byte of
// its GUID and the bits. The run is refused or plays, and lines name the record (that text first),
// what the handle is for and the identity it names (the flipped one, or the object's own when that
// was flipped, named by the handles that name it), as many lines as given, each once.
struct NoObjectCase
{
    const char* m_szName;
    const char* m_szFile;
    u32 m_dwClassID;
    u32 m_dwTag;
    u32 m_nIdentity;
    std::size_t m_nPlaces;
    std::size_t m_nDamaged;
    std::size_t m_nByte;
    u8 m_cBits;
    bool m_bRefused;
    std::string m_sRecord;
    const char* m_szWhat;
    bool m_bOwnIdentity;
    int m_nLines;
};

void PrintTo(const NoObjectCase& c, std::ostream* out)
{
    *out << c.m_szName;
}

const NoObjectCase kNoObjectCases[] = {
    // Waypoint 3's connection to waypoint 4, at the doorway: the first place of 4's identity.
    {"DoorwayConnection", kArena, CLASS_WAYPOINT, SampleLevel::Waypoints::kTag, 4, 3, 0, 9, 0xFF, true,
     Named("Waypoint", SampleLevel::Waypoints::kTag, 3), "one of its connections", false, 1},
    {"CameraTarget", kArena, CLASS_ACTOR, SampleLevel::kCharacterTag, 0, 3, 0, 9, 0x80, true,
     Named("Camera", kCameraTag, 0), "one of its targets", false, 1},
    // Box 8's list of neighbours: the first place of box 1's identity. The boxes build their shared
    // surfaces from each other's lists.
    {"WaterNeighbour", kArena, CLASS_WATER_VOLUME_BOX, kWaterTag, 1, 2, 0, 10, 0xD9, true,
     Named("WaterVolumeBox", kWaterTag, 8), "one of its neighbours", false, 1},
    {"WaterEffectHandle", kArena, CLASS_WATER_EFFECT, kWaterTag, 100, 3, 0, 14, 0x10, false, "WaterVolumeBox ",
     "one of its water effects", false, 1},
    {"WaterEffectIdentity", kArena, CLASS_WATER_EFFECT, kWaterTag, 100, 3, 2, 15, 0x5A, false, "WaterVolumeBox ",
     "one of its water effects", true, 2},
    {"WaterGroupIdentity", kArena, CLASS_VOLUME_BOX_GROUP, kWaterTag, 0, 3, 2, 11, 0x24, false, "WaterVolumeBox ",
     "its group", true, 2},
    {"CarriedProp", kArena, CLASS_ENTITY, SampleLevel::Post::kPropTag, 0, 2, 1, 14, 0x24, false,
     "InventoryParentController of " + Named("Actor", SampleLevel::kCharacterTag, 0), "its child", false, 1},
    {"SampleWaterGroup", kSample, CLASS_VOLUME_BOX_GROUP, kWaterTag, 0, 3, 0, 10, 0x24, false, "WaterVolumeBox ",
     "its group", false, 1},
};

class HandleNamingNoObject : public testing::TestWithParam<NoObjectCase>
{
};

TEST_P(HandleNamingNoObject, IsRefusedOrSaidOnceNamingTheLevelTheRecordAndTheHandle)
{
    const NoObjectCase& c = GetParam();
    std::string bytes = damaged::SampleFile(c.m_szFile);
    const VEK_GUID identity = SampleLevel::Identity(c.m_dwTag, c.m_nIdentity);
    const std::size_t guid =
        FlipInGuid(bytes, c.m_dwClassID, identity, c.m_nPlaces, c.m_nDamaged, c.m_nByte, c.m_cBits);
    ASSERT_NE(guid, std::string::npos);
    VEK_GUID flipped;
    std::memcpy(&flipped, bytes.data() + guid, sizeof flipped);
    const std::string named = GuidText(c.m_bOwnIdentity ? identity : flipped);

    const bool arena = std::string(c.m_szFile) == kArena;
    const std::string level = std::string("Level file \\Graphics\\Levels\\") + (arena ? "arena.GCX" : "sample.GCX");
    const std::string start = level + (c.m_bRefused ? " could not be used: " : ": ") + c.m_sRecord;
    const std::string end = std::string(" names no object for ") + c.m_szWhat + " (" + named + ")" +
                            (c.m_bRefused ? "" : "; it plays without it");
    const std::string pad = (TestDataFolder() / "GameCube/ArenaLongPlay.pad").string();
    const std::string args = std::string("--level ") + (arena ? "arena.gcx" : "sample.gcx") + " --pad " + pad +
                             " --fixed-step=0.1 --frames 30";
    std::vector<std::string> log;
    EXPECT_EQ(RunOnCopy(c.m_szFile, bytes, args, c.m_szName, log), c.m_bRefused ? 1 : 0);
    const auto naming = [&](const std::string& l) {
        return l.rfind(start, 0) == 0 && l.size() > end.size() &&
               l.compare(l.size() - end.size(), end.size(), end) == 0;
    };
    EXPECT_EQ(Holding(log, naming), c.m_nLines) << start << "..." << end;
    // A refused run's last line ("DCMain: Stopped: ...") says the refusal again.
    EXPECT_EQ(Holding(log,
                      [](const std::string& l) {
                          return l.find(" names no object ") != std::string::npos && l.rfind("DCMain: ", 0) != 0;
                      }),
              c.m_nLines);
    EXPECT_EQ(Holding(log, [](const std::string& l) { return l.rfind("Assertion failed", 0) == 0; }), 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, HandleNamingNoObject, testing::ValuesIn(kNoObjectCases),
                         [](const testing::TestParamInfo<NoObjectCase>& info) {
                             return std::string(info.param.m_szName);
                         });
} // namespace
