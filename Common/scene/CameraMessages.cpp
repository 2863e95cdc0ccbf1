// The camera's script messages: one sets the mode, the others stage the next mode's parameters.

#include <memory>

#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarTypes.h"
#include "Common/scene/Camera.h"

namespace
{
// The kinds of value each parameter kind is read from.
bool IsNumber(const Var& source)
{
    return source.As<VarInt>() || source.As<VarFloat>() || source.As<VarBool>();
}
bool Takes(const VarInt&, const Var& source)
{
    return IsNumber(source);
}
bool Takes(const VarFloat&, const Var& source)
{
    return IsNumber(source);
}
bool Takes(const VarHandle&, const Var& source)
{
    return source.As<VarHandle>() || source.As<VarGUID>();
}
template <class K>
bool Takes(const K&, const Var& source)
{
    return source.As<K>() != nullptr;
}

// Reads the message's parameter (index < 0) or element index of an array parameter into value,
// running a message found there for its answer. False, with value untouched, when there is no
// such value or it is of a kind value is not read from: such a message changes nothing.
template <class K>
bool ReadParam(Camera& camera, const VarMessage& msg, int index, K& value)
{
    Var* source = msg.m_pParam;
    if (index >= 0)
    {
        const VarArray* args = source ? source->As<VarArray>() : nullptr;
        source = args ? args->Element(index) : nullptr;
    }
    if (!source)
        return false;
    const Handle<ControlledObject> self(&camera);
    Handle<ControlledObject> sender;
    sender = msg.m_Object.m_hBT;
    std::unique_ptr<Var> answer;
    if (VarMessage* run = source->As<VarMessage>())
    {
        answer.reset(run->Run(self, sender));
        source = answer.get();
    }
    if (!source || !Takes(value, *source))
        return false;
    value.Evaluate(self, sender, source);
    return true;
}

// Reads the whole parameter as kind K and hands it to stage.
template <class K, class Stage>
void StageParam(Camera& camera, const VarMessage& msg, Stage stage)
{
    K value;
    if (ReadParam(camera, msg, -1, value))
        stage(value);
}
}

bool Camera::MessageProc(const VarMessage& msg, Var*& result)
{
    CameraMessage(msg);
    return AnimObject::MessageProc(msg, result);
}

void Camera::CameraMessage(const VarMessage& msg)
{
    CameraParms& next = m_NextParms;
    switch (u32(msg.m_nID))
    {
    case MSG_SET_MODE:
    {
        VarInt mode;
        VarFloat time;
        if (ReadParam(*this, msg, 0, mode) && ReadParam(*this, msg, 1, time))
            SetMode(mode.m_nInt, time.m_fFloat);
        break;
    }
    case MSG_FIXED_POSE:
        StageParam<VarPose>(*this, msg, [&](const VarPose& v) { next.m_FixedPose.m_TargetPose = v.m_Pose; });
        break;
    case MSG_FIXED_POINT:
        StageParam<VarVector3>(*this, msg, [&](const VarVector3& v) { next.m_FixedPose.m_TargetPose.Pos = v.m_vValue; });
        break;
    case MSG_FIXED_ZOOM:
        StageParam<VarFloat>(*this, msg, [&](const VarFloat& v) { next.m_FixedPose.m_fZoom = v.m_fFloat; });
        break;
    case MSG_FIXED_ROLL:
        StageParam<VarFloat>(*this, msg, [&](const VarFloat& v) { next.m_FixedPose.m_fRoll = v.m_fFloat; });
        break;
    case MSG_FIXED_FOV:
        StageParam<VarFloat>(*this, msg,
                             [&](const VarFloat& v) { next.m_FixedPose.m_fFOV = v.m_fFloat * VEK_RADIANS_PER_DEGREE; });
        break;
    case MSG_EYE_POSITION:
        StageParam<VarVector3>(*this, msg, [&](const VarVector3& v) { next.m_vEyePos = v.m_vValue; });
        break;
    case MSG_ADD_TARGET:
        // Only an object is staged, but any handle resets the reference point.
        StageParam<VarHandle>(*this, msg, [&](const VarHandle& v) {
            Handle<BaseObject> object;
            object = v.m_hBT;
            if (object.IsValid())
                if (Handle<BaseObject>* slot = next.m_ahTarget.Append())
                    *slot = object;
            next.m_nLookAtPoint = 0;
        });
        break;
    case MSG_LOOK_AT_POINT:
        // The reference point travels in the upper half of the value.
        StageParam<VarInt>(*this, msg, [&](const VarInt& v) { next.m_nLookAtPoint = v.m_nInt >> 16; });
        break;
    case MSG_FOLLOW_EX_DISTANCE:
        StageParam<VarFloat>(*this, msg, [&](const VarFloat& v) { next.m_fFollowExDistance = v.m_fFloat; });
        break;
    case MSG_FOLLOW_EX_HEIGHT:
        StageParam<VarFloat>(*this, msg, [&](const VarFloat& v) { next.m_fFollowExHeightOffset = v.m_fFloat; });
        break;
    default:
        break;
    }
}
