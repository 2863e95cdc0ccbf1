// The containment level of a point among 200 volume boxes: CalcVBoxContainment, which walks the
// scene's volume boxes whose bounds meet a small box about the point, against a plain loop that
// asks every box whether it holds the point. Both give the same levels (checked first, over every
// query point).
//
// The boxes: a 20 x 10 grid of 100-unit cubes, 50 apart, every fourth a float volume, every third
// water (a fifth of those flagged dry); the points: a 40 x 20 grid over them, half inside a box.

#include <benchmark/benchmark.h>

#include <vector>

#include "Common/actor/ComponentWater.h"
#include "Common/scene/Scene.h"
#include "Common/scene/VolumeBoxGroup.h"
#include "Common/water/WaterSystem.h"
#include "Common/water/WaterVolumeBox.h"
#include "tests/support/SlabScene.h"

namespace
{
constexpr int kColumns = 20, kRows = 10;
constexpr f32 kSide = 100.0f, kStep = 150.0f;

class Boxes
{
public:
    Boxes()
    {
        WaterSystem::Install();
        m_hScene = Scene::Create();
        slabscene::AddOneRoot(*m_hScene, {Vector3(-1000.0f), Vector3(kColumns * kStep + 1000.0f)});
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
        WaterSystem::Uninstall();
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

Boxes& TheBoxes()
{
    static Boxes boxes;
    return boxes;
}

bool SameLevels(benchmark::State& state)
{
    Boxes& b = TheBoxes();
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
    Boxes& b = TheBoxes();
    for (auto _ : state)
        for (const Vector3& p : b.m_aPoints)
            benchmark::DoNotOptimize(CalcVBoxContainment(p, *b.m_hScene));
    state.SetItemsProcessed(state.iterations() * int64_t(b.m_aPoints.size()));
}
BENCHMARK(BM_CalcVBoxContainment);

void BM_EveryBoxInside(benchmark::State& state)
{
    if (!SameLevels(state))
        return;
    Boxes& b = TheBoxes();
    for (auto _ : state)
        for (const Vector3& p : b.m_aPoints)
            benchmark::DoNotOptimize(b.PlainLevel(p));
    state.SetItemsProcessed(state.iterations() * int64_t(b.m_aPoints.size()));
}
BENCHMARK(BM_EveryBoxInside);
} // namespace

BENCHMARK_MAIN();
