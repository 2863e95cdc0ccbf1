// Screen text: lines of 7-bit characters drawn at pixel positions with a font texture of 16 x 8
// character cells. The drawing borrows the render passes, the camera, projection and model
// matrices, the cull mode, the fill mode and the lighting switch, and gives all of them back, so
// text can be drawn between any two drawing calls of a frame.

#include "Common/render/Material.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Texture.h"
#include "Common/render/Transformer.h"
#include "Common/base/GeneralLog.h"
#include "Common/resource/ResourceSystem.h"

namespace
{
typedef RendererSupport RS;

constexpr f32 kGlyphSize = 16.0f;   // pixels of a glyph quad
constexpr f32 kPenAdvance = 12.0f;  // pixels from one character to the next
constexpr f32 kAboveBaseline = 9.0f;
constexpr f32 kCellWidth = 1.0f / 16.0f;
constexpr f32 kCellHeight = 1.0f / 8.0f;
constexpr u32 kTextAlpha = 254; // 0.998 of full

// The 3-D vertex of the passes.
struct TextVertex
{
    Vector3 pos;
    Vector3 norm;
    u32 diffuse;
    Vector2 tex;
};
static_assert(sizeof(TextVertex) == RS::kModelVertSize);

// A channel times 255, truncated; out of range values stop at the ends.
u32 ChannelByte(f32 channel)
{
    const f32 f = channel * 255.0f;
    return f >= 0.0f && f < 256.0f ? u32(f) : (f >= 256.0f ? 255u : 0u);
}

u32 PackColour(const Vector3& colour)
{
    return ChannelByte(colour.x) << 24 | ChannelByte(colour.y) << 16 | ChannelByte(colour.z) << 8 | kTextAlpha;
}

// What the text borrows, as it was before.
struct SavedState
{
    SavedState()
        : m_State(RS::currMaterialState), m_nPassCount(RS::sm_nPassCount), m_nPreCount(RS::sm_nPreCount),
          m_nPostCount(RS::sm_nPostCount), m_Camera(RS::matrices[RS::MatrixID_Camera]),
          m_Ortho(RS::matrices[RS::MatrixID_OrthoProjection]), m_Model(RS::matrices[RS::MatrixID_Model0]),
          m_eCull(RS::cullMode), m_bLighting(RS::bLighting), m_bFill(RS::GetSupportFlag(RS::SF_FillMode))
    {
    }

    MaterialState m_State;
    int m_nPassCount;
    int m_nPreCount;
    int m_nPostCount;
    Matrix4 m_Camera;
    Matrix4 m_Ortho;
    Matrix4 m_Model;
    RS::CullMode m_eCull;
    bool m_bLighting;
    bool m_bFill;
};

void SetMatrix(RS::MatrixID id, const Matrix4& m)
{
    RS::matrices[id] = m;
    RS::RastSetMatrix(id);
}

// Pixels to view space: x' = x - W / 2, y' = H / 2 - y, under an orthographic projection of the
// view's width.
void UsePixelSpace()
{
    Matrix4 camera;
    camera.Identity();
    camera.m14 = -f32(RS::viewWidth) / 2.0f;
    camera.m22 = -1.0f;
    camera.m24 = f32(RS::viewHeight) / 2.0f;
    SetMatrix(RS::MatrixID_Camera, camera);
    Matrix4 ortho;
    Transformer::OrthoMatrix(0.0f, Transformer::farDist, f32(RS::viewWidth) / f32(RS::viewHeight),
                             f32(RS::viewWidth) / 2.0f, ortho);
    SetMatrix(RS::MatrixID_OrthoProjection, ortho);
    Matrix4 model;
    model.Identity();
    SetMatrix(RS::MatrixID_Model0, model);
}

void UseTextState(const SavedState& saved)
{
    MaterialState font;
    font.m_nMatCount = 1;
    font.SetMaterial(0, RS::fontMat);
    RS::ChangeMaterialState(font, 1, 0, 0);
    RS::SetPassMaterial(0, RS::fontMat);
    UsePixelSpace();
    RS::cullMode = RS::CullMode_None;
    RS::RastCullMode();
    if (saved.m_bFill)
    {
        RS::suppFlags &= ~u32(RS::SF_FillMode);
        RS::RastFillMode();
    }
    RS::bLighting = false;
    RS::RastSetLighting();
    RS::SetPrimType(RS::Tri);
}

void Restore(SavedState& saved)
{
    RS::Flush();
    if (saved.m_bFill)
    {
        RS::suppFlags |= RS::SF_FillMode;
        RS::RastFillMode();
    }
    RS::Flush();
    RS::ChangeMaterialState(saved.m_State, saved.m_nPassCount, saved.m_nPreCount, saved.m_nPostCount);
    SetMatrix(RS::MatrixID_Camera, saved.m_Camera);
    SetMatrix(RS::MatrixID_Model0, saved.m_Model);
    RS::matrices[RS::MatrixID_OrthoProjection] = saved.m_Ortho;
    RS::RastSetMatrix(Transformer::ortho ? RS::MatrixID_OrthoProjection : RS::MatrixID_Projection);
    RS::cullMode = saved.m_eCull;
    RS::RastCullMode();
    RS::bLighting = saved.m_bLighting;
    RS::RastSetLighting();
}

// One triangle of pass 0 through the writing protocol.
void WriteTriangle(const TextVertex& a, const TextVertex& b, const TextVertex& c)
{
    if (!RS::ReserveVerts(3))
        return;
    TextVertex* slots = reinterpret_cast<TextVertex*>(RS::TakeVerts(0, 3));
    slots[0] = a;
    slots[1] = b;
    slots[2] = c;
}

void WriteGlyph(u8 c, f32 x, f32 top, u32 colour)
{
    const f32 u = f32(c & 15) * kCellWidth;
    const f32 v = f32(c & 0x70) / 128.0f;
    const Vector3 normal(0.0f, 0.0f, -1.0f);
    const TextVertex corner[4] = {
        {Vector3(x, top, 0.0f), normal, colour, Vector2(u, v)},
        {Vector3(x, top + kGlyphSize, 0.0f), normal, colour, Vector2(u, v + kCellHeight)},
        {Vector3(x + kGlyphSize, top, 0.0f), normal, colour, Vector2(u + kCellWidth, v)},
        {Vector3(x + kGlyphSize, top + kGlyphSize, 0.0f), normal, colour, Vector2(u + kCellWidth, v + kCellHeight)},
    };
    WriteTriangle(corner[0], corner[2], corner[1]);
    WriteTriangle(corner[1], corner[3], corner[2]);
}
}

void RendererSupport::LoadFont(const char* name)
{
    ResourceHandle hTexture = G_ResourceDirectory.Add(Texture::kClassID, name);
    const bool bMipMaps = Texture::sm_bMipMaps;
    Texture::sm_bMipMaps = false;
    const bool bLoaded = hTexture.IsValid() && hTexture->Lock();
    Texture::sm_bMipMaps = bMipMaps;
    if (!bLoaded)
        return;
    fontMat = G_ResourceDirectory.NewDynamic(Material::kClassID, nullptr);
    NonConstResourcePtr<Material> font(fontMat);
    if (!font)
        return;
    font->SetFlags(Material::OwnBlending);
    font->m_hTexture = hTexture;
    font->blendSrc = BlendMode_SrcAlpha;
    font->blendDest = BlendMode_OneMinusSrcAlpha;
    font->testFunc = TestFunc_Greater;
    font->testVal = 0.0f;
    font->textureAddr = TextureAddressMode_Clamp;
    font->textureApply = TextureMode_Modulate;
    Common::M_Log << "Using default font support" << endl;
}

void RendererSupport::PrintString(const char* text, int x, int y, const Vector3& colour)
{
    if (fontMat.IsNull())
    {
        RastPrintString(text, x, y, colour);
        return;
    }
    const f32 fTop = f32(y) - kAboveBaseline;
    f32 fPen = f32(x);
    const u32 dwColour = PackColour(colour);
    RastInitSend();
    SavedState saved;
    UseTextState(saved);
    for (const char* p = text; *p; ++p)
    {
        const u8 c = u8(*p);
        if (c != ' ')
            WriteGlyph(c, fPen, fTop, dwColour);
        fPen += kPenAdvance;
        if (c != ' ' && fPen > f32(viewWidth))
            break;
    }
    Restore(saved);
}
