/*
 * Maps a stick reading into a character's controller zones and turn rate, and reads and writes the
 * map's record. MapZone and MapTurn first turn the stick's angle into the character's frame by its
 * heading. For a negative zone or a mirrored turn they then take the left-right mirror image.
 * FindZone resolves either sign of a zone number to the same table element. Zone::Map gives the
 * stick's place relative to one zone, and MapZone checks that place against the current zone's
 * hysteresis band before it reports a new zone.
 */
#include "Common/input/ControllerMap.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "Common/base/Archive.h"
#include "Common/input/InputState.h"

// The band around the current zone is 0.1 of the zone's angular and radial sizes.
const f32 ControllerMap::Zone::sm_cfHystScale = 0.1f;

namespace
{
// The stick angle turned by the character's heading (radians), in [0, 1] turns. A heading of
// exactly 0 leaves the angle as it is.
float TurnedAngle(float angle, float heading)
{
    if (heading == 0.0f)
        return angle;
    // Radians become turns, so a heading of pi adds 0.5: a stick angle of 0.7 becomes fmod(1.2, 1)
    // = 0.2.
    float a = std::fmod(angle + heading * float(0.5 / std::numbers::pi), 1.0f);
    // fmod keeps the sign of a negative sum, so -0.3 is lifted to 0.7.
    return a < 0.0f ? a + 1.0f : a;
}

// The angle a mirrored zone and a mirrored turn are tested with: the left-right mirror image of
// the turned angle, so the heading counts once on either side and a mirrored zone stays the
// mirror image of its zone in the character's frame.
float MirroredAngle(float turned)
{
    // 0.25 mirrors to 0.75; an angle of 0 gives 1, which is folded back to 0 so the result stays
    // below one turn.
    const float m = 1.0f - turned;
    return m >= 1.0f ? m - 1.0f : m;
}
}

void ControllerMap::Zone::Map(float angle, float magnitude, float& u, float& v) const
{
    // The zone's centre is wrapped into one turn: a zone starting at 0.9 with width 0.2 has its
    // centre at 1.0, which becomes 0.
    const float half = 0.5f * m_fAngleSize;
    float centre = m_fAngle + half;
    if (centre >= 1.0f)
        centre -= 1.0f;
    const float opposite = centre + 0.5f;
    // d is the signed shortest turn from the centre to the angle, in (-0.5, 0.5]; with the centre
    // at 0, an angle of 0.95 gives -0.05.
    float d;
    if (centre == 0.0f)
        d = angle > 0.5f ? angle - 1.0f : angle;
    else if (angle < centre)
        d = 1.0f + angle < opposite ? (1.0f + angle) - centre : angle - centre;
    else
        d = angle < opposite ? angle - centre : angle - (1.0f + centre);
    // In the first example half is 0.1, so d = -0.05 gives u = -0.5; u passes beyond ±1 outside
    // the zone's angular edges.
    u = d / half;
    // A magnitude of 0.6 in a ring starting at 0.5 with width 0.5 gives v = 0.2.
    v = (magnitude - m_fRadius) / m_fRadiusSize;
}

void ControllerMap::Zone::Serialize(Archive& ar)
{
    if (ar.Version() > 18)
        Name::Serialize(ar);
    ar.Serialize(m_fAngle);
    ar.Serialize(m_fAngleSize);
    ar.Serialize(m_fRadius);
    ar.Serialize(m_fRadiusSize);
}

ControllerMap::ControllerMap()
    : m_nSlices(0), m_nRings(0), m_nDeadZone(0), m_Flags(0), m_fTurnCenter(0.0f), m_fTurnWidth(0.25f),
      m_fTurnDead(0.01f), m_fTurnMax(1.0f), m_fTurnInner(0.0f)
{
}

const ControllerMap::Zone* ControllerMap::FindZone(int zone) const
{
    // The sign is dropped, so zone 3 and its mirror -3 both name element 2; zone 0 gives -1 and so
    // null.
    const int i = std::abs(zone) - 1;
    return i >= 0 && i < m_aZones.Count() ? &m_aZones[i] : nullptr;
}

void ControllerMap::MapSigned(int zone, float angle, float magnitude, float& u, float& v) const
{
    // A mirrored zone is tested with the mirrored angle, and u is then negated so that it grows
    // with the unmirrored angle.
    FindZone(zone)->Map(zone < 0 ? MirroredAngle(angle) : angle, magnitude, u, v);
    if (zone < 0)
        u = -u;
}

bool ControllerMap::InBand(const Zone& zone, float u, float v)
{
    const float h = Zone::sm_cfHystScale;
    // The band widens the unit square: a zone 0.2 turns wide and 0.5 deep allows u down to -1.01
    // and v from -0.05 to 1.05.
    const float du = 0.5f * zone.m_fAngleSize * h;
    const float dv = zone.m_fRadiusSize * h;
    return u >= -1.0f - du && u <= 1.0f + du && v >= -dv && v <= 1.0f + dv;
}

bool ControllerMap::MapZone(const InputState& input, float heading, int currentZone, int targetZone, float& u,
                            float& v) const
{
    const Zone* pCurrent = FindZone(currentZone);
    // A target outside the table, or a nonzero current zone outside it, gives false with u and v
    // untouched.
    if (!FindZone(targetZone) || (currentZone != 0 && !pCurrent))
        return false;
    const float a = TurnedAngle(input.m_fAngle, heading);
    // A released stick has no meaningful angle, so u is forced to 0 and only the dead zone counts
    // as occupied or entered.
    const bool bDead = input.m_Down.TestFlags(INPUT_DEAD_STICK) != 0;
    bool bInCurrent = false;
    if (pCurrent)
    {
        MapSigned(currentZone, a, input.m_fMagnitude, u, v);
        if (bDead)
            u = 0.0f;
        bInCurrent = bDead ? currentZone == m_nDeadZone : InBand(*pCurrent, u, v);
        // When asked about the current zone itself, the answer is whether the stick is still
        // within its band; u and v then describe that zone.
        if (targetZone == currentZone)
            return bInCurrent;
    }
    MapSigned(targetZone, a, input.m_fMagnitude, u, v);
    if (bDead)
    {
        u = 0.0f;
        // A dead stick enters the dead zone unless the character already stands in it.
        return targetZone == m_nDeadZone && !bInCurrent;
    }
    // Entering takes the strict unit square, not the band, and is refused while the stick stays in
    // the current zone's band, so a stick on a shared border does not flicker between zones.
    return !bInCurrent && u >= -1.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f;
}

float ControllerMap::MapTurn(const InputState& input, float heading, bool mirror) const
{
    if (input.m_Down.TestFlags(INPUT_DEAD_STICK))
        return 0.0f;
    float a = TurnedAngle(input.m_fAngle, heading);
    if (mirror)
        a = MirroredAngle(a);
    // d is the signed offset from the turn centre, folded into (-0.5, 0.5].
    float d = a - m_fTurnCenter;
    if (d < 0.0f)
        d += 1.0f;
    if (d > 0.5f)
        d -= 1.0f;
    const float dead = m_fTurnDead;
    // Dead bands both around the centre and directly behind it give no turn.
    if (std::fabs(d) < dead || d > 0.5f - dead || d < -0.5f + dead)
        return 0.0f;
    float scale;
    if (std::fabs(d) < m_fTurnWidth)
    {
        // Rising from the dead band around the centre to the full rate at the width...
        scale = m_fTurnMax / (m_fTurnWidth - dead);
        d = d < 0.0f ? d + dead : d - dead;
    }
    else
    {
        // ...and falling again towards the dead band at the back.
        scale = m_fTurnMax / ((0.5f - dead) - m_fTurnWidth);
        d = d < 0.0f ? (-0.5f + dead) - d : (0.5f - dead) - d;
    }
    // With centre 0, width 0.25, dead 0.01, max 1, inner 0 and full magnitude: d = 0.13 gives 0.12
    // / 0.24 = 0.5, d = 0.25 gives 1, and d = 0.4 gives 0.09 / 0.24 = 0.375. m_fTurnInner is the
    // share of the rate given at zero magnitude.
    const float rate = d * scale * (m_fTurnInner + (1.0f - m_fTurnInner) * input.m_fMagnitude);
    return mirror ? -rate : rate;
}

int ControllerMap::FlipZone(int zone) const
{
    const Zone* pZone = FindZone(zone);
    // A zone covering the whole circle (within 0.01) has no mirrored counterpart.
    if (!pZone || std::fabs(pZone->m_fAngleSize - 1.0f) <= 0.01f)
        return 0;
    const float start = pZone->m_fAngle;
    const float end = start + pZone->m_fAngleSize;
    // A zone from 0.1 to 0.4 gives -zone; zones from 0.4 to 0.6 or from 0.9 to 1.1 cross a half
    // and give 0.
    const bool bOneSide = end <= 0.5f || start == 0.5f || (start > 0.5f && end <= 1.0f);
    return bOneSide ? -zone : 0;
}

void ControllerMap::GetZoneLimits(int zone, float& angle0, float& angle1, float& radius0, float& radius1) const
{
    const Zone* pZone = FindZone(zone);
    if (!pZone)
        return;
    angle0 = pZone->m_fAngle;
    angle1 = pZone->m_fAngle + pZone->m_fAngleSize;
    // A zone from 0.9 with width 0.2 gives angle1 = 0.1, below angle0, which marks a zone crossing
    // angle 0.
    if (angle1 > 1.0f)
        angle1 -= 1.0f;
    radius0 = pZone->m_fRadius;
    radius1 = pZone->m_fRadius + pZone->m_fRadiusSize;
}

void ControllerMap::Serialize(Archive& ar)
{
    const u16 wVersion = ar.Version();
    if (wVersion > 18)
        Name::Serialize(ar);
    ar.Serialize(m_nSlices);
    ar.Serialize(m_nRings);
    m_aZones.Serialize(ar);
    SerializeGrid(ar);
    if (wVersion < 21)
    {
        // An unused word and a dead zone counted the old way; the dead zone starts at none.
        u32 dwUnused = 0;
        s16 nOldDeadZone = 0;
        ar.Serialize(dwUnused);
        ar.Serialize(nOldDeadZone);
        if (ar.IsLoading())
            m_nDeadZone = 0;
    }
    else
        ar.Serialize(m_nDeadZone);
    // Before version 22 no flags are stored, and loading clears them.
    if (wVersion >= 22)
        m_Flags.Serialize(ar);
    else if (ar.IsLoading())
        m_Flags.m_dwFlags = 0;
    if (wVersion >= 27)
    {
        ar.Serialize(m_fTurnCenter);
        ar.Serialize(m_fTurnWidth);
        ar.Serialize(m_fTurnDead);
        ar.Serialize(m_fTurnMax);
        ar.Serialize(m_fTurnInner);
    }
    else if (ar.IsLoading())
    {
        // These are the same defaults the constructor sets.
        m_fTurnCenter = 0.0f;
        m_fTurnWidth = 0.25f;
        m_fTurnDead = 0.01f;
        m_fTurnMax = 1.0f;
        m_fTurnInner = 0.0f;
    }
}

void ControllerMap::SerializeGrid(Archive& ar)
{
    if (ar.Version() > 19)
    {
        m_aiZone.SerializeType(ar);
        return;
    }
    // Older data: 16-bit entries that count zones from 0.
    u32 count;
    if (!ArrayHelpers::SerializeCount(ar, count, m_aiZone.Count(), 2))
        return;
    // A failed allocation fails the whole archive.
    if (ar.IsLoading() && !m_aiZone.Allocate(int(count)))
    {
        ar.Fail();
        return;
    }
    for (u32 i = 0; i < count; ++i)
    {
        // Writing stores each zone number less one, and loading adds it back: a stored 0 loads as
        // zone 1, and a stored -1 loads as 0, no zone.
        s16 nStored = ar.IsWriting() ? s16(m_aiZone[int(i)] - 1) : 0;
        ar.Serialize(nStored);
        m_aiZone[int(i)] = static_cast<signed char>(nStored + 1);
    }
}

void InputMapZone::Serialize(Archive& ar)
{
    // One byte each: the map index, then the zone number.
    ar.Serialize(m_iMap);
    ar.Serialize(m_iZone);
}
