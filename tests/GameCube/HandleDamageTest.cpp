// Copies of the data set in which one byte of an identity a stored handle names is flipped, so that
// the handle names no object: the senses of the arena's companion or enemy (their owner found
// through their controller, which the handle names), a brain generator's owner, and the front end's
// menu, which its root ring names. Each would leave the run going on with a part that does nothing
// or fails at every step (the senses' assertion three times a frame, the front end stuck on its
// ring); the program refuses the file instead, in one line naming it and the object, and ends as
// failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "Common/base/Guid.h"
#include "Common/object/BaseController.h"
#include "Common/object/BaseObject.h"
#include "tests/GameCube/DamagedDataSupport.h"
#include "tests/GameCube/ProgramRunSupport.h"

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
    const std::vector<std::size_t> at =
        damaged::PlacesOf(bytes, StoredHandle(c.m_dwClassID, SampleLevel::Identity(c.m_dwTag, c.m_nIdentity)));
    ASSERT_EQ(at.size(), c.m_nPlaces);
    bytes[at[c.m_nDamaged] + 4 + 10] ^= char(0xD9); // a byte of the feature's tag in the GUID
    DiscFolder disc;
    damaged::CopyWithFile(disc, c.m_szFile, bytes);

    const int status = RunProgram("--disc " + disc.Root().string() + " " + c.m_szArgs, c.m_szName);
    const std::vector<std::string> log = ProgramLog(c.m_szName);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), c.m_sRefusal), 1);
    const auto said = [&](const std::string& start) {
        return std::count_if(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    };
    EXPECT_EQ(said(c.m_szFile == kArena ? "Level file " : "Menu file "), 1);
    EXPECT_EQ(said("Assertion failed"), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, HandleDamage, testing::ValuesIn(kDamageCases),
                         [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.m_szName); });
} // namespace
