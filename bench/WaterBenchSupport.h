#pragma once
// The sample level loaded from the sample data set as the game loads it, with the water's work
// installed as the game installs it at start-up, and the boxes of its pool.

#include <vector>

#include "Common/scene/WaterSet.h"
#include "Common/water/WaterController.h"
#include "Common/water/WaterGeometry.h"
#include "Common/water/WaterMesh.h"
#include "Common/water/WaterPlane.h"
#include "Common/water/WaterSystem.h"
#include "Common/water/WaterVolumeBox.h"
#include "tests/support/SampleDataEngine.h"

class SamplePoolLevel
{
public:
    SamplePoolLevel()
    {
        WaterSystem::Install();
        if (m_Engine.Start(VEK_SAMPLE_DATA_DIR) && (m_hScene = SampleDataEngine::LoadLevel("sample.gcx")).IsValid())
            m_hScene->ContainObjects(CLASSOF(WaterVolumeBox), &Collect, &m_aBoxes, nullptr);
    }
    ~SamplePoolLevel()
    {
        m_aBoxes.clear();
        m_Engine.Stop(m_hScene);
        WaterSystem::Uninstall();
    }
    SamplePoolLevel(const SamplePoolLevel&) = delete;
    SamplePoolLevel& operator=(const SamplePoolLevel&) = delete;

    // The level is loaded with its two water boxes and its point store.
    bool Ready() const { return m_aBoxes.size() == 2 && GetCurWaterSet(m_hScene)->m_pGeom; }
    Scene& GetScene() { return *m_hScene; }
    WaterGeometry& Store() { return *GetCurWaterSet(m_hScene)->m_pGeom; }
    const std::vector<Handle<WaterVolumeBox>>& Boxes() const { return m_aBoxes; }
    // fn(WaterMesh&) on every built mesh of every plane of the pool.
    template <class Fn>
    void ForEachMesh(Fn fn) const
    {
        for (const Handle<WaterVolumeBox>& box : m_aBoxes)
            for (int f = 0; f < WaterController::kFaces; ++f)
                if (const WaterPlane* plane = box->Controller()->GetPlane(f))
                    for (u8 m = 0; m < plane->GetNumMesh(); ++m)
                        if (WaterMesh* mesh = plane->GetMesh(m))
                            fn(*mesh);
    }

private:
    static Handle<BaseTarget> Collect(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void* data)
    {
        static_cast<std::vector<Handle<WaterVolumeBox>>*>(data)->push_back(
            Handle<WaterVolumeBox>(static_cast<WaterVolumeBox*>(target.Ptr())));
        return Handle<BaseTarget>();
    }

    SampleDataEngine m_Engine;
    Handle<Scene> m_hScene;
    std::vector<Handle<WaterVolumeBox>> m_aBoxes;
};
