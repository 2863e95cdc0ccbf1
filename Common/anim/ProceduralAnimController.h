#pragma once
// ProceduralAnimController: the controllers that bend a chain of bones at run time, after the
// animations have been composed, while the owner builds its bone matrices: the torso twist (the
// spine follows the actor's direction), the look-at and the point-at (PACWithTarget.h). Each has a
// clock, a weight that blends in and out, and copies its chain, limits and turn speeds from the
// owner's skeleton (one settings record per class, class ID + 500). Requests make them through
// CreatePAC and Init.

#include "Common/object/BaseController.h"

class AnimObject;
class Archive;
class BasePACInfo;
class Skeleton;
struct ProceduralAnimRequester;

class ProceduralAnimController : public BaseController
{
    VEK_DECLARE_CLASS(ProceduralAnimController)

    // The kinds a request names, as indices into these tables.
    static constexpr int sm_nProceduralAnimCount = 3;
    static const u32 sm_adwProceduralAnimIDs[sm_nProceduralAnimCount];
    static const u32 sm_iRelativePriority[sm_nProceduralAnimCount];
    // The settings record of a controller class has its class ID plus this.
    static constexpr u32 kInfoClassOffset = 500;

    static bool IsClassIDPAC(u32 dwClassID);
    // A new controller of the kind (0-2); null for any other kind.
    static Handle<ProceduralAnimController> CreatePAC(int kind);

    // Attaches the controller to owner at its kind's priority and takes the request. False (the
    // caller destroys the controller) when the owner's skeleton has no settings for the class or
    // the settings name bones the skeleton lacks.
    bool Init(Handle<AnimObject> owner, const ProceduralAnimRequester& r);
    // Starts the fade: t > 0 sets the fade time, 0 ends the controller at once, t < 0 keeps the
    // fade time. During the blend-in the fade starts from the weight reached.
    void BlendOut(f32 t);
    // Runs the clock and the blend envelope; destroys the controller once it has faded.
    void Animate(float dt) override;
    // Bends bone b of the chain (every bone passes here in build order); only on an actor.
    void CompositeMatrices(Matrix3* pMatrices, int b) final;
    // Takes the chain's ends from the settings record of the owner's skeleton (mirrored when
    // asked); null when the skeleton has none.
    const BasePACInfo* UpdateBoneInfo();
    void Serialize(Archive& ar) override;
    // After a level is read and bound: a controller read before it had an owner takes its chain
    // and settings now (its stored turning state is kept when it fits the chain).
    void Fixup(Archive& ar) override;

    // The owner as an animated object; null while unattached.
    AnimObject* Owner() const;
    // The clock has passed the fade: the controller no longer touches the bones.
    bool IsFinished() const;
    bool IsFading() const { return m_fDuration >= 0.0f && m_fTime > m_fDuration; }

    // The version of the state record written.
    static constexpr u8 kRecordVersion = 1;

    u8 m_nKind = 0;
    u8 m_bMirror = 0;
    f32 m_fSpeed = 1.0f;
    f32 m_fDuration = -1.0f; // any negative value: until blended out
    f32 m_fBlendInTime = 0.0f;
    f32 m_fBlendOutTime = 0.0f;
    f32 m_fTargetWeight = 1.0f;
    f32 m_fWeight = 0.0f;
    f32 m_fTime = 0.0f; // negative while blending in
    s16 m_nFirstBone = 0;
    s16 m_nLastBone = 0;
    s32 m_nChainLength = 0;

protected:
    // What each class takes from the request and from its settings record; false refuses it.
    virtual bool PACInit(const ProceduralAnimRequester& r) { return true; }
    virtual bool PACInitInfo(const BasePACInfo* info) { return true; }
    // Sees every bone's matrix before the chain test (reference matrices).
    virtual void PACCompositeMatricesPeek(Matrix3* pMatrices, int b) {}
    // Bends chain link i (0 the first bone), bone b.
    virtual void PACCompositeMatricesLink(Matrix3* pMatrices, int b, int i) {}
    // The chain and the class's settings from the owner's skeleton, checked (at the start, after
    // a state record is read, when the owner changes skeleton); false (no chain, so no bone is
    // bent) when the skeleton has no settings or they do not fit it.
    bool TakeChain();
    // A bone index of the owner's skeleton; reports one outside it.
    static bool ValidBone(const Skeleton& s, int bone, const char* what);

private:
    // The chain's bones exist and the last lies below (or is) the first: sets m_nChainLength to
    // the number of links (0 and a report when not).
    bool FitChain();

    int m_nChainSkeleton = -1; // the skeleton the chain was taken from
};

// The torso twist: each spine link turns its world yaw part of the way towards the actor's
// heading plus a twist that follows the actor's direction at a limited speed.
class PACTorsoTwist : public ProceduralAnimController
{
    VEK_DECLARE_CLASS(PACTorsoTwist)

    // The actor's answer: the heading (the heading bone's yaw) and the wanted twist; false while
    // the actor has none. The actor installs it at start-up; without it the twist keeps its aim.
    typedef bool (*TorsoTwistSource)(AnimObject& owner, f32& heading, f32& twist);
    static void InstallTorsoTwistSource(TorsoTwistSource fn) { sm_pfnTorsoTwist = fn; }

    void Animate(float dt) override;
    void Serialize(Archive& ar) override;

    f32 m_fMaxTwist = 0.0f;
    f32 m_fTwistSpeed = 0.0f;
    f32 m_fTwistExtra = 0.0f; // kept from the settings; nothing reads it
    s16 m_nHeadingBone = 0;
    f32 m_fElapsed = 0.0f; // since the twist was last updated
    f32 m_fTargetYaw = 0.0f;
    f32 m_fTwist = 0.0f; // relative to the heading

protected:
    bool PACInitInfo(const BasePACInfo* info) override;
    void PACCompositeMatricesLink(Matrix3* pMatrices, int b, int i) override;

private:
    // Moves the twist towards the actor's at most the twist speed times the elapsed time.
    void UpdateTwist();

    static TorsoTwistSource sm_pfnTorsoTwist;
};

// Angle helpers of the procedural controllers.
namespace pac
{
// Below lo gives lo, else above hi gives hi.
inline f32 Limit(f32 v, f32 lo, f32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Works on a bone matrix at unit scale, giving its scale back when it goes.
struct UnitScale
{
    explicit UnitScale(Matrix3& m);
    ~UnitScale();
    UnitScale(const UnitScale&) = delete;
    UnitScale& operator=(const UnitScale&) = delete;

    Matrix3& m_M;
    f32 m_fScale;
};
}
