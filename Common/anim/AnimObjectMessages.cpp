// The messages of animated objects: playing, holding and posing animations, queries of the
// skeleton and animation, the steps of the object state machine and an actor's request to
// manipulate the object.

#include "Common/anim/AnimObject.h"
#include "Common/anim/ManipulationServices.h"
#include "Common/anim/Skeleton.h"
#include "Common/object/ObjectMessageHandlers.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"

namespace
{
// The object bit of variable 20 that lets an actor manipulate an object without a state machine.
constexpr int kVarObjectFlags = 20;
// The bit tested in the flags of variable kVarObjectFlags. With it set, an object that has no
// state machine still answers a manipulation request, with no skeleton, no animation and table -1.
constexpr u32 kManipulableWithoutMachine = 0x20;

// 0x70001 to a scene object that is not animated: the animated object the message names asks
// about its skeleton; it gets 0x70002 [anim {its skeleton, -1}, -1], whose answer becomes this
// message's result. A message that names no animated object gets nothing.
bool AnswerSkeleton(ControlledObject& self, const VarMessage& msg, Var*& result)
{
    // Only a BaseObject answers. For any other object the handler returns false and result is left
    // alone.
    if (!self.IsA(CLASSOF(BaseObject)))
        return false;
    Handle<AnimObject> asker;
    asker = msg.m_Object.m_hBT;
    // A message that names no animated object still counts as handled (true), but nothing is sent
    // and result is unchanged.
    if (asker.IsNull())
        return true;
    // The parameter is [VarAnim(asker's skeleton, -1), VarInt(-1)]. If Resize fails, the array is
    // sent with no elements.
    VarArray* param = new VarArray;
    if (param->m_apVars.Resize(2))
    {
        param->m_apVars[0] = new VarAnim(asker->mSkel, -1);
        param->m_apVars[1] = new VarInt(-1);
    }
    asker->MessageSend(Handle<ControlledObject>(&self), AnimObject::MSG_MANIPULATE_REPLY, param, result, false);
    return true;
}

const ObjectMessageRegistrar s_AnswerSkeleton(AnimObject::MSG_MANIPULATE_REQUEST, AnswerSkeleton);

// The reply of a manipulation request: [anim, table].
VarArray* ManipulateReply(const VarAnim& anim, int table)
{
    // If Resize fails, the reply is still an array, just an empty one.
    VarArray* reply = new VarArray;
    if (reply->m_apVars.Resize(2))
    {
        reply->m_apVars[0] = new VarAnim(anim);
        reply->m_apVars[1] = new VarInt(table);
    }
    return reply;
}

// Gives -1 when the element is missing or is not a VarInt, the same value that stands for "none"
// elsewhere in these replies.
int IntAt(const VarArray& a, int i)
{
    const Var* v = a.Element(i);
    const VarInt* n = v ? v->As<VarInt>() : nullptr;
    return n ? n->m_nInt : -1;
}
}

// Animation messages are tried first. BaseObject sees a message only when AnimationMessage returns
// false, except MSG_POSE_AT_OBJECT, which forwards it itself.
bool AnimObject::MessageProc(const VarMessage& msg, Var*& result)
{
    return AnimationMessage(msg, result) || BaseObject::MessageProc(msg, result);
}

// The checks use anim, but the index that plays comes from context. Returns true only when the
// animation was started, and MSG_FIRST_FRAME relies on that to decide whether to notify a warp.
bool AnimObject::PlayNamed(const VarAnim& anim, const AnimContext& context, bool bQuiet)
{
    // Another skeleton's animation (or none) is ignored; so is one the skeleton's list lacks.
    if (anim.m_nSkel == kNoSkeleton || anim.m_nAnim == -1 || anim.m_nSkel != mSkel ||
        !AnimationAt(anim.m_nAnim))
        return false;
    MakeNonDynamic();
    PlayAnimation(context, true, bQuiet, false);
    return true;
}

bool AnimObject::AnimationMessage(const VarMessage& msg, Var*& result)
{
    const Handle<ControlledObject> self(this);
    switch (u32(msg.m_nID))
    {
    case MSG_PLAY_ANIMATION:
    {
        // Plays from time 0 with no flags. Unlike PlayNamed, this does not call MakeNonDynamic.
        // The message is reported handled even when the animation is refused.
        const VarAnim anim(self, msg);
        if (anim.m_nSkel != kNoSkeleton && anim.m_nAnim != -1 && anim.m_nSkel == mSkel && AnimationAt(anim.m_nAnim))
            PlayAnimation(AnimContext{0.0f, anim.m_nAnim, Flags16(0)}, true, false, false);
        return true;
    }
    case MSG_GET_SKELETON:
        result = new VarInt(mSkel);
        return true;
    case MSG_GET_ANIMATION:
        // Gives the major animation's index, paired with this object's skeleton.
        result = new VarAnim(mSkel, mMajorAnim.mAnim);
        return true;
    case MSG_REQUEST_STATE:
        SetState(VarInt(self, msg).m_nInt, true);
        return true;
    case MSG_STATE_ANIMATION_ENDED:
        SetState(kContinueRequest, false);
        return true;
    case MSG_GET_INTERNAL_STATE:
    {
        StateMachineContext ctx;
        // -1 when the object has no state machine.
        result = new VarInt(GetStateMachine(ctx) ? ctx.m_iInternalState : -1);
        return true;
    }
    case MSG_TAKE_POSE:
    {
        // Argument 0 is the animation and argument 1 says whether to hold it. The pose starts at
        // time 0 and plays quietly.
        const VarAnim anim(self, msg, 0);
        const bool bHold = VarBool(self, msg, 1).m_bBool;
        PlayNamed(anim, AnimContext{0.0f, anim.m_nAnim, Flags16(bHold ? AnimContext::Held : 0)}, true);
        return true;
    }
    case MSG_HOLD:
        // Only the Held flag of the current major animation changes, so the next PlayAnimation
        // context replaces it.
        if (VarBool(self, msg).m_bBool)
            mMajorAnim.mFlags.SetFlags(AnimContext::Held);
        else
            mMajorAnim.mFlags.ClearFlags(AnimContext::Held);
        return true;
    case MSG_ANIMATION_CHANGING:
        // Accepted and ignored.
        return true;
    case MSG_ANIMATION_CHANGED:
        ReAnchor();
        return true;
    case MSG_PLAY_WITH_OPTIONS:
    {
        const VarAnim anim(self, msg, 0);
        // Arguments: 0 animation, 1 start time, 2 mirrored, 3 held, 4 quiet, 5 rebase. An
        // animation from another skeleton or one that is not loaded is dropped, but the message
        // still counts as handled.
        if (anim.m_nSkel != mSkel || !AnimationAt(u16(anim.m_nAnim)))
            return true;
        const u16 flags = u16((VarBool(self, msg, 2).m_bBool ? AnimContext::Mirrored : 0) |
                              (VarBool(self, msg, 3).m_bBool ? AnimContext::Held : 0));
        const bool bRebase = VarBool(self, msg, 5).m_bBool;
        MakeNonDynamic();
        PlayAnimation(AnimContext{VarFloat(self, msg, 1).m_fFloat, anim.m_nAnim, Flags16(flags)}, true,
                      VarBool(self, msg, 4).m_bBool, bRebase);
        // A warp is notified only when the animation is not rebased.
        if (!bRebase)
            NotifyWarp(false);
        return true;
    }
    case MSG_SET_INTERNAL_STATE:
        SetInternalState(VarInt(self, msg).m_nInt);
        return true;
    case MSG_POSE_AT_OBJECT:
        PoseAtObject(msg, result);
        // The posing runs first. BaseObject then also handles the message and its return value is
        // used.
        return BaseObject::MessageProc(msg, result);
    case MSG_MANIPULATE_REQUEST:
        AnswerManipulateRequest(msg, result);
        return true;
    case MSG_FIRST_FRAME:
    {
        const VarAnim anim(self, msg);
        // The first frame is held at time 0 and played quietly. A warp is notified only if
        // PlayNamed accepted the animation.
        if (PlayNamed(anim, AnimContext{0.0f, anim.m_nAnim, Flags16(AnimContext::Held)}, true))
            NotifyWarp(false);
        return true;
    }
    default:
        return false;
    }
}

void AnimObject::PoseAtObject(const VarMessage& msg, Var*& result)
{
    const Handle<ControlledObject> self(this);
    const VarAnim anim(self, msg, 0);
    VarGUID guid(self, msg, 1);
    // With no GUID given, the target defaults to this object.
    guid.SetImplicit(Handle<BaseTarget>(this));
    Handle<BaseObject> other;
    other = guid.m_hBT;
    if (other.IsValid())
        SnapToObject(other);
    // This object sends itself MSG_FIRST_FRAME, so the pose passes through the same skeleton and
    // animation checks as a direct first-frame message.
    MessageSend(self, MSG_FIRST_FRAME, new VarAnim(anim.m_nSkel, anim.m_nAnim), result, false);
}

void AnimObject::AnswerManipulateRequest(const VarMessage& msg, Var*& result)
{
    Handle<ControlledObject> sender;
    sender = msg.m_Object.m_hBT;
    if (sender.IsNull())
        return;
    const Handle<ControlledObject> self(this);
    StateMachineContext ctx;
    // Without a state machine, the reply [no skeleton, -1] is sent only when the object flag
    // allows it. Otherwise the request goes unanswered.
    if (!GetStateMachine(ctx))
    {
        Flags flags(0);
        if (GetVarFlags(kVarObjectFlags, flags) && flags.TestFlags(kManipulableWithoutMachine))
            sender->MessageSend(self, MSG_MANIPULATE_REPLY, ManipulateReply(VarAnim(kNoSkeleton, -1), -1), result, false);
        return;
    }
    Handle<AnimObject> actor;
    actor = sender;
    // A sender that is not an animated object gets no reply.
    if (actor.IsNull())
        return;
    ctx.m_hAO = actor;
    int state = -1;
    // state is filled in here and passed on to InitManip. Each entry is a flat array of pairs.
    const Var* entry = EnumerateManips(ctx, state, false, -1, Handle<BaseController>());
    const VarArray* pairs = entry ? entry->As<VarArray>() : nullptr;
    if (!pairs)
        return;
    const ManipulationServices& services = ManipulationServices::Get();
    Handle<BaseController> mac = GetController(CLASS_MANIPULATE_ANIM_CONTROLLER);
    // The manipulation controller is built and filled only once. A later request reuses it as it
    // is, even if the pairs have changed.
    if (mac.IsNull())
    {
        mac = BaseController::Create(CLASS_MANIPULATE_ANIM_CONTROLLER);
        if (mac.IsValid())
        {
            // Example: pairs [a0, b0, a1, b1] give two tables; table 0 gets (b0, a0) and table 1
            // gets (b1, a1). An odd last element is ignored.
            const int nTables = pairs->Count() / 2;
            services.InitManip(mac, Handle<BaseObject>(this), state, nTables);
            for (int k = 0; k < nTables; ++k)
                services.AddManip(mac, k, IntAt(*pairs, 2 * k + 1), IntAt(*pairs, 2 * k));
        }
    }
    // Stays 0xFFFF unless FindAnimation sets it; sent as s16, it arrives as -1. With no
    // controller, the animation is also -1.
    u16 table = 0xFFFF;
    const int anim = mac.IsValid() ? services.FindAnimation(mac, actor, table, actor->ActiveAnchorPos()) : -1;
    sender->MessageSend(self, MSG_MANIPULATE_REPLY, ManipulateReply(VarAnim(actor->mSkel, s16(anim)), s16(table)),
                        result, false);
}
