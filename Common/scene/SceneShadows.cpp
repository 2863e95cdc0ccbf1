// The scene's projected shadows: once a frame, before the view is drawn, each visible
// shadow-casting object is drawn from its light into a pooled render-target texture and a shadow
// volume records how to project that texture; while the view is drawn, receivers take one
// texture layer per volume whose frustum holds them. The pools of textures and materials grow as
// frames need them and live until the scene system shuts down.

#include <cmath>

#include "Common/anim/AnimObject.h"
#include "Common/math/Color.h"
#include "Common/render/Lighter.h"
#include "Common/render/Material.h"
#include "Common/render/Primitives.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Texture.h"
#include "Common/render/Transformer.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/scene/Entity.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneNode.h"
#include "Common/scene/ShadowVolume.h"

u8 g_bShadowsOnEntities = 1;
s32 g_ShadowSize = 256;

namespace
{
using T = Transformer;
using RS = RendererSupport;

// Entities whose shadow is fainter than this cast none.
constexpr f32 kMinStrength = 0.01f;
// How far back along its direction the light's eye stands.
constexpr f32 kLightDistance = 10000.0f;
// Receivers are tested against every plane of a volume's frustum.
constexpr unsigned long kAllPlanes = 0x3F;
// The layer a receiver takes: projected from positions with the divide, shaded by facing.
constexpr u32 kShadowLayerKind = TextureMatrix::FromPosition | TextureMatrix::Divide | TextureMatrix::NormalGrey;
// A pool slot's material: its own blending (dest x (1 - src): the silhouette darkens), clamped
// addressing, modulated texture, full emission.
constexpr u32 kShadowMaterialFlags = 0x4008;
// The alpha of the black the texture's edges and its fade are drawn in.
constexpr f32 kEdgeAlpha = 0.998f;

// The window, viewport, background colour and colour-clear flag a caster's drawing changes.
class SavedView
{
public:
    SavedView()
        : m_anWindow{T::windowX, T::windowY, T::windowWidth, T::windowHeight},
          m_anView{T::viewX, T::viewY, T::viewWidth, T::viewHeight}, m_vBack(RS::backColor),
          m_bColourClear(RS::GetSupportFlag(RS::SF_ColorClear))
    {
    }
    void Restore() const
    {
        RS::SetBackgroundColor(m_vBack.x, m_vBack.y, m_vBack.z);
        if (!m_bColourClear)
            RS::ClearSupportFlag(RS::SF_ColorClear);
        T::SetWindow(m_anWindow[0], m_anWindow[1], m_anWindow[2], m_anWindow[3]);
        T::SetViewPort(m_anView[0], m_anView[1], m_anView[2], m_anView[3]);
    }

private:
    int m_anWindow[4];
    int m_anView[4];
    Vector3 m_vBack;
    bool m_bColourClear;
};

// Depth writes on or off, the pending buffer sent first unless it was sent.
void SetZWrite(bool on)
{
    if (!RS::sm_bSent)
        RS::SendBuffer();
    RS::zwrite = on;
    RS::RastSetZWrite();
}

// The four screen corners of a shadow texture's quad, half a pixel out so that its edge pixels
// are covered.
struct TextureQuad
{
    TextureQuad()
    {
        const f32 lo = -0.5f;
        const f32 hi = f32(g_ShadowSize) - 1.5f;
        p[0] = Vector3(lo, lo, 0.0f);
        p[1] = Vector3(lo, hi, 0.0f);
        p[2] = Vector3(hi, hi, 0.0f);
        p[3] = Vector3(hi, lo, 0.0f);
    }
    Vector3 p[4];
};

// A colour-only state: no material, one layer.
MaterialState PlainState(u32 flags)
{
    MaterialState state;
    state.m_nMatCount = 1;
    state.m_dwFlags = flags;
    return state;
}

// The texture starts transparent black: one quad over it with depth writes off.
void ClearTexture()
{
    T::EnableMaterialState(PlainState(0), true);
    T::LockMaterialState(true);
    Primitives::sm_bMaterialBlanking = false;
    SetZWrite(false);
    const TextureQuad q;
    Primitives::BeginScreenRender(g_ShadowSize, g_ShadowSize);
    Primitives::RenderScreenQuad(q.p[0], q.p[1], q.p[2], q.p[3], StdColor::BlackAlpha, ResourceHandle(), false,
                                 false);
    Primitives::EndScreenRender();
    SetZWrite(true);
}

// Over the silhouette: black fading in from the far edge by the strength (full at the near
// edge), then a black border so that nothing outside the silhouette is shadowed.
void FadeAndBorder(f32 strength)
{
    T::LockMaterialState(false);
    T::EnableMaterialState(PlainState(MaterialState::AlphaSorted), true);
    const TextureQuad q;
    const Vector4 full(0.0f, 0.0f, 0.0f, kEdgeAlpha);
    const Vector4 faded(0.0f, 0.0f, 0.0f, kEdgeAlpha * (1.0f - strength));
    Primitives::BeginScreenRender(g_ShadowSize, g_ShadowSize);
    Primitives::RenderScreenQuad(q.p[0], q.p[1], q.p[2], q.p[3], Vector2::Zero, Vector2::Zero, Vector2::Zero,
                                 Vector2::Zero, full, faded, faded, full, ResourceHandle(), false, false);
    for (int i = 0; i < 4; ++i)
        Primitives::RenderScreenLine(q.p[i], q.p[(i + 1) % 4], full, full, 0.0f, false);
    Primitives::EndScreenRender();
    Primitives::sm_bMaterialBlanking = true;
}

// A pool slot's material showing its texture.
void SetupShadowMaterial(Material& mat, const ResourceHandle& texture)
{
    mat.Initialise();
    mat.m_hTexture = texture;
    mat.m_dwFlags = kShadowMaterialFlags;
    mat.testFunc = RS::TestFunc_Always;
    mat.blendSrc = RS::BlendMode_Zero;
    mat.blendDest = RS::BlendMode_OneMinusSrcColor;
    mat.textureAddr = RS::TextureAddressMode_Clamp;
    mat.textureApply = RS::TextureMode_Modulate;
    mat.m_vSpecular = Vector3(1.0f, 1.0f, 1.0f);
    mat.m_fShiny = 0.0f;
    mat.m_fEmissive = 1.0f;
}

// A new pool slot appended to both pools; false, the pools unchanged, when either resource cannot
// be made.
bool AddPoolSlot()
{
    const ResourceHandle hTexture = G_ResourceDirectory.NewDynamic(Texture::kClassID, nullptr);
    const ResourceHandle hMaterial = G_ResourceDirectory.NewDynamic(Material::kClassID, nullptr);
    NonConstResourcePtr<Texture> texture(hTexture);
    NonConstResourcePtr<Material> material(hMaterial);
    if (!texture || !material)
        return false;
    texture->CreateRenderTarget(g_ShadowSize, g_ShadowSize);
    SetupShadowMaterial(*material.Get(), hTexture);
    ResourceHandle* t = Scene::saTextures.Append();
    if (!t)
        return false;
    ResourceHandle* m = Scene::saMaterials.Append();
    if (!m)
    {
        Scene::saTextures.Resize(Scene::saTextures.Count() - 1);
        return false;
    }
    *t = hTexture;
    *m = hMaterial;
    return true;
}

// The next pool slot of the frame (made when the pools hold too few); -1 when none can be had.
int TakePoolSlot()
{
    if (Scene::snShadowCount >= Scene::saTextures.Count() && !AddPoolSlot())
        return -1;
    return Scene::snShadowCount++;
}

// Where a caster's shadow falls from and how dark it is; false when it casts none.
bool CastDirection(AnimObject& object, Vector3& dir, f32& strength)
{
    if (object.IsA(CLASSOF(Entity)))
        return static_cast<Entity&>(object).ShadowDir(dir, strength) && strength >= kMinStrength;
    strength = 1.0f;
    return Lighter::AverageDir(dir);
}

// Whether the object is to cast this frame: it casts shadows and its node was found visible.
bool CastsThisFrame(const AnimObject& object)
{
    if (!object.mGeneralFlags.TestFlags(Entity::GF_PROJECTED_SHADOW))
        return false;
    const auto* node = dynamic_cast<const SceneGraphStateNode*>(object.m_pSceneGraphNode);
    return node && node->IsVisible();
}

// The light's view of a box from direction d: the camera placed, the projection set.
Matrix3 SetLightView(const AxisAlignedBoundingBox& box, const Vector3& d, f32& farDist)
{
    const Vector3 c = (box.m_vecMin + box.m_vecMax) * 0.5f;
    const f32 r = ((box.m_vecMax - box.m_vecMin) * 0.5f).Length();
    Matrix3 eye = Matrix3::I;
    eye.Rotate(Z_AXIS, d.Yaw());
    eye.Rotate(X_AXIS, d.Pitch());
    eye.SetTranslation(c - d * kLightDistance);
    farDist = kLightDistance + r;
    T::nearDist = 1.0f;
    T::farDist = farDist;
    T::SetView(&eye);
    T::fovX = 2.0f * std::atan2(r, kLightDistance);
    T::SetPerspProjection();
    return eye;
}

// The frustum of the light view just set, built from the view's axes. (Built from its near
// rectangle, as the main view's is, it would be lost to rounding: one unit from an eye ten
// thousand units away the rectangle is narrower than the precision of the eye's coordinates.)
void LightFrustum(FrustumBounds& out)
{
    const Vector3 e = T::viewPos, f = T::viewDir, r = T::viewRight, u = T::viewUp;
    const f32 t = std::tan(0.5f * T::fovX);
    const auto through = [](const Vector3& n, const Vector3& p) {
        return Plane(n.x, n.y, n.z, -n.DotProduct(p));
    };
    const Vector3 nearCentre = e + f * T::nearDist;
    const Plane planes[FrustumBounds::kPlanes] = {
        through(f, nearCentre),          through(r + f * t, e), through(-r + f * t, e),
        through(-u + f * t, e),          through(u + f * t, e), through(-f, e + f * T::farDist),
    };
    // Near rectangle left-bottom, right-bottom, right-top, left-top, then the far one.
    const f32 sx[4] = {-1.0f, 1.0f, 1.0f, -1.0f}, sy[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    Vector3 corners[8];
    for (int i = 0; i < 4; ++i)
    {
        const Vector3 side = r * (sx[i] * t) + u * (sy[i] * t);
        corners[i] = e + (f + side) * T::nearDist;
        corners[4 + i] = e + (f + side) * T::farDist;
    }
    out.SetupFrustum(planes, corners);
}

// World positions to shadow-texture coordinates for the light view just set.
Matrix4 ShadowProjection(const Matrix3& eye, f32 farDist)
{
    Matrix4 view, persp, screen;
    T::ViewMatrix(eye.GetTranslation(), eye.GetRotation(), view);
    for (f32& e : view.m[1])
        e = -e;
    T::PerspectiveMatrix(1.0f, farDist, 1.0f, T::fovX, persp);
    T::ScreenMatrix(Vector2(0.5f, 0.5f), Vector2(0.5f, 0.5f), screen);
    return T::Multiply(screen, T::Multiply(persp, view));
}

// Draws the caster into the slot's texture as a flat light silhouette on black.
void DrawSilhouette(AnimObject& object, const ResourceHandle& texture, f32 strength)
{
    ClearTexture();
    T::sm_bDeferNone = true;
    RS::SetRenderTarget(texture, 0);
    RS::BeginFrame();
    RS::BeginScene();
    const Vector3 ambient = Lighter::activeAmbientColor;
    Lighter::whiteOut = true;
    Lighter::whiteOutColor = Vector3(1.0f - ambient.x * 0.5f, 1.0f - ambient.y * 0.5f, 1.0f - ambient.z * 0.5f);
    Entity::sm_bQuickRender = 1;
    object.Render();
    Entity::sm_bQuickRender = 0;
    Lighter::whiteOut = false;
    Lighter::whiteOutColor = Vector3(1.0f, 1.0f, 1.0f);
    FadeAndBorder(strength);
    RS::EndScene();
    T::sm_bDeferNone = false;
}
}

void Scene::BuildShadows()
{
    ContainObjects(CLASSOF(AnimObject), &ShadowCB, this, nullptr);
}

Handle<BaseTarget> Scene::ShadowCB(Handle<BaseTarget> object, const AxisAlignedBoundingBox*, void* scene)
{
    auto* caster = dynamic_cast<AnimObject*>(object.Ptr());
    if (!caster || !CastsThisFrame(*caster))
        return Handle<BaseTarget>();
    static_cast<Scene*>(scene)->CastShadow(*caster);
    return Handle<BaseTarget>();
}

void Scene::CastShadow(AnimObject& caster)
{
    ActivateObjectLighting(Handle<BaseObject>(&caster));
    const AxisAlignedBoundingBox box = caster.m_Bounds;
    const Vector3 centre = (box.m_vecMin + box.m_vecMax) * 0.5f;
    Lighter::LightSetup(nullptr, &centre, false, nullptr);
    Vector3 d;
    f32 strength = 0.0f;
    if (!CastDirection(caster, d, strength))
        return;
    const int slot = TakePoolSlot();
    if (slot < 0)
        return;
    auto* volume = new ShadowVolume;
    if (!volume)
        return;
    const SavedView saved;
    T::SetWindow(0, 0, g_ShadowSize, g_ShadowSize);
    T::SetViewPort(0, 0, g_ShadowSize, g_ShadowSize);
    RS::SetSupportFlag(RS::SF_ColorClear);
    RS::SetBackgroundColor(0.0f, 0.0f, 0.0f);
    f32 farDist = 0.0f;
    const Matrix3 eye = SetLightView(box, d, farDist);
    LightFrustum(volume->m_Frustum);
    volume->m_Projection = ShadowProjection(eye, farDist);
    DrawSilhouette(caster, saTextures[slot], strength);
    saved.Restore();
    volume->SetMaterial(saMaterials[slot]);
    volume->m_vDirection = d * 2.0f;
    volume->SetBaseTarget(Handle<BaseTarget>(&caster));
    volume->m_pNext = m_pShadows;
    m_pShadows = volume;
}

void Scene::EnableShadows(const AxisAlignedBoundingBox& box, Handle<BaseTarget> except)
{
    for (const ShadowVolume* volume = m_pShadows; volume; volume = volume->m_pNext)
    {
        if (volume->MatchBaseTarget(except))
            continue;
        DualModeBounds bounds;
        bounds.Set(box.m_vecMin, box.m_vecMax);
        unsigned long straddle = 0;
        if (volume->m_Frustum.ViewCullBounds(bounds, &straddle, kAllPlanes))
            continue;
        DynamicLayer* layer = T::NewDynamicLayer();
        if (!layer)
            return;
        layer->m_dwFlags = DynamicLayer::Shadow;
        layer->m_TexMatrix.m_Flags = Flags(kShadowLayerKind);
        layer->m_TexMatrix.m_Matrix = volume->m_Projection;
        layer->m_vDirection = volume->m_vDirection;
        layer->m_hMaterial = volume->GetMaterial();
        T::AddDynamicLayer(layer);
    }
}

void Scene::DestroyShadows()
{
    while (m_pShadows)
    {
        ShadowVolume* next = m_pShadows->m_pNext;
        delete m_pShadows;
        m_pShadows = next;
    }
    snShadowCount = 0;
}
