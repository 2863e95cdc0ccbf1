#pragma once
// Controller maps: a character's division of the stick's circle into named zones (an angular
// range in turns and a ring of magnitudes) and the way the stick turns the character. Animation
// data names a zone by an InputMapZone; a negative zone number is the mirror image of the zone
// (left and right exchanged), so that one set of data serves both sides. Zone numbers are
// 1-based; 0 is no zone, and so is any number outside the map's zone table.

#include "Common/base/Array.h"
#include "Common/base/Flags.h"
#include "Common/object/Name.h"

class Archive;
class InputState;

class ControllerMap : public Name
{
public:
    class Zone : public Name
    {
    public:
        // The stick's place in the zone: u from -1 at one angular edge through 0 at the centre to
        // +1 at the other; v from 0 at the inner ring to 1 at the outer.
        void Map(float angle, float magnitude, float& u, float& v) const;
        // Name (versions above 18), then the four numbers.
        void Serialize(Archive& ar);

        f32 m_fAngle;      // start, in turns [0, 1)
        f32 m_fAngleSize;  // width, in turns
        f32 m_fRadius;     // inner magnitude
        f32 m_fRadiusSize; // width of the ring in magnitude

        // How far, as a share of the zone's size, the stick may leave the current zone before it
        // counts as out of it.
        static const f32 sm_cfHystScale;
    };

    ControllerMap();

    // Whether the stick, turned into the character's frame by heading (radians), has moved into
    // the target zone: a stick still within the hysteresis band of the current zone enters no
    // other zone. u and v receive the stick's place in the target zone.
    bool MapZone(const InputState& input, float heading, int currentZone, int targetZone, float& u, float& v) const;
    // The turn rate the stick asks for; mirror for a character on its mirrored side.
    float MapTurn(const InputState& input, float heading, bool mirror) const;
    // The mirrored number of a zone that lies on one side of the circle, else 0.
    int FlipZone(int zone) const;
    // The zone's angles (the end wrapped into one turn) and radii; the sign of the number is
    // ignored. A number outside the table leaves the outputs as they are.
    void GetZoneLimits(int zone, float& angle0, float& angle1, float& radius0, float& radius1) const;
    // The map's record inside a skeleton; its form follows the enclosing chunk's version.
    void Serialize(Archive& ar);

    // The zone element a zone number names (either sign), or null for 0 and numbers outside the table.
    const Zone* FindZone(int zone) const;

    s32 m_nSlices;
    s32 m_nRings;
    OneAllocArray<Zone> m_aZones;
    OneAllocArray<signed char> m_aiZone; // zone number of each cell of the slices-by-rings grid
    s16 m_nDeadZone;                     // the zone number that stands for a released stick
    Flags16 m_Flags;
    f32 m_fTurnCenter; // turns
    f32 m_fTurnWidth;  // turns
    f32 m_fTurnDead;   // turns
    f32 m_fTurnMax;
    f32 m_fTurnInner;

private:
    // Tests the stick (angle already turned by heading) against a zone of either sign; u is
    // negated for a mirrored zone.
    void MapSigned(int zone, float angle, float magnitude, float& u, float& v) const;
    // Whether u and v lie within the zone's hysteresis band.
    static bool InBand(const Zone& zone, float u, float v);
    void SerializeGrid(Archive& ar);
};

// A reference from animation data to one zone: which map of the character, which zone.
struct InputMapZone
{
    explicit InputMapZone(signed char map = -1, signed char zone = 0) : m_iMap(map), m_iZone(zone) {}
    void Serialize(Archive& ar);

    signed char m_iMap;
    signed char m_iZone;
};
