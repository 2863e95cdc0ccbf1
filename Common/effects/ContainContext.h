#pragma once
// The containment query: which triangles lie inside an oriented box. The answering geometry and
// objects append the triangles they find to the context's faces.

#include "Common/base/Array.h"
#include "Common/effects/CollisionContext.h"
#include "Common/math/OrientedBoundingBox.h"

class ContainContext : public CollisionContext
{
public:
    // Offered each triangle an entity finds in the box, before it is recorded: the corners (in the
    // bone's space when a bone matrix is given, else world space), whether its material is
    // two-sided, the bone matrix or null, and the data word. True takes care of the triangle, and
    // it is not recorded.
    typedef bool (*TriangleCallback)(const Vector3& a, const Vector3& b, const Vector3& c, bool bTwoSided,
                                     const Matrix3* pBone, void* pData);

    // Reset masks, no callbacks, no faces.
    ContainContext();
    // The base reset, no callbacks, the auxiliary words 0 and no faces (their storage kept).
    void Reset() override;

    // Called by the scene for each object it reaches: the object's own containment test, when
    // the filter lets it be tested. Unless m_bAskFilterOfAll is set, the scene offers no object
    // the box passes by (BaseObject::ContainPassesBy).
    bool Contain(Handle<BaseObject> hObject);
    // The twelve surface triangles of a world box that meet the query box: each is appended as a
    // face of an object's box (kind 2, with the null material when the query asks for materials),
    // or, when any hit is enough, the first ends the test. True when any met it. Installed as the
    // objects' test of their bounds (BaseObject::ContainBounds).
    bool ContainBox(const AxisAlignedBoundingBox& box);
    // The index of the gathered face lying lowest along local axis 0, 1 or 2 of the query box
    // (the first of equal ones); -1 without faces.
    int MinTri(int axis) const;

    // The query volume: its matrix is the query frame, its size the half extents.
    OrientedBoundingBox m_Box;
    CollisionCallback m_pfnCallback;
    void* m_pCallbackData;
    // The filter is asked about every object of the scene-graph nodes the box reaches, whether or
    // not the box meets the object: for a filter that gathers what it is asked about (the look-at
    // search's). Otherwise the filter only filters, and the objects the box passes by are not
    // offered to it, which saves a long node list most of its cost. False after a reset.
    bool m_bAskFilterOfAll;
    TriangleCallback m_pfnTriangleCallback;
    void* m_pTriangleData;
    // Two words for the caller's own use.
    u32 m_dwAux0;
    u32 m_dwAux1;
    // The faces found; the array doubles when full, starting at 1.
    ReAllocArray<CollisionFace> m_aFaces;

private:
    void ClearQuery();
};
