// The containment level of a point among 200 volume boxes: CalcVBoxContainment, which walks the
// scene's volume boxes whose bounds meet a small box about the point, against a plain loop that
// asks every box whether it holds the point. Both give the same levels (checked first, over every
// query point).
//
// The boxes: a 20 x 10 grid of 100-unit cubes, 50 apart, every fourth a float volume, every third
// water (a fifth of those flagged dry); the points: a 40 x 20 grid over them, half inside a box.
// The boxes are filed in one of two scene graphs: all in the one node of a single root, or, as a
// level spreads its volumes, in a tree of box nodes that halves the grid down to 2 x 2 boxes, each
// node's box the bounds of the boxes under it (the scene files each box in the deepest node that
// holds it).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Common/actor/ComponentWater.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneGraph.h"
#include "Common/scene/SceneGraphRoot.h"
#include "Common/scene/SubScene.h"
#include "Common/scene/VolumeBoxGroup.h"
#include "Common/water/WaterSystem.h"
#include "Common/water/WaterVolumeBox.h"
#include "tests/support/SlabScene.h"

namespace
{
constexpr int kColumns = 20, kRows = 10;
constexpr f32 kSide = 100.0f, kStep = 150.0f;
constexpr int kLeafCells = 4; // boxes under a leaf of the tree

enum Layout
{
    ONE_NODE,
    TREE
};

// The bounds of the boxes in columns [c0, c1) and rows [r0, r1), a unit wider on every side.
AxisAlignedBoundingBox CellBounds(int c0, int c1, int r0, int r1)
{
    return {Vector3(f32(c0) * kStep - 1.0f, f32(r0) * kStep - 1.0f, -1.0f),
            Vector3(f32(c1 - 1) * kStep + kSide + 1.0f, f32(r1 - 1) * kStep + kSide + 1.0f, kSide + 1.0f)};
}

// Below the node, box nodes for the cells, split in halves across the longer side down to leaves
// of kLeafCells boxes.
void SplitCells(SceneGraphNode& node, int c0, int c1, int r0, int r1)
{
    if ((c1 - c0) * (r1 - r0) <= kLeafCells)
        return;
    const bool bColumns = c1 - c0 >= r1 - r0;
    const int mid = bColumns ? (c0 + c1) / 2 : (r0 + r1) / 2;
    const int halves[2][4] = {{c0, bColumns ? mid : c1, r0, bColumns ? r1 : mid},
                              {bColumns ? mid : c0, c1, bColumns ? r0 : mid, r1}};
    for (int i = 0; i < 2; ++i)
    {
        auto* child = static_cast<SceneGraphNode*>(Scene::CreateObject(CLASS_SCENE_GRAPH_NODE));
        child->m_Box = CellBounds(halves[i][0], halves[i][1], halves[i][2], halves[i][3]);
        node.SetBranch(i, child, &node);
        SplitCells(*child, halves[i][0], halves[i][1], halves[i][2], halves[i][3]);
    }
}

class Boxes
{
public:
    explicit Boxes(Layout layout)
    {
        m_hScene = Scene::Create();
        slabscene::AddOneRoot(*m_hScene, {Vector3(-1000.0f), Vector3(kColumns * kStep + 1000.0f)});
        if (layout == TREE)
        {
            SceneGraphNode& top = *m_hScene->m_paSubScenes[0]->m_ppRoots[0]->m_pNode;
            auto* all = static_cast<SceneGraphNode*>(Scene::CreateObject(CLASS_SCENE_GRAPH_NODE));
            all->m_Box = CellBounds(0, kColumns, 0, kRows);
            top.SetBranch(0, all, &top);
            SplitCells(*all, 0, kColumns, 0, kRows);
        }
        for (int i = 0; i < kColumns * kRows; ++i)
            Add(i);
        for (int x = 0; x < 2 * kColumns; ++x)
            for (int y = 0; y < 2 * kRows; ++y)
                m_aPoints.push_back(Vector3(f32(x) * kStep * 0.5f + 30.0f, f32(y) * kStep * 0.5f + 30.0f, 50.0f));
    }
    ~Boxes()
    {
        for (Handle<BaseObject>& o : m_aObjects)
            o->Destroy();
        m_hScene->Destroy();
    }

    // The level as the plain loop finds it: every box asked.
    int PlainLevel(const Vector3& p) const
    {
        VBoxContainmentData data;
        data.m_vPoint = p;
        for (const Handle<VolumeBox>& box : m_aBoxes)
            if (VBoxContainmentCB(Handle<BaseTarget>(box), nullptr, &data).IsValid())
                break;
        return data.m_nBest == 2 ? VBOX_DRY : (data.m_nBest == 3 ? VBOX_FLOAT : data.m_nBest);
    }

    Handle<Scene> m_hScene;
    std::vector<Handle<VolumeBox>> m_aBoxes;
    std::vector<Vector3> m_aPoints;

private:
    void Add(int i)
    {
        const Vector3 at(f32(i % kColumns) * kStep, f32(i / kColumns) * kStep, 0.0f);
        Handle<VolumeBoxGroup> group;
        group = BaseObject::Create(CLASS_VOLUME_BOX_GROUP);
        group->m_Points.Alloc(8);
        for (int k = 0; k < 8; ++k)
        {
            const Vector3 corner = at + Vector3(k & 1 ? kSide : 0.0f, k & 2 ? kSide : 0.0f, k & 4 ? kSide : 0.0f);
            group->m_Points.m_paElement[k] = {corner, corner};
        }
        Handle<VolumeBox> box;
        if (i % 3 == 0)
        {
            Handle<WaterVolumeBox> water = BaseObject::Construct<WaterVolumeBox>();
            water->m_WaterFlags = Flags8(i % 5 == 0 ? u8(WaterVolumeBox::WATERBOX_DRY) : u8(0));
            box = water;
        }
        else
            box = BaseObject::Create(CLASS_VOLUME_BOX);
        for (int k = 0; k < 8; ++k)
            box->m_anCorner[k] = k;
        box->m_hGroup = group;
        box->CreateNewFaces();
        box->m_Flags = Flags(i % 4 == 0 ? u32(VolumeBox::FLOAT_VOLUME) : 0u);
        group->AddGroupItem(box);
        group->FixupForVBoxBug();
        box->AddToScene(Handle<SceneBase>(m_hScene.Ptr()), 0);
        m_aBoxes.push_back(box);
        m_aObjects.push_back(Handle<BaseObject>(box.Ptr()));
        m_aObjects.push_back(Handle<BaseObject>(group.Ptr()));
    }

    std::vector<Handle<BaseObject>> m_aObjects;
};

// Both layouts, made at first use (the water system installed while they live).
struct Layouts
{
    Layouts() { WaterSystem::Install(); }
    ~Layouts()
    {
        for (std::unique_ptr<Boxes>& boxes : m_apBoxes)
            boxes.reset();
        WaterSystem::Uninstall();
    }
    std::unique_ptr<Boxes> m_apBoxes[2];
};

Boxes& TheBoxes(const benchmark::State& state)
{
    static Layouts layouts;
    std::unique_ptr<Boxes>& boxes = layouts.m_apBoxes[state.range(0)];
    if (!boxes)
        boxes = std::make_unique<Boxes>(Layout(state.range(0)));
    return *boxes;
}

bool SameLevels(benchmark::State& state)
{
    Boxes& b = TheBoxes(state);
    for (const Vector3& p : b.m_aPoints)
        if (CalcVBoxContainment(p, *b.m_hScene) != b.PlainLevel(p))
        {
            state.SkipWithError("the two ways disagree");
            return false;
        }
    return true;
}

void BM_CalcVBoxContainment(benchmark::State& state)
{
    if (!SameLevels(state))
        return;
    Boxes& b = TheBoxes(state);
    for (auto _ : state)
        for (const Vector3& p : b.m_aPoints)
            benchmark::DoNotOptimize(CalcVBoxContainment(p, *b.m_hScene));
    state.SetItemsProcessed(state.iterations() * int64_t(b.m_aPoints.size()));
}
BENCHMARK(BM_CalcVBoxContainment)->ArgName("tree")->Arg(ONE_NODE)->Arg(TREE);

void BM_EveryBoxInside(benchmark::State& state)
{
    if (!SameLevels(state))
        return;
    Boxes& b = TheBoxes(state);
    for (auto _ : state)
        for (const Vector3& p : b.m_aPoints)
            benchmark::DoNotOptimize(b.PlainLevel(p));
    state.SetItemsProcessed(state.iterations() * int64_t(b.m_aPoints.size()));
}
BENCHMARK(BM_EveryBoxInside)->ArgName("tree")->Arg(ONE_NODE)->Arg(TREE);
} // namespace

BENCHMARK_MAIN();
