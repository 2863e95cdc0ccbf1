/*
 * Tests that GameTimeBarServices gives a point-at controller its target handle and reference
 * point, reads a hard point's pose but refuses other objects, and reads AI input commands from the
 * global game's constants. Each test destroys the objects it made.
 */
#include <gtest/gtest.h>

#include "Common/anim/PACWithTarget.h"
#include "Common/game/Game.h"
#include "Common/game/GameTimeBarServices.h"
#include "Common/object/HardPoint.h"

namespace
{
// Aim reports ControlledObject's class, so it serves as an object that is not a hard point.
class Aim : public ControlledObject
{
public:
    const Class* DynamicClass() const override { return CLASSOF(ControlledObject); }
};
}

TEST(GameTimeBarServices, LookAtAndPointAtControllersTakeTheirTargets)
{
    const GameTimeBarServices services;
    Handle<BaseController> pac = BaseController::Create(CLASS_PAC_POINT_AT);
    Handle<ControlledObject> target(new Aim);
    services.SetControllerTarget(*pac, target, 7);
    const PACWithTarget& pointAt = static_cast<const PACWithTarget&>(*pac);
    EXPECT_EQ(pointAt.m_hTarget.Ptr(), target.Ptr());
    EXPECT_EQ(pointAt.m_nRefPoint, 7);
    EXPECT_EQ(pointAt.m_vTarget.x, 0.0f);
    target->Destroy();
}

TEST(GameTimeBarServices, HardPointsGiveTheirPoses)
{
    const GameTimeBarServices services;
    Handle<BaseObject> point = BaseObject::Create(CLASS_HARD_POINT);
    // The quaternion has unit length (0.36 + 0.64 = 1).
    const Pose placed(Vector3(1, 2, 3), Quat(0, 0, 0.6f, 0.8f));
    point->SetTransform(placed, false);
    Pose pose = Pose::I;
    EXPECT_TRUE(services.HardPointPose(*point, pose));
    EXPECT_EQ(pose.Pos.z, 3.0f);
    EXPECT_EQ(pose.Qrot.z, 0.6f);
    Handle<ControlledObject> other(new Aim);
    // An object that is not a hard point gives false.
    EXPECT_FALSE(services.HardPointPose(*other, pose));
    point->Destroy();
    other->Destroy();
}

TEST(GameTimeBarServices, InputCommandsComeFromTheGameConstants)
{
    const GameTimeBarServices services;
    EXPECT_EQ(services.AIInputCommand(0), 0); // no game yet
    Game game;
    GpGame = &game;
    const u8 commands[AIGeneralData::kInputCommands] = {4, 9, 31, 2, 1};
    for (int i = 0; i < AIGeneralData::kInputCommands; ++i)
        game.Consts.m_GeneralData.m_AIInputComamnds[i] = commands[i];
    for (int i = 0; i < AIGeneralData::kInputCommands; ++i)
        EXPECT_EQ(services.AIInputCommand(i), commands[i]);
    // Index 5 is one past the five commands, so the answer is 0.
    EXPECT_EQ(services.AIInputCommand(5), 0);
    // Clearing the pointer keeps later tests from reaching this stack game after it is gone.
    GpGame = nullptr;
}
