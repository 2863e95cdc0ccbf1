#pragma once
// Water boxes in a small world for the water tests: the water installed, a scene of one sub-scene
// with one root, and unit water boxes of the 3 x 2 x 2 grid group of the volume-box tests (boxes
// at x0 = 0 and 1 share their side face), each with water on the faces of its mask, the top face
// (5) unless asked otherwise. Frames are driven by hand: the scene's frame number is set and
// controllers are told they are drawn.

#include <gtest/gtest.h>

#include <vector>

#include "Common/render/Material.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/water/WaterController.h"
#include "Common/water/WaterEffectKinds.h"
#include "Common/water/WaterGeometry.h"
#include "Common/water/WaterMesh.h"
#include "Common/water/WaterNode.h"
#include "Common/water/WaterPlane.h"
#include "Common/water/WaterPoint.h"
#include "Common/water/WaterSystem.h"
#include "Common/water/WaterVolumeBox.h"
#include "Common/scene/WaterSet.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/scene/SceneWorldSupport.h"
#include "tests/Common/scene/VolumeBoxTestSupport.h"

namespace WaterTest
{
constexpr u8 kTop = 1 << 5;
constexpr u8 kSide = 1 << 2; // face 2: the corners with x = 1

// The material tree that box faces store their materials in, for the object's life.
struct MaterialTree
{
    MaterialTree()
    {
        G_ResourceDirectory.Init();
        G_ResourceDirectory.NewResourceTree(Material::kClassID, "Materials", 0);
    }
    ~MaterialTree() { G_ResourceDirectory.Terminate(); }
    static const char* NameOf(const ResourceHandle& h) { return h.IsValid() ? h->m_pszName : ""; }
};

// The water's work installed for the object's life.
struct WaterInstalled
{
    WaterInstalled() { WaterSystem::Install(); }
    ~WaterInstalled() { WaterSystem::Uninstall(); }
};

// A box's face data: white corners, layer 0 coordinates (u, v) = plane corner (0 0, 1 0, 1 1, 0 1).
inline WaterFaceInfo* MakeFaceInfo()
{
    auto* info = new WaterFaceInfo;
    for (int k = 0; k < 4; ++k)
    {
        info->m_aColor[k] = Vector4(0.5f, 0.6f, 0.7f, 0.8f);
        info->m_aCorner[k].m_af[0] = f32((k == 1 || k == 2) ? 1 : 0);
        info->m_aCorner[k].m_af[1] = f32(k >= 2 ? 1 : 0);
    }
    info->m_MatState.m_nMatCount = 1;
    return info;
}

// An effect whose record gives every point in reach a fixed height and counts its calls; points
// within m_fReach of the effect's position are in reach. Its slot holds a heap block of its own
// holding a mark, and the height comes only when the mark reads back, so that a slot too small
// for a pointer would show.
class ConstantHeight : public WaterEffectData
{
public:
    ConstantHeight(const Vector3& where, f32 reach, f32 height) : m_vWhere(where), m_fReach(reach), m_fHeight(height) {}

    f32 CalcHeight(WaterPoint&, WaterEffectSlot& slot, f32 time) override
    {
        ++m_nCalls;
        m_fLastTime = time;
        return *static_cast<int*>(slot.m_pData) == kMark ? m_fHeight : 0.0f;
    }
    bool IsWithinRange(WaterPoint& point) override { return (point.m_vPos - m_vWhere).Length() < m_fReach; }
    void InitBuf(WaterPoint&, WaterEffectSlot& slot) override
    {
        ++m_nInits;
        slot.m_pData = new int(kMark);
    }
    void CleanupBuf(WaterPoint&, WaterEffectSlot& slot) override
    {
        delete static_cast<int*>(slot.m_pData);
        ++m_nCleanups;
    }

    static constexpr int kMark = 0x5EED;
    Vector3 m_vWhere;
    f32 m_fReach, m_fHeight;
    int m_nCalls = 0, m_nInits = 0, m_nCleanups = 0;
    f32 m_fLastTime = -1.0f;
};

class TestEffect : public WaterEffect
{
public:
    static inline const Class StaticClass = TestClass(2982, "TestEffect", CLASSOF(WaterEffect));
    const Class* DynamicClass() const override { return &StaticClass; }
    AxisAlignedBoundingBox CalculateBounds() override { return {m_Pose.Pos, m_Pose.Pos}; }
};

// Lists the effect with the box.
inline void ListEffect(WaterVolumeBox& box, WaterEffect* effect)
{
    auto* grown = static_cast<Handle<WaterEffect>*>(
        S_Mem::Realloc(box.m_ahEffect, (box.m_nEffect + 1) * sizeof(Handle<WaterEffect>)));
    box.m_ahEffect = grown;
    new (&box.m_ahEffect[box.m_nEffect++]) Handle<WaterEffect>(Handle<WaterEffect>(effect));
}

// A new effect with the record, listed with the box.
inline ConstantHeight& AddEffect(WaterVolumeBox& box, ConstantHeight* record)
{
    Handle<TestEffect> effect = BaseObject::Construct<TestEffect>();
    effect->m_pData = record;
    ListEffect(box, effect.Ptr());
    return *record;
}

// A new effect of the kind at the position with the radius, its record made (fields at their
// defaults); the record as its class.
template <class Record>
Record& MakeEffect(Handle<WaterEffect>& effect, u8 kind, const Vector3& at, f32 radius)
{
    effect = BaseObject::Construct<WaterEffect>();
    effect->m_Pose.Pos = at;
    effect->m_iType = kind;
    effect->m_fRadius = radius;
    effect->CreateData();
    return *static_cast<Record*>(effect->m_pData);
}

class WaterWorld
{
public:
    WaterWorld()
    {
        SubScene& sub = m_World.AddSubScene();
        m_World.AddRoot(sub, Box3(-100, -100, -100, 100, 100, 100));
        m_hGroup = VolumeBoxTest::MakeGroup(VolumeBoxTest::Grid());
    }
    ~WaterWorld()
    {
        for (Handle<WaterVolumeBox>& box : m_boxes)
            if (!box->IsDestroyed())
                box->Destroy();
        if (!m_hGroup->IsDestroyed())
            m_hGroup->Destroy();
    }

    // A unit water box at x0 (0 or 1), its faces of the mask water, filed in the scene.
    Handle<WaterVolumeBox> AddBox(int x0, u8 mask = kTop, u8 waterFlags = 0)
    {
        Handle<WaterVolumeBox> box = BaseObject::Construct<WaterVolumeBox>();
        VolumeBoxTest::UnitBoxCorners(x0, box->m_anCorner);
        box->m_hGroup = m_hGroup;
        box->CreateNewFaces();
        m_hGroup->AddGroupItem(Handle<VolumeBox>(box.Ptr()));
        box->m_iFaceMask = mask;
        box->m_WaterFlags.m_dwFlags = waterFlags;
        box->m_vPosition = Vector3(f32(x0) + 0.5f, 0.5f, 0.25f);
        for (int f = 0; f < VolumeBox::kFaces; ++f)
            if (mask & (1 << f))
                box->m_apFace[f] = MakeFaceInfo();
        VolumeBoxTest::Settle(m_hGroup);
        box->AddToScene(Handle<SceneBase>(m_World.m_hScene.Ptr()), 0);
        m_boxes.push_back(box);
        return box;
    }

    // Each box lists the other as its neighbour.
    static void Link(const Handle<WaterVolumeBox>& a, const Handle<WaterVolumeBox>& b)
    {
        for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}})
        {
            from->m_ahAdjacent = static_cast<Handle<WaterVolumeBox>*>(S_Mem::Alloc(sizeof(Handle<WaterVolumeBox>), false));
            new (from->m_ahAdjacent) Handle<WaterVolumeBox>(to);
            from->m_nAdjacent = 1;
        }
    }

    Scene& GetScene() { return *m_World.m_hScene; }
    WaterSet& Set() { return *GetCurWaterSet(m_World.m_hScene); }
    WaterGeometry& Store() { return *Set().m_pGeom; }

    // Frame n: the controllers of the boxes given are told they are drawn (unclipped), and the
    // set's queue is emptied as the set's drawing would leave it.
    void SeeInFrame(u32 n, std::initializer_list<WaterVolumeBox*> seen)
    {
        GetScene().m_nFrame = n;
        for (WaterVolumeBox* box : seen)
            box->Controller()->Render(0);
        Set().m_pUnlitList = nullptr;
        Set().m_pLitList = nullptr;
        Set().m_nDeferred = 0;
    }
    // One micro-step of the controllers at frame n (the last of the frame when last).
    void Step(u32 n, bool last, std::initializer_list<WaterVolumeBox*> boxes)
    {
        GetScene().m_nFrame = n;
        GetScene().m_bRenderNext = last ? 1 : 0;
        for (WaterVolumeBox* box : boxes)
            box->Controller()->Animate(0.1f);
    }

    WaterInstalled m_Water;
    World m_World;
    Handle<VolumeBoxGroup> m_hGroup;
    std::vector<Handle<WaterVolumeBox>> m_boxes;
};

// The meshes of every plane of the boxes, box by box.
inline std::vector<WaterMesh*> MeshesOf(std::initializer_list<WaterVolumeBox*> boxes)
{
    std::vector<WaterMesh*> meshes;
    for (WaterVolumeBox* box : boxes)
        for (int f = 0; f < WaterController::kFaces; ++f)
            if (const WaterPlane* plane = box->Controller()->GetPlane(f))
                for (u8 m = 0; m < plane->GetNumMesh(); ++m)
                    if (plane->GetMesh(m))
                        meshes.push_back(plane->GetMesh(m));
    return meshes;
}

// Every leaf's edge midpoints are known on both sides: a point that a node across has at one of
// them is the leaf's inner corner there, and only such points are. Every point is held at most
// twice, sits at its slot of the store, and a point made by a split is held.
inline void ExpectNoCracks(const std::vector<WaterMesh*>& meshes, const WaterGeometry& store)
{
    for (WaterMesh* mesh : meshes)
    {
        const CurrentMesh current(mesh);
        for (u16 i = 0; i < mesh->m_nNode; ++i)
        {
            WaterNode& leaf = *mesh->GetNode(i);
            for (u8 k = 0; k < 3; ++k)
            {
                void* found = nullptr;
                const WaterNode* across = leaf.FindNodeUp(leaf.GetInnerCornerBar(k), &leaf, WaterNode::FindPointCB, &found);
                if (leaf.GetInnerCorner(k) && across)
                {
                    EXPECT_EQ(found, leaf.GetInnerCorner(k));
                }
                if (!leaf.GetInnerCorner(k))
                {
                    EXPECT_EQ(found, nullptr);
                }
            }
        }
    }
    for (u16 i = 0; i < store.m_nPoint; ++i)
    {
        const WaterPoint& p = *store.m_pPoint[i];
        EXPECT_LE(p.GetRef(), 2);
        EXPECT_EQ(p.GetIndex(), i);
        if (p.GetParent(0))
        {
            EXPECT_GE(p.GetRef(), 1);
        }
    }
}
}
