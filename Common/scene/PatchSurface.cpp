// The bicubic Bezier surface of a patch: its frame at a parameter, the subdivision an overlay
// patch refines, the placement of every control point and the per-patch cull data.
#include <cfloat>
#include <cmath>

#include "Common/math/Matrix.h"
#include "Common/scene/Patch.h"

namespace
{
// The halves of a cubic at t = 1/2: row i weighs the four parent values for value i of the half.
constexpr f32 A1[4][4] = {
    {1.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.0f, 0.0f}, {0.25f, 0.5f, 0.25f, 0.0f}, {0.125f, 0.375f, 0.375f, 0.125f}};
// Each row of A1 gives one control value of the lower half of a cubic split at t = 1/2, and each
// row of A2 one of the upper half. A1's last row equals A2's first, so both halves share the
// midpoint.
constexpr f32 A2[4][4] = {
    {0.125f, 0.375f, 0.375f, 0.125f}, {0.0f, 0.25f, 0.5f, 0.25f}, {0.0f, 0.0f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.0f, 1.0f}};

// Not placed yet: the x of a control point's position.
constexpr f32 kUnplaced = FLT_MAX;
// There are 9 samples a side, 0, 0.125, ..., 1.0, so the cull data averages 81 points. 0.125 is
// exact in binary, so the summed parameter ends at exactly 1.0.
constexpr int kCullSteps = 9;
constexpr f32 kCullStep = 0.125f;
constexpr f32 kHalfPi = 1.5707963f;

// The power row (p0, p1, p2, p3) times the basis: four weights.
void Weights(const f32 power[4], f32 out[4])
{
    // This multiplies a row vector by the basis Patch::Mb, read row-major as Mb[r * 4 + c].
    for (int c = 0; c < 4; ++c)
    {
        out[c] = 0.0f;
        for (int r = 0; r < 4; ++r)
            out[c] += power[r] * Patch::Mb[r * 4 + c];
    }
}

void SetColumn(Matrix3& m, int j, const Vector3& v)
{
    m.m[0][j] = v.x;
    m.m[1][j] = v.y;
    m.m[2][j] = v.z;
}
}

// This reads the placed world position, so it is valid only after Stamp has reached the layer
// owning control k.
const Vector3& Patch::Control(const PatchData* d, int k)
{
    return d->m_apControlLayer[k]->m_pControlPoints[d->m_anControlIndex[k]].m_vWorld;
}

// Column 0 is the normalised u derivative and column 2 is the normal, the normalised t × sv.
// Column 1, n × t, completes an orthonormal frame. Control 4i + j is weighed by u weight i and v
// weight j. With withPosition false the translation of m is left as it was.
void Patch::ReferenceAt(const PatchData* d, f32 u, f32 v, Matrix3& m, bool withPosition) const
{
    const f32 U[4] = {u * u * u, u * u, u, 1.0f}, dU[4] = {3.0f * u * u, 2.0f * u, 1.0f, 0.0f};
    const f32 V[4] = {v * v * v, v * v, v, 1.0f}, dV[4] = {3.0f * v * v, 2.0f * v, 1.0f, 0.0f};
    f32 bu[4], dbu[4], bv[4], dbv[4];
    Weights(U, bu);
    Weights(dU, dbu);
    Weights(V, bv);
    Weights(dV, dbv);
    Vector3 su(0.0f, 0.0f, 0.0f), sv(0.0f, 0.0f, 0.0f), s(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            const Vector3& g = Control(d, 4 * i + j);
            su += g * (dbu[i] * bv[j]);
            sv += g * (bu[i] * dbv[j]);
            s += g * (bu[i] * bv[j]);
        }
    const Vector3 t = su.GetNormalised();
    const Vector3 n = t.CrossProduct(sv).GetNormalised();
    SetColumn(m, 0, t);
    SetColumn(m, 1, n.CrossProduct(t));
    SetColumn(m, 2, n);
    if (withPosition)
        m.SetTranslation(s);
}

// This splits the parent's control net: first along u with row i of au for each column c, then
// along v with row j of av. Example: i = 3 with A1 gives the parent's value at u = 1/2.
Vector3 Patch::OverlayControlCalculate(const PatchData* d, int i, int j) const
{
    const PatchData* parent = &d->m_pParentLayer->m_pPatches[d->m_nParentPatch];
    const f32(*au)[4] = (d->m_dwFlags & PATCH_UPPER_U) ? A2 : A1;
    const f32(*av)[4] = (d->m_dwFlags & PATCH_UPPER_V) ? A2 : A1;
    Vector3 result(0.0f, 0.0f, 0.0f);
    for (int c = 0; c < 4; ++c)
    {
        Vector3 q(0.0f, 0.0f, 0.0f);
        for (int r = 0; r < 4; ++r)
            q += Control(parent, 4 * r + c) * au[i][r];
        result += q * av[j][c];
    }
    return result;
}

// Index i maps to u = i / 6 on the chosen half. For i = 0..3 that is 0, 1/6, 1/3, 1/2, and with
// PATCH_UPPER_U added it is 1/2 to 1.
void Patch::ParentReferenceAt(const PatchData* d, int i, int j, Matrix3& m, bool withPosition) const
{
    const f32 u = f32(i) * (1.0f / 6.0f) + ((d->m_dwFlags & PATCH_UPPER_U) ? 0.5f : 0.0f);
    const f32 v = f32(j) * (1.0f / 6.0f) + ((d->m_dwFlags & PATCH_UPPER_V) ? 0.5f : 0.0f);
    const Patch* layer = d->m_pParentLayer;
    layer->ReferenceAt(&layer->m_pPatches[d->m_nParentPatch], u, v, m, withPosition);
}

// Only this layer's points are reset to unplaced. Shared points of coarser layers keep their
// placed x and are skipped, and the recursion places each layer before its overlay reads it. An
// overlay point is its offset carried into the parent surface's frame, translated to the
// subdivided control position.
void Patch::Stamp(bool recurse)
{
    for (int c = 0; c < m_nControlPoints; ++c)
        m_pControlPoints[c].m_vWorld.x = kUnplaced;
    for (int p = 0; p < m_nPatches; ++p)
    {
        const PatchData* d = &m_pPatches[p];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
            {
                const int k = 4 * i + j;
                Patch* owner = d->m_apControlLayer[k];
                PatchControlPoint& cp = owner->m_pControlPoints[d->m_anControlIndex[k]];
                if (cp.m_vWorld.x < kUnplaced)
                    continue;
                if (m_nDepth == 0)
                {
                    cp.m_vWorld = owner->m_pBasePositions[d->m_anControlIndex[k]] + cp.m_vOffset;
                    continue;
                }
                Matrix3 frame = Matrix3::I;
                ParentReferenceAt(d, i, j, frame, false);
                frame.SetTranslation(OverlayControlCalculate(d, i, j));
                cp.m_vWorld = frame.TransformPoint(cp.m_vOffset);
            }
    }
    if (recurse && m_pOverlay)
        m_pOverlay->Stamp(true);
}

// The normals are read from world positions, so Stamp must run first. The cone is taken around the
// mean normal, and its sine comes from the widest sampled normal.
void Patch::InitCullData(PatchData* d)
{
    constexpr f32 kMean = 1.0f / 81.0f;
    Vector3 points[kCullSteps * kCullSteps], normals[kCullSteps * kCullSteps];
    Vector3 centre(0.0f, 0.0f, 0.0f), normal(0.0f, 0.0f, 0.0f);
    Matrix3 m = Matrix3::I;
    f32 u = 0.0f;
    for (int r = 0; r < kCullSteps; ++r, u += kCullStep)
    {
        f32 v = 0.0f;
        for (int c = 0; c < kCullSteps; ++c, v += kCullStep)
        {
            ReferenceAt(d, u, v, m, true);
            points[r * kCullSteps + c] = m.GetTranslation();
            normals[r * kCullSteps + c] = m.GetColumn(2);
            centre += m.GetTranslation();
            normal += m.GetColumn(2);
        }
    }
    d->m_vCentre = centre * kMean;
    d->m_vNormal = (normal * kMean).GetNormalised();
    f32 cosine = 1.0f;
    f32 radiusSq = 0.0f;
    for (int s = 0; s < kCullSteps * kCullSteps; ++s)
    {
        cosine = std::min(cosine, d->m_vNormal.DotProduct(normals[s]));
        const Vector3 away = points[s] - d->m_vCentre;
        radiusSq = std::max(radiusSq, away.DotProduct(away));
    }
    // Example: a least cosine of 0.8 gives a cone sine of 0.6. Any sampled normal at or past 90
    // degrees from the mean gives -2 instead.
    d->m_fConeSine = cosine > 0.0f ? std::cos(kHalfPi - std::acos(cosine)) : -2.0f;
    d->m_fRadius = std::sqrt(radiusSq);
}

// Layers are visited base first, down the overlay chain.
void Patch::InitCullData()
{
    for (int p = 0; p < m_nPatches; ++p)
        InitCullData(&m_pPatches[p]);
    if (m_pOverlay)
        m_pOverlay->InitCullData();
}
