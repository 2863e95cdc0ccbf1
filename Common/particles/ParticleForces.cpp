// Emitters as force sources: inside its volume a source pushes along a direction, swirls about
// its axis or draws towards its centre, fading from its falloffs to the volume's edge. Its users
// gather the sources around what they move, then ask for the total at their points.

#include <cmath>

#include "Common/particles/ParticleEmitter.h"
#include "Common/scene/Scene.h"

ReAllocArray<ParticleEmitter::EffectItem> ParticleEmitter::sm_aEffects;

namespace
{
constexpr f32 kNoFalloff = 0.9999f; // a falloff above this does not fade
constexpr u32 kTypeBits = 63;
constexpr u32 kMaskBits = 32;

Handle<BaseTarget> GatherEmitter(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void* pData)
{
    auto& items = *static_cast<ReAllocArray<ParticleEmitter::EffectItem>*>(pData);
    Handle<ParticleEmitter> emitter;
    emitter = target;
    if (emitter.IsValid())
        if (ParticleEmitter::EffectItem* item = items.Append())
        {
            item->m_hEmitter = emitter;
            item->m_BoundPos.Init(emitter, Vector3::Zero);
        }
    return Handle<BaseTarget>();
}

// 1 within the falloff's start, falling linearly to 0 at the volume's edge (1).
f32 Falloff(f32 at, f32 start)
{
    if (start > kNoFalloff)
        return 1.0f;
    const f32 f = (at - start) / (1.0f - start);
    return 1.0f - (f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f));
}

bool Accepts(u32 mask, u8 type)
{
    const u32 bit = type & kTypeBits;
    return mask == 0 || (bit < kMaskBits && (mask & (1u << bit)) != 0);
}
}

void ParticleEmitter::TotalEffectInit(Handle<Scene> scene, const AxisAlignedBoundingBox& box)
{
    sm_aEffects.Clear();
    if (scene.IsValid())
        scene->ContainObjects(CLASSOF(ParticleEmitter), &GatherEmitter, &sm_aEffects, &box);
}

void ParticleEmitter::TotalEffectClear()
{
    sm_aEffects.Free();
}

bool ParticleEmitter::TotalEffect(u32 mask, const Vector3& position, f32 step, bool bWander, Vector3& force,
                                  Vector3& displacement)
{
    bool bActed = false;
    for (int i = 0; i < sm_aEffects.Count(); ++i)
    {
        EffectItem& item = sm_aEffects[i];
        ParticleEmitter* emitter = item.m_hEmitter.Ptr();
        if (!emitter || emitter->m_nForceKind == FORCE_NONE || !Accepts(mask, emitter->m_nForceType))
            continue;
        bActed |= emitter->EffectStrength(item.m_BoundPos, position, step, bWander, force, displacement);
    }
    return bActed;
}

bool ParticleEmitter::EffectStrength(const BoundPosContext& volume, const Vector3& position, f32 step, bool bWander,
                                     Vector3& force, Vector3& displacement)
{
    Vector3 local, norm;
    if (!volume.LimitNormalize(position, local, norm))
        return false;
    const f32 weight = Falloff(std::fabs(norm.z), m_fAxialFalloff) *
                       Falloff(std::sqrt(norm.x * norm.x + norm.y * norm.y), m_fRadialFalloff);
    const f32 k = m_fForce * m_fIntensity * weight;
    const Matrix3& root = RootMatrix();
    switch (m_nForceKind)
    {
    case FORCE_DIRECTIONAL:
        force += (bWander ? m_Wander.m_vecNormal : root.GetColumn(2)) * k;
        break;
    case FORCE_VORTEX:
    {
        // A turn of step x k radians about the axis, to first order, brought back to the radius.
        const f32 x = local.x, y = local.y;
        const f32 r0 = std::sqrt(x * x + y * y);
        f32 dx = -y * step * k, dy = x * step * k;
        const f32 x1 = x + dx, y1 = y + dy;
        const f32 r1 = std::sqrt(x1 * x1 + y1 * y1);
        if (r1 == 0.0f)
            break; // on the axis nothing turns
        dx -= x1 * (r1 - r0) / r1;
        dy -= y1 * (r1 - r0) / r1;
        displacement += root.TransformVector(Vector3(dx, dy, 0.0f));
        break;
    }
    case FORCE_POINT:
    {
        const Vector3 v = root.GetTranslation() - position;
        const f32 d2 = v.DotProduct(v);
        if (d2 > 0.0f) // at the centre there is no direction to pull in
            force += v * (k / (std::sqrt(d2) * d2));
        break;
    }
    default:
        break;
    }
    return true;
}
