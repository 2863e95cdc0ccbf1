#pragma once
// PlayerLockonController (2030): the player's aim-and-lock. The player controller makes it when
// the lock-on command is pressed. While the command is held the camera looks from the
// character's eyes (its lock-on mode) along an aim the stick turns, and a ray from the eyes picks
// an entity that may be locked onto or a point of the landscape, shown by markers (a flare light
// on the entity, a projector light and particles on the land). When the command is let go the
// character locks onto the choice (the manipulate handshake for an entity, a landscape lock for
// land) and the camera follows again; with nothing chosen, or a tap while locked, the controller
// ends. A short tap locks onto whatever lies straight ahead.

#include "Common/base/Array.h"
#include "Common/manipulate/TargetLockonController.h"
#include "Common/particles/ParticleEmitter.h"
#include "Common/render/Light.h"
#include "Common/scene/Entity.h"

class Camera;

// The game file's lock-on constants; the game hands its own down when it starts.
struct LockonTuning
{
    f32 m_fCameraBlendInTime = 0.5f;  // seconds into the aim view
    f32 m_fCameraBlendOutTime = 0.5f; // and back to following
    f32 m_fMaxDistance = 12500.0f;    // the aim ray's length
    f32 m_fNonLinearity = 3.0f;       // the stick's exponent
    f32 m_fMaxYawRate = 3.14159265f;  // radians a second at full stick
    f32 m_fMaxPitchRate = 3.14159265f;
    f32 m_fMinPitch = -1.3962634f; // radians
    f32 m_fMaxPitch = 1.3962634f;
    f32 m_fProjectorRadius = 200.0f; // the land marker's cone
    f32 m_fFlareRadius = 200.0f;     // the entity marker's flare
    f32 m_fParticleBoxScale = 0.001f;
    f32 m_fRotateSpeed = 6.0f; // the markers' spin, degrees a second
};

class PlayerLockonController : public TargetLockonController
{
    VEK_DECLARE_CLASS(PlayerLockonController)

public:
    // The mapped command bits it reads.
    static constexpr u32 kLockonBit = 3;
    static constexpr u32 kDeadStickBit = 30;
    // A root ID that names no landscape point.
    static constexpr u32 kNoRoot = 0xFFFFFFFF;
    // The object variable of object flags, and the flag that lets the player lock onto an object.
    static constexpr int kObjectFlagsVar = 20;
    static constexpr u32 kLockable = 0x2;
    // The animated object's general flag while the lock-on effect is on it.
    static constexpr u32 GF_LOCKON_EFFECT = 0x40;
    // Record gates (chunk versions): a skipped byte below the first; the aim origin and whether
    // the aim was used from the second.
    static constexpr u16 kFirstNoSkippedByte = 94;
    static constexpr u16 kFirstAimRecord = 129;
    // The markers' files.
    static constexpr const char* kLandMaterial = "target.mat";
    static constexpr const char* kEntityMaterial = "targetentity.mat";
    static constexpr const char* kParticles = "lockon.prt";

    using TargetLockonController::Init;
    // Joins the actor unlocked and makes the markers, hidden.
    void Init(Handle<Actor> actor);
    // The choice the markers show: land, the entity and the land pose.
    void GetEffectTarget(bool& bLand, Handle<Entity>& hEntity, Pose& pose) override;

    // The step: aiming while the command is held, locking or ending when it is up, the markers.
    void PostAnimate(float dt) override;
    // Captures the local poses from the look-at bone up to the root's child.
    void CompositeDOF(DOFcompositor& dof) override;
    // With the root's matrix (index 1): the eye through the captured chain, the aim's origin.
    void CompositeMatrices(Matrix3* pMatrices, int index) override;
    // Re-targeting makes the object the choice too; other messages as the base.
    bool MessageProc(const VarMessage& msg, Var*& result) override;
    // Ends the entity effect, destroys the markers, stops the particles, leaves the chain and
    // destroys the lock.
    void Destroy() override;
    // The base form, then the choice, the aim and (129 on) the aim origin; the markers are made.
    void Serialize(Archive& ar) override;

    // The aim: starts where the character looks (or, locked, at what it is locked onto).
    void ChooseInitialRay();
    // Casts the aim ray and makes what it hits the choice.
    void FindLockOnTarget();
    // Makes the entity the choice, or with none the landscape point under rootID (kNoRoot: none).
    void SetTarget(Handle<Entity> entity, u32 rootID);
    // Switches the lock-on effect of the chosen entity on or off.
    void TargetEffect(bool bOn);
    // Makes the markers that are missing, the spin back at 0.
    void CreateLandLock();
    // The markers' spin and, on steps that render, their places.
    void AnimateLandLock(float dt);

    static LockonTuning sm_Tuning;

    u8 m_bAimed = 0;
    u8 m_bLandLock = 0;
    Handle<Entity> m_hTarget;
    Pose m_LandPose = Pose::I;
    f32 m_fYaw = 0.0f;
    f32 m_fPitch = 0.0f;
    Vector3 m_vAimOrigin = Vector3::Zero;
    ReAllocArray<Pose> m_aLookAtChain;
    f32 m_fSpin = 0.0f;
    Handle<Light> m_hLandMarker;
    Handle<Light> m_hEntityMarker;
    u8 m_bEntityMarkerShown = 0;
    Handle<ParticleEmitter> m_hEmitter;

private:
    // The step's reading of the command and the stick into the aim; the camera into the aim view.
    void Aim(float dt, Camera* camera);
    // The command is up: lock onto the choice or end; false when the controller ended.
    bool Release(Camera* camera);
    // The owner as an actor; null when it is none.
    Actor* OwnerActor() const;
    // The active camera of the controller's scene, or null.
    Camera* ActiveCamera() const;
    void ShowEntityLock();
    void ShowLandLock(u32 rootID);
    void HideLandLock();
    void PlaceEntityMarker(const Camera& camera);
    bool m_bBadLookAtReported = false;
};
