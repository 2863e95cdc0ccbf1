#include <gtest/gtest.h>

#include "Common/actor/Actor.h"
#include "Common/geometry/SecondaryController.h"

// An actor in its simple movement (mesh set 6, or general flag 0x1000) switches its secondary
// physics off: no step, no vertices; any other actor, and any other owner, keeps it on.
TEST(ActorSecondary, TheSimpleMovementSwitchesSecondaryPhysicsOff)
{
    struct
    {
        u16 nMeshSet;
        u32 dwFlags;
        bool bDisabled;
    } const cases[] = {{0, 0, false}, {5, 0, false}, {6, 0, true}, {0, 0x1000, true}};
    for (const auto& c : cases)
    {
        Handle<BaseObject> made = BaseObject::Create(CLASS_ACTOR);
        ASSERT_TRUE(made.IsValid());
        auto* actor = static_cast<Actor*>(made.Ptr());
        actor->mMeshSet = c.nMeshSet;
        actor->mGeneralFlags.SetFlags(c.dwFlags);
        Handle<SecondaryController> physics = BaseController::Construct<SecondaryController>();
        EXPECT_FALSE(physics->IsDisabled()) << "unattached";
        physics->SetOwner(Handle<ControlledObject>(actor), BaseController::kDefaultPriority);
        EXPECT_EQ(physics->IsDisabled(), c.bDisabled) << c.nMeshSet << " " << c.dwFlags;
        made->Destroy();
    }
}
