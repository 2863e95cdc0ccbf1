// The actor's answers to animation-layer requests (its state decides which overlays and
// procedural controllers may run) and the simple movement in which the AI moves an actor without
// its state machine.

#include "Common/actor/Actor.h"
#include "Common/anim/AnimObjectRequester.h"
#include "Common/anim/Skeleton.h"

Handle<BaseController> Actor::RequestOverlay(const OverlayAnimRequester& r)
{
    const AnimState* pState = IsDynamic() ? GetCurrAnimState() : nullptr;
    if (pState && pState->m_Flags.TestFlag(AnimState::NoOverlays))
        return Handle<BaseController>();
    return Entity::RequestOverlay(r);
}

Handle<BaseController> Actor::RequestProcedural(const ProceduralAnimRequester& r)
{
    if (r.m_nKind >= ProceduralAnimRequester::kKinds)
        return Handle<BaseController>();
    const AnimState* pState = IsDynamic() ? GetCurrAnimState() : nullptr;
    if (pState && !pState->m_ProceduralFlags.TestFlag(u16(MaskBit(r.m_nKind))))
        return Handle<BaseController>();
    return Entity::RequestProcedural(r);
}

void Actor::SetSimpleMovement(bool bOn)
{
    if (bOn)
    {
        if (const Matrix3* pMatrices = Matrices())
            m_BasePose = pMatrices[0].GetTransform();
        mGeneralFlags.SetFlags(GF_SIMPLE_MOVEMENT | GF_SIMPLE_ROOT);
    }
    else
    {
        // The state machine resumes where the body stands: the base goes under the root bone.
        Matrices();
        BasePoseUnderRoot(m_BasePose);
        mGeneralFlags.ClearFlags(GF_SIMPLE_MOVEMENT | GF_SIMPLE_ROOT);
    }
    mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
}

void Actor::ExitSimpleMovement()
{
    if (mGeneralFlags.TestFlags(GF_SIMPLE_MOVEMENT))
        SetSimpleMovement(false);
}
