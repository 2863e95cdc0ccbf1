#include <gtest/gtest.h>

#include "Common/anim/PACWithTarget.h"

namespace
{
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
        EXPECT_FALSE(static_cast<PACWithTarget&>(*made).IsActive());
    }
}

TEST(PACWithTarget, AControllerIsActiveExactlyWhileItHasATarget)
{
    Handle<BaseController> made = BaseController::Create(CLASS_PAC_LOOK_AT);
    PACWithTarget& pac = static_cast<PACWithTarget&>(*made);
    Handle<ControlledObject> target(new Aim);
    pac.SetTarget(target, -2, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(pac.IsActive());
    EXPECT_EQ(pac.m_nIndex, -2);
    EXPECT_EQ(pac.m_vOffset.z, 3.0f);
    pac.SetTarget(Handle<ControlledObject>(), 0, Vector3::Zero);
    EXPECT_FALSE(pac.IsActive());
    target->Destroy();
}
