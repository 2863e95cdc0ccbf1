#pragma once
// A scene for the tests and benchmarks of what actors ask of the world: one sub-scene with one
// root, slabs (boxes that stop rays on every face, from either side, count the rays that reach
// them and fill box queries), a witness that counts the queries, and a scene that counts the ray
// queries asked of it. Nothing here
// needs the test framework.

#include <array>

#include "Common/effects/ContainContext.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneGraph.h"
#include "Common/scene/SceneGraphRoot.h"
#include "Common/scene/SubScene.h"

namespace slabscene
{
// The four corners of the box's face on the low or high side of the axis.
inline std::array<Vector3, 4> BoxFace(const AxisAlignedBoundingBox& box, int axis, bool bHigh)
{
    const int u = (axis + 1) % 3;
    const int v = (axis + 2) % 3;
    const f32 us[4] = {box.m_vecMin[u], box.m_vecMax[u], box.m_vecMax[u], box.m_vecMin[u]};
    const f32 vs[4] = {box.m_vecMin[v], box.m_vecMin[v], box.m_vecMax[v], box.m_vecMax[v]};
    std::array<Vector3, 4> q;
    for (int i = 0; i < 4; ++i)
    {
        q[i][axis] = bHigh ? box.m_vecMax[axis] : box.m_vecMin[axis];
        q[i][u] = us[i];
        q[i][v] = vs[i];
    }
    return q;
}

// The ray test of a box's faces, from either side; true when one is hit nearer than the hit so
// far.
inline bool CollideBox(RayCollisionContext& ctx, const AxisAlignedBoundingBox& box)
{
    bool bHit = false;
    for (int axis = 0; axis < 3; ++axis)
        for (const bool bHigh : {false, true})
        {
            const std::array<Vector3, 4> q = BoxFace(box, axis, bHigh);
            CollisionFace* pFace = nullptr;
            for (const auto& t : {std::array{q[0], q[1], q[2]}, std::array{q[0], q[2], q[3]},
                                  std::array{q[2], q[1], q[0]}, std::array{q[3], q[2], q[0]}})
                bHit = (ctx.*ctx.m_pfnTriTest)(t[0], t[1], t[2], &pFace) || bHit;
        }
    return bHit;
}

// A box that stops rays on each of its faces, from either side (the hit is the slab's and of its
// material, as an entity's hit would be), and answers box queries with the faces of its bounds.
class Slab : public BaseObject
{
public:
    static inline const Class StaticClass = {2941, "Slab", "a box that stops rays", 0, CLASSOF(BaseObject), nullptr,
                                             nullptr, nullptr};
    const Class* DynamicClass() const override { return &StaticClass; }

    AxisAlignedBoundingBox CalculateBounds() override { return m_Box; }
    bool Contain(ContainContext& ctx) override { return ContainBounds(ctx); }
    bool Collide(RayCollisionContext& ctx) override
    {
        ++m_nRays;
        const bool bHit = CollideBox(ctx, m_Box);
        if (bHit && (ctx.m_dwFlags & CollisionContext::OWNER_HANDLE))
            ctx.m_HitFace.m_hObject = Handle<BaseObject>(this);
        if (bHit && m_hMaterial.IsValid())
        {
            ctx.m_HitFace.m_MaterialState.SetMaterial(0, m_hMaterial);
            ctx.m_HitFace.m_MaterialState.m_nMatCount = 1;
        }
        return bHit;
    }

    AxisAlignedBoundingBox m_Box{};
    ResourceHandle m_hMaterial; // none by default
    int m_nRays = 0;            // rays that reached the slab's own test
};

// An object whose bounds take in the whole world: it answers no query, but counts the rays and
// the box queries that reach it. Added to the scene after everything else (a node asks its newest
// object first), it sees every query asked of the scene that its filter lets reach an object.
class Witness : public BaseObject
{
public:
    static inline const Class StaticClass = {2942, "Witness", "counts the queries", 0, CLASSOF(BaseObject), nullptr,
                                             nullptr, nullptr};
    const Class* DynamicClass() const override { return &StaticClass; }

    AxisAlignedBoundingBox CalculateBounds() override { return {Vector3(-1000.0f), Vector3(1000.0f)}; }
    bool Contain(ContainContext&) override
    {
        ++m_nBoxes;
        return false;
    }
    bool Collide(RayCollisionContext&) override
    {
        ++m_nRays;
        return false;
    }

    int m_nRays = 0;
    int m_nBoxes = 0;
};

// A scene that counts the ray queries asked of it.
class CountingScene : public Scene
{
public:
    bool Collide(RayCollisionContext& ctx, Handle<BaseObject> from) override
    {
        ++m_nRays;
        return Scene::Collide(ctx, from);
    }

    int m_nRays = 0;
};

// Gives the scene one sub-scene whose one root spans the box.
inline void AddOneRoot(Scene& scene, const AxisAlignedBoundingBox& box)
{
    scene.AllocSubScenes(1);
    auto* pSub = static_cast<SubScene*>(Scene::CreateObject(CLASS_SUB_SCENE));
    pSub->m_wSceneIdx = 0;
    pSub->Init(Handle<Scene>(&scene));
    scene.m_paSubScenes[0] = pSub;
    pSub->AllocRoots(1);
    auto* pRoot = static_cast<SceneGraphRoot*>(Scene::CreateObject(CLASS_SCENE_GRAPH_ROOT));
    pSub->m_ppRoots[0] = pRoot;
    pRoot->Init(pSub);
    pRoot->m_pNode->m_Box = box;
}

// A slab of the box, added to the scene's root 0.
inline Handle<Slab> AddSlab(Scene& scene, const AxisAlignedBoundingBox& box)
{
    Handle<Slab> s = BaseObject::Construct<Slab>();
    s->m_Box = box;
    s->AddToScene(Handle<SceneBase>(&scene), 0);
    return s;
}
} // namespace slabscene
