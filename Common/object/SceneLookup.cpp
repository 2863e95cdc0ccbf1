#include "Common/object/SceneLookup.h"

#include "Common/object/ControlledObject.h"

namespace
{
const SceneLookup s_NoScene;
}

const SceneLookup* SceneLookup::sm_pLookup = &s_NoScene;

Handle<ControlledObject> SceneLookup::FindScene(ControlledObject&) const
{
    return Handle<ControlledObject>();
}

Handle<BaseTarget> SceneLookup::FindObject(ControlledObject&, const VEK_GUID&) const
{
    return Handle<BaseTarget>();
}

Handle<BaseTarget> SceneLookup::ContainObjects(ControlledObject&, ContainCallback, void*) const
{
    return Handle<BaseTarget>();
}

const SceneLookup* SceneLookup::Install(const SceneLookup* lookup)
{
    const SceneLookup* previous = sm_pLookup;
    sm_pLookup = lookup ? lookup : &s_NoScene;
    return previous;
}
