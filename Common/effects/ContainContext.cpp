/*
 * Runs containment queries, in which the context's oriented box collects the triangles of geometry
 * and objects that meet it. During static initialisation it installs ContainBox as the objects'
 * test of their bounds. Contain filters an object and then lets the object test itself. ContainBox
 * splits an axis-aligned box into twelve triangles and records those the query box meets. MinTri
 * then picks the recorded face lying lowest along an axis of the box.
 */
#include "Common/effects/ContainContext.h"

namespace
{
// The objects answer a containment query by their bounds through this test.
bool ContainBoxOf(ContainContext& ctx, const AxisAlignedBoundingBox& box)
{
    return ctx.ContainBox(box);
}
// The comma expression runs the install during static initialisation; the bool exists only to hold
// that call.
[[maybe_unused]] const bool s_bBoxContainTest = (BaseObject::InstallBoxContainTest(ContainBoxOf), true);
}

ContainContext::ContainContext()
{
    // Only the query fields are cleared here, since the base constructor has already reset the
    // masks.
    ClearQuery();
}

void ContainContext::Reset()
{
    CollisionContext::Reset();
    ClearQuery();
}

void ContainContext::ClearQuery()
{
    m_pfnCallback = nullptr;
    m_pCallbackData = nullptr;
    m_bAskFilterOfAll = false;
    m_pfnTriangleCallback = nullptr;
    m_pTriangleData = nullptr;
    m_dwAux0 = 0;
    m_dwAux1 = 0;
    m_aFaces.Clear();
}

bool ContainContext::Contain(Handle<BaseObject> hObject)
{
    return Admits(m_pfnCallback, hObject, m_pCallbackData) && hObject->Contain(*this);
}

bool ContainContext::ContainBox(const AxisAlignedBoundingBox& box)
{
    Vector3 corner[8];
    box.GetVertices(corner, nullptr);
    bool bHit = false;
    const int* index = AxisAlignedBoundingBox::sm_FaceVertIndices;
    // The face index table gives three corner indices per triangle, two triangles for each of the
    // six sides.
    for (int t = 0; t < 12; ++t, index += 3)
    {
        const Vector3& a = corner[index[0]];
        const Vector3& b = corner[index[1]];
        const Vector3& c = corner[index[2]];
        if (!m_Box.Intersect(a, b, c))
            continue;
        // With ANY_HIT the first meeting triangle ends the test before anything is recorded.
        if (m_dwFlags & ANY_HIT)
            return true;
        bHit = true;
        CollisionFace* face = m_aFaces.Append();
        if (!face)
            continue; // no memory for it: the hit still counts
        face->m_nKind = CollisionFace::KIND_OBJECT_BOX;
        face->m_aVertex[0] = a;
        face->m_aVertex[1] = b;
        face->m_aVertex[2] = c;
        if (m_dwFlags & FACE_MATERIALS)
        {
            face->m_MaterialState.m_nMatCount = 1;
            face->m_MaterialState.SetMaterial(0, ResourceHandle());
        }
    }
    return bHit;
}

int ContainContext::MinTri(int axis) const
{
    const Vector3 column = m_Box.m.GetColumn(axis);
    // The box centre's offset along the axis, subtracted from each corner so that the offsets are
    // measured from the centre.
    const f32 origin = m_Box.m.GetTranslation().DotProduct(column);
    int best = -1;
    f32 fBest = 0.0f;
    for (int i = 0; i < m_aFaces.Count(); ++i)
    {
        const Vector3* v = m_aFaces[i].m_aVertex;
        f32 sum = 0.0f;
        for (int k = 0; k < 3; ++k)
            sum += v[k].DotProduct(column) - origin;
        if (best < 0 || sum < fBest)
        {
            best = i;
            fBest = sum;
        }
    }
    return best;
}
