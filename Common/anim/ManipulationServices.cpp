/*
 * Default manipulation services that answer every query with nothing (null handles, -1, false) and
 * ignore every request. One static instance of the base class is what Get returns until Install
 * replaces it. Install swaps the pointer and returns the previous services, so a caller can later
 * put them back.
 */
#include "Common/anim/ManipulationServices.h"

#include "Common/anim/AnimObject.h"

namespace
{
const ManipulationServices s_None;
}

// Starts at the defaults and never becomes null, because Install turns a null argument back into
// the defaults; Get can therefore dereference it without a check.
const ManipulationServices* ManipulationServices::sm_pServices = &s_None;

Handle<BaseController> ManipulationServices::GetMAC(Handle<BaseController> target) const
{
    return {};
}

Handle<BaseObject> ManipulationServices::GetManipObject(Handle<BaseController> manip) const
{
    return {};
}

Handle<AnimObject> ManipulationServices::FindObject(Handle<BaseController> mac, int nSkeleton, int nAnim) const
{
    return {};
}

int ManipulationServices::FindManip(Handle<BaseController> mac, int nManipulation) const
{
    return -1;
}

bool ManipulationServices::FindMatchSlot(Handle<BaseController> mac, Handle<AnimObject> actor, int nTable, bool bForce,
                                         Handle<AnimObject>& out) const
{
    return false;
}

bool ManipulationServices::FindMatchSlot(Handle<BaseObject> obj, Handle<AnimObject> actor, int nManipulation,
                                         bool bForce, Handle<AnimObject>& out) const
{
    return false;
}

void ManipulationServices::PlayManipulate(Handle<BaseObject> obj, int nManipulation, int nLoops) const {}

void ManipulationServices::AnimEnd(Handle<BaseController> mac) const {}

int ManipulationServices::ManipAnimation(Handle<BaseController> manip) const
{
    return -1;
}

void ManipulationServices::InitManipulateObject(Handle<BaseController> manip, Handle<AnimObject> actor,
                                                Handle<BaseObject> obj, int nAnim, u16 nTable) const
{
}

void ManipulationServices::InitManip(Handle<BaseController> mac, Handle<BaseObject> obj, int nState, int nTables) const
{
}

void ManipulationServices::AddManip(Handle<BaseController> mac, int nTable, int nManipulation, int nLoops) const {}

int ManipulationServices::FindAnimation(Handle<BaseController> mac, Handle<AnimObject> actor, u16& table,
                                        const Vector3& position) const
{
    return -1;
}

const ManipulationServices* ManipulationServices::Install(const ManipulationServices* services)
{
    const ManipulationServices* old = sm_pServices;
    // The returned pointer may be the defaults' address, so passing it back to Install restores
    // exactly the earlier state.
    sm_pServices = services ? services : &s_None;
    return old;
}
