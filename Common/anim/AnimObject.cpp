#include "Common/anim/AnimObject.h"

#include "Common/object/ObjectMessageHandlers.h"
#include "Common/object/SceneBase.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarTypes.h"

VEK_DEFINE_ABSTRACT_CLASS(AnimObject, BaseObject, "Animated object")

namespace
{
// 0x70001: an animated object (the message's object) asks a scene object for an answer about
// its skeleton; this object answers it with 0x70002 [anim {skeleton, -1}, -1], and the answer to
// that becomes this message's result. A message that names no animated object gets nothing.
bool AnswerSkeleton(ControlledObject& self, const VarMessage& msg, Var*& result)
{
    if (!self.IsA(CLASSOF(BaseObject)))
        return false;
    Handle<AnimObject> asker;
    asker = msg.m_Object.m_hBT;
    if (asker.IsNull())
        return true;
    VarArray* param = new VarArray;
    if (param->m_apVars.Resize(2))
    {
        param->m_apVars[0] = new VarAnim(asker->m_nSkeleton, -1);
        param->m_apVars[1] = new VarInt(-1);
    }
    asker->MessageSend(Handle<ControlledObject>(&self), BaseObject::MSG_SKELETON_ANSWER, param, result, false);
    return true;
}

const ObjectMessageRegistrar s_AnswerSkeleton(BaseObject::MSG_ASK_SKELETON, AnswerSkeleton);
}

AnimObject::AnimObject() : m_Pose(Pose::I), m_CentrePose(Pose::I), m_nSkeleton(kNoSkeleton), mGeneralFlags(0)
{
}

void AnimObject::SetTransform(const Pose& pose, bool bNoAttach)
{
    m_Pose = pose;
    m_Pose.Qrot.Normalise();
    BaseObject::SetTransform(pose, bNoAttach);
}

AxisAlignedBoundingBox AnimObject::CalculateBounds()
{
    return AxisAlignedBoundingBox{m_Pose.Pos, m_Pose.Pos};
}

void AnimObject::CaptureCentrePose()
{
    m_CentrePose = m_Pose;
}

void AnimObject::NotifyWarp(bool b)
{
    BaseObject::NotifyWarp(b);
}

void AnimObject::SnapToObject(Handle<BaseObject> target)
{
    if (target.IsNull())
        return;
    SetTransform(target->Transform(), false);
    AddToScene(target->GetScene(), target->SceneRootID());
}
