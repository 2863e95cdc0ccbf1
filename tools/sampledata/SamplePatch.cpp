// The sample level's mound: a low curved bump on the floor of room 1, one Bezier patch whose inner
// control points stand 30 units up, and an overlay patch refining its far quarter (u and v from
// 1/2), whose middle point is lifted 8 units along the surface's normal. Patches draw nothing, so
// the mound is felt by the ray and box queries only; it uses the floor's material.

#include "Common/scene/Patch.h"
#include "Common/scene/SceneGeometryGraphRoot.h"
#include "Common/scene/SceneGraph.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr f32 kX0 = SampleLevel::kMoundX; // the mound covers 3 kStep square from here in room 1
constexpr f32 kY0 = SampleLevel::kMoundY;
constexpr f32 kStep = 40.0f;
constexpr f32 kTop = 30.0f;
constexpr f32 kLift = 8.0f;

void NamePoints(Patch::PatchData& d, Patch* layer)
{
    for (int k = 0; k < 16; ++k)
    {
        d.m_apControlLayer[k] = layer;
        d.m_anControlIndex[k] = u16(k);
        d.m_anTexCoord[k / 4] = u16(k / 4);
    }
}

// The base layer: control point (i, j) over (x0 + 40 i, y0 + 40 j), the inner four raised.
void BuildBase(Patch& base)
{
    base.SubAlloc(16, 1, false);
    for (int k = 0; k < 16; ++k)
    {
        const int i = k / 4, j = k % 4;
        const bool inner = i % 3 != 0 && j % 3 != 0;
        base.m_pBasePositions[k] = Vector3(kX0 + kStep * f32(i), kY0 + kStep * f32(j), inner ? kTop : 0.0f);
        base.m_pControlPoints[k].m_vOffset = Vector3(0.0f, 0.0f, 0.0f);
    }
    NamePoints(base.m_pPatches[0], &base);
}

// The overlay: the quarter u, v >= 1/2 of the base patch, its point (1, 1) lifted.
void BuildOverlay(Patch& base)
{
    base.NewOverlay();
    Patch* overlay = base.m_pOverlay;
    overlay->SubAlloc(16, 1, false);
    for (int k = 0; k < 16; ++k)
        overlay->m_pControlPoints[k].m_vOffset = Vector3(0.0f, 0.0f, k == 5 ? kLift : 0.0f);
    Patch::PatchData& d = overlay->m_pPatches[0];
    NamePoints(d, overlay);
    d.m_dwFlags = Patch::PATCH_UPPER_U | Patch::PATCH_UPPER_V;
    d.m_pParentLayer = &base;
    d.m_nParentPatch = 0;
}
}

void SampleLevel::AddPatch(Builder& level)
{
    auto* mound = new Patch;
    BuildBase(*mound);
    BuildOverlay(*mound);
    mound->FeatureRebuildList();
    // As after loading: the control points placed and the cull data computed.
    mound->PostSerializeFixup();
    const u16 runs[2] = {0, mound->m_nPrimitives};
    const char* floor = MaterialName(kFloor);
    const AxisAlignedBoundingBox box = {Vector3(kX0, kY0, 0.0f),
                                        Vector3(kX0 + 3.0f * kStep, kY0 + 3.0f * kStep, kTop + kLift)};
    SceneGraphNode* room = level.m_apRoom[1];
    room->SetBranch(1, MakeSurfaceRoot(mound, runs, &floor, 1, box), room);
}
