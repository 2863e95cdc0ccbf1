#include <gtest/gtest.h>


#include "Common/actor/Component.h"
#include "Common/ai/AITask.h"
#include "Common/anim/Animation.h"
#include "Common/anim/ExtraAnim.h"
#include "Common/anim/PACInfo.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/object/BaseController.h"
#include "Common/object/BaseObject.h"
#include "Common/object/Class.h"
#include "Common/object/ScriptVariable.h"
#include "Common/object/Var.h"
#include "Common/resource/Resource.h"

// The program links every library, so every class a factory can make must be registered: a class
// whose file the link dropped would otherwise read as an unknown ID.

namespace
{
bool Registered(u32 id, const Class* base)
{
    const Class* pClass = Class::Find(id);
    return pClass && pClass->m_pfnFactory && pClass->IsA(base);
}

// True when a service installed the maker of a resource class (the installed one stays).
bool HasMaker(u32 id)
{
    const Resource::Maker pfnMaker = Resource::InstallMaker(id, nullptr);
    Resource::InstallMaker(id, pfnMaker);
    return pfnMaker != nullptr;
}
}

TEST(ClassRegistry, EveryControllerClassBuiltIsRegistered)
{
    for (const u32 id : BaseController::kClassIDs)
        EXPECT_TRUE(Registered(id, CLASSOF(BaseController))) << id;
}

TEST(ClassRegistry, EveryObjectClassBuiltIsRegistered)
{
    for (const u32 id : BaseObject::kClassIDs)
    {
        // The obsolete emitter ID and the second waypoint ID are made by the classes of 1019 and 1001.
        const u32 maker = id == CLASS_LEGACY_PARTICLE_EMITTER ? u32(CLASS_PARTICLE_EMITTER)
                          : id == CLASS_WAYPOINT_2            ? u32(CLASS_WAYPOINT)
                                                              : id;
        EXPECT_TRUE(Registered(maker, CLASSOF(BaseObject))) << id;
    }
}

TEST(ClassRegistry, EveryComponentClassIsRegistered)
{
    for (u32 id = ComponentClassID::kInputZone; id <= ComponentClassID::kFightDamage; ++id)
        EXPECT_TRUE(Registered(id, CLASSOF(Component))) << id;
}

TEST(ClassRegistry, EveryValueKindIsRegistered)
{
    for (u32 id = 11001; id <= 11024; ++id)
    {
        Var* value = Var::Create(id);
        EXPECT_NE(value, nullptr) << id;
        delete value;
    }
}

TEST(ClassRegistry, EveryScriptVariableKindIsRegistered)
{
    for (u16 type = SCRIPT_VAR_INT; type <= SCRIPT_VAR_AI_PASS_INFO; ++type)
        EXPECT_EQ(VarGeneral::CreateVar(type).IsValid(), type != 15) << type;
}

TEST(ClassRegistry, EveryResourceClassHasAMakerOrARegisteredClass)
{
    for (const u32 id : {8001u, 8002u, 8003u, 8005u, 8006u, 8008u, 8010u, 8011u, 8012u, 8014u, 8015u, 8016u})
        EXPECT_TRUE(HasMaker(id) || Registered(id, CLASSOF(Resource))) << id;
}

TEST(ClassRegistry, EveryAnimationRecordClassIsRegistered)
{
    for (const u32 id : {7000u, 7003u, 7004u, 7007u, 7008u, 7010u, 7012u, 7013u, 7014u, 7015u, 7016u, 7018u, 7019u, 7020u})
        EXPECT_TRUE(Registered(id, CLASSOF(Event))) << id;
    for (u32 id = 15000; id <= 15006; ++id)
        EXPECT_TRUE(Registered(id, CLASSOF(EAI))) << id;
    for (u32 id = 2532; id <= 2534; ++id)
        EXPECT_TRUE(Registered(id, CLASSOF(BasePACInfo))) << id;
    EXPECT_TRUE(Registered(8006, CLASSOF(Animation)));
    EXPECT_TRUE(Registered(8005, CLASSOF(GeometryModel)));
}

// Every task kind an order or a stored record names is made by the AI's registry, and so is every
// action kind but the abstract move base (2).
TEST(ClassRegistry, EveryAITaskAndActionKindBuiltIsMade)
{
    for (int id = AITask::CLASS_AITASK_IDLE; id < AITask::CLASS_AITASK_MAX; ++id)
    {
        AITask* pTask = AITask::Create(id);
        EXPECT_NE(pTask, nullptr) << id;
        EXPECT_EQ(pTask ? pTask->GetClassID() : id, id);
        delete pTask;
    }
    for (int id = AIAction::CLASS_AIACTION_IDLE; id < AIAction::CLASS_AIACTION_MAX; ++id)
    {
        AIAction* pAction = AIAction::Create(id);
        EXPECT_EQ(pAction != nullptr, id != AIAction::CLASS_AIACTION_MOVE) << id;
        delete pAction;
    }
    EXPECT_NE(AITask::sm_pfnMakeIdle, nullptr);
    EXPECT_NE(AITask::sm_pfnMakeLock, nullptr);
}
