#pragma once
// The path tests' world: a scene with a walker (an actor of a skeleton with an AI section: "stand"
// stationary, "run" the slowest moving state on a stick zone), waypoints drawn by hand and linked
// with costs, and volume boxes. The search's jitter is seeded, so routes repeat.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/MovementMode.h"
#include "Common/ai/AIPathSearch.h"
#include "Common/ai/Waypoint.h"
#include "Common/anim/AIRecords.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/ArchiveVersions.h"
#include "Common/base/HandleFixup.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/actor/FightWorldSupport.h"
#include "tests/Common/scene/VolumeBoxTestSupport.h"

namespace pathtest
{
using namespace fightworld;

constexpr u32 kSeed = 1;

inline bool Same(const Vector3& a, const Vector3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

class PathWorld : public ::testing::Test
{
public:
    static constexpr int kStand = 0, kRun = 1; // animation states and their AI states

    void SetUp() override
    {
        ActorSkeletonBuilder b;
        b.AddAnimation(AnimDesc{});
        b.AddState(StateDesc(0));
        b.AddState(StateDesc(0));
        ASSERT_TRUE(b.Build(0));
        Skeleton& s = Skeletons[0];
        s.m_pAIStateInfoGroup = new AIStateInfoSetGroup;
        AIStateInfoSetGroup& g = *s.m_pAIStateInfoGroup;
        ASSERT_TRUE(g.m_aGeneralStateInfo.Resize(2) && g.m_aSAAIS.Resize(1));
        g.m_aGeneralStateInfo[kStand].m_iMacroState = AIMACRO_STATIONARY;
        g.m_aGeneralStateInfo[kRun].m_iMacroState = 2;
        g.m_aGeneralStateInfo[kRun].m_AIStateMapZone = InputMapZone(0, 1);
        s.AnimStates[kStand].m_nAIGeneralState = kStand;
        s.AnimStates[kRun].m_nAIGeneralState = kRun;
        for (const int i : {kStand, kRun})
            s.AnimStates[i].m_pMovementMode = new MovementModeUpright;
        // Two stick zones: 1 the forward one, wrapping through 0 from 0.875 to 0.125, its ring
        // 0.3-0.9; 2 a quarter turn on the right from 0.25, its ring 0.2-0.8.
        ASSERT_TRUE(s.m_aControllerMaps.Allocate(1) && s.m_aControllerMaps[0].m_aZones.Allocate(2));
        s.m_aControllerMaps[0].m_aZones[0] = Zone(0.875f, 0.25f, 0.3f, 0.6f);
        s.m_aControllerMaps[0].m_aZones[1] = Zone(0.25f, 0.25f, 0.2f, 0.6f);
        for (int i = 0; i < AIAttributes::NumAttributes; ++i)
            g.m_Attributes[i].m_iAttribute = u32(40 + i);
        m_pWorld = std::make_unique<FightWorld>();
        m_hWalker = m_pWorld->AddFighter(Vector3::Zero, 0.0f, kStand, 1);
        AIPathSearch_Seed(kSeed);
    }
    void TearDown() override
    {
        m_hWalker = Handle<Fighter>();
        m_pWorld.reset();
        Skeletons.Free();
    }

    Handle<Scene> TheScene() { return m_pWorld->m_World.m_hScene; }
    Handle<Actor> Walker() { return Handle<Actor>(m_hWalker.Ptr()); }
    AISkeletonSetInfo& WalkerSet() { return Skeletons[0].m_pAIStateInfoGroup->m_aSAAIS[0]; }
    void Place(const Vector3& at)
    {
        m_hWalker->SetBasePosition(at);
        m_hWalker->ForceValidate();
    }
    // The walker in mid-step: standing on its active anchor at active (its base position there),
    // its next anchor, where its running step leads, at next.
    void PlaceAnchors(const Vector3& active, const Vector3& next)
    {
        Place(active);
        for (const auto& [ppAnchor, at] : {std::pair{&m_hWalker->m_pActiveAnchor, active},
                                           std::pair{&m_hWalker->m_pNextAnchor, next}})
        {
            delete *ppAnchor;
            *ppAnchor = new ActorAnchor(0, -1);
            (*ppAnchor)->Init(at, false, Vector3(0.0f, 0.0f, 1.0f), false);
        }
    }

    // A waypoint in the scene.
    Handle<Waypoint> Add(const Vector3& at, f32 radius = 200.0f, u32 flags = 0, u16 group = 0)
    {
        Handle<Waypoint> w;
        w = BaseObject::Create(CLASS_WAYPOINT);
        w->m_vPosition = at;
        w->m_fRadius = radius;
        w->m_Flags = Flags(flags);
        w->m_nGroupIndex = group;
        w->AddToScene(TheScene(), 0);
        m_pWorld->m_World.m_objects.push_back(Handle<BaseObject>(w.Ptr()));
        return w;
    }
    // A new edge from a to b (after a's others).
    static void Connect(const Handle<Waypoint>& a, const Handle<Waypoint>& b, f32 cost)
    {
        std::vector<std::pair<Handle<Waypoint>, f32>> edges;
        for (int i = 0; i < a->GetNumConnections(); ++i)
            edges.emplace_back(a->GetConnection(i)->GetNextPathNode(), a->GetConnection(i)->m_fConnectionCost);
        edges.emplace_back(b, cost);
        ASSERT_TRUE(a->AllocConnections(int(edges.size())));
        for (size_t i = 0; i < edges.size(); ++i)
        {
            a->GetConnection(int(i))->Init(edges[i].first);
            a->GetConnection(int(i))->m_fConnectionCost = edges[i].second;
        }
    }
    // Edges both ways.
    static void Link(const Handle<Waypoint>& a, const Handle<Waypoint>& b, f32 cost)
    {
        Connect(a, b, cost);
        Connect(b, a, cost);
    }

    // A volume box spanning the box, in the scene (float: a float box).
    Handle<VolumeBox> AddVolumeBox(const AxisAlignedBoundingBox& box, bool bFloat = false)
    {
        Handle<VolumeBoxGroup> group;
        Handle<VolumeBox> v = VolumeBoxTest::SpanningBox(box, group);
        if (bFloat)
            v->m_Flags.SetFlags(VolumeBox::FLOAT_VOLUME);
        for (BaseObject* o : {static_cast<BaseObject*>(group.Ptr()), static_cast<BaseObject*>(v.Ptr())})
        {
            o->AddToScene(TheScene(), 0);
            m_pWorld->m_World.m_objects.push_back(Handle<BaseObject>(o));
        }
        return v;
    }

    std::unique_ptr<FightWorld> m_pWorld;
    Handle<Fighter> m_hWalker;

private:
    static ControllerMap::Zone Zone(f32 angle, f32 angleSize, f32 ring, f32 ringSize)
    {
        ControllerMap::Zone zone;
        zone.m_fAngle = angle;
        zone.m_fAngleSize = angleSize;
        zone.m_fRadius = ring;
        zone.m_fRadiusSize = ringSize;
        return zone;
    }
};

// The waypoints of a chain of search nodes, start first.
inline std::vector<Waypoint*> Route(const AIPathSearchNode* end)
{
    std::vector<Waypoint*> route;
    for (const AIPathSearchNode* n = end; n; n = n->m_pParent)
        route.insert(route.begin(), n->m_hNode.Ptr());
    return route;
}
// A chain of search nodes over the waypoints, start first, owned by the chain.
class Chain
{
public:
    explicit Chain(const std::vector<Handle<Waypoint>>& route)
    {
        for (const Handle<Waypoint>& w : route)
        {
            auto node = std::make_unique<AIPathSearchNode>();
            node->m_hNode = w;
            node->m_pParent = m_aNodes.empty() ? nullptr : m_aNodes.back().get();
            m_aNodes.push_back(std::move(node));
        }
    }
    AIPathSearchNode* End() const { return m_aNodes.back().get(); }

private:
    std::vector<std::unique_ptr<AIPathSearchNode>> m_aNodes;
};

constexpr u32 kRecordMagic = ArchiveMagic("GCXR");

// Gives the objects the identities 1, 2, ... so that records can name them.
inline void Identify(const std::vector<BaseTarget*>& known)
{
    for (size_t i = 0; i < known.size(); ++i)
        known[i]->m_GUID.Set(u32(i) + 1, 7, 7, 7);
}

// A game-format record of the newest level version written through fn.
template <class Fn>
Bytes WriteRecord(Fn fn, const u16* versions = SceneVersions)
{
    return WriteArchive(Archive::GameFormat, kRecordMagic, versions, fn);
}

// Reads a record written by WriteRecord through fn where the objects are known by their
// identities; true when the archive closed sound.
template <class Fn>
bool ReadRecord(const Bytes& bytes, const std::vector<BaseTarget*>& known, Fn fn, const u16* versions = SceneVersions)
{
    return ReadArchive(
        bytes, kRecordMagic, versions,
        [&](Archive& ar) {
            auto* table = new HandleFixup;
            for (BaseTarget* t : known)
                table->RegisterObject(t->DynamicClass()->m_dwID, t->m_GUID, t);
            ar.SetHandleFixup(table, true);
            fn(ar);
        },
        Archive::GameFormat);
}
} // namespace pathtest
