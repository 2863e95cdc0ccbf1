#pragma once
// WaterEffect (object class 1016): an object placed in a level that shapes the water surface near
// it. Water boxes list the effects that act on them. Each effect carries one height record
// (WaterEffectData) of one of six kinds: wave, radial ripple, noise, displacement, vortex or
// helix (WaterEffectKinds.h). Every water point within an effect's reach keeps one slot for it,
// which the record fills when the point starts simulating and empties when it stops, and asks the
// record for a height offset at every simulation step; the point adds the offsets up.
//
// The effect's centre c is its position and R its radius; p is always the point's rest position.

#include "Common/object/PositionalObjects.h"

class Archive;
class WaterEffect;
class WaterPoint;

// A point's per-effect state: a weight, or a block the record owns. Pointer-sized, so that a
// record may keep a heap block in it.
union WaterEffectSlot
{
    f32 m_fWeight;
    void* m_pData;
};

class WaterEffectData
{
public:
    explicit WaterEffectData(WaterEffect* pEffect = nullptr) : m_pEffect(pEffect) {}
    virtual ~WaterEffectData() = default;
    WaterEffectData(const WaterEffectData&) = delete;
    WaterEffectData& operator=(const WaterEffectData&) = delete;

    // The record's fields in the archive's direction; version is the record's data version.
    virtual void Serialize(Archive& ar, u8 version) {}
    // The height offset of the point at the scene time (seconds), in world units.
    virtual f32 CalcHeight(WaterPoint& point, WaterEffectSlot& slot, f32 time) = 0;
    // True when the effect reaches the point: |c - p| < R.
    virtual bool IsWithinRange(WaterPoint& point);
    // Fills the point's slot: the weight 1 - |c - p| / R, 1 at the centre and 0 at the radius.
    virtual void InitBuf(WaterPoint& point, WaterEffectSlot& slot);
    // Empties the point's slot; a weight needs nothing.
    virtual void CleanupBuf(WaterPoint& point, WaterEffectSlot& slot) {}

    // The owning effect's centre and radius.
    Vector3 Centre() const;
    f32 Radius() const;
    // 1 - |c - p| / R.
    f32 Weight(const Vector3& p) const;

    WaterEffect* m_pEffect; // the owner, not counted
};

class WaterEffect : public PR_Object
{
    VEK_DECLARE_CLASS(WaterEffect)

public:
    // m_iType.
    enum : u8
    {
        KIND_WAVE,
        KIND_RADIAL,
        KIND_NOISE,
        KIND_DISPLACEMENT,
        KIND_VORTEX,
        KIND_HELIX,
        kKinds,
    };
    // The data versions of the records, newest (the one written) first.
    static constexpr u8 WaterEffectVersions[] = {4, 3, 2, 1, 0};
    // Levels from this scene version store the data version.
    static constexpr u16 kDataVersionScene = 21;

    // No record, kind 0, radius 0: the record comes from Serialize.
    WaterEffect();
    // Deletes the record.
    ~WaterEffect() override;

    // The positional record, the data version (from scene version 21), the radius, the kind
    // (u32) and the kind's record. A kind above 5 or a data version above 4 is refused: reported,
    // and the archive fails.
    void Serialize(Archive& ar) override;
    // A box whose corners are both the position: the centre of its bounds is the effect's centre.
    AxisAlignedBoundingBox CalculateBounds() override;
    // A new record of the kind in m_iType (replacing any record); false, and no record, for a kind
    // above 5.
    virtual bool CreateData();

    WaterEffectData* m_pData; // owned; null for an effect that moves nothing
    u8 m_iType;
    f32 m_fRadius;
};
