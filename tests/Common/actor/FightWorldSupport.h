#pragma once
// A small scene for the fight, grapple, warp and message tests: one sub-scene with one root,
// fighters (actors of the actor fixture whose bounds stand on their base, so that their centres
// and the heights of their bodies are known) and slabs (boxes that stop rays on every face and
// count the rays that reach them). The actors' own transition lists run through the
// evaluation as the game runs it; a fighter's update is the object update the scene runs.

#include <vector>

#include "Common/actor/Interruption.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/object/ControlledMessage.h"
#include "Common/object/VarTypes.h"
#include "tests/Common/actor/ActorTestSupport.h"
#include "tests/Common/scene/SceneWorldSupport.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/ChainRunner.h"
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

// An interruption being answered, for the evaluation's list context: the event, with an empty
// context of the animation's windows.
struct Answering
{
    explicit Answering(InterruptionEvent* pEvent)
    {
        m_ilc.m_pIC = &m_ic;
        m_ilc.m_pEvent = pEvent;
    }

    InterruptionContext m_ic;
    InterruptionListContext m_ilc;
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
