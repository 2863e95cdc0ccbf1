#pragma once
// WaterController (controller class 2020): the behaviour of one water box. It builds the box's
// water planes when the box is first drawn, keeps them while the box is seen, frees their meshes
// after 50 frames unseen and the planes themselves after more than 100, runs the surface
// simulation of all the scene's water points once per frame, hands its planes to the scene's
// water set for drawing, and answers ray queries and volume-box morphs.
//
// Every box makes its own controller; levels store none (the scene's writer leaves it out).

#include "Common/math/Vector.h"
#include "Common/object/BaseController.h"

class RayCollisionContext;
class Scene;
class VolumeBoxMorph;
class WaterPlane;
class WaterSet;
class WaterVolumeBox;
struct WaterTrack;

class WaterController : public BaseController
{
    VEK_DECLARE_CLASS(WaterController)

public:
    // m_State bits.
    enum : u8
    {
        WC_CONSTRUCTED = 0x01,   // the planes exist
        WC_ACTIVE = 0x02,        // the box takes part in animation and the water set counts it
        WC_RENDERED = 0x04,      // the planes have meshes and are drawn
        WC_CLIPPED = 0x40,       // the box crossed a view-frustum plane this frame
        WC_LIGHT_PENDING = 0x80, // the lights are set up before this controller's planes are drawn
    };
    // Frames unseen after which the meshes are freed, and beyond which the planes may go (checked
    // every kMeshFrames frames).
    static constexpr u32 kMeshFrames = 50;
    static constexpr u32 kPlaneFrames = 100;
    static constexpr int kFaces = 6;

    WaterController();
    ~WaterController() override;

    // Levels store no water controller: at version 34 or later this is reported. The base record,
    // then below version 25 an old water box record, read into a box made for it.
    void Serialize(Archive& ar) override;
    // One micro-step: leaves the animation list while not active; the level-of-detail upkeep;
    // the last active controller of the frame's last micro-step simulates every water point.
    void Animate(float dt) override;
    // Frees the planes, leaves the water set's count, then the base steps.
    void Destroy() override;

    // The box is seen this frame (clipFlags: the view planes it crosses): it joins the animation,
    // gets its meshes and is queued for drawing.
    void Render(unsigned long clipFlags);
    // The box has joined a scene: its water set, and "last drawn now".
    void NewScene();
    // Makes (building planes here and on the neighbours first) or frees the planes' meshes.
    void StartRendering(bool on);
    // A plane for each water face with data.
    void ConstructAllPlanes();
    // Every neighbour without planes builds them, so that shared edges exist on both sides.
    void ConstructPlanesOnAdjacentBoxes();
    // No neighbour is drawn and no running morph holds a plane.
    bool IsSafeToDestroyAllPlanes() const;
    void DestroyAllPlanes();
    // Frees what frames unseen allow, then the planes' level-of-detail upkeep.
    void IdleProcess();
    // The planes' ray test; a first-hit query ends at the first plane hit.
    bool Collide(RayCollisionContext& ctx);

    // Surface tracking for floating actors: the point pos on mesh m of face f's plane as a track,
    // then the surface at a track, from the plane. False, the output untouched, while the
    // planes are not built or the face has none.
    bool GetWaterTrack(const Vector3& pos, u8 face, u8 mesh, WaterTrack& track) const;
    bool GetWaterTrackSurface(const WaterTrack& track, Vector3& out, f32 predictTime) const;

    // Run by the scene's volume-box morphs (installed into WaterMorphHooks): the four passes of
    // the planes that follow the morph, and the release of the morph's list.
    static void Morph(VolumeBoxMorph* pMorph);
    static void EndMorph(VolumeBoxMorph* pMorph);

    bool IsConstructed() const { return (m_State & WC_CONSTRUCTED) != 0; }
    bool IsRendered() const { return (m_State & WC_RENDERED) != 0; }
    bool IsActive() const { return (m_State & WC_ACTIVE) != 0; }
    bool TestState(u8 bits) const { return (m_State & bits) != 0; }
    void SetState(u8 bits) { m_State |= bits; }
    void ClearState(u8 bits) { m_State &= u8(~bits); }
    void SetState(u8 bits, bool on) { on ? SetState(bits) : ClearState(bits); }
    // The owner as a water box; null when detached.
    WaterVolumeBox* Box() const;
    WaterPlane* GetPlane(int face) const { return face >= 0 && face < kFaces ? m_apPlane[face] : nullptr; }

    u8 m_State;
    WaterPlane* m_apPlane[kFaces]; // owned; null for a face without a plane
    WaterSet* m_pWaterSet;
    u32 m_dwLastRenderFrame; // the scene's m_nFrame when the box was last drawn
    WaterController* m_pNext; // link in the water set's lists of this frame

    // The simulation countdown, shared by every controller of every scene.
    static u16 iCountDown;
    // A debug switch nothing sets: planes also draw their meshes' debug views.
    static bool sm_bDebugRender;
    // Scale of the level-of-detail split threshold; nothing changes it.
    static f32 sm_fLodBias;

private:
    Scene* OwnerScene() const;
    // The box leaves the animation list and the water set's count.
    void Deactivate();
    // The box an old controller record carries, kept until the controller goes so that the
    // handles read into it are bound into live memory.
    Handle<WaterVolumeBox> m_hLegacyBox;
};
