#pragma once
// Small hand-built scene graphs: a scene with one sub-scene, box nodes made through the scene's
// factory, and crates (cube objects) that note what the graph asks of them.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "Common/effects/ContainContext.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/object/PositionalObjects.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneGraph.h"
#include "Common/scene/SceneGraphRoot.h"
#include "Common/scene/ScenePortal.h"
#include "Common/scene/SubScene.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/object/ObjectTestSupport.h"

inline AxisAlignedBoundingBox Box(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1)
{
    return {Vector3(x0, y0, z0), Vector3(x1, y1, z1)};
}

// A cube of half side m_fHalf about its position. It journals being drawn and moved with its
// sub-scene, and notes where the queries stood when they asked it; when m_bHit is set, queries
// that reach its bounds hit it; when m_bPassedBy is set, rays and boxes pass it by.
class Crate : public P_Object
{
public:
    static inline const Class StaticClass = TestClass(2970, "Crate", CLASSOF(P_Object));
    const Class* DynamicClass() const override { return &StaticClass; }
    AxisAlignedBoundingBox CalculateBounds() override
    {
        const Vector3 h(m_fHalf, m_fHalf, m_fHalf);
        return {m_vPosition - h, m_vPosition + h};
    }
    void Render() override { Journal().push_back(m_name + ".Render"); }
    void SubSceneMoved(const Matrix3* m) override { Journal().push_back(m_name + (m ? ".Moved" : ".Reset")); }
    bool Collide(RayCollisionContext& ctx) override
    {
        m_vRayStartAsked = ctx.m_Ray.Start;
        return m_bHit && !m_bPassedBy && (ctx.*ctx.m_pfnBoxTest)(m_Bounds);
    }
    bool RayPassesBy(RayCollisionContext&) override { return m_bPassedBy; }
    bool Contain(ContainContext& ctx) override
    {
        m_vBoxCentreAsked = ctx.m_Box.m.GetTranslation();
        return m_bHit && !m_bPassedBy && ctx.m_Box.Intersect(m_Bounds);
    }
    bool ContainPassesBy(ContainContext&) override { return m_bPassedBy; }

    std::string m_name = "crate";
    f32 m_fHalf = 1.0f;
    bool m_bHit = false;
    bool m_bPassedBy = false;
    Vector3 m_vRayStartAsked = Vector3::Zero;
    Vector3 m_vBoxCentreAsked = Vector3::Zero;
};

// A scene with one sub-scene (index 1 unless told otherwise) of one root whose top node spans
// -100..100 on every axis.
class SceneGraphTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Journal().clear();
        m_hScene = Scene::Create();
        m_pSubScene = MakeSubScene(1);
        m_pSubScene->AllocRoots(1);
        m_pSubScene->m_ppRoots[0] = NewRoot();
        m_pSubScene->m_ppRoots[0]->Init(m_pSubScene);
        Top()->m_Box = Box(-100, -100, -100, 100, 100, 100);
    }
    void TearDown() override
    {
        for (Handle<Crate>& crate : m_crates)
            crate->Destroy();
        m_crates.clear();
        delete m_pSubScene;
        m_hScene->Destroy();
        m_hScene = Handle<Scene>();
    }

    SubScene* MakeSubScene(u16 index)
    {
        auto* subScene = static_cast<SubScene*>(Scene::CreateObject(CLASS_SUB_SCENE));
        subScene->m_wSceneIdx = index;
        subScene->Init(m_hScene);
        return subScene;
    }
    static SceneGraphRoot* NewRoot() { return static_cast<SceneGraphRoot*>(Scene::CreateObject(CLASS_SCENE_GRAPH_ROOT)); }
    SceneGraphNode* Top(int root = 0) const { return m_pSubScene->GetRoot(root)->m_pNode; }
    // A new box node as child i of parent.
    static SceneGraphNode* Child(SceneGraphNode* parent, int i, const AxisAlignedBoundingBox& box)
    {
        auto* node = static_cast<SceneGraphNode*>(Scene::CreateObject(CLASS_SCENE_GRAPH_NODE));
        node->m_Box = box;
        parent->SetBranch(i, node, parent);
        return node;
    }
    Crate* MakeCrate(const char* name, const Vector3& at, f32 half = 1.0f)
    {
        m_crates.push_back(BaseObject::Construct<Crate>());
        Crate* crate = m_crates.back().Ptr();
        crate->m_name = name;
        crate->m_vPosition = at;
        crate->m_fHalf = half;
        crate->m_Bounds = crate->CalculateBounds();
        return crate;
    }
    static std::vector<std::string> Listed(const SceneGraphNode* node)
    {
        std::vector<std::string> names;
        for (BaseObject* o = node->m_hObjects.Ptr(); o; o = o->m_hSceneNext.Ptr())
            names.push_back(static_cast<Crate*>(o)->m_name);
        return names;
    }

    Handle<Scene> m_hScene;
    SubScene* m_pSubScene = nullptr;
    std::vector<Handle<Crate>> m_crates;
    DialogRecorder m_dialogs;
};
