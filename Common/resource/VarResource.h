#pragma once
// VarResource: a value that holds a counted reference to a resource (a time bar, a sound
// material...). It is stored as the resource's class ID and name, and read back into the tree
// of that class.

#include "Common/resource/Resource.h"
#include "Common/object/Var.h"

class VarResource : public Var
{
    VEK_DECLARE_VAR(VarResource)

    VarResource() = default;
    VarResource(Handle<ControlledObject> owner, const VarMessage& msg);
    VarResource(Handle<ControlledObject> owner, const VarMessage& msg, int index);

    ResourceHandle m_hResource;
};
