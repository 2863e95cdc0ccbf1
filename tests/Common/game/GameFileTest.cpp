/*
 * Builds game chunks by hand or writes them with WriteArchive, then reads them back through a
 * small reader and checks which field each stored value lands in. Body appends little-endian
 * values in the order a chunk's body holds them. Chunk puts a 12-byte header in front of that
 * body. GameFile::Read opens that header, serializes the constants and then the preferences, and
 * reports success only if the archive also closes. Numbers flattens each struct into doubles so
 * whole structs compare in one expectation. The global iAIGeneralDataVersionNo carries over from
 * test to test, so each test that depends on it sets it before reading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Common/base/ArchiveVersions.h"
#include "Common/game/GameFile.h"
#include "tests/Common/base/ArchiveTestSupport.h"

namespace
{
// The magic Chunk writes and Read requires, so every hand-built chunk opens under the same tag
// that the writer under test uses.
constexpr u32 kGameMagic = ArchiveMagic("GAME");

// Little-endian bytes of a hand-made game chunk.
struct Body
{
    // Body bytes in append order; a chain of calls spells out the chunk layout field by field.
    std::string bytes;

    // Writes the lowest byte first: 0x01020304 becomes 04 03 02 01. char() keeps only the low
    // eight bits of each shift.
    Body& U32(u32 v)
    {
        for (int i = 0; i < 4; ++i)
            bytes += char(v >> (8 * i));
        return *this;
    }
    Body& F32(f32 v)
    {
        // The float's bit pattern is copied, not converted, so 1.0f is stored as its IEEE word
        // rather than as the integer 1.
        u32 bits;
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    }
    // The comma expression appends the byte and then yields *this, so calls chain.
    Body& Byte(u8 v) { return bytes += char(v), *this; }
    // Pads with zero bytes up to width, or cuts longer text down to it. Text exactly width long
    // gets no terminator, which the cut-text test relies on.
    Body& Text(const std::string& text, size_t width)
    {
        std::string field = text;
        field.resize(width, '\0');
        return bytes += field, *this;
    }
    // Writes n consecutive values starting at first: Floats(3, 30) gives 30, 31, 32.
    Body& Floats(int n, f32 first)
    {
        for (int i = 0; i < n; ++i)
            F32(first + f32(i));
        return *this;
    }
    // Level lists (one level, no splash), the eight texts and the registry key.
    Body& Start()
    {
        // Level count 1, one 128-byte name, then a splash count of 0.
        U32(1).Text("level1.gcx", 128).U32(0);
        // The order fixes which field each text fills: the first lands in szItems and the third in
        // szMenuScene, as the version-1 test checks.
        for (const char* text : {"items", "menu", "menuscene", "intro", "introscene", "x", "y", "z"})
            Text(text, 260);
        return Text("key", 32);
    }
    // The tuning floats of version 11 and the budgets of version 13 (1 to 10).
    Body& TuningAndBudgets()
    {
        // There are 28 floats in the file's order, which is not the field order. The first three
        // end in the rate of health use (3), the eleven lock-on values run 10 to 20, and 6.5 is
        // the rotate speed. The proximity ranges come from the 40 block, so aProximityRanges[2] is
        // 42.
        Floats(3, 1).Floats(11, 10).F32(6.5f).Floats(3, 30).Floats(3, 40).Floats(2, 50).Floats(2, 60).Floats(3, 70);
        // Ten budget words, 1 to 10; the texture budget reads 2 and the sound-material budget
        // reads 10.
        for (u32 budget = 1; budget <= 10; ++budget)
            U32(budget);
        return *this;
    }
    // The third byte lands in bUseGuard, which the version-1 test reads back as 0.
    Body& FirstPreferences() { return F32(0.3f).F32(0.25f).Byte(1).Byte(1).Byte(0); }
    // Every preference of version 13.
    Body& AllPreferences() { return FirstPreferences().Byte(1).U32(2).U32(11).U32(12).U32(13).U32(14).Byte(0).Byte(1); }

    // Header layout: the magic word, the version as two little-endian bytes, the bytes 2 and 0,
    // then the body length as a word. The length is taken from the body itself, so it always
    // matches what follows.
    Bytes Chunk(u16 version) const
    {
        Body header;
        // Brace-initialises four chars; version 18 gives 18, 0, 2, 0.
        header.U32(kGameMagic).bytes += std::string{char(version), char(version >> 8), 2, 0};
        header.U32(u32(bytes.size()));
        const std::string all = header.bytes + bytes;
        return Bytes(all.begin(), all.end());
    }
};

// Reads constants then preferences, the same order the round-trip test writes them in; reversing
// either side shifts every later field.
struct GameFile
{
    GameConstants consts;
    GamePreferences prefs;

    bool Read(const Bytes& bytes)
    {
        MemoryReader reader(bytes);
        // A wrong magic or a version outside GameVersions returns false before any field is read.
        if (!reader.Open(0, kGameMagic, GameVersions))
            return false;
        consts.Serialize(*reader);
        prefs.Serialize(*reader);
        // Only a successful Close counts as a good read, so serializing the fields alone is not
        // enough.
        return reader->Close();
    }
};

// Every numeric constant as a double, so two structs compare in one EXPECT_EQ that names the first
// differing index. Every u32 fits exactly in a double. Level lists and texts are left out and
// checked separately.
std::vector<double> Numbers(const GameConstants& c)
{
    std::vector<double> n = {c.aProximityRanges[0], c.aProximityRanges[1], c.aProximityRanges[2], c.fRateOfAirUse,
                             c.fRateOfAirRecharge, c.fRateOfHealthUseOnAirZero, c.fLockOnCameraBlendInTime,
                             c.fLockOnCameraBlendOutTime, c.fLockOnMaxDistance, c.fLockOnNonLinearity,
                             c.fLockOnMaxYawRate, c.fLockOnMaxPitchRate, c.fLockOnMinPitch, c.fLockOnMaxPitch,
                             c.fLockOnProjectorRadius, c.fLockOnFlareRadius, c.fLockOnParticleBoxScale,
                             c.fLockOnRotateSpeed, c.fCameraZoomRecoverSpeed, c.fCameraBlendEaseIn,
                             c.fCameraBlendEaseOut, c.fFollowCameraTargetDamping, c.fFollowCameraTargetLeash,
                             c.fAudibilityThreshold, c.fSoundRolloff, c.fRateOfBreathlessnessInc,
                             c.fRateOfBreathlessnessDec, c.fBreathlessnessMax, double(c.dwAirPhysicsCurrents.m_dwFlags),
                             double(c.dwWaterPhysicsCurrents.m_dwFlags), double(c.dwSampleMemAllowed),
                             double(c.dwTextureMemAllowed), double(c.dwMaterialMemAllowed),
                             double(c.dwGeometryModelMemAllowed), double(c.dwAnimationMemAllowed),
                             double(c.dwParticleSystemMemAllowed), double(c.dwMaterialEffectMemAllowed),
                             double(c.dwAIBrainMemAllowed), double(c.dwTimeBarMemAllowed),
                             double(c.dwSoundMaterialMemAllowed), c.m_GeneralData.m_fPullupAbortDist,
                             c.m_GeneralData.m_fPullupMaxHorizDist, c.m_GeneralData.m_fPullupMinVertDist};
    // Bitmap words and then AI command bytes are appended after the named fields; their counts
    // come from the array sizes.
    for (u32 bits : c.aCommandMappingBitmap)
        n.push_back(bits);
    for (u8 command : c.m_GeneralData.m_AIInputComamnds)
        n.push_back(command);
    return n;
}

// buttonMap is left out because it is not stored, so a round trip would not reproduce it.
std::vector<double> Numbers(const GamePreferences& p)
{
    return {p.fDeadZone,
            p.fInputDampTime,
            double(p.bCircularController),
            double(p.bDoBltWait),
            double(p.bUseGuard),
            double(p.bLogMessages),
            double(p.bDoScreenShot),
            double(p.bEnableStreaming),
            double(p.nTimerDisplay),
            double(p.nScreenShotTileWidth),
            double(p.nScreenShotTileHeight),
            double(p.nScreenShotXTiles),
            double(p.nScreenShotYTiles)};
}

// Every field of the constants set to a value of its own.
void Scramble(GameConstants& c)
{
    // These 31 floats are 28 tuning values plus the three pull-up distances, matching what a
    // version-19 chunk stores.
    f32* floats[] = {&c.aProximityRanges[0], &c.aProximityRanges[1], &c.aProximityRanges[2], &c.fRateOfAirUse,
                     &c.fRateOfAirRecharge, &c.fRateOfHealthUseOnAirZero, &c.fLockOnCameraBlendInTime,
                     &c.fLockOnCameraBlendOutTime, &c.fLockOnMaxDistance, &c.fLockOnNonLinearity, &c.fLockOnMaxYawRate,
                     &c.fLockOnMaxPitchRate, &c.fLockOnMinPitch, &c.fLockOnMaxPitch, &c.fLockOnProjectorRadius,
                     &c.fLockOnFlareRadius, &c.fLockOnParticleBoxScale, &c.fLockOnRotateSpeed,
                     &c.fCameraZoomRecoverSpeed, &c.fCameraBlendEaseIn, &c.fCameraBlendEaseOut,
                     &c.fFollowCameraTargetDamping, &c.fFollowCameraTargetLeash, &c.fAudibilityThreshold,
                     &c.fSoundRolloff, &c.fRateOfBreathlessnessInc, &c.fRateOfBreathlessnessDec,
                     &c.fBreathlessnessMax, &c.m_GeneralData.m_fPullupAbortDist,
                     &c.m_GeneralData.m_fPullupMaxHorizDist, &c.m_GeneralData.m_fPullupMinVertDist};
    f32 value = 0.5f;
    // Each float is 1.25 above the last: 1.75, 3.0, 4.25 and so on. No two fields share a value,
    // so a value read into the wrong slot fails the comparison.
    for (f32* f : floats)
        *f = value += 1.25f;
    u32* words[] = {&c.dwAirPhysicsCurrents.m_dwFlags, &c.dwWaterPhysicsCurrents.m_dwFlags, &c.dwSampleMemAllowed,
                    &c.dwTextureMemAllowed, &c.dwMaterialMemAllowed, &c.dwGeometryModelMemAllowed,
                    &c.dwAnimationMemAllowed, &c.dwParticleSystemMemAllowed, &c.dwMaterialEffectMemAllowed,
                    &c.dwAIBrainMemAllowed, &c.dwTimeBarMemAllowed, &c.dwSoundMaterialMemAllowed};
    // Multiplies by 3 each time: 21, 63, 189 and so on. The twelfth is 7 times 3 to the 12th,
    // 3720087, still well inside u32.
    u32 word = 7;
    for (u32* w : words)
        *w = word *= 3;
    // The top bit shifted down, so entry 30 is 2, unlike its default 1 << 30 and unlike every
    // other entry.
    for (int i = 0; i < kCommandCount; ++i)
        c.aCommandMappingBitmap[i] = 0x80000000u >> i;
    // Command bytes 20, 21, and so on, distinct from one another.
    for (int i = 0; i < AIGeneralData::kInputCommands; ++i)
        c.m_GeneralData.m_AIInputComamnds[i] = u8(20 + i);
    // These strings are shorter than the widths the reader keeps (259 for texts, 31 for the key),
    // so they come back whole.
    std::strcpy(c.szItems, "MenuItems.gmu");
    std::strcpy(c.szIntroScene, "intro.gcx");
    std::strcpy(c.szRegistryKey, "Software\\Vek");
    // Two levels, so the count word and more than one name take part in the round trip.
    c.aLevels.Allocate(2);
    std::strcpy(c.aLevels[0].szName, "first.gcx");
    std::strcpy(c.aLevels[1].szName, "second.gcx");
}
}

TEST(GameFile, DefaultsAndVersion19RoundTrip)
{
    // The defaults are checked first, so a changed default shows up here rather than as a puzzling
    // round-trip difference.
    GameFile defaults;
    EXPECT_EQ(defaults.consts.aCommandMappingBitmap[30], 1u << 30);
    EXPECT_EQ(defaults.consts.fLockOnMinPitch, -1.3962634f);
    EXPECT_EQ(defaults.consts.dwMaterialMemAllowed, 0x20000u);
    EXPECT_EQ(defaults.prefs.buttonMap[30], 30);
    EXPECT_EQ(defaults.consts.m_GeneralData.m_fPullupMaxHorizDist, 1500.0f);

    GameFile written;
    Scramble(written.consts);
    GamePreferences& p = written.prefs;
    p.fDeadZone = 0.35f;
    p.fInputDampTime = 0.05f;
    p.bCircularController = p.bDoBltWait = p.bLogMessages = p.bEnableStreaming = 1;
    p.bUseGuard = p.bDoScreenShot = 0;
    p.nTimerDisplay = 3;
    p.nScreenShotTileWidth = 64;
    p.nScreenShotTileHeight = 48;
    p.nScreenShotXTiles = 8;
    p.nScreenShotYTiles = 6;
    p.buttonMap[5] = 9;
    // The header check below shows the writer stores version 19.
    const Bytes bytes = WriteArchive(0, kGameMagic, GameVersions, [&](Archive& ar) {
        written.consts.Serialize(ar);
        written.prefs.Serialize(ar);
    });
    // Header, levels, texts, tuning and budgets, AI data, names, map, currents, preferences.
    const size_t body = 4 + 2 * 128 + 4 + 8 * 260 + 32 + 28 * 4 + 40 + (4 + 5 + 12) + 31 * 40 + 31 * 4 + 8 + 34;
    ASSERT_EQ(bytes.size(), 12 + body);
    // The magic as written little-endian, the version 19 as 19 then 0, then the same 2 and 0 that
    // Chunk writes.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{0x45, 0x4D, 0x41, 0x47, 19, 0, 2, 0}));

    GameFile read;
    ASSERT_TRUE(read.Read(bytes));
    EXPECT_EQ(Numbers(read.consts), Numbers(written.consts));
    EXPECT_EQ(Numbers(read.prefs), Numbers(written.prefs));
    // 5 is the default identity entry (the defaults give buttonMap[30] == 30), so the written 9
    // was not restored.
    EXPECT_EQ(read.prefs.buttonMap[5], 5); // the button map is not stored
    ASSERT_EQ(read.consts.aLevels.Count(), 2);
    EXPECT_STREQ(read.consts.aLevels[1].szName, "second.gcx");
    EXPECT_EQ(read.consts.aSplashs.Count(), 0);
    EXPECT_STREQ(read.consts.szItems, "MenuItems.gmu");
    EXPECT_STREQ(read.consts.szIntroScene, "intro.gcx");
    EXPECT_STREQ(read.consts.szRegistryKey, "Software\\Vek");
    // The read leaves the global at the AI data version the file stores.
    EXPECT_EQ(iAIGeneralDataVersionNo, 1u);
}

TEST(GameFile, Version18HasFourCommandBytesThenTheDistances)
{
    // The version-18 layout has no AI version word. Setting the global beforehand keeps this
    // test's result independent of which test ran first.
    iAIGeneralDataVersionNo = 0;
    Body body;
    body.Start().TuningAndBudgets();
    body.Byte(3).Byte(4).Byte(5).Byte(6).F32(900).F32(800).F32(700);
    // Filler in the place of 31 names of 40 bytes each; their content is not checked.
    body.bytes += std::string(31 * 40, 'n');
    // Entry 0 gets 1 << 30 and each next entry one bit lower.
    for (int i = 0; i < kCommandCount; ++i)
        body.U32(1u << (30 - i));
    // Air currents 5 and water currents 9, then the full preference block.
    body.U32(5).U32(9).AllPreferences();
    GameFile file;
    ASSERT_TRUE(file.Read(body.Chunk(18)));
    const AIGeneralData& ai = file.consts.m_GeneralData;
    EXPECT_EQ(std::vector<int>(ai.m_AIInputComamnds, ai.m_AIInputComamnds + 5), (std::vector<int>{3, 4, 5, 6, 0}));
    EXPECT_EQ(ai.m_fPullupAbortDist, 900.0f);
    EXPECT_EQ(ai.m_fPullupMinVertDist, 700.0f);
    EXPECT_EQ(file.consts.fLockOnRotateSpeed, 6.5f);
    EXPECT_EQ(file.consts.aProximityRanges[2], 42.0f);
    EXPECT_EQ(file.consts.dwSoundMaterialMemAllowed, 10u);
    EXPECT_EQ(file.consts.aCommandMappingBitmap[0], 1u << 30);
    EXPECT_EQ(file.consts.dwWaterPhysicsCurrents.m_dwFlags, 9u);
    EXPECT_EQ(file.prefs.nScreenShotYTiles, 14);
    EXPECT_EQ(file.prefs.bEnableStreaming, 1);
}

TEST(GameFile, Version19WithAIVersion0ReadsFourCommandBytes)
{
    // The global starts at 1, so reading 0 afterwards proves it was taken from the stored word.
    iAIGeneralDataVersionNo = 1;
    Body body;
    body.Start().TuningAndBudgets();
    // A stored AI version word of 0 selects the four-command-byte layout even inside a version-19
    // chunk.
    body.U32(0).Byte(3).Byte(4).Byte(5).Byte(6).F32(900).F32(800).F32(700);
    body.bytes += std::string(31 * 40, 'n');
    for (int i = 0; i < kCommandCount; ++i)
        body.U32(1);
    body.U32(0).U32(0).AllPreferences();
    GameFile file;
    ASSERT_TRUE(file.Read(body.Chunk(19)));
    EXPECT_EQ(iAIGeneralDataVersionNo, 0u);
    EXPECT_EQ(file.consts.m_GeneralData.m_AIInputComamnds[3], 6);
    EXPECT_EQ(file.consts.m_GeneralData.m_AIInputComamnds[4], 0);
    EXPECT_EQ(file.consts.m_GeneralData.m_fPullupMaxHorizDist, 800.0f);
}

TEST(GameFile, Version14HasTheCommandBytesAndNoLaterFields)
{
    // Version 14 ends after four command bytes. Fields added later keep their defaults: a pull-up
    // abort distance of 3000, bitmap bits 1 << i and zero currents, while the budgets are still
    // read.
    iAIGeneralDataVersionNo = 0;
    Body body;
    body.Start().TuningAndBudgets();
    body.Byte(7).Byte(8).Byte(9).Byte(10);
    body.AllPreferences();
    GameFile file;
    ASSERT_TRUE(file.Read(body.Chunk(14)));
    EXPECT_EQ(file.consts.m_GeneralData.m_AIInputComamnds[0], 7);
    EXPECT_EQ(file.consts.m_GeneralData.m_fPullupAbortDist, 3000.0f);
    EXPECT_EQ(file.consts.aCommandMappingBitmap[4], 1u << 4); // from version 16
    EXPECT_EQ(file.consts.dwAirPhysicsCurrents.m_dwFlags, 0u);  // from version 17
    EXPECT_EQ(file.consts.dwTextureMemAllowed, 2u);
}

TEST(GameFile, Version3ReadsElevenLockOnFloatsButNotTheRotateSpeed)
{
    Body body;
    // Version 3 stores the first 3 and the 11 lock-on floats but not the 6.5, so the rotate speed
    // (6) and zoom speed (200) stay at their defaults.
    body.Start().Floats(3, 1).Floats(11, 10).FirstPreferences();
    GameFile file;
    ASSERT_TRUE(file.Read(body.Chunk(3)));
    EXPECT_EQ(file.consts.fRateOfHealthUseOnAirZero, 3.0f);
    EXPECT_EQ(file.consts.fLockOnCameraBlendInTime, 10.0f);
    EXPECT_EQ(file.consts.fLockOnParticleBoxScale, 20.0f);
    EXPECT_EQ(file.consts.fLockOnRotateSpeed, 6.0f);
    EXPECT_EQ(file.consts.fCameraZoomRecoverSpeed, 200.0f);
}

TEST(GameFile, Version1GivesTheTextsTheLevelsAndTheFirstPreferences)
{
    Body body;
    body.Start().FirstPreferences();
    GameFile file;
    // These start at non-default values so the read shows which fields an older chunk resets and
    // which it leaves alone.
    file.prefs.bLogMessages = 1;
    file.prefs.nTimerDisplay = 5;
    file.prefs.nScreenShotXTiles = 7;
    ASSERT_TRUE(file.Read(body.Chunk(1)));
    ASSERT_EQ(file.consts.aLevels.Count(), 1);
    EXPECT_STREQ(file.consts.aLevels[0].szName, "level1.gcx");
    EXPECT_STREQ(file.consts.szMenuScene, "menuscene");
    EXPECT_STREQ(file.consts.szRegistryKey, "key");
    EXPECT_EQ(file.prefs.fDeadZone, 0.3f);
    EXPECT_EQ(file.prefs.bUseGuard, 0);
    EXPECT_EQ(file.prefs.bLogMessages, 0); // older chunks reset these two
    EXPECT_EQ(file.prefs.nTimerDisplay, 0);
    EXPECT_EQ(file.prefs.nScreenShotXTiles, 7); // the others keep their value
    EXPECT_EQ(file.consts.fRateOfAirUse, 1.0f);
    // Apart from levels and texts, version 1 leaves every constant at its default.
    EXPECT_EQ(Numbers(file.consts), Numbers(GameFile().consts));
}

TEST(GameFile, TextsWithoutAnEndAreCut)
{
    Body body;
    // Each text fills its whole width with no zero byte. The reader keeps width minus one
    // characters, giving the lengths 127, 259 and 31 checked below.
    body.U32(1).Text(std::string(128, 'L'), 128).U32(0);
    for (int i = 0; i < 8; ++i)
        body.Text(std::string(260, 'T'), 260);
    body.Text(std::string(32, 'K'), 32).FirstPreferences();
    GameFile file;
    ASSERT_TRUE(file.Read(body.Chunk(1)));
    EXPECT_EQ(std::strlen(file.consts.aLevels[0].szName), 127u);
    EXPECT_EQ(std::strlen(file.consts.szItems), 259u);
    EXPECT_EQ(std::strlen(file.consts.szRegistryKey), 31u);
}

namespace
{
// One tuning value set to a number: whether the game can work with it (null) or what the line
// refusing the file says of it.
struct TuningValue
{
    const char* name;
    // A pointer to member lets one loop set whichever float a row names.
    f32 GameConstants::* field;
    f32 value;
    // Null means the value must be kept; otherwise this is the one message expected.
    const char* refusal;
};
}

// A tuning value the game cannot work with is put back to its default, named with why: a pitch
// range that holds no finite pitch, a land-lock emitter size out of reach, a zoom that grows back
// at no number or shrinks, a damping that is not finite, a leash far below 0. Values it works
// with, however odd, are taken.
TEST(GameFile, TuningTheGameCannotWorkWithIsNamed)
{
    constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN(), kInf = std::numeric_limits<f32>::infinity();
    // With the default minimum near -1.396, a maximum of +infinity still bounds finite pitches and
    // is kept. A maximum of -1e30 lies below the minimum and is refused, while -1 lies above it
    // and is kept.
    const char* pitch = "fLockOnMinPitch and fLockOnMaxPitch hold no finite pitch between them";
    const char* box = "fLockOnParticleBoxScale is not finite or too far out";
    const char* zoom = "fCameraZoomRecoverSpeed is not a number or below 0";
    const char* damping = "fFollowCameraTargetDamping is not finite";
    const char* leash = "fFollowCameraTargetLeash is far below 0";
    const char* reach = "fLockOnMaxDistance is not finite";
    const char* bend = "fLockOnNonLinearity is not a number or below 0";
    const char* yaw = "fLockOnMaxYawRate is not finite";
    const char* pitchRate = "fLockOnMaxPitchRate is not finite";
    const TuningValue rows[] = {
        {"aim reach not a number", &GameConstants::fLockOnMaxDistance, kNaN, reach},
        {"aim reach minus infinity", &GameConstants::fLockOnMaxDistance, -kInf, reach},
        {"aim reach -1e30", &GameConstants::fLockOnMaxDistance, -1.0e30f, nullptr},
        {"aim reach 0", &GameConstants::fLockOnMaxDistance, 0.0f, nullptr},
        {"stick exponent not a number", &GameConstants::fLockOnNonLinearity, kNaN, bend},
        {"stick exponent -1", &GameConstants::fLockOnNonLinearity, -1.0f, bend},
        {"stick exponent minus infinity", &GameConstants::fLockOnNonLinearity, -kInf, bend},
        {"stick exponent 0", &GameConstants::fLockOnNonLinearity, 0.0f, nullptr},
        {"stick exponent infinite", &GameConstants::fLockOnNonLinearity, kInf, nullptr},
        {"yaw rate infinite", &GameConstants::fLockOnMaxYawRate, kInf, yaw},
        {"yaw rate not a number", &GameConstants::fLockOnMaxYawRate, kNaN, yaw},
        {"yaw rate -1e30", &GameConstants::fLockOnMaxYawRate, -1.0e30f, nullptr},
        {"pitch rate minus infinity", &GameConstants::fLockOnMaxPitchRate, -kInf, pitchRate},
        {"pitch rate 0", &GameConstants::fLockOnMaxPitchRate, 0.0f, nullptr},
        {"max pitch minus infinity", &GameConstants::fLockOnMaxPitch, -kInf, pitch},
        {"max pitch below the min", &GameConstants::fLockOnMaxPitch, -1.0e30f, pitch},
        {"min pitch infinite", &GameConstants::fLockOnMinPitch, kInf, pitch},
        {"min pitch not a number", &GameConstants::fLockOnMinPitch, kNaN, pitch},
        {"max pitch infinite", &GameConstants::fLockOnMaxPitch, kInf, nullptr},
        {"max pitch -1", &GameConstants::fLockOnMaxPitch, -1.0f, nullptr},
        {"min pitch 0", &GameConstants::fLockOnMinPitch, 0.0f, nullptr},
        {"particle box infinite", &GameConstants::fLockOnParticleBoxScale, kInf, box},
        {"particle box -1e30", &GameConstants::fLockOnParticleBoxScale, -1.0e30f, box},
        {"particle box -1", &GameConstants::fLockOnParticleBoxScale, -1.0f, nullptr},
        {"zoom speed not a number", &GameConstants::fCameraZoomRecoverSpeed, kNaN, zoom},
        {"zoom speed minus infinity", &GameConstants::fCameraZoomRecoverSpeed, -kInf, zoom},
        {"zoom speed -1", &GameConstants::fCameraZoomRecoverSpeed, -1.0f, zoom},
        {"zoom speed 0", &GameConstants::fCameraZoomRecoverSpeed, 0.0f, nullptr},
        {"zoom speed infinite", &GameConstants::fCameraZoomRecoverSpeed, kInf, nullptr},
        {"damping not a number", &GameConstants::fFollowCameraTargetDamping, kNaN, damping},
        {"damping infinite", &GameConstants::fFollowCameraTargetDamping, kInf, damping},
        {"damping 1e30", &GameConstants::fFollowCameraTargetDamping, 1.0e30f, nullptr},
        {"damping -1", &GameConstants::fFollowCameraTargetDamping, -1.0f, nullptr},
        {"leash minus infinity", &GameConstants::fFollowCameraTargetLeash, -kInf, leash},
        {"leash -1e30", &GameConstants::fFollowCameraTargetLeash, -1.0e30f, leash},
        {"leash -1", &GameConstants::fFollowCameraTargetLeash, -1.0f, nullptr},
        {"leash not a number", &GameConstants::fFollowCameraTargetLeash, kNaN, nullptr},
        {"leash infinite", &GameConstants::fFollowCameraTargetLeash, kInf, nullptr},
    };
    // Default constants need no restoring, so any message a row yields comes from its one changed
    // field.
    EXPECT_TRUE(GameConstants().RestoreUnusableTuning().empty());
    const GameConstants defaults;
    for (const TuningValue& row : rows)
    {
        SCOPED_TRACE(row.name);
        GameConstants consts;
        // Only one field changes per row, so exactly one message or none is expected.
        consts.*row.field = row.value;
        const std::vector<std::string> restored = consts.RestoreUnusableTuning();
        if (row.refusal)
        {
            EXPECT_EQ(restored, std::vector<std::string>{row.refusal});
            EXPECT_EQ(consts.*row.field, defaults.*row.field);
        }
        else
        {
            // The streamed text is evaluated only on failure, when restored is non-empty, so
            // front() has an element.
            EXPECT_TRUE(restored.empty()) << restored.front();
            // NaN never equals itself, so a kept NaN (the leash row) is accepted by the isnan
            // check instead.
            EXPECT_TRUE(consts.*row.field == row.value || std::isnan(row.value));
        }
    }
}

// A dead zone the input cannot take (it reads a stick tilt from 0 up to below a full one) is put
// back to its default, named with why; one it can take, 0 included, is kept.
TEST(GameFile, ADeadZoneTheInputCannotTakeIsNamed)
{
    constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN(), kInf = std::numeric_limits<f32>::infinity();
    const std::vector<std::string> named{"fDeadZone is not a number from 0 to below 1"};
    const struct
    {
        f32 value;
        bool bKept;
    } rows[] = {{kNaN, false}, {kInf, false}, {-kInf, false}, {1.0e30f, false}, {-1.0e30f, false},
                {-1.0f, false}, {1.0f, false},  {0.0f, true},   {0.99f, true}};
    EXPECT_TRUE(GamePreferences().RestoreUnusable().empty());
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.value);
        GamePreferences prefs;
        prefs.fDeadZone = row.value;
        const std::vector<std::string> restored = prefs.RestoreUnusable();
        EXPECT_EQ(restored, row.bKept ? std::vector<std::string>{} : named);
        // A refused value must equal a fresh default, not merely differ from the bad input.
        EXPECT_EQ(prefs.fDeadZone, row.bKept ? row.value : GamePreferences().fDeadZone);
    }
}
