#pragma once
// A small scene for the fight, grapple, warp and message tests: one sub-scene with one root,
// fighters (actors of the actor fixture whose bounds stand on their base, so that their centres
// and the heights of their bodies are known) and slabs (boxes that stop rays on every face and
// count the rays that reach them). The actors' own transition lists run through the
// evaluation as the game runs it; a fighter's update is the object update the scene runs.

#include <optional>
#include <vector>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorCapturedPose.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/Evaluator.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/object/ControlledMessage.h"
#include "Common/object/VarTypes.h"
#include "tests/Common/actor/ActorTestSupport.h"
#include "tests/Common/scene/SceneWorldSupport.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/ProbeComponent.h"
#include "tests/support/SlabScene.h"

namespace fightworld
{
using namespace actorfixture;

// The object variables that make a fighter a living foe of another side.
constexpr int kVarHealth = 0;
constexpr int kVarFlags = 20;
constexpr int kVarSide = 22;
constexpr u32 kFoe = 0x20;

// A fixture actor whose world bounds are a box on its base: 40 wide and 180 high by default.
class Fighter : public FixtureActor
{
public:
    AxisAlignedBoundingBox CalculateBounds() override
    {
        return {m_BasePose.Pos + m_vLow, m_BasePose.Pos + m_vHigh};
    }
    // Every anchor event evaluates the actor's transitions, as the actor itself does.
    void OnAnchorEvent(const AnchorEvent& e, int index) override
    {
        ++m_nAnchorEvents;
        Actor::OnAnchorEvent(e, index);
    }

    Vector3 m_vLow{-20.0f, -20.0f, 0.0f};
    Vector3 m_vHigh{20.0f, 20.0f, 180.0f};
};

using slabscene::Slab;

// Records the messages that reach the owner's controllers, leaving them untaken.
class Listener : public BaseController
{
public:
    static inline const Class StaticClass = TestClass(2942, "Listener", CLASSOF(BaseController));
    const Class* DynamicClass() const override { return &StaticClass; }

    bool MessageProc(const VarMessage& msg, Var*& result) override
    {
        m_aHeard.push_back(VarMessage(msg));
        return false;
    }

    // The messages of the ID heard, in order.
    std::vector<VarMessage> Heard(u32 dwID) const
    {
        std::vector<VarMessage> heard;
        for (const VarMessage& m : m_aHeard)
            if (u32(m.m_nID) == dwID)
                heard.push_back(m);
        return heard;
    }

    std::vector<VarMessage> m_aHeard;
};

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

// Runs a chain of components for an actor as its transition evaluation does: from a state (its
// animation at its first anchor event) into a target state at the target animation's first anchor
// event, the actor standing where it is; the components are followed by a probe that records what
// the rest of the chain saw and passes it on (unless told not to).
class ChainRunner
{
public:
    // The result; a built action is let go (IsBuiltAction still tells that one was built).
    EvalResult Evaluate(Actor& actor, std::vector<Component*> components, int iFrom, int iTarget, bool bMirrored = false,
                        InterruptionListContext* pILC = nullptr)
    {
        OneAllocPtrArray<BaseDataChunk> list;
        EXPECT_TRUE(list.Allocate(int(components.size()) + 1));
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
        EXPECT_TRUE(tlc.m_pCapturedPose->AllocatePoses(1));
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

class FightWorld
{
public:
    FightWorld() { m_World.AddRoot(m_World.AddSubScene(), Box3(-5000, -5000, -5000, 5000, 5000, 5000)); }

    // A fighter of the skeleton in the state, at the position facing the yaw, alive and of the
    // side (a foe of the other sides).
    Handle<Fighter> AddFighter(const Vector3& at, f32 yaw, int iState, int iSide, int iSkeleton = 0)
    {
        Handle<Fighter> f = BaseObject::Construct<Fighter>();
        f->mSkel = u16(iSkeleton);
        f->m_qDirection = actortest::Yaw(yaw);
        f->InitialiseState(iState);
        f->SetBasePosition(at);
        actortest::GiveVars(*f, {{kVarHealth, new VarFloat(100.0f)}, {kVarFlags, new VarFlags(kFoe)},
                                 {kVarSide, new VarInt(iSide)}});
        f->AddToScene(m_World.m_hScene, 0);
        f->ForceValidate();
        m_World.m_objects.push_back(Handle<BaseObject>(f.Ptr()));
        return f;
    }
    Slab& AddSlab(const AxisAlignedBoundingBox& box)
    {
        Handle<Slab> s = BaseObject::Construct<Slab>();
        s->m_Box = box;
        s->AddToScene(m_World.m_hScene, 0);
        m_World.m_objects.push_back(Handle<BaseObject>(s.Ptr()));
        return *s;
    }
    // A listener on the object.
    static Listener& Listen(ControlledObject& o)
    {
        Handle<Listener> l = BaseController::Construct<Listener>();
        l->SetOwner(Handle<ControlledObject>(&o), BaseController::kDefaultPriority);
        return *l;
    }
    // One step of the object as the scene runs it.
    static void Step(ControlledObject& o, f32 dt)
    {
        o.mFlags.SetFlags(ControlledObject::UPDATE_PENDING);
        o.Update(dt);
    }

    World m_World;
};
} // namespace fightworld
