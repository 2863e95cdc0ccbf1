#pragma once
// Runs a chain of motion components for an actor as its transition evaluation does, for the tests
// and benchmarks of single components: from a state (its animation at its first anchor event) into
// a target state at the target animation's first anchor event, the actor standing where it is. The
// components are followed by a probe that records what the rest of the chain saw and passes it on
// (unless told not to). Nothing here needs the test framework.

#include <optional>
#include <vector>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorCapturedPose.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/Evaluator.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/ProbeComponent.h"

namespace actorfixture
{
// Skeleton 0 for runs of single components, from state 0 into state 1: anchor point 0 on the root;
// state 0 plays an idle (a loop of 1 s, its transition point at 0.5), state 1 a hop played once
// (entered at its start, its next anchor event at 0.6). False when the skeleton cannot be built.
inline bool BuildIdleAndHop()
{
    ActorSkeletonBuilder b;
    AnimDesc idle;
    idle.m_aEvents = {EventDesc{0.5f}};
    AnimDesc hop;
    hop.m_dwFlags = 0;
    hop.m_aEvents = {EventDesc{0.0f}, EventDesc{0.6f}};
    b.AddAnimation(idle);
    b.AddAnimation(hop);
    b.AddState(StateDesc(0));
    b.AddState(StateDesc(1));
    return b.Build(0);
}

// The idle and the hop, the hop a grab animation: its blend animations on both axes (the idle),
// and at its next anchor event the blend variants' anchors 20 to either side and 20 below and
// above.
inline bool BuildIdleAndGrab()
{
    if (!BuildIdleAndHop())
        return false;
    auto* pHop = const_cast<Animation*>(Actor::LoadedAnimation(0, 1));
    for (s16& b : pHop->BlendAnims)
        b = 0;
    auto& next = static_cast<AnchorEvent&>(*pHop->m_apEvent[1]);
    next.m_avA[0] = Vector3(-20.0f, 0.0f, 0.0f);
    next.m_avA[1] = Vector3(20.0f, 0.0f, 0.0f);
    next.m_avA[2] = Vector3(0.0f, 0.0f, -20.0f);
    next.m_avA[3] = Vector3(0.0f, 0.0f, 20.0f);
    return true;
}

// The same with a hop whose root moves 100 a second along -y, its next anchor event (at 0.6, the
// root then at (0, -60, 0)) holding the anchor point 50 below the root, and one path box of the
// given half size on each side: the path test's stretches have length.
inline bool BuildIdleAndWalkingHop(f32 fBoxHalf)
{
    ActorSkeletonBuilder b;
    AnimDesc idle;
    idle.m_aEvents = {EventDesc{0.5f}};
    AnimDesc hop;
    hop.m_dwFlags = 0;
    hop.m_vRootVelocity = Vector3(0.0f, -100.0f, 0.0f);
    EventDesc landing{0.6f};
    landing.m_vAnchor = Vector3(0.0f, -60.0f, -50.0f);
    hop.m_aEvents = {EventDesc{0.0f}, landing};
    b.AddAnimation(idle);
    b.AddAnimation(hop);
    b.AddState(StateDesc(0));
    b.AddState(StateDesc(1));
    if (!b.Build(0) || !Skeletons[0].m_aPathBoxSet.Allocate(1))
        return false;
    Skeletons[0].m_aPathBoxSet[0].m_vSize = Vector3(fBoxHalf);
    return true;
}

// What the probe at the end of a chain saw of one pass: the objects the chain's data events of
// kind 11 named (newest first), the direction's yaw and the target state context, the
// displacement of the first displacement motion (zero without one), the cutback share and the
// object the current anchor rides on.
struct Seen
{
    std::vector<Entity*> m_apNominated;
    f32 m_fYaw;
    f32 m_fTransTime;
    f32 m_fSpeed;
    bool m_bAnimMirrored;
    Vector3 m_vDisplacement;
    f32 m_fCBFraction;
    BaseObject* m_pCAELink;
};

class ChainRunner
{
public:
    // The result; a built action is let go (IsBuiltAction still tells that one was built).
    EvalResult Evaluate(Actor& actor, std::vector<Component*> components, int iFrom, int iTarget, bool bMirrored = false,
                        InterruptionListContext* pILC = nullptr)
    {
        OneAllocPtrArray<BaseDataChunk> list;
        if (!list.Allocate(int(components.size()) + 1))
            return EVAL_REJECTED;
        for (size_t i = 0; i < components.size(); ++i)
            list[int(i)] = components[i];
        auto* probe = new ProbeComponent;
        probe->m_evaluate = [this](ComponentListContext& clc) {
            const auto* pDisplace = static_cast<const ActorEventMotionDisplace*>(
                clc.m_pMotion ? clc.m_pMotion->FindFirstMotion(ActorEventClassID::kDisplace, ActorEventMotion::kAnySignature)
                              : nullptr);
            const Vector3 vDisplacement =
                pDisplace ? pDisplace->m_aStages[0].m_vVelocity * pDisplace->m_aStages[0].m_fDuration : Vector3::Zero;
            const ActorAnchor* pCAE = clc.m_pCAEAnchor;
            Seen seen{{},
                      clc.m_qDirection.GetEuler(Z_AXIS),
                      clc.m_fTransTime,
                      clc.m_pToASC->m_fSpeed,
                      clc.m_pToASC->IsAnimMirrored(),
                      vDisplacement,
                      clc.m_fCBFraction,
                      pCAE && pCAE->m_Flags.TestFlag(ActorAnchor::LINKED) ? pCAE->m_hLink.Ptr() : nullptr};
            for (ActorEventData* d = clc.m_pData ? clc.m_pData->FindFirstData(ActorEventData::DATA_ID_NOMINATED) : nullptr;
                 d; d = d->FindNextData(ActorEventData::DATA_ID_NOMINATED))
                seen.m_apNominated.push_back(dynamic_cast<Entity*>(static_cast<AEDataHandle*>(d->m_pAEData)->m_hObject.Ptr()));
            m_aSeen.push_back(seen);
            return m_bProbePasses ? Component::NextComponent(clc) : EvalResult(EVAL_REJECTED);
        };
        list[int(components.size())] = probe;
        TransListContext tlc;
        tlc.m_hActor = Handle<Actor>(&actor);
        tlc.m_iSkeleton = actor.mSkel;
        tlc.m_qDirection = actor.m_qDirection;
        tlc.m_pILC = pILC;
        tlc.m_pCapturedPose = new ActorCapturedPose;
        if (tlc.m_pCapturedPose->AllocatePoses(1))
            tlc.m_pCapturedPose->m_pPoses[0] = actor.m_BasePose;
        tlc.m_BasePose = actor.m_BasePose;
        tlc.m_iFromAE = 0;
        ActorAnchor active(0, 0);
        active.m_Pos.SetWorld(actor.m_BasePose.Pos);
        tlc.m_pActiveAnchor = &active;
        tlc.m_vVelocity = m_vVelocity;
        AnimStateContext from;
        from.Init(iFrom, false, -1, 0.0f);
        from.CreateAC(AnimContext{0.0f, s16(actor.GetAnimIdxUsingAttributes(iFrom)), Flags16(0)});
        AnimStateContext to;
        to.Init(iTarget, false, -1, 0.0f);
        to.CreateAC(AnimContext{0.0f, s16(actor.GetAnimIdxUsingAttributes(iTarget)),
                                Flags16(bMirrored ? AnimContext::Mirrored : 0)});
        to.m_fSpeed = m_fTargetSpeed;
        tlc.m_pCurrASC = &from;
        TransContext tc(&tlc);
        tc.m_pFromASC = &from;
        tc.m_FromBP = actor.m_BasePose;
        tc.m_pToASC = &to;
        tc.m_iCAE = 0;
        tc.m_iCAEAnchorTime = 2;
        tc.m_fTransTime = m_fTransTime;
        tc.m_dwTransFlags = m_dwTransFlags;
        tc.m_papComponents = &list;
        tc.m_qDirection = m_qDirection.value_or(actor.m_qDirection);
        const EvalResult r = Actor::EvaluateComponentList(tc);
        DeleteResult(r);
        return r;
    }

    std::vector<Seen> m_aSeen;
    bool m_bProbePasses = true;
    std::optional<Quat> m_qDirection; // the direction the new state starts with; the actor's when unset
    Vector3 m_vVelocity = Vector3::Zero;
    f32 m_fTransTime = 0.2f;
    f32 m_fTargetSpeed = 1.0f;
    u32 m_dwTransFlags = 0;
};
} // namespace actorfixture
