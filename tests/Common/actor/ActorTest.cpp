#include <gtest/gtest.h>

#include "Common/actor/Actor.h"
#include "Common/anim/AdditiveAnimController.h"
#include "Common/anim/PACWithTarget.h"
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

// The actor fades its layers: overlays of exactly the overlay class (the additive one is left),
// within the time given when their own fade is longer, else with their own (0 removes at once);
// procedural controllers only of the kinds the mask names.
TEST(Actor, FadesItsOverlayAndProceduralLayers)
{
    Handle<Actor> actor = BaseObject::Construct<Actor>();
    const auto Attach = [&](Handle<BaseController> c) {
        c->SetOwner(Handle<ControlledObject>(actor), BaseController::kDefaultPriority);
    };
    struct Row
    {
        bool additive;
        f32 ownFade, t;
        bool gone;
        f32 fade;
    };
    const Row rows[] = {
        {false, 0.5f, 0.3f, false, 0.3f}, {false, 0.2f, 0.3f, false, 0.2f}, {false, 0.5f, 0.0f, true, 0.0f},
        {false, 0.0f, 0.0f, false, 0.0f}, {true, 0.5f, 0.3f, false, 0.5f},
    };
    for (const Row& row : rows)
    {
        Handle<OverlayAnimController> overlay = BaseController::Construct<OverlayAnimController>();
        if (row.additive)
            overlay = BaseController::Construct<AdditiveAnimController>();
        overlay->m_Context.mTime = 0.25f;
        overlay->m_fEndTime = 10.0f;
        overlay->m_fBlendOutTime = row.ownFade;
        Attach(overlay);
        EXPECT_EQ(actor->DestroyOverlayControllers(row.t), row.additive ? 0 : 1);
        EXPECT_EQ(overlay->IsDestroyed(), row.gone);
        if (!row.gone)
        {
            EXPECT_EQ(overlay->m_fEndTime, row.additive ? 10.0f : 0.25f);
            EXPECT_EQ(overlay->m_fBlendOutTime, row.fade);
            overlay->Destroy();
        }
    }

    Handle<PACLookAt> look = BaseController::Construct<PACLookAt>();
    Handle<PACPointAt> point = BaseController::Construct<PACPointAt>();
    look->m_nKind = 1;
    point->m_nKind = 2;
    for (Handle<ProceduralAnimController> pac :
         {Handle<ProceduralAnimController>(look), Handle<ProceduralAnimController>(point)})
    {
        pac->m_fTime = 1.0f;
        pac->m_fBlendOutTime = 0.5f;
        Attach(pac);
    }
    EXPECT_EQ(actor->DestroyProceduralControllers(0, 0.2f), 0u);
    EXPECT_EQ(actor->DestroyProceduralControllers(0x1 | 0x2, 0.2f), 0x2u);
    EXPECT_EQ(look->m_fDuration, 1.0f);
    EXPECT_EQ(look->m_fBlendOutTime, 0.2f);
    EXPECT_EQ(point->m_fDuration, -1.0f);
    actor->Destroy();
}
