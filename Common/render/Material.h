#pragma once
// The material resource (class 8003, a ".mat" file holding one "MATL" chunk): how a surface is
// textured, blended, alpha-tested and lit; its scrolling and rotating texture coordinates or
// projection matrix; an optional environment map and detail texture with their fades; a macro
// fade; and the collision side of the surface: friction angles, an effect class that picks the
// collision bits and contact effects of the material-effect table, and flags that let queries
// pass through.

#include "Common/base/Flags.h"
#include "Common/math/Matrix.h"
#include "Common/math/Vector.h"
#include "Common/object/Class.h"
#include "Common/resource/Resource.h"

class Material : public Resource, public Flags
{
    VEK_DECLARE_CLASS(Material)

    static constexpr u32 kClassID = 8003;

    // Flag bits.
    enum : u32
    {
        Transparent = 0x4,           // drawn deferred
        DoubleSided = 0x40,
        LightCalcFlag = 0x80,        // marks the lighting of the object for the light calculator
        NOT_COLLIDABLE = 0x200,      // rays and volumes pass through
        Animated = 0x400,            // scrolling and rotating texture coordinates (Animate)
        EnvMapped = 0x800,           // the texture is an environment map, unless Projected is set
        OwnBlending = 0x4000,        // a pass uses the material's blend factors and alpha test
        Projected = 0x8000,          // the texture is projected from GetWorldMatrix
        Initialised = 0x10000,       // set by Initialise and on reading files before version 17
        EnvMapAfter = 0x20000,       // the environment-map layer is drawn after the base layer
        MacroFade = 0x40000,         // a second or later material fades out with distance
        NoShadows = 0x100000,        // the surface receives no shadow layers
        NOT_COLLIDABLE_ALT = 0x100000, // queries with the alternative flag pass through
    };

    // Flags 0 and null texture handles; the rest is set by Initialise or Serialize.
    Material();

    // The defaults of a new material (every field; flags become Initialised).
    void Initialise();
    // Back to the defaults, then unloaded.
    void Discard() override;
    // Reads or writes the "MATL" chunk: version 19 is written, 19 down to 1 are read.
    void Serialize(Archive& ar) override;

    // Advances the scroll offset and rotation by the material clock's last step; only a
    // material with a texture and the Animated flag moves. The animation state is shared by
    // every surface that uses the material, so it changes under a read lock.
    void Animate() const;
    // The projection of a Projected material: rotation from the packed normals, scaled by
    // (low half of m_dwPosEncode1) / 1000, translated by the three packed 16-bit positions.
    void GetWorldMatrix(Matrix3& out) const;

    // Counted handles to the three textures (null when absent).
    ResourceHandle GetTexture() const { return m_hTexture; }
    ResourceHandle GetAutoEnvMap() const { return m_hAutoEnvMap; }
    ResourceHandle GetDetailTexture() const { return m_hDetailTexture; }

    ResourceHandle m_hTexture;
    Vector2 uvslide;        // scroll speed, u and v per second
    mutable Vector2 uvcurr; // scroll offset, kept in [0, 1)
    f32 rotSpeed;           // radians per second
    mutable f32 rotCurr;    // kept in [0, 2 pi)
    f32 rate;               // texture animation rate
    f32 frameGate;          // texture animation gate (reset on load)
    u16 currFrame;          // texture animation frame (reset on load)
    u16 testFunc;           // alpha test (a TestFunc)
    f32 testVal;            // alpha test reference, 0 to 1
    u8 blendSrc;            // blend factors (BlendModes)
    u8 blendDest;
    u8 textureAddr;         // a TextureAddressMode
    u8 textureApply;        // a TextureMode
    u32 m_dwRotEncode;      // projection orientation as packed normals (0: identity)
    u32 m_dwPosEncode0;     // projection x (high half) and y (low half)
    u32 m_dwPosEncode1;     // projection z (high half) and scale in thousandths (low half)
    Vector3 m_vSpecular;
    f32 m_fShiny;           // specular power; its integer part is used
    f32 m_fEmissive;        // emissive share, 0 to 1
    f32 m_fDefaultScale;
    Vector4 m_DefaultColour;
    f32 m_fStaticFrictionAngle; // radians
    f32 m_fDynamicFrictionAngle;
    ResourceHandle m_hAutoEnvMap;
    f32 m_fAutoEnvMapLevel;
    ResourceHandle m_hDetailTexture;
    f32 m_fDetailNear;
    f32 m_fDetailFar;
    f32 m_fDetailLevel;
    f32 m_fMacroNear;
    f32 m_fMacroFar;
    u16 m_iEffectClass;     // index into the material-effect table's effect classes

private:
    // The fields by the version read (writing: 19), in stored order.
    void SerializeBody(Archive& ar, u16 version);
    void SerializeBlending(Archive& ar, u16 version);
    // Files before version 14 keep the blending choice in flags 0x1, 0x2 and 0x2000.
    void ConvertOldFlags();
    void SerializeLighting(Archive& ar, u16 version);
    void SerializeLayers(Archive& ar, u16 version);
};
