#pragma once
// Scene geometry as the sky needs it: SceneGeometry is a piece of level geometry that projects its
// vertices for a model matrix and draws a run of its faces; SceneMaterialGeometry is one sky entry
// of a scene, a geometry whose faces are grouped by material state, with its bounds. For now only
// the operations the scene calls; the two kinds of geometry, their records and the level file's
// sky list come with the level geometry and level files.

#include "Common/base/Array.h"
#include "Common/base/HeapObject.h"
#include "Common/math/Bounds.h"
#include "Common/render/MaterialState.h"

class Matrix3;

class SceneGeometry : public HeapObject
{
public:
    // A run of faces.
    struct Primitive
    {
        u32 m_nFirst;
        u32 m_nCount;
    };

    virtual ~SceneGeometry() = default;
    // Projects the vertices placed by the model matrix.
    virtual void Project(const Matrix3& model, bool clip) = 0;
    // Draws the run clipped by the clip planes in mask.
    virtual void RenderPrimitiveClipped(const Primitive& primitive, u32 mask) = 0;
};

class SceneMaterialGeometry : public HeapObject
{
public:
    ~SceneMaterialGeometry() { delete m_pGeometry; }

    SceneGeometry* m_pGeometry = nullptr;  // owned
    ReAllocArray<MaterialState> m_aStates; // one per face group
    ReAllocArray<u16> m_anFaceCounts;      // the faces of each group, in order
    AxisAlignedBoundingBox m_Bounds;
};
