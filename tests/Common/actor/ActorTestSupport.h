#pragma once
// Helpers shared by the actor tests.

#include <initializer_list>
#include <utility>

#include <gtest/gtest.h>

#include "Common/actor/ManipulateController.h"
#include "Common/math/Quat.h"
#include "Common/math/Vector.h"
#include "Common/object/ControlledObject.h"
#include "Common/object/VarController.h"
#include "Common/object/VarTypes.h"

// The two vectors agree within eps in each component.
inline void ExpectNearVector(const Vector3& a, const Vector3& b, f32 eps = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

namespace actortest
{
// A turn about the vertical axis.
inline Quat Yaw(f32 yaw)
{
    Quat q;
    q.FromEuler(Vector3(0.0f, 0.0f, yaw));
    return q;
}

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
// A manipulation that asks the actor to stand at m_vStand (what a lock-on holds).
class StandHere : public ManipulateController
{
public:
    static inline const Class StaticClass = {2987, "StandHere", "test class", 0, CLASSOF(ManipulateController),
                                             nullptr, nullptr, nullptr};
    const Class* DynamicClass() const override { return &StaticClass; }
    void GetHeading(ManipulateHeadingInfo& info, const Vector3&) override { info.m_vPos = m_vStand; }
    void GetManipulateInfo(ManipulateInfo&) override {}
    void SetCurrent(bool) override {}
    bool IsCurrent() const override { return false; }
    void Manipulate() override {}

    Vector3 m_vStand = Vector3::Zero;
};
} // namespace actortest
