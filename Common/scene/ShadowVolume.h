#pragma once
// ShadowVolume: one projected shadow of a frame. The shadow pass draws each visible shadow-casting
// object from its light into a pooled texture and records here the light view's frustum, the
// matrix taking world positions into that texture, the texture's material and the caster. The
// scene keeps the frame's volumes in a chain (newest first) and frees them when the next frame's
// drawing begins; while the frame draws, every receiver whose box the frustum holds gets one
// texture layer per volume that lays the caster's silhouette onto it.

#include "Common/base/HeapObject.h"
#include "Common/math/Frustum.h"
#include "Common/math/Matrix.h"
#include "Common/object/Handle.h"
#include "Common/resource/Resource.h"

class ShadowVolume : public HeapObject
{
public:
    void SetMaterial(const ResourceHandle& material) { m_hMaterial = material; }
    // A counted copy of the shadow texture's material.
    ResourceHandle GetMaterial() const { return m_hMaterial; }
    void SetBaseTarget(Handle<BaseTarget> target) { m_hTarget = target; }
    // True when the handle names the caster (a caster never receives its own shadow).
    bool MatchBaseTarget(const Handle<BaseTarget>& target) const { return m_hTarget == target; }

    FrustumBounds m_Frustum;  // the light view's frustum
    Matrix4 m_Projection;     // world positions to shadow-texture coordinates (projective)
    Vector3 m_vDirection;     // the light direction times 2
    ResourceHandle m_hMaterial;
    Handle<BaseTarget> m_hTarget; // the caster
    ShadowVolume* m_pNext = nullptr;
};

// Geometry models of objects receive projected shadows.
extern u8 g_bShadowsOnEntities;
// Side in pixels of the square shadow textures and of the viewport they are drawn with.
extern s32 g_ShadowSize;
