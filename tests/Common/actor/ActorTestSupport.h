#pragma once
// Shared by the actor tests: object variables given to any object.

#include <initializer_list>
#include <utility>

#include "Common/object/VarController.h"
#include "Common/object/VarTypes.h"

namespace actortest
{
// A variable controller on the object holding the numbered values (taken over).
inline void GiveVars(ControlledObject& o, std::initializer_list<std::pair<s16, Var*>> vars)
{
    Handle<BaseController> made = BaseController::Create(CLASS_VAR_CONTROLLER);
    auto* c = static_cast<VarController*>(made.Ptr());
    c->Init(Handle<ControlledObject>(&o));
    c->m_aVars.Allocate(int(vars.size()));
    int i = 0;
    for (const auto& v : vars)
        c->m_aVars[i++] = {v.first, v.second};
}
} // namespace actortest
