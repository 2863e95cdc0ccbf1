/*
 * Builds and queries a BoundPosContext. Init picks the shape's inside test and snap function and
 * caches the inverse half extents and the taper. LimitNormalize and LimitSnap then each map a
 * world point through Local into the emitter frame and through Normalise into unit coordinates,
 * before testing it with the chosen function.
 */
#include "Common/particles/BoundPosContext.h"

#include <cmath>

#include "Common/particles/ParticleEmitter.h"

BoundPosContext::BoundPosContext()
    : m_pfnLimit(nullptr), m_pfnSnap(nullptr), m_vHalf(Vector3::Zero), m_vInvHalf(Vector3::Zero), m_Matrix(Matrix3::I),
      m_fBaseScale(1.0f), m_fTopScale(1.0f), m_bValid(0)
{
}

bool BoundPosContext::Init(Handle<ParticleEmitter> emitter, const Vector3& offset)
{
    // Cleared first so that a failed Init leaves the context invalid even after an earlier
    // success.
    m_bValid = 0;
    if (emitter.IsNull() || (emitter->DetectShape() & ParticleEmitter::DIM_KIND) != ParticleEmitter::DIM_VOLUME)
        return false;
    switch (emitter->m_nShape)
    {
    case ParticleEmitter::SHAPE_SPHERE:
        m_pfnLimit = &Limit_Sphere;
        m_pfnSnap = &Snap_Sphere;
        break;
    case ParticleEmitter::SHAPE_CYLINDER:
        m_pfnLimit = &Limit_Cylinder;
        m_pfnSnap = &Snap_BoxCylinder;
        break;
    case ParticleEmitter::SHAPE_BOX:
        m_pfnLimit = &Limit_Box;
        m_pfnSnap = &Snap_BoxCylinder;
        break;
    default:
        return false;
    }
    m_Matrix = emitter->RootMatrix();
    m_Matrix.Translate(-offset);
    // For example, a size of 0.5 on an axis gives a half extent of 50.
    m_vHalf = emitter->m_vSize * 100.0f;
    // A volume has all three extents above 1 unit.
    m_vInvHalf = Vector3(1.0f / m_vHalf.x, 1.0f / m_vHalf.y, 1.0f / m_vHalf.z);
    m_fBaseScale = emitter->m_fBaseScale;
    m_fTopScale = emitter->m_fTopScale;
    m_bValid = 1;
    return true;
}

Vector3 BoundPosContext::Local(const Vector3& p) const
{
    const Vector3 d = p - m_Matrix.GetTranslation();
    // Multiplies the offset by the transpose of the matrix's 3x3 part, which for a pure rotation
    // is its inverse.
    Vector3 local(m_Matrix.m11 * d.x + m_Matrix.m21 * d.y + m_Matrix.m31 * d.z,
                  m_Matrix.m12 * d.x + m_Matrix.m22 * d.y + m_Matrix.m32 * d.z,
                  m_Matrix.m13 * d.x + m_Matrix.m23 * d.y + m_Matrix.m33 * d.z);
    // The transpose of a scaled rotation scales too: undone twice over.
    if (m_Matrix.ooScale != 1.0f)
        local = local * (m_Matrix.ooScale * m_Matrix.ooScale);
    return local;
}

Vector3 BoundPosContext::Normalise(const Vector3& local, f32& w) const
{
    const f32 z = local.z * m_vInvHalf.z;
    // The taper is linear in normalised height: with base 1 and top 0.5, z = -1 gives w = 1, z = 0
    // gives 0.75, and z = 1 gives 0.5.
    w = m_fBaseScale + (m_fTopScale - m_fBaseScale) * (z + 1.0f) * 0.5f;
    return Vector3(local.x / (m_vHalf.x * w), local.y / (m_vHalf.y * w), z);
}

bool BoundPosContext::LimitNormalize(const Vector3& p, Vector3& local, Vector3& norm) const
{
    if (!m_bValid)
        return false;
    local = Local(p);
    f32 w;
    norm = Normalise(local, w);
    // m_pfnLimit is set whenever m_bValid is, so the guard above keeps this call valid.
    return m_pfnLimit(norm);
}

Vector3 BoundPosContext::LimitSnap(const Vector3& p) const
{
    if (!m_bValid)
        return p;
    f32 w;
    Vector3 norm = Normalise(Local(p), w);
    if (!m_pfnLimit(norm))
        return p;
    m_pfnSnap(norm);
    // The horizontal scale uses w from the point's original height, not from the snapped height.
    return m_Matrix.TransformPoint(Vector3(norm.x * m_vHalf.x * w, norm.y * m_vHalf.y * w, norm.z * m_vHalf.z));
}

bool BoundPosContext::Limit_Sphere(const Vector3& n)
{
    return n.x * n.x + n.y * n.y + n.z * n.z < 1.0f;
}

bool BoundPosContext::Limit_Cylinder(const Vector3& n)
{
    return n.z >= -1.0f && n.z <= 1.0f && n.x * n.x + n.y * n.y < 1.0f;
}

bool BoundPosContext::Limit_Box(const Vector3& n)
{
    return n.x >= -1.0f && n.x <= 1.0f && n.y >= -1.0f && n.y <= 1.0f && n.z >= -1.0f && n.z <= 1.0f;
}

void BoundPosContext::Snap_Sphere(Vector3& n)
{
    n.z = std::cos(0.999f - std::sqrt(n.x * n.x + n.y * n.y));
}

void BoundPosContext::Snap_BoxCylinder(Vector3& n)
{
    n.z = 0.999f;
}
