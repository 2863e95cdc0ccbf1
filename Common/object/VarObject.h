#pragma once
// The value kinds that refer to objects: VarHandle holds a counted handle; VarGUID holds an
// object's GUID and, as a cache, a handle to the object last found for it in a scene.

#include "Common/core/Guid.h"
#include "Common/object/Var.h"

class VarHandle : public Var
{
    VEK_DECLARE_VAR(VarHandle)

    VarHandle() = default;

    Handle<BaseTarget> m_hBT;
};

class VarGUID : public Var
{
    VEK_DECLARE_VAR(VarGUID)

    VarGUID() = default;

    VEK_GUID m_GUID;
    Handle<BaseTarget> m_hBT; // the object last found for m_GUID; never stored
};
