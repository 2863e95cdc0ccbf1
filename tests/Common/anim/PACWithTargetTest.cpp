/*
 * Checks that the factory makes the look-at and point-at controllers as PACWithTarget subclasses
 * at procedural priority, and how SetTarget and GetTarget treat an object target and a bare point.
 */
#include <gtest/gtest.h>

#include "Common/anim/PACWithTarget.h"

namespace
{
// The smallest target object a handle can hold; it reports the base class.
class Aim : public ControlledObject
{
public:
    const Class* DynamicClass() const override { return CLASSOF(ControlledObject); }
};
}

TEST(PACWithTarget, TheFactoryMakesBothClassesInTheProceduralBand)
{
    for (const u32 id : {u32(CLASS_PAC_LOOK_AT), u32(CLASS_PAC_POINT_AT)})
    {
        Handle<BaseController> made = BaseController::Create(id);
        ASSERT_TRUE(made.IsValid()) << id;
        EXPECT_EQ(made->DynamicClass()->m_dwID, id);
        EXPECT_TRUE(made->IsA(CLASSOF(PACWithTarget)));
        EXPECT_EQ(made->GetDefaultPriority(), u32(BaseController::PRIORITY_PROCEDURAL));
        // A freshly made controller holds no target object.
        EXPECT_TRUE(static_cast<PACWithTarget&>(*made).m_hTarget.IsNull());
    }
}

// SetTarget takes the three values as given; without a target object the point is the aim.
TEST(PACWithTarget, SetTargetTakesTheTargetOrThePoint)
{
    Handle<BaseController> made = BaseController::Create(CLASS_PAC_LOOK_AT);
    PACWithTarget& pac = static_cast<PACWithTarget&>(*made);
    Handle<ControlledObject> target(new Aim);
    // The reference point and the point are stored as given, and the flag is set because a target
    // object is present.
    pac.SetTarget(target, -2, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(pac.m_bHasTarget, 1);
    EXPECT_EQ(pac.m_nRefPoint, -2);
    EXPECT_EQ(pac.m_vTarget.z, 3.0f);
    // With a null handle the flag clears, and GetTarget still succeeds by giving back the point.
    pac.SetTarget(Handle<ControlledObject>(), 0, Vector3(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(pac.m_bHasTarget, 0);
    Vector3 aim = Vector3::Zero;
    EXPECT_TRUE(pac.GetTarget(aim));
    EXPECT_EQ(aim.y, 5.0f);
    target->Destroy();
}
