#pragma once
// The value kinds that refer to objects: VarHandle holds a counted handle; VarGUID holds an
// object's GUID and, as a cache, a handle to the object last found for it in a scene.

#include "Common/base/Guid.h"
#include "Common/object/Var.h"

class VarHandle : public Var
{
    VEK_DECLARE_VAR(VarHandle)

    VarHandle() = default;
    VarHandle(Handle<ControlledObject> owner, const VarMessage& msg);
    VarHandle(Handle<ControlledObject> owner, const VarMessage& msg, int index);

    Handle<BaseTarget> m_hBT;
};

class VarGUID : public Var
{
    VEK_DECLARE_VAR(VarGUID)

    VarGUID() = default;
    // These two start from a fresh run-time GUID rather than the null one.
    VarGUID(Handle<ControlledObject> owner, const VarMessage& msg);
    VarGUID(Handle<ControlledObject> owner, const VarMessage& msg, int index);

    // Finds the object the GUID names in the scene of the context object and keeps it in the
    // cache: the scene itself for the scene's own GUID; a cached object already placed in that
    // scene is kept. Nothing changes for the null GUID, a context that is not a controlled
    // object, or a context in no scene.
    void SetImplicit(Handle<BaseTarget> context);

    VEK_GUID m_GUID;
    Handle<BaseTarget> m_hBT; // the object last found for m_GUID; never stored

private:
    bool CacheIsIn(const Handle<ControlledObject>& scene) const;
};
