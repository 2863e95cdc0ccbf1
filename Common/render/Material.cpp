/*
 * Reads and writes a material as one "MATL" chunk whose version decides which fields are present.
 * Fields an older file lacks get their defaults, and its old flag bits are converted. Serialize
 * opens the chunk and resets the unstored animation state, then SerializeBody walks the fields in
 * stored order and hands blending, lighting and layer fields to helpers that either read a field
 * or restore its default. Animate moves the mutable scroll and rotation by the material clock's
 * step, and GetWorldMatrix unpacks the encoded projection.
 */
#include "Common/render/Material.h"

#include <cmath>

#include "Common/base/Archive.h"
#include "Common/base/ArchiveVersions.h"
#include "Common/math/CompressedNormal.h"
#include "Common/render/MaterialManager.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Texture.h"

VEK_DEFINE_CLASS(Material, Resource, Material::kClassID, "Material")

namespace
{
constexpr f32 kTwoPi = 6.2831855f;
constexpr f32 kQuarterPi = 0.7853982f;
constexpr f32 kDefaultRate = 1.0f / 12.0f;
constexpr u32 kDefaultPosEncode1 = 100; // projection scale 0.1

// Flags of files before version 14, converted on reading.
constexpr u32 kOldBlend = 0x1;
constexpr u32 kOldOwnBlending = 0x2;
constexpr u32 kOldOpaque = 0x2000;
constexpr u32 kOldEmissive = 0x100; // files before version 15: fully emissive

// Used only for versions below 19, so these discarded u32 fields are only ever read, never
// written.
void Skip(Archive& ar, u32 count)
{
    for (u32 i = 0; i < count; ++i)
    {
        u32 dwIgnored = 0;
        ar.Serialize(dwIgnored);
    }
}

void SerializeTextureName(Archive& ar, ResourceHandle& handle)
{
    handle.SerializeInClassTree(ar, Texture::kClassID);
}
}

Material::Material() : Flags(0)
{
    Initialise();
    // Initialise leaves the Initialised flag set; clearing it here gives a new material no flags
    // at all.
    m_dwFlags = 0;
}

// With m_dwPosEncode1 at 100 and no rotation, GetWorldMatrix yields scale 100 * 0.001 = 0.1 at the
// origin.
void Material::Initialise()
{
    m_dwFlags = Initialised;
    m_hTexture.SetHandle(nullptr);
    uvslide = Vector2::Zero;
    uvcurr = Vector2::Zero;
    rotSpeed = 0.0f;
    rotCurr = 0.0f;
    rate = kDefaultRate;
    frameGate = 0.0f;
    currFrame = 0;
    testFunc = RendererSupport::TestFunc_Always;
    testVal = 0.0f;
    m_iEffectClass = 0;
    blendSrc = RendererSupport::BlendMode_SrcAlpha;
    blendDest = RendererSupport::BlendMode_OneMinusSrcAlpha;
    textureAddr = RendererSupport::TextureAddressMode_Wrap;
    textureApply = RendererSupport::TextureMode_Modulate;
    m_vSpecular = Vector3(1.0f, 1.0f, 1.0f);
    m_fShiny = 0.0f;
    m_fEmissive = 0.0f;
    m_dwRotEncode = 0;
    m_dwPosEncode0 = 0;
    m_dwPosEncode1 = kDefaultPosEncode1;
    m_fDefaultScale = 1.0f;
    m_DefaultColour = Vector4(1.0f, 1.0f, 1.0f, 1.0f);
    m_fStaticFrictionAngle = kQuarterPi;
    m_fDynamicFrictionAngle = kQuarterPi;
    m_hAutoEnvMap.SetHandle(nullptr);
    m_fAutoEnvMapLevel = 0.0f;
    m_hDetailTexture.SetHandle(nullptr);
    m_fDetailNear = 0.0f;
    m_fDetailFar = 0.0f;
    m_fDetailLevel = 1.0f;
    m_fMacroNear = 1.0f;
    m_fMacroFar = 1.0f;
}

void Material::Discard()
{
    Initialise();
    Resource::Discard();
}

void Material::Serialize(Archive& ar)
{
    ArchiveChunk chunk(ar, ArchiveMagic("MATL"), MaterialVersions);
    // When the chunk is not accepted, nothing is read or written.
    if (!AcceptChunk(chunk.IsOpen()))
        return;
    if (ar.IsLoading())
    {
        // The scroll offset, rotation and frame are not stored, so a loaded material starts them
        // at zero.
        uvcurr = Vector2::Zero;
        rotCurr = 0.0f;
        frameGate = 0.0f;
        currFrame = 0;
    }
    SerializeBody(ar, chunk.Version());
    // A friction angle that is not finite turns a slide over the surface into no number.
    if (ar.IsLoading() && !(std::isfinite(m_fStaticFrictionAngle) && std::isfinite(m_fDynamicFrictionAngle)))
        ar.FailWith("its friction angle is not finite");
}

// One pass over the fields of every version; writing always has the newest, 19.
void Material::SerializeBody(Archive& ar, u16 v)
{
    ar.Serialize(m_dwFlags);
    // From version 17 the stored flags are kept as they are; older files get Initialised added.
    if (v < 17)
        SetFlags(Initialised);
    if (v < 6)
        Skip(ar, 1);
    // Before version 3 the presence byte precedes scale and colour and only the value 1 loads a
    // name. From 3 to 10 the byte follows the colour and any nonzero value loads one; from 11 the
    // name is always stored. Version 5 example: scale, colour, three skipped u32s, byte, then the
    // name.
    u8 bHasTexture = 0;
    if (v < 3)
        ar.Serialize(bHasTexture);
    if (v >= 2)
        ar.Serialize(m_fDefaultScale);
    if (v >= 3)
        m_DefaultColour.Serialize(ar);
    if (v < 3 && bHasTexture == 1)
        SerializeTextureName(ar, m_hTexture);
    if (v >= 4 && v <= 9)
        Skip(ar, 3);
    if (v >= 3 && v <= 10)
    {
        ar.Serialize(bHasTexture);
        if (bHasTexture)
            SerializeTextureName(ar, m_hTexture);
    }
    else if (v >= 11)
        SerializeTextureName(ar, m_hTexture);

    if (v >= 7)
    {
        ar.Serialize(rate);
        uvslide.Serialize(ar);
        // Files before 19 have their v speed negated on reading: 0.5 stored becomes -0.5.
        if (v < 19)
            uvslide.y = -uvslide.y;
    }
    if (v >= 8)
    {
        ar.Serialize(testFunc);
        ar.Serialize(testVal);
    }
    SerializeBlending(ar, v);
    if (v >= 13)
    {
        ar.Serialize(textureAddr);
        ar.Serialize(textureApply);
    }
    else
    {
        // Before version 13 the address and apply modes are reset to wrap and modulate.
        textureAddr = RendererSupport::TextureAddressMode_Wrap;
        textureApply = RendererSupport::TextureMode_Modulate;
    }
    if (v >= 9)
        ar.Serialize(m_iEffectClass);
    else
        m_iEffectClass = 0;
    if (v <= 13)
        ConvertOldFlags();
    SerializeLighting(ar, v);
    SerializeLayers(ar, v);
}

// Version 13 and later store u8 factors, version 12 stores u16s narrowed to u8, and both store the
// rotation speed. Earlier files store none of these, so rotation stops and blending returns to
// source alpha over one minus source alpha.
void Material::SerializeBlending(Archive& ar, u16 v)
{
    if (v >= 13)
    {
        ar.Serialize(blendSrc);
        ar.Serialize(blendDest);
    }
    else if (v == 12)
    {
        u16 wSrc = 0, wDest = 0;
        ar.Serialize(wSrc);
        ar.Serialize(wDest);
        blendSrc = u8(wSrc);
        blendDest = u8(wDest);
    }
    if (v >= 12)
    {
        ar.Serialize(rotSpeed);
        if (v < 18)
            Skip(ar, 1);
        return;
    }
    rotSpeed = 0.0f;
    blendSrc = RendererSupport::BlendMode_SrcAlpha;
    blendDest = RendererSupport::BlendMode_OneMinusSrcAlpha;
}

void Material::ConvertOldFlags()
{
    // Old 0x2 becomes OwnBlending, but old 0x2000 wins. For flags 0x2002 the result is OwnBlending
    // cleared, one/zero factors (source replaces destination) and the alpha test off. All three
    // old bits are then removed; old 0x100 is left for SerializeLighting.
    if (TestFlags(kOldOwnBlending))
        SetFlags(OwnBlending);
    if (TestFlags(kOldOpaque))
    {
        ClearFlags(OwnBlending);
        blendSrc = RendererSupport::BlendMode_One;
        blendDest = RendererSupport::BlendMode_Zero;
        testFunc = RendererSupport::TestFunc_Always;
        testVal = 0.0f;
    }
    ClearFlags(kOldOpaque | kOldOwnBlending | kOldBlend);
}

void Material::SerializeLighting(Archive& ar, u16 v)
{
    if (v >= 15)
    {
        m_vSpecular.Serialize(ar);
        ar.Serialize(m_fShiny);
        ar.Serialize(m_fEmissive);
        ar.Serialize(m_dwRotEncode);
        ar.Serialize(m_dwPosEncode0);
        ar.Serialize(m_dwPosEncode1);
    }
    else
    {
        // Before version 15 the specular is white with no shine, and the emissive share is 1 only
        // when old flag 0x100 is set. The projection becomes identity at scale 0.1.
        m_vSpecular = Vector3(1.0f, 1.0f, 1.0f);
        m_fShiny = 0.0f;
        m_fEmissive = TestFlags(kOldEmissive) ? 1.0f : 0.0f;
        m_dwRotEncode = 0;
        m_dwPosEncode0 = 0;
        m_dwPosEncode1 = kDefaultPosEncode1;
    }
    if (v >= 16)
    {
        ar.Serialize(m_fStaticFrictionAngle);
        ar.Serialize(m_fDynamicFrictionAngle);
    }
    else
    {
        // Files before 16 get pi / 4 for both friction angles.
        m_fStaticFrictionAngle = kQuarterPi;
        m_fDynamicFrictionAngle = kQuarterPi;
    }
}

void Material::SerializeLayers(Archive& ar, u16 v)
{
    if (v < 17)
    {
        // Before version 17 only the level and fade values are reset; the two texture handles are
        // left as they are.
        m_fAutoEnvMapLevel = 0.0f;
        m_fDetailNear = 0.0f;
        m_fDetailFar = 0.0f;
        m_fDetailLevel = 1.0f;
        m_fMacroNear = 1.0f;
        m_fMacroFar = 1.0f;
        return;
    }
    SerializeTextureName(ar, m_hAutoEnvMap);
    ar.Serialize(m_fAutoEnvMapLevel);
    SerializeTextureName(ar, m_hDetailTexture);
    ar.Serialize(m_fDetailNear);
    ar.Serialize(m_fDetailFar);
    ar.Serialize(m_fDetailLevel);
    ar.Serialize(m_fMacroNear);
    ar.Serialize(m_fMacroFar);
}

void Material::Animate() const
{
    if (m_hTexture.IsNull() || !TestFlags(Animated))
        return;
    const f32 fStep = MaterialManager::sm_fAnimationStep;
    uvcurr.x += uvslide.x * fStep;
    uvcurr.y += uvslide.y * fStep;
    // Subtracting the floor keeps each offset in [0, 1), negative ones included: 0.9 + 0.3 gives
    // 0.2, and -0.1 gives 0.9.
    uvcurr.x -= std::floor(uvcurr.x);
    uvcurr.y -= std::floor(uvcurr.y);
    // fmod wraps by whole turns, and the result keeps the sign of the sum.
    rotCurr = std::fmod(rotCurr + rotSpeed * fStep, kTwoPi);
}

void Material::GetWorldMatrix(Matrix3& out) const
{
    out = Matrix3::I;
    if (m_dwRotEncode != 0)
    {
        // Called before any packed normals are decoded.
        CompressedNormal::Initialise();
        Vector3 a, b, c;
        CompressedNormal::GetNormals(m_dwRotEncode, &a, &b, &c);
        // Two cross products build the other two axes from the decoded normals b and a. x, y and b
        // then become the columns j of out.m[i][j].
        const Vector3 x = b.CrossProduct(a);
        const Vector3 y = x.CrossProduct(b);
        const Vector3 columns[3] = {x, y, b};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                out.m[i][j] = columns[j][i];
    }
    // The low 16 bits are thousandths, so 100 gives 0.1. The scale multiplies all nine rotation
    // entries.
    const f32 fScale = 0.001f * f32(m_dwPosEncode1 & 0xFFFF);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] *= fScale;
    // A zero scale gives reciprocal 0 instead of a division by zero.
    out.ooScale = fScale != 0.0f ? 1.0f / fScale : 0.0f;
    // Positions are unsigned 16-bit halves: m_dwPosEncode0 = 0x00030004 gives x 3 and y 4, and z
    // comes from the high half of m_dwPosEncode1.
    out.SetTranslation(Vector3(f32(m_dwPosEncode0 >> 16), f32(m_dwPosEncode0 & 0xFFFF), f32(m_dwPosEncode1 >> 16)));
}
