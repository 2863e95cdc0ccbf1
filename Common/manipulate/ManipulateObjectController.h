#pragma once
// The actor side of a manipulation. ManipulateObjectController (2003) is an actor's ticket into
// one table of the ManipulateAnimController on the object it manipulates: the object decides
// where the actor stands, what it plays and when everybody starts. On an object without one it
// reports the object's root position and the anchor mask it was given. ManipulateLandscapeController
// (2038) holds a point of the landscape the actor is locked onto.

#include "Common/actor/ManipulateController.h"
#include "Common/base/Flags.h"

class BaseObject;
class ManipulateAnimController;

class ManipulateObjectController : public ManipulateController
{
    VEK_DECLARE_CLASS(ManipulateObjectController)

public:
    // m_Flags.
    enum : u16
    {
        MOCF_CURRENT = 0x1,    // the actor has committed (SetCurrent or Start)
        MOCF_HOLD = 0x2,       // an order holds the start back when the actor arrives
        MOCF_DEFERRED = 0x4,   // a start was refused while held
        MOCF_KEEPLOCKON = 0x8, // destroying it leaves the actor's lock-ons alone
    };
    static constexpr u16 kNoAnchor = 0xFFFF;
    static constexpr u16 kNoTable = 0xFFFF;
    // Record gates (scene versions): below the first nothing is stored; from kFirstTableRecord the
    // anchor, flags and table; from kFirstAnchorMaskRecord the anchor mask.
    static constexpr u16 kFirstRecord = 116;
    static constexpr u16 kFirstTableRecord = 120;
    static constexpr u16 kFirstAnchorMaskRecord = 123;
    // Seconds the actor blends into a manipulation animation.
    static constexpr f32 kBlendTime = 0.25f;

    // Joins the actor; the object and its table; with an animation its start position, else the
    // object's root position.
    void Init(Handle<Actor> actor, Handle<BaseObject> object, s16 anim, u16 table);
    // The animation, and where the actor's anchor must be to start it: the object's table knows
    // (the anchor too), else the object's root position.
    void SetAnimation(s16 anim);
    // The anchors reported for an object without a manipulation table.
    void SetAnchorMask(u32 mask) override { m_dwAnchors = mask; }
    void Hold() override { m_Flags.SetFlags(MOCF_HOLD); }
    Handle<ControlledObject> GetManipObject() const override;
    // The AI's commitment: readies the slot with the actor's transition and, unless bWaitOnly,
    // asks to start.
    void Start(bool bWaitOnly) override;

    // The object's table may change to the one whose start lies nearest vFrom.
    void GetHeading(ManipulateHeadingInfo& info, const Vector3& vFrom) override;
    void GetManipulateInfo(ManipulateInfo& info) override;
    // Marks it current; with bReady the slot is marked ready (the actor already blends in).
    void SetCurrent(bool bReady) override;
    bool IsCurrent() const override { return m_Flags.TestFlags(MOCF_CURRENT) != 0; }
    void Manipulate() override;
    // Leaves the object's table (which may end the manipulation), drops the actor's lock-ons
    // that hold it unless told to keep them, then leaves the chain.
    void Destroy() override;
    // Below scene version 116 an old form that is reported and not read; versions 116-119 hold no
    // table, and load naming none.
    void Serialize(Archive& ar) override;

    Handle<BaseObject> m_hManipObject;
    s16 m_nAnim = -1;
    u16 m_nTable = kNoTable;
    Vector3 m_vPos = Vector3::Zero;
    u16 m_nAnchor = kNoAnchor;
    Flags16 m_Flags{0};
    u32 m_dwAnchors = 0;

private:
    // The object's manipulate-anim controller, or null.
    ManipulateAnimController* ObjectMAC() const;
    // The object's root position: its first bone when animated, else its pose's position.
    Vector3 RootPosition() const;
    // A start from the actor or the AI, refused (the actor pauses) while held or while the
    // object waits for others.
    void ManipulateInternal(ManipulateAnimController& mac, bool bFromActor);
};

class ManipulateLandscapeController : public ManipulateController
{
    VEK_DECLARE_CLASS(ManipulateLandscapeController)

public:
    static constexpr u32 MLCF_CURRENT = 0x1;
    // Levels of this scene version and later store the flags.
    static constexpr u16 kFirstFlagsRecord = 128;

    // Joins the actor, locked onto the pose.
    void Init(Handle<Actor> actor, const Pose& pose);
    // The point, and no anchor.
    void GetHeading(ManipulateHeadingInfo& info, const Vector3& vFrom) override;
    // No animation; the other fields are left.
    void GetManipulateInfo(ManipulateInfo& info) override { info.m_nAnim = -1; }
    // Marks it current whatever the argument.
    void SetCurrent(bool) override { m_Flags.SetFlags(MLCF_CURRENT); }
    bool IsCurrent() const override { return m_Flags.TestFlags(MLCF_CURRENT) != 0; }
    void Manipulate() override {}
    void Serialize(Archive& ar) override;

    Pose m_Pose = Pose::I;
    Flags m_Flags{0};
};
