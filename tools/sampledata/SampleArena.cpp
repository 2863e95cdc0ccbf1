// The arena's own features: the sides of its three actors (SampleLevel.h).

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
// The player's side, which the companion shares, and the enemy's.
constexpr int kPlayerSide = 1;
constexpr int kEnemySide = 2;

// The actor's side, variable 22, joins its other variables (life and air): the first variable
// controller of an object answers for all its variables, and the order of equals in a chain is
// not kept by a level.
void GiveSide(BaseObject& object, int iSide)
{
    auto* pObject = dynamic_cast<ControlledObject*>(&object);
    const auto vars = pObject ? HandleAs<VarController>(pObject->GetController(CLASS_VAR_CONTROLLER))
                              : Handle<VarController>();
    if (vars.IsNull())
        return;
    std::vector<VarController::VarPair> pairs;
    for (int i = 0; i < vars->m_aVars.Count(); ++i)
    {
        pairs.push_back(vars->m_aVars[i]);
        vars->m_aVars[i].m_pVar = nullptr; // now held by pairs
    }
    pairs.push_back({kAllegianceVar, new VarInt(iSide)});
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
}

void SampleLevel::AddArena(Builder& level)
{
    if (level.m_hCharacter.IsValid())
        GiveSide(*level.m_hCharacter, kPlayerSide);
    if (level.m_hCompanion.IsValid())
        GiveSide(*level.m_hCompanion, kPlayerSide);
    if (level.m_hEnemy.IsValid())
        GiveSide(*level.m_hEnemy, kEnemySide);
}
