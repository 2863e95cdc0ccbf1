/*
 * Tests how ControllerMap maps a stick and how its record is stored. Zone tests build maps
 * straight from MakeZone zones through TestMap and feed them Stick inputs. They check
 * zone-relative coordinates, band hysteresis, mirroring through negative zone numbers, turn rates
 * and zone limits; stick angles run from 0 to 1 around the circle while headings are in radians.
 * Record tests hand-write a SKEL chunk at older versions and check each field on both sides of its
 * version gate, a round trip, an oversized count and InputMapZone's two-byte layout.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "Common/base/ArchiveVersions.h"
#include "Common/input/ControllerMap.h"
#include "Common/input/InputState.h"
#include "tests/Common/input/ControllerMapTestSupport.h"
#include "tests/support/ByteWriter.h"

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
// Every record below is wrapped in a chunk with this tag.
constexpr u32 kSkel = ArchiveMagic("SKEL");

// A map with the zones given; the dead zone is the zone number given.
struct TestMap : ControllerMap
{
    // Zones are copied in order, and the zone numbers the tests pass count from 1, so zones[0] is
    // zone 1.
    TestMap(std::initializer_list<ControllerMap::Zone> zones, s16 deadZone = 0)
    {
        m_aZones.Allocate(int(zones.size()));
        int i = 0;
        for (const Zone& z : zones)
            m_aZones[i++] = z;
        m_nDeadZone = deadZone;
    }
};

// Only the angle, the magnitude and the dead-stick flag are set; everything else keeps
// InputState's defaults.
InputState Stick(float angle, float magnitude, bool dead = false)
{
    InputState input;
    input.m_fAngle = angle;
    input.m_fMagnitude = magnitude;
    input.m_Down.m_dwFlags = dead ? INPUT_DEAD_STICK : 0;
    return input;
}
}

TEST(ControllerMapZone, MapsTheStickRelativeToTheZone)
{
    // Expected values follow u = (stick − centre) / (size / 2), taken the short way round, and v =
    // (magnitude − 0.2) / 0.5. For the first case the centre is 0.0, so u = −0.05 / 0.1 = −0.5 and
    // v = 0.3 / 0.5 = 0.6.
    struct Case
    {
        float angle, size, stick, magnitude, u, v;
    } cases[] = {
        {0.9f, 0.2f, 0.95f, 0.5f, -0.5f, 0.6f}, // centre at 0.0: from the left
        {0.9f, 0.2f, 0.05f, 0.5f, 0.5f, 0.6f},  // and from the right
        {0.1f, 0.2f, 0.25f, 0.1f, 0.5f, -0.2f},
        {0.1f, 0.2f, 0.1f, 0.9f, -1.0f, 1.4f},
        {0.7f, 0.2f, 0.05f, 0.3f, 2.5f, 0.2f},  // past the top, measured the short way
        {0.1f, 0.2f, 0.95f, 0.3f, -2.5f, 0.2f},
    };
    for (const Case& c : cases)
    {
        float u = 0, v = 0;
        MakeZone(c.angle, c.size, 0.2f, 0.5f).Map(c.stick, c.magnitude, u, v);
        EXPECT_NEAR(u, c.u, 1e-5f) << c.angle << " " << c.stick;
        EXPECT_NEAR(v, c.v, 1e-5f) << c.angle << " " << c.stick;
    }
}

TEST(ControllerMap, MapZoneKeepsTheCurrentZoneWithinItsBand)
{
    // 1: up-right quarter, 2: down-right quarter, 3: the whole small circle, the released stick.
    const TestMap map({MakeZone(0.0f, 0.25f, 0.2f, 0.8f), MakeZone(0.25f, 0.25f, 0.2f, 0.8f),
                       MakeZone(0.0f, 1.0f, 0.0f, 0.2f)},
                      3);
    struct Case
    {
        const char* what;
        float stick;
        bool dead;
        float heading;
        int current, target;
        bool result;
        float u;
    } cases[] = {
        {"enter from none", 0.1f, false, 0, 0, 1, true, -0.2f},
        {"still in the band of 1", 0.251f, false, 0, 1, 2, false, -0.992f},
        {"past the band of 1", 0.26f, false, 0, 1, 2, true, -0.92f},
        {"same zone, inside the band", 0.251f, false, 0, 1, 1, true, 1.008f},
        {"same zone, outside", 0.3f, false, 0, 1, 1, false, 1.4f},
        {"outside the target", 0.6f, false, 0, 0, 2, false, 1.8f},
        {"dead stick reaches the dead zone", 0.1f, true, 0, 1, 3, true, 0.0f},
        {"dead stick reaches no other zone", 0.1f, true, 0, 3, 2, false, 0.0f},
        {"dead stick stays in the dead zone", 0.1f, true, 0, 3, 3, true, 0.0f},
        {"mirrored zone", 0.95f, false, 0, 0, -1, true, 0.6f},
        {"heading turns the stick", 0.0f, false, kPi / 4, 0, 1, true, 0.0f},
        {"mirrored zone sees the turned stick mirrored", 0.7f, false, kPi / 2, 0, -1, true, 0.6f},
        {"negative heading", 0.1f, false, -kPi / 2, 0, -1, true, -0.2f},
        {"target outside the table", 0.1f, false, 0, 0, 4, false, 0.0f},
        {"mirrored target outside the table", 0.1f, false, 0, 0, -9, false, 0.0f},
        {"current outside the table", 0.1f, false, 0, 7, 1, false, 0.0f},
        {"no target", 0.1f, false, 0, 1, 0, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        float u = 0, v = 0;
        // Each input has magnitude 0.5, inside the radial range of zones 1 and 2 (0.2 to 1.0), and
        // u is checked even when the call fails. A negative target reads the zone with the turned
        // stick mirrored and u negated: 0.95 mirrors to 0.05, (0.05 − 0.125) / 0.125 = −0.6, so u
        // is 0.6.
        EXPECT_EQ(map.MapZone(Stick(c.stick, 0.5f, c.dead), c.heading, c.current, c.target, u, v), c.result) << c.what;
        EXPECT_NEAR(u, c.u, 1e-4f) << c.what;
    }
    float u = 0, v = 0;
    // A map with no zones maps nothing.
    EXPECT_FALSE(TestMap({}).MapZone(Stick(0.1f, 0.5f), 0, 0, 1, u, v));
}

TEST(ControllerMap, MapTurnRisesToTheWidthAndFallsTowardsTheBack)
{
    TestMap map({});
    map.m_fTurnInner = 0.5f;
    // Expected rates rise from a dead band at 0.01 to full at a width of 0.25: (0.13 − 0.01) /
    // 0.24 = 0.5. They fall the same way towards 0.5 at the back, and magnitude 0 keeps only the
    // m_fTurnInner share. Heading and mirroring act as in MapZone: 0.12 − 0.25 = 0.87 mirrors to
    // 0.13, giving 0.5 negated.
    struct Case
    {
        float stick, magnitude;
        bool mirror, dead;
        float heading, rate;
    } cases[] = {
        {0.25f, 1.0f, false, false, 0, 1.0f},     // at the width: the full rate
        {0.25f, 0.0f, false, false, 0, 0.5f},     // the inner share of it
        {0.13f, 1.0f, false, false, 0, 0.5f},     // halfway up from the dead band
        {0.37f, 1.0f, false, false, 0, 0.5f},     // halfway back down
        {0.005f, 1.0f, false, false, 0, 0.0f},    // dead band at the centre
        {0.495f, 1.0f, false, false, 0, 0.0f},    // and at the back
        {0.75f, 1.0f, false, false, 0, -1.0f},    // to the left
        {0.75f, 1.0f, true, false, 0, -1.0f},     // mirrored: the left seen as the right, negated
        {0.25f, 1.0f, true, false, 0, 1.0f},
        {0.25f, 1.0f, false, true, 0, 0.0f},      // dead stick
        {0.0f, 1.0f, false, false, kPi / 2, 1.0f}, // heading a quarter turn to the right
        {0.12f, 1.0f, true, false, -kPi / 2, -0.5f}, // negative heading, mirrored
    };
    for (const Case& c : cases)
        EXPECT_NEAR(map.MapTurn(Stick(c.stick, c.magnitude, c.dead), c.heading, c.mirror), c.rate, 1e-4f)
            << c.stick << " mirror " << c.mirror << " heading " << c.heading;
}

TEST(ControllerMap, FlipZoneMirrorsZonesOnOneSideOnly)
{
    const TestMap map({MakeZone(0.1f, 0.2f, 0, 1), MakeZone(0.4f, 0.2f, 0, 1), MakeZone(0.5f, 0.2f, 0, 1),
                       MakeZone(0.75f, 0.25f, 0, 1), MakeZone(0.7f, 0.4f, 0, 1), MakeZone(0.0f, 0.995f, 0, 1)});
    const struct
    {
        int zone, flipped;
    } cases[] = {{1, -1}, {-1, 1}, {2, 0}, {3, -3}, {4, -4}, {5, 0}, {6, 0}, {0, 0}, {7, 0}, {-7, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(map.FlipZone(c.zone), c.flipped) << c.zone;
}

TEST(ControllerMap, GetZoneLimitsWrapsTheEndAndIgnoresTheSign)
{
    const TestMap map({MakeZone(0.9f, 0.2f, 0.1f, 0.5f)});
    for (int zone : {1, -1})
    {
        float a0 = 0, a1 = 0, r0 = 0, r1 = 0;
        map.GetZoneLimits(zone, a0, a1, r0, r1);
        EXPECT_FLOAT_EQ(a0, 0.9f);
        // The end angle 0.9 + 0.2 = 1.1 wraps to 0.1, and the outer radius is 0.1 + 0.5.
        EXPECT_NEAR(a1, 0.1f, 1e-6f);
        EXPECT_FLOAT_EQ(r0, 0.1f);
        EXPECT_FLOAT_EQ(r1, 0.6f);
    }
    for (int zone : {0, 2, -2})
    {
        float a0 = 7, a1 = 7, r0 = 7, r1 = 7;
        map.GetZoneLimits(zone, a0, a1, r0, r1);
        // An unknown zone leaves all four outputs at 7.
        EXPECT_EQ(a0 + a1 + r0 + r1, 28.0f) << zone;
    }
}

namespace
{
// A map's record at version V as older data holds it: two zones, a grid of three cells stored
// as 1, 2, -1 (counted from 0 before version 20), dead zone 2, flags 0x5, turn numbers 0.5..0.9.
Bytes MapRecord(u16 V)
{
    ByteWriter w;
    if (V > 18)
        w.Text("Map", 40);
    // Slices, rings and the zone count; CountsLargerThanTheDataFailTheRead relies on this
    // position.
    w.U32(4).U32(2).U32(2);
    for (float angle : {0.0f, 0.5f})
    {
        if (V > 18)
            w.Text("Zone", 40);
        w.F32(angle).F32(0.25f).F32(0.1f).F32(0.8f);
    }
    w.U32(3);
    // Before version 20 the cells are 16-bit and one lower, so 0, 1 and 0xFFFE (−2) are expected
    // to read as 1, 2 and −1.
    if (V > 19)
        w.U8(1).U8(2).U8(0xFF);
    else
        w.U16(0).U16(1).U16(0xFFFE);
    // Before version 21 a u32 and a u16 sit here and the dead zone is expected to stay 0; from
    // version 21 the u16 2 is the dead zone.
    if (V < 21)
        w.U32(0x12345678).U16(2);
    else
        w.U16(2);
    if (V >= 22)
        w.U16(5);
    // Older records are expected to fall back to 0, 0.25, 0.01, 1 and 0 for these five numbers.
    if (V >= 27)
        w.F32(0.5f).F32(0.6f).F32(0.7f).F32(0.8f).F32(0.9f);
    return ByteWriter().Chunk(kSkel, V, w.bytes).bytes;
}
}

TEST(ControllerMapRecord, OldVersionsOnEachSideOfTheirGates)
{
    // These versions sit on both sides of each gate in MapRecord: 19, 20, 21, 22 and 27.
    for (u16 V : {18, 19, 20, 21, 22, 26, 27})
    {
        ControllerMap map;
        EXPECT_TRUE(ReadArchive(MapRecord(V), kSkel, AnimProjectVersions, [&](Archive& ar) { map.Serialize(ar); }))
            << V;
        EXPECT_EQ(map.m_nSlices, 4);
        EXPECT_EQ(map.m_nRings, 2);
        ASSERT_EQ(map.m_aZones.Count(), 2) << V;
        EXPECT_EQ(map.m_aZones[1].m_fAngle, 0.5f);
        EXPECT_EQ(map.m_aZones[1].m_fRadiusSize, 0.8f);
        ASSERT_EQ(map.m_aiZone.Count(), 3);
        EXPECT_EQ(map.m_aiZone[0], 1) << V;
        EXPECT_EQ(map.m_aiZone[1], 2) << V;
        EXPECT_EQ(map.m_aiZone[2], -1) << V;
        EXPECT_EQ(map.m_nDeadZone, V >= 21 ? 2 : 0) << V;
        EXPECT_EQ(map.m_Flags.m_dwFlags, V >= 22 ? 5 : 0) << V;
        EXPECT_EQ(map.m_fTurnCenter, V >= 27 ? 0.5f : 0.0f) << V;
        EXPECT_EQ(map.m_fTurnWidth, V >= 27 ? 0.6f : 0.25f) << V;
        EXPECT_EQ(map.m_fTurnDead, V >= 27 ? 0.7f : 0.01f) << V;
        EXPECT_EQ(map.m_fTurnMax, V >= 27 ? 0.8f : 1.0f) << V;
        EXPECT_EQ(map.m_fTurnInner, V >= 27 ? 0.9f : 0.0f) << V;
    }
}

TEST(ControllerMapRecord, RoundTripsAtTheCurrentVersion)
{
    ControllerMap map;
    ASSERT_TRUE(ReadArchive(MapRecord(27), kSkel, AnimProjectVersions, [&](Archive& ar) { map.Serialize(ar); }));
    // The second write has to reproduce the first write's bytes exactly, so every field read is
    // also written back unchanged.
    const Bytes stored = WriteArchive(0, kSkel, AnimProjectVersions, [&](Archive& ar) { map.Serialize(ar); });
    ControllerMap copy;
    ASSERT_TRUE(ReadArchive(stored, kSkel, AnimProjectVersions, [&](Archive& ar) { copy.Serialize(ar); }));
    EXPECT_EQ(WriteArchive(0, kSkel, AnimProjectVersions, [&](Archive& ar) { copy.Serialize(ar); }), stored);
    EXPECT_EQ(copy.m_nDeadZone, 2);
    EXPECT_EQ(copy.m_aiZone[2], -1);
    EXPECT_EQ(copy.m_fTurnInner, 0.9f);
}

TEST(ControllerMapRecord, CountsLargerThanTheDataFailTheRead)
{
    for (u16 V : {19, 27})
    {
        Bytes bytes = MapRecord(V);
        // The zone count, right after the slices and rings.
        const size_t at = 12 + (V > 18 ? 40 : 0) + 8;
        // Setting the count's fourth byte to 0x40 makes it far larger than the two zone records
        // that follow, whatever the byte order.
        bytes[at + 3] = 0x40;
        ControllerMap map;
        DialogRecorder dialogs;
        EXPECT_FALSE(ReadArchive(bytes, kSkel, AnimProjectVersions, [&](Archive& ar) { map.Serialize(ar); })) << V;
        // A failed read leaves the zone table empty rather than partly filled.
        EXPECT_EQ(map.m_aZones.Count(), 0);
    }
}

TEST(InputMapZone, StoresMapThenZone)
{
    InputMapZone zone(3, -2);
    const Bytes stored = WriteArchive(0, kSkel, AnimProjectVersions, [&](Archive& ar) { zone.Serialize(ar); });
    // After the 12-byte chunk header come the map and the zone, one byte each, with −2 stored as
    // 0xFE.
    EXPECT_EQ(Bytes(stored.begin() + 12, stored.end()), (Bytes{3, 0xFE}));
    InputMapZone read;
    // Before any read, the map index is −1 and the zone is 0.
    EXPECT_EQ(read.m_iMap, -1);
    EXPECT_EQ(read.m_iZone, 0);
    ASSERT_TRUE(ReadArchive(stored, kSkel, AnimProjectVersions, [&](Archive& ar) { read.Serialize(ar); }));
    EXPECT_EQ(read.m_iMap, 3);
    EXPECT_EQ(read.m_iZone, -2);
}
