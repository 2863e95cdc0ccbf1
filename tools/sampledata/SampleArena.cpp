// The arena's own features: the sides of its three actors, and the companion seen through by the
// camera (SampleLevel.h).

#include <vector>

#include "Common/actor/Actor.h"
#include "Common/object/VarController.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarTypes.h"
#include "Common/scene/Scene.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr s16 kAllegianceVar = 22;
// The object's flags, and the one that lets the follow camera see through it: the companion keeps
// near the player, often between it and the camera, which would otherwise stop short of the
// companion with the player's back filling the view.
constexpr s16 kObjectFlagsVar = 20;
constexpr u32 kCameraTransparent = 0x40;
// The player's side, which the companion shares, and the enemy's.
constexpr int kPlayerSide = 1;
constexpr int kEnemySide = 2;

// A variable (one the actor lacks) joins its other variables (life and air): the first variable
// controller of an object answers for all its variables, and the order of equals in a chain is
// not kept by a level. The object takes the variable, or it is deleted.
void AddVariable(BaseObject& object, s16 nVar, Var* pVar)
{
    auto* pObject = dynamic_cast<ControlledObject*>(&object);
    const auto vars = pObject ? HandleAs<VarController>(pObject->GetController(CLASS_VAR_CONTROLLER))
                              : Handle<VarController>();
    if (vars.IsNull())
    {
        delete pVar;
        return;
    }
    std::vector<VarController::VarPair> pairs;
    for (int i = 0; i < vars->m_aVars.Count(); ++i)
    {
        pairs.push_back(vars->m_aVars[i]);
        vars->m_aVars[i].m_pVar = nullptr; // now held by pairs
    }
    pairs.push_back({nVar, pVar});
    vars->m_aVars.Free();
    if (!vars->m_aVars.Allocate(int(pairs.size())))
    {
        for (VarController::VarPair& pair : pairs)
            delete pair.m_pVar;
        return;
    }
    for (size_t i = 0; i < pairs.size(); ++i)
        vars->m_aVars[int(i)] = pairs[i];
}

void GiveSide(BaseObject& object, int iSide)
{
    AddVariable(object, kAllegianceVar, new VarInt(iSide));
}
}

void SampleLevel::AddArena(Builder& level)
{
    if (level.m_hCharacter.IsValid())
        GiveSide(*level.m_hCharacter, kPlayerSide);
    if (level.m_hCompanion.IsValid())
    {
        GiveSide(*level.m_hCompanion, kPlayerSide);
        AddVariable(*level.m_hCompanion, kObjectFlagsVar, new VarFlags(kCameraTransparent));
    }
    if (level.m_hEnemy.IsValid())
        GiveSide(*level.m_hEnemy, kEnemySide);
}
