#pragma once
// An extra texture layer for one draw (a projected light, a caustic, a projected shadow or the
// light-map page), taken from the Transformer's pool before an object is drawn and linked into
// one of four groups; enabling the material state turns it into a render layer after the
// material layers. Nothing survives the next model position.

#include "Common/math/Vector.h"
#include "Common/render/TextureMatrix.h"
#include "Common/resource/Resource.h"

class DynamicLayer
{
public:
    // Flag bits; a layer with none of Projection, LightMap, Shadow is in group 0.
    enum : u32
    {
        OwnColour = 0x1,  // the layer's colour replaces the vertex colour
        Projection = 0x2, // group 2: projected lights and caustics
        LightMap = 0x4,   // group 1: the light-map page
        Shadow = 0x8,     // group 3: projected shadows
        EnvMap = 0x10,    // environment-style coordinates (camera normals)
    };
    // The groups, in the order their passes follow the material passes.
    enum
    {
        PlainIdx = 0,
        LightMapIdx = 1,
        ProjectionIdx = 2,
        ShadowIdx = 3,
        GroupCount = 4,
    };

    DynamicLayer() = default;
    DynamicLayer(const DynamicLayer&) = delete;
    DynamicLayer& operator=(const DynamicLayer&) = delete;

    // The group the flags put the layer in.
    int Group() const;

    u32 m_dwFlags = 0;
    // From world-space positions (or coordinates, for material-style layers) to texture space.
    TextureMatrix m_TexMatrix{};
    // The projection's direction, for per-vertex facing values.
    Vector3 m_vDirection{0.0f, 0.0f, 0.0f};
    // First clip-vertex texture slot.
    s32 m_nTexCoordSlot = 0;
    // The pass material.
    ResourceHandle m_hMaterial;
    // Used with OwnColour.
    Vector4 m_vColour{0.0f, 0.0f, 0.0f, 0.0f};
    // Next layer of the same group (newest first).
    DynamicLayer* m_pNext = nullptr;
};
