// The actor's messages: what scripts, time bars, triggers, the lock-on and manipulation
// controllers and the AI ask of an actor. Every message listed here is taken, whether or not it
// changes anything (a parameter that is missing or of another kind reads as its kind's default);
// every other message goes to the entity.

#include "Common/actor/Actor.h"
#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/Interruption.h"
#include "Common/anim/AnimObjectRequester.h"
#include "Common/anim/ManipulationServices.h"
#include "Common/anim/Skeleton.h"
#include "Common/input/InputController.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"

namespace
{
enum : u32
{
    kMsgLeaveCarrier = 0x1001C,     // none: let go of what carries the actor
    kMsgPlayerOn = 0x80001,         // none: the player's controller drives the actor
    kMsgPlayerOff = 0x80002,        // none: the AI drives it
    kMsgWarpToPosition = 0x80003,   // VarVector3
    kMsgOverlay = 0x80004,          // [anim, blend in, blend out, weight, mirror, speed, priority, additive]
    kMsgLookAt = 0x80006,           // [duration, blend in, blend out, weight, speed, target, point << 16]
    kMsgWarpToPose = 0x80007,       // VarPose
    kMsgForceAnimation = 0x8000A,   // [anim, transition time]
    kMsgStickInZone = 0x8000D,      // VarInt: skeleton << 16 | map << 8 | zone; answered VarBool
    kMsgGetAttributes = 0x8000E,    // answered VarAttribute
    kMsgSetAttributeWord = 0x8000F, // VarFlags: the low 32 attributes, the others cleared
    kMsgPointAt = 0x80013,          // [duration, blend in, blend out, weight, speed, mirror, target, point << 16]
    kMsgSetAttributes = 0x80014,    // VarAttribute, and the four after it
    kMsgClearAttributes = 0x80015,
    kMsgToggleAttributes = 0x80016,
    kMsgTestAttributes = 0x80017,   // answered VarBool: every given attribute is set
    kMsgInvertAttributes = 0x80018, // none
    kMsgClearAllAttributes = 0x80019,
    kMsgReplaceAttributes = 0x8001A,
    kMsgLeadGroup = 0xB000F,        // none
    kMsgStopLeading = 0xB0010,      // none
};

// An anchor that no longer stands on what carried the actor: unsupported and unlinked.
void Unsupport(ActorAnchor* pAnchor)
{
    if (!pAnchor)
        return;
    pAnchor->m_Flags.SetFlags(ActorAnchor::UNSUPPORTED);
    pAnchor->m_Flags.ClearFlags(ActorAnchor::LINKED);
}

int ElementCount(const VarMessage& msg)
{
    const VarArray* pArray = msg.m_pParam ? msg.m_pParam->As<VarArray>() : nullptr;
    return pArray ? pArray->Count() : 0;
}

OverlayAnimRequester OverlayRequest(const Handle<ControlledObject>& self, const VarMessage& msg)
{
    OverlayAnimRequester r;
    r.m_nAnim = VarAnim(self, msg, 0).m_nAnim;
    r.m_fSpeed = VarFloat(self, msg, 5).m_fFloat;
    r.m_fWeight = VarFloat(self, msg, 3).m_fFloat;
    r.m_fBlendIn = VarFloat(self, msg, 1).m_fFloat;
    r.m_fBlendOut = VarFloat(self, msg, 2).m_fFloat;
    r.m_nPriority = u16(VarInt(self, msg, 6).m_nInt);
    r.m_bMirror = VarBool(self, msg, 4).m_bBool;
    r.m_bAdditive = ElementCount(msg) >= 8 ? VarBool(self, msg, 7).m_bBool : 0;
    return r;
}

// The look-at's elements; the point-at has its mirror flag at 5 and the rest one further on.
ProceduralAnimRequester ProceduralRequest(const Handle<ControlledObject>& self, const VarMessage& msg, u8 nKind)
{
    ProceduralAnimRequester r;
    r.m_nKind = nKind;
    r.m_fDuration = VarFloat(self, msg, 0).m_fFloat;
    r.m_fBlendIn = VarFloat(self, msg, 1).m_fFloat;
    r.m_fBlendOut = VarFloat(self, msg, 2).m_fFloat;
    r.m_fWeight = VarFloat(self, msg, 3).m_fFloat;
    r.m_fSpeed = VarFloat(self, msg, 4).m_fFloat;
    int iTarget = 5;
    if (nKind == ProceduralAnimRequester::kPointAt)
        r.m_bMirror = VarBool(self, msg, iTarget++).m_bBool;
    r.m_hTarget = VarHandle(self, msg, iTarget).m_hBT;
    r.m_nRefPoint = s16(VarInt(self, msg, iTarget + 1).m_nInt >> 16);
    return r;
}
} // namespace

bool Actor::MessageProc(const VarMessage& msg, Var*& result)
{
    const Handle<ControlledObject> self(this);
    switch (u32(msg.m_nID))
    {
    case kMsgLeaveCarrier:
        if (mFlags.TestFlags(HAS_PARENT))
        {
            UnAttachMe();
            Unsupport(m_pActiveAnchor);
            Unsupport(m_pNextAnchor);
            for (ActorEventAction* p = m_pAction; p; p = p->NextAction())
                if (p->GetClass() == ActorEventClassID::kTransition || p->GetClass() == ActorEventClassID::kMidblend)
                    Unsupport(static_cast<ActorEventActionBridge*>(p)->m_pNextAnchor);
        }
        return true;
    case MSG_PLAY_ANIMATION:
        PlayOutsideStateMachine(VarAnim(self, msg));
        return true;
    case MSG_MANIPULATE_REPLY:
        result = AcceptManipulation(msg);
        return true;
    case kMsgPlayerOn:
    case kMsgPlayerOff:
        SetPlayerController(u32(msg.m_nID) == kMsgPlayerOn);
        return true;
    case kMsgWarpToPosition:
        WarpTo(VarVector3(self, msg).m_vValue, nullptr);
        return true;
    case kMsgWarpToPose:
    {
        const Pose pose = VarPose(self, msg).m_Pose;
        Vector3 euler = pose.Qrot.GetEuler();
        euler.pitch = euler.roll = 0.0f;
        m_qDirection.FromEuler(euler);
        WarpTo(pose.Pos, &pose.Qrot);
        return true;
    }
    case kMsgOverlay:
        Request(OverlayRequest(self, msg));
        return true;
    case kMsgLookAt:
    case kMsgPointAt:
        Request(ProceduralRequest(self, msg,
                                  u32(msg.m_nID) == kMsgLookAt ? ProceduralAnimRequester::kLookAt
                                                               : ProceduralAnimRequester::kPointAt));
        return true;
    case kMsgForceAnimation:
        ForceAnimation(VarAnim(self, msg, 0), VarFloat(self, msg, 1).m_fFloat);
        return true;
    case kMsgStickInZone:
        result = new VarBool(IsStickInZone(VarInt(self, msg).m_nInt));
        return true;
    default:
        return AttributeMessage(msg, result) || GroupMessage(msg) || Entity::MessageProc(msg, result);
    }
}

bool Actor::AttributeMessage(const VarMessage& msg, Var*& result)
{
    const Handle<ControlledObject> self(this);
    switch (u32(msg.m_nID))
    {
    case kMsgGetAttributes:
    {
        auto* pReply = new VarAttribute;
        pReply->m_Attribs.SetAll(m_Attribs);
        pReply->m_nSkel = mSkel;
        result = pReply;
        return true;
    }
    case kMsgSetAttributeWord:
        m_Attribs.SetAllDWord(VarFlags(self, msg).m_Flags.m_dwFlags);
        return true;
    case kMsgSetAttributes:
        m_Attribs.Set(VarAttribute(self, msg).m_Attribs);
        return true;
    case kMsgClearAttributes:
        m_Attribs.Clear(VarAttribute(self, msg).m_Attribs);
        return true;
    case kMsgToggleAttributes:
        m_Attribs.Toggle(VarAttribute(self, msg).m_Attribs);
        return true;
    case kMsgTestAttributes:
        result = new VarBool(m_Attribs.TestAndEqual(VarAttribute(self, msg).m_Attribs));
        return true;
    case kMsgInvertAttributes:
        m_Attribs.InvertAll();
        return true;
    case kMsgClearAllAttributes:
        m_Attribs.ClearAll();
        return true;
    case kMsgReplaceAttributes:
        m_Attribs.SetAll(VarAttribute(self, msg).m_Attribs);
        return true;
    default:
        return false;
    }
}

bool Actor::GroupMessage(const VarMessage& msg)
{
    switch (u32(msg.m_nID))
    {
    case kMsgLeadGroup:
        if (GetController(CLASS_GROUP_LEADER_CONTROLLER).IsNull())
        {
            const Handle<BaseController> hLeader = BaseController::Create(CLASS_GROUP_LEADER_CONTROLLER);
            if (hLeader.IsValid())
                hLeader->SetOwner(Handle<ControlledObject>(this), BaseController::kDefaultPriority);
        }
        return true;
    case kMsgStopLeading:
        if (const Handle<BaseController> hLeader = GetController(CLASS_GROUP_LEADER_CONTROLLER); hLeader.IsValid())
            hLeader->Destroy();
        return true;
    default:
        return false;
    }
}

void Actor::PlayOutsideStateMachine(const VarAnim& anim)
{
    if (anim.m_nSkel == kNoSkeleton || anim.m_nAnim == -1 || anim.m_nSkel != mSkel || !LoadedAnimation(mSkel, anim.m_nAnim))
        return;
    LeaveStateMachine();
    PlayAnimation(AnimContext{0.0f, anim.m_nAnim, Flags16(0)}, true, true, false);
    NotifyWarp(false);
}

void Actor::ForceAnimation(const VarAnim& anim, f32 fTransTime)
{
    if (anim.m_nSkel == kNoSkeleton || anim.m_nAnim == -1 || anim.m_nSkel != mSkel || !LoadedAnimation(mSkel, anim.m_nAnim))
        return;
    InterruptionEventActormation event;
    event.m_iAnim = anim.m_nAnim;
    event.m_fTransTime = fTransTime;
    OfferInterruption(event);
}

bool Actor::IsStickInZone(s32 nQuestion)
{
    if (nQuestion == 0)
        return false;
    // The skeleton and the controller map come from a script: both are checked.
    const int iSkeleton = nQuestion >> 16;
    const int iMap = (nQuestion >> 8) & 0xFF;
    const int iZone = s8(nQuestion & 0xFF);
    if (!Skeletons.Valid(iSkeleton) || iMap >= Skeletons[iSkeleton].m_aControllerMaps.Count())
        return false;
    const ControllerMap& map = Skeletons[iSkeleton].m_aControllerMaps[iMap];
    bool bInZone = false;
    for (Handle<BaseController> c = GetFirstController(); c.IsValid(); c = c->GetNext())
    {
        InputState* pInput = c->IsA(CLASSOF(InputController)) ? static_cast<InputController&>(*c).GetInput() : nullptr;
        f32 x = 0.0f;
        f32 y = 0.0f;
        if (pInput)
            bInZone = map.MapZone(*pInput, 0.0f, 0, iZone, x, y);
    }
    return bInZone;
}

Var* Actor::AcceptManipulation(const VarMessage& msg)
{
    const Handle<ControlledObject> self(this);
    const VarAnim anim(self, msg, 0);
    const u16 nTable = u16(VarInt(self, msg, 1).m_nInt);
    auto* pReply = new VarHandle;
    const Handle<BaseController> hManip = BaseController::Create(CLASS_MANIPULATE_OBJECT_CONTROLLER);
    if (hManip.IsNull())
        return pReply;
    Handle<BaseObject> hObject;
    hObject = msg.m_Object.m_hBT;
    ManipulationServices::Get().InitManipulateObject(hManip, Handle<AnimObject>(this), hObject, anim.m_nAnim, nTable);
    pReply->m_hBT = hManip;
    return pReply;
}
