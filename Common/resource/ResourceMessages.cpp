// The generic object messages whose parameters name resources: starting a time bar through an
// object (0x10015, 0x1002D) and comparing resources (0x1002A). They register with the object
// model, which hands them these IDs.

#include "Common/object/ControlledObject.h"
#include "Common/object/ObjectMessageHandlers.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarTypes.h"
#include "Common/resource/VarResource.h"

namespace
{
enum : u32
{
    MSG_PLAY_TIME_BAR = 0x10015,         // [time bar, repeat]
    MSG_SAME_RESOURCE = 0x1002A,         // [a, b]: answer whether both name the same resource
    MSG_PLAY_TIME_BAR_WITH = 0x1002D,    // [time bar, repeat, parameters]
};

// The object model has checked the array's length before handing the message on.
bool PlayTimeBar(ControlledObject& self, const VarMessage& msg, Var*& result)
{
    const Handle<ControlledObject> owner(&self);
    const VarResource timeBar(owner, msg, 0);
    const int repeat = VarInt(owner, msg, 1).m_nInt;
    // A copy of the parameters given, or none.
    VarArray params;
    if (u32(msg.m_nID) == MSG_PLAY_TIME_BAR_WITH)
        params.EvaluateParamIdx(owner, msg, 2);
    self.PlayTimeBar(timeBar.m_hResource, params, repeat);
    return true;
}

bool SameResource(ControlledObject& self, const VarMessage& msg, Var*& result)
{
    const Handle<ControlledObject> owner(&self);
    const VarResource a(owner, msg, 0);
    result = new VarBool(a.m_hResource == VarResource(owner, msg, 1).m_hResource);
    return true;
}

const ObjectMessageRegistrar s_PlayTimeBar(MSG_PLAY_TIME_BAR, PlayTimeBar);
const ObjectMessageRegistrar s_PlayTimeBarWith(MSG_PLAY_TIME_BAR_WITH, PlayTimeBar);
const ObjectMessageRegistrar s_SameResource(MSG_SAME_RESOURCE, SameResource);
}
