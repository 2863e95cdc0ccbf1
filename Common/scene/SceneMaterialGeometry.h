#pragma once
// SceneMaterialGeometry: one sky entry of a scene: a geometry whose faces are grouped by material
// state, one face count per state in order, with the sky's bounds. The level file's sky list
// reads and writes it.

#include "Common/base/Array.h"
#include "Common/base/HeapObject.h"
#include "Common/math/Bounds.h"
#include "Common/render/MaterialState.h"
#include "Common/scene/SceneGeometry.h"

class SceneMaterialGeometry : public HeapObject
{
public:
    ~SceneMaterialGeometry() { delete m_pGeometry; }

    SceneGeometry* m_pGeometry = nullptr;  // owned
    ReAllocArray<MaterialState> m_aStates; // one per face group
    ReAllocArray<u16> m_anFaceCounts;      // the faces of each group, in order
    AxisAlignedBoundingBox m_Bounds;
};
