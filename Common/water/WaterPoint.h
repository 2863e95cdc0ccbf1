#pragma once
// WaterPoint: one vertex of a water surface, shared by every plane and mesh node that uses it.
// Its height is the sum of the heights its box's effects give it, clamped to the box's amplitude,
// and it moves along its rest normal by that height. Corner and centre points of planes are
// always real. A point a mesh adds when it subdivides has two parents: virtual, it sits at their
// midpoint with no effects of its own; real, it moves by its own effects. Refining and coarsening
// fade a point between the two over 63 simulation steps (its virtual blend), so the surface never
// jumps. Its simulated position, normal, environment-map coordinates and lit colour are computed
// when asked for, at most once a frame, behind dirty bits.
//
// Every point is registered in the scene's point store (WaterGeometry) for its whole life,
// belongs to one plane at a time and is deleted by the last plane or mesh node that uses it.

#include "Common/base/HeapObject.h"
#include "Common/base/Types.h"
#include "Common/math/Vector.h"
#include "Common/water/WaterEffect.h"

class WaterPlane;

// An effect that reaches a point, with the point's slot for it. The effect is not counted: it
// lives in the box's effect list.
struct WaterPointEffect
{
    WaterEffect* m_pEffect;
    WaterEffectSlot m_Slot;
};

class WaterPoint : public HeapObject
{
public:
    enum : u8
    {
        POINT_PHASE_IN = 0x04,         // fading towards real
        POINT_PHASE_OUT = 0x08,        // fading towards virtual
        POINT_SIM_NORMAL_DIRTY = 0x10, // m_vSimNormal is out of date
        POINT_SIM_POS_DIRTY = 0x20,    // m_vSimPos is out of date
        POINT_ENV_TEX_DIRTY = 0x40,    // m_vTex is out of date
        POINT_PRELIGHT_DIRTY = 0x80,   // m_vColor holds the unlit colour, not yet lit
    };
    // The virtual blend of a real point.
    static constexpr u8 iVirtualMax = 63;
    // The store index of a point no store holds.
    static constexpr u16 kNoIndex = 0xFFFF;

    // Registered in the plane's store. Without a first parent the point is real and collects
    // its effects; with parents it starts virtual. All derived values start dirty.
    WaterPoint(WaterPlane* pPlane, const Vector3& vPos, WaterPoint* pParentA, WaterPoint* pParentB);
    // Leaves the store and releases its effects.
    ~WaterPoint();
    WaterPoint(const WaterPoint&) = delete;
    WaterPoint& operator=(const WaterPoint&) = delete;

    // The effects of the plane's box that reach the point, each with its slot filled. The point
    // must hold none ("m_iEffectCount == 0").
    void CalcEffects();
    // Releases every effect slot and the list.
    void FreeEffects();
    // One step of a running fade; a fade out that ends releases the effects.
    void Update();
    // height := the sum of the effects' heights at the time, clamped to the box's amplitude
    // unless it is exactly 0; marks the position and normal dirty unless keepDirty.
    void Simulate(f32 time, f32& height, bool keepDirty);
    // Starts a fade towards virtual or real (nothing when the point is already there). A fade
    // towards real from virtual takes the first step at once and collects the effects.
    void Virtualize(bool toVirtual);
    // Hands the point to another plane; from a plane to none it leaves the store, from none to a
    // plane it joins that plane's store; to a plane of another box it takes that box's effects.
    void SetPlane(WaterPlane* pPlane);

    // The derived values, each brought up to date (parents first) and its dirty bit cleared.
    void CalcBlendSimPosition();
    void CalcSimNormal();
    void CalcBlendTexture();
    void CalcPreLight();
    const Vector3& GetBlendSimPosition();
    const Vector3& GetSimNormal();
    // Where the point will be at a (future) time, without changing it.
    Vector3 GetPredictSimPosition(f32 time);

    // The virtual weight w = blend x (1/63), 0 virtual to 1 real.
    f32 VirtualWeight() const { return f32(m_iVirtualBlend) * (1.0f / f32(iVirtualMax)); }
    bool IsVirtual() const { return m_iVirtualBlend == 0; }
    bool IsPhaseIn() const { return (m_Flags & POINT_PHASE_IN) != 0; }
    bool IsPhaseOut() const { return (m_Flags & POINT_PHASE_OUT) != 0; }
    bool TestFlags(u8 flags) const { return (m_Flags & flags) != 0; }
    void SetFlags(u8 flags) { m_Flags |= flags; }
    void ClearFlags(u8 flags) { m_Flags &= u8(~flags); }
    // The mesh nodes holding the point as an edge midpoint (at most 2); the mesh counts them.
    u8 GetRef() const { return m_nRef; }
    void AddRef() { ++m_nRef; }
    void ReleaseRef() { --m_nRef; }
    u16 GetIndex() const { return m_iIndex; }
    WaterPlane* GetPlane() const { return m_pPlane; }
    WaterPoint* GetParent(int i) const { return m_pParent[i]; }
    u8 GetEffectCount() const { return m_iEffectCount; }

    u8 m_Flags;
    Vector3 m_vPos;       // rest position
    Vector3 m_vSimPos;    // simulated position
    Vector2 m_vTex;       // environment-map coordinates
    Vector4 m_vColor;     // the unlit colour the mesh writes; the lit colour once lit
    Vector3 m_vNormal;    // rest normal, the direction the point moves in (set by the planes)
    Vector3 m_vSimNormal; // normal of the simulated surface
    f32 m_fHeight;        // summed and clamped height of the last simulation
    WaterPointEffect* m_paEffect; // owned; null when empty
    u8 m_iEffectCount;
    WaterPlane* m_pPlane; // owner; null only while the point is being released
    u16 m_iIndex;         // slot in the store
    u8 m_iVirtualBlend;   // 0 virtual .. 63 real
    WaterPoint* m_pParent[2];
    u8 m_nRef;
    u16 m_iRenderStamp; // the render index of the plane that last gave it a local index
    u16 m_iLocalIndex;  // its row in the store's texture records for that plane

private:
    // The effects' summed height at the time, clamped to the amplitude when not exactly 0.
    f32 EffectHeight(f32 time);
    // The displaced rest position pos + normal x height.
    Vector3 DisplacedPosition(f32 height) const { return m_vPos + m_vNormal * height; }
    // Registers in the plane's store, or leaves the point without an index when the store is full.
    void JoinStore();
    void LeaveStore();
};
