#pragma once
// A small scene for the fight, grapple, warp and message tests: one sub-scene with one root,
// fighters (actors of the actor fixture whose bounds stand on their base, so that their centres
// and the heights of their bodies are known) and slabs (boxes that stop rays on every face and
// count the rays they are asked about). The actors' own transition lists run through the
// evaluation as the game runs it; a fighter's update is the object update the scene runs.

#include <array>
#include <vector>

#include "Common/effects/RayCollisionContext.h"
#include "Common/object/ControlledMessage.h"
#include "Common/object/VarTypes.h"
#include "tests/Common/actor/ActorTestSupport.h"
#include "tests/Common/scene/SceneWorldSupport.h"
#include "tests/support/ActorFixture.h"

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

// A box that stops rays on each of its faces, from either side.
class Slab : public BaseObject
{
public:
    static inline const Class StaticClass = TestClass(2941, "Slab", CLASSOF(BaseObject));
    const Class* DynamicClass() const override { return &StaticClass; }

    AxisAlignedBoundingBox CalculateBounds() override { return m_Box; }
    bool Collide(RayCollisionContext& ctx) override
    {
        ++m_nRays;
        bool bHit = false;
        for (int axis = 0; axis < 3; ++axis)
            for (const bool bHigh : {false, true})
            {
                std::array<Vector3, 4> q = Face(axis, bHigh);
                CollisionFace* pFace = nullptr;
                for (const auto& t : {std::array{q[0], q[1], q[2]}, std::array{q[0], q[2], q[3]},
                                      std::array{q[2], q[1], q[0]}, std::array{q[3], q[2], q[0]}})
                    bHit = (ctx.*ctx.m_pfnTriTest)(t[0], t[1], t[2], &pFace) || bHit;
            }
        return bHit;
    }

    AxisAlignedBoundingBox m_Box{};
    int m_nRays = 0; // rays that reached the slab's own test

private:
    // The four corners of the face on the low or high side of the axis.
    std::array<Vector3, 4> Face(int axis, bool bHigh) const
    {
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        std::array<Vector3, 4> q;
        const f32 us[4] = {m_Box.m_vecMin[u], m_Box.m_vecMax[u], m_Box.m_vecMax[u], m_Box.m_vecMin[u]};
        const f32 vs[4] = {m_Box.m_vecMin[v], m_Box.m_vecMin[v], m_Box.m_vecMax[v], m_Box.m_vecMax[v]};
        for (int i = 0; i < 4; ++i)
        {
            q[i][axis] = bHigh ? m_Box.m_vecMax[axis] : m_Box.m_vecMin[axis];
            q[i][u] = us[i];
            q[i][v] = vs[i];
        }
        return q;
    }
};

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
