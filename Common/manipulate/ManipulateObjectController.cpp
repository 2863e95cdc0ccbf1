/*
 * Joins an actor to one table of the ManipulateAnimController on the object it manipulates, and
 * holds a landscape point for the other controller kind. A typical path is Init, then GetHeading,
 * which may switch to the table and animation nearest the actor, then SetCurrent or Start to ready
 * the slot, then Manipulate to ask for the start, and Destroy to leave the slot. Every call
 * reaches the object's controller through ObjectMAC and does nothing when it is null. The
 * landscape controller only reports its stored pose.
 */
#include "Common/manipulate/ManipulateObjectController.h"

#include "Common/actor/Actor.h"
#include "Common/base/Diagnostics.h"
#include "Common/manipulate/ManipulateAnimController.h"

VEK_DEFINE_CLASS(ManipulateObjectController, ManipulateController, CLASS_MANIPULATE_OBJECT_CONTROLLER,
                 "ManipulateObjectController")
VEK_DEFINE_CLASS(ManipulateLandscapeController, ManipulateController, CLASS_MANIPULATE_LANDSCAPE_CONTROLLER,
                 "ManipulateLandscapeController")

namespace
{
// The owner as an actor handle; this is the participant identity passed in every call to the
// object's tables.
Handle<Actor> OwnerActor(const BaseController& c)
{
    Handle<Actor> actor;
    actor = c.GetOwner();
    return actor;
}
}

// ---------------------------------------------------------------------------------------------
// An object's manipulation

void ManipulateObjectController::Init(Handle<Actor> actor, Handle<BaseObject> object, s16 anim, u16 table)
{
    ManipulateController::Init(actor);
    m_hManipObject = object;
    m_nTable = table;
    if (anim != -1)
        SetAnimation(anim);
    else
        m_vPos = RootPosition();
}

ManipulateAnimController* ManipulateObjectController::ObjectMAC() const
{
    // A null or destroyed object, or an object with no manipulate-anim controller, yields null,
    // and callers then fall back to root positions or do nothing.
    if (m_hManipObject.IsNull() || m_hManipObject->IsDestroyed())
        return nullptr;
    const Handle<BaseController> mac = m_hManipObject->GetController(CLASS_MANIPULATE_ANIM_CONTROLLER);
    return mac.IsValid() ? static_cast<ManipulateAnimController*>(mac.Ptr()) : nullptr;
}

Vector3 ManipulateObjectController::RootPosition() const
{
    // With no object, the last stored position stands.
    if (m_hManipObject.IsNull())
        return m_vPos;
    if (m_hManipObject->IsA(CLASSOF(AnimObject)))
        if (const Matrix3* bones = static_cast<AnimObject&>(*m_hManipObject).Matrices())
            return bones[0].GetTranslation();
    return m_hManipObject->Transform().Pos;
}

void ManipulateObjectController::SetAnimation(s16 anim)
{
    m_nAnim = anim;
    u32 anchor = 0;
    Vector3 position;
    // GetPosition fails when the table or positioned slot is missing; the u32 anchor is narrowed,
    // so 0xFFFF becomes kNoAnchor.
    if (ManipulateAnimController* mac = ObjectMAC(); mac && mac->GetPosition(m_nTable, OwnerActor(*this), anchor, position))
    {
        m_vPos = position;
        m_nAnchor = u16(anchor);
        return;
    }
    m_vPos = RootPosition();
}

Handle<ControlledObject> ManipulateObjectController::GetManipObject() const
{
    return Handle<ControlledObject>(m_hManipObject);
}

void ManipulateObjectController::GetHeading(ManipulateHeadingInfo& info, const Vector3& vFrom)
{
    if (m_hManipObject.IsValid())
    {
        if (ManipulateAnimController* mac = ObjectMAC())
        {
            // FindAnimation may rewrite m_nTable to the table whose slot start lies nearest vFrom;
            // with no match it gives -1 and table 0xFFFF, so SetAnimation falls back to the root
            // position.
            SetAnimation(mac->FindAnimation(Handle<AnimObject>(OwnerActor(*this)), m_nTable, vFrom));
            info.m_vPos = m_vPos;
            // One bit per anchor: anchor 3 gives 0x8; no anchor, or an anchor of 32 or more, gives
            // an empty mask.
            info.m_dwAnchors = m_nAnchor != kNoAnchor && m_nAnchor < 32 ? 1u << m_nAnchor : 0u;
            return;
        }
        // Without a table the reported anchors are those given by SetAnchorMask.
        m_vPos = RootPosition();
    }
    info.m_vPos = m_vPos;
    info.m_dwAnchors = m_dwAnchors;
}

void ManipulateObjectController::GetManipulateInfo(ManipulateInfo& info)
{
    info.m_nAnim = -1;
    const ManipulateAnimController* mac = ObjectMAC();
    if (!mac)
        return;
    info.m_nAnim = mac->GetAnimation(Handle<AnimObject>(OwnerActor(*this)), m_nTable);
    // kNoTable (0xFFFF) is never below the table count, so the pose is then left as it was.
    if (const ManipulateAnimController::Table* table = m_nTable < mac->m_aTables.Count() ? &mac->m_aTables[m_nTable] : nullptr)
        mac->TableCenterPose(*table, info.m_Pose);
    info.m_fBlendTime = kBlendTime;
}

void ManipulateObjectController::SetCurrent(bool bReady)
{
    m_Flags.SetFlags(MOCF_CURRENT);
    if (!bReady)
        return;
    // No transition is sent, because the actor is already blending in.
    if (ManipulateAnimController* mac = ObjectMAC())
        mac->Ready(OwnerActor(*this), m_nTable, Handle<BaseController>(this), false);
}

void ManipulateObjectController::Start(bool bWaitOnly)
{
    // An earlier hold or refusal does not carry into this commitment.
    m_Flags.ClearFlags(MOCF_HOLD | MOCF_DEFERRED);
    ManipulateAnimController* mac = ObjectMAC();
    if (!mac)
        return;
    m_Flags.SetFlags(MOCF_CURRENT);
    // Holds a reference to the object's controller while Ready and the start run.
    const Handle<BaseController> keep(mac);
    // The start is requested only once every actor slot is ready.
    if (mac->Ready(OwnerActor(*this), m_nTable, Handle<BaseController>(this), true) && !bWaitOnly)
        ManipulateInternal(*mac, false);
}

void ManipulateObjectController::Manipulate()
{
    if (ManipulateAnimController* mac = ObjectMAC())
    {
        const Handle<BaseController> keep(mac);
        ManipulateInternal(*mac, true);
    }
}

void ManipulateObjectController::ManipulateInternal(ManipulateAnimController& mac, bool bFromActor)
{
    bool bStarted = false;
    // While held, the refused start is only recorded; Start clears both flags.
    if (m_Flags.TestFlags(MOCF_HOLD))
        m_Flags.SetFlags(MOCF_DEFERRED);
    else
        bStarted = mac.Manipulate(OwnerActor(*this), m_nTable, bFromActor);
    if (bStarted)
        return;
    // The actor holds its last frame until the manipulation starts and plays it a new animation.
    if (const Handle<Actor> actor = OwnerActor(*this); actor.IsValid())
        actor->mMajorAnim.mFlags.SetFlags(AnimContext::Held);
}

void ManipulateObjectController::Destroy()
{
    const Handle<Actor> owner = OwnerActor(*this);
    // Keeps this controller alive through ActorQuit and AnimEnd, which may release it.
    const Handle<BaseController> self = KeepAlive();
    if (m_hManipObject.IsValid())
    {
        ManipulateAnimController* mac = ObjectMAC();
        const Handle<BaseController> keep(mac);
        // Cleared before quitting, so any call back into this controller during the quit finds no
        // object controller.
        m_hManipObject.SetHandle(nullptr);
        if (mac)
        {
            // The actor carries the object's manipulation itself: its end ends the manipulation.
            const bool bOwnsIt = owner.IsValid() && mac->GetOwner().Ptr() == owner.Ptr();
            mac->ActorQuit(m_nTable, owner);
            if (bOwnsIt)
                mac->AnimEnd();
        }
    }
    if (!m_Flags.TestFlags(MOCF_KEEPLOCKON))
        ManipulateAnimController::RemoveLockon(Handle<AnimObject>(owner), Handle<ManipulateObjectController>(this));
    BaseController::Destroy();
}

void ManipulateObjectController::Serialize(Archive& ar)
{
    const u16 version = ar.Version();
    if (version < kFirstRecord)
    {
        // Nothing is read, so every field keeps its default.
        AssertDialog("!\"ManipulateController existed somewhere, Serialization needs to be converted, tell Pellam.\"",
                     "ManipulateController", 103);
        return;
    }
    ManipulateController::Serialize(ar);
    // Emptied first so the loaded handle does not keep a previous object.
    if (ar.IsLoading())
        m_hManipObject.SetHandle(nullptr);
    m_hManipObject.Serialize(ar);
    ar.Serialize(m_nAnim);
    m_vPos.Serialize(ar);
    if (version < kFirstTableRecord)
    {
        // These forms store the anchor as a u32 and nothing after it; a load names no table, flags
        // or anchor mask.
        u32 anchor = m_nAnchor;
        ar.Serialize(anchor);
        if (ar.IsLoading())
        {
            m_nAnchor = u16(anchor);
            m_Flags = Flags16(0);
            m_nTable = kNoTable;
            m_dwAnchors = 0;
        }
        return;
    }
    ar.Serialize(m_nAnchor);
    m_Flags.Serialize(ar);
    ar.Serialize(m_nTable);
    if (version >= kFirstAnchorMaskRecord)
        ar.Serialize(m_dwAnchors);
    else if (ar.IsLoading())
        m_dwAnchors = 0;
}

// ---------------------------------------------------------------------------------------------
// A point of the landscape

void ManipulateLandscapeController::Init(Handle<Actor> actor, const Pose& pose)
{
    ManipulateController::Init(actor);
    m_Pose = pose;
    // Starts not current.
    m_Flags = Flags(0);
}

void ManipulateLandscapeController::GetHeading(ManipulateHeadingInfo& info, const Vector3&)
{
    info.m_vPos = m_Pose.Pos;
    info.m_dwAnchors = 0;
}

void ManipulateLandscapeController::Serialize(Archive& ar)
{
    ManipulateController::Serialize(ar);
    m_Pose.Pos.Serialize(ar);
    m_Pose.Qrot.Serialize(ar);
    // Records before version 128 load as not current.
    if (ar.Version() >= kFirstFlagsRecord)
        m_Flags.Serialize(ar);
    else if (ar.IsLoading())
        m_Flags = Flags(0);
}
