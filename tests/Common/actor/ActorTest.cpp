#include <gtest/gtest.h>

#include "Common/actor/Actor.h"
#include "tests/Common/base/ArchiveTestSupport.h"

TEST(Actor, TheFactoryMakesActorsThatCountTheirTimeBars)
{
    DialogRecorder dialogs;
    Handle<BaseObject> made = BaseObject::Create(CLASS_ACTOR);
    ASSERT_TRUE(made.IsValid());
    ASSERT_TRUE(made->IsA(CLASSOF(Entity)));
    Actor* actor = static_cast<Actor*>(made.Ptr());
    EXPECT_EQ(actor->m_iTimebarRefCount, 0);
    actor->OnTimebarEnd(); // never below 0
    EXPECT_EQ(actor->m_iTimebarRefCount, 0);
    actor->OnTimebarStart();
    actor->OnTimebarStart();
    actor->OnTimebarEnd();
    EXPECT_EQ(actor->m_iTimebarRefCount, 1);
    EXPECT_TRUE(dialogs.Quiet());

    // At its limit the count is reported and stays: a wrap to 0 would end every time bar at once.
    actor->m_iTimebarRefCount = 255;
    actor->OnTimebarStart();
    EXPECT_EQ(actor->m_iTimebarRefCount, 255);
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"m_iTimebarRefCount < 255"});
    made->Destroy();
}
