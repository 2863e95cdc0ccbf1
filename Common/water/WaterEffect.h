#pragma once
// What the water points need of the water effects that move them. A water box lists the effects
// that act on it; each effect object carries one height record (WaterEffectData), which every
// point within its reach asks for a height at every simulation step. The point keeps one slot
// per effect in reach, which the record fills and empties.
//
// This is the contract only: the effect objects of level files, their records and the six kinds
// of height come with the water effects, and until then no effect resolves and every point rests
// at height 0.

#include "Common/object/PositionalObjects.h"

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
    virtual ~WaterEffectData() = default;

    // The height offset of the point at the scene time (seconds), in world units.
    virtual f32 CalcHeight(WaterPoint& point, WaterEffectSlot& slot, f32 time) = 0;
    // True when the effect reaches the point.
    virtual bool IsWithinRange(WaterPoint& point) = 0;
    // Fills and empties the point's slot for the effect.
    virtual void InitBuf(WaterPoint& point, WaterEffectSlot& slot) {}
    virtual void CleanupBuf(WaterPoint& point, WaterEffectSlot& slot) {}
};

class WaterEffect : public PR_Object
{
    VEK_DECLARE_ABSTRACT_CLASS(WaterEffect)

public:
    WaterEffect() : m_pData(nullptr) {}
    // Deletes the record.
    ~WaterEffect() override;

    WaterEffectData* m_pData; // owned; null for an effect that moves nothing
};
