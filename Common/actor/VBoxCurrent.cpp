/*
 * Gathers the scene's force sources that meet the actor's bounds, then totals force and
 * displacement at the evaluation's source position for the mask's effect types and returns their
 * sum.
 */
#include "Common/actor/VBoxCurrent.h"

#include "Common/actor/Evaluator.h"
#include "Common/scene/ForceSources.h"
#include "Common/scene/Scene.h"

Vector3 CalcVBoxCurrent(Flags mask, ComponentListContext& clc)
{
    const TransListContext* pTLC = clc.GetTLC();
    Scene* pScene = pTLC ? pTLC->GetScene() : nullptr;
    const Actor* pActor = pTLC ? pTLC->m_hActor.Ptr() : nullptr;
    if (!mask.m_dwFlags || !pScene || !pActor)
        return Vector3::Zero;
    ForceSources::Gather(Handle<Scene>(pScene), pActor->m_Bounds);
    Vector3 force = Vector3::Zero;
    Vector3 displacement = Vector3::Zero;
    ForceSources::Total(mask.m_dwFlags, clc.m_FromCP.Pos, 1.0f, false, force, displacement);
    return force + displacement;
}
