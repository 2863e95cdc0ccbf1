/*
 * Implements the scene light: it keeps its colour, intensity, range and cone values and derives
 * their reciprocals and cosines in Update. It reads and writes its record across scene versions.
 * It drives those values from the tracks of the skeleton registered for lights, takes its
 * placement from bone matrices rebuilt from the base pose, and hands scene registration and ray
 * tests to the installed LightSceneLinks. Render runs the flare: an occlusion test every few
 * frames sets FlareOccluded, FadeFlare moves flareAlpha towards or away from flareMaxAlpha, and
 * DrawFlare draws the billboard.
 */
#include "Common/render/Light.h"

#include <algorithm>
#include <cmath>

#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/math/Color.h"
#include "Common/math/MathFunctions.h"
#include "Common/math/Quat.h"
#include "Common/render/MaterialState.h"
#include "Common/render/Transformer.h"

VEK_DEFINE_CLASS(Light, AnimObject, CLASS_LIGHT, "Light")

const LightSceneLinks* LightSceneLinks::sm_pLinks = nullptr;

// Returning the links it replaces lets a caller put them back later, for example when its own
// scene shuts down.
const LightSceneLinks* LightSceneLinks::Install(const LightSceneLinks* links)
{
    const LightSceneLinks* old = sm_pLinks;
    sm_pLinks = links;
    return old;
}

// m_pActiveNext starts null, so a new item ends any active list until the Lighter threads it in.
LightListItem::LightListItem(Handle<Light> light, LightListItem* next)
    : m_hLight(light), m_pNext(next), m_pActiveNext(nullptr)
{
}

namespace
{
// Scene versions of the record's changes.
constexpr u16 kVersionTypeWord = 14;   // below: a positional word instead of the type bits
constexpr u16 kVersionAnimObject = 57; // from here: the animated-object record, no stored placement
constexpr u16 kVersionFlare = 93;      // from here: materials and flare size; older flags lose bits
constexpr u16 kVersionFlareAlpha = 102;

// Without a light skeleton the light still keeps two bone matrices, so Matrices never returns null
// for it.
constexpr int kBonesWithoutSkeleton = 2;
// Cap on the flare alpha, kept just below 1.
constexpr f32 kFull = 0.998f;
// Frames counted down between flare occlusion tests; Render retests when the count reaches 0.
constexpr s32 kFlareTestFrames = 10;

// 1 / x, or 1000 when x is 0; and the same for a difference below 0.001 in size.
f32 Recip(f32 x)
{
    return x == 0.0f ? 1000.0f : 1.0f / x;
}

f32 RecipOfSpan(f32 span)
{
    // For example, a span of 0.0005 gives 1000, and a span of -2 gives -0.5, since the sign is
    // kept.
    return std::fabs(span) - 0.001f >= 0.0f ? 1.0f / span : 1000.0f;
}

// The light values the animation tracks drive, in the order of their kinds 6 to 11.
enum : u8
{
    kKindColour = 6,
    kKindIntensity,
    kKindSpotInner,
    kKindSpotOuter,
    kKindRangeStart,
    kKindRangeEnd,
};
}

Light::Light()
    : flags(Directional), colour(1.0f, 1.0f, 1.0f), intensity(1.0f), rangeStart(0.0f), rangeEnd(1000.0f),
      spotInner(0.0f), spotOuter(0.5235988f), flareSize(100.0f), flareMaxAlpha(1.0f), flareAlpha(1.0f),
      flareAngle(0.0f), flareCheck(0), shadowFactor(1.0f), weight(1.0f), rangeRecip(0.0f), rangeEndRecip(0.0f),
      rangeStartRecip(0.0f), spotInnerCos(0.0f), spotOuterCos(0.0f), spotRecip(0.0f), spotOuterRecip(0.0f),
      spotInnerRecip(0.0f)
{
    // A light built before any light skeleton is registered stays marked NoSkeleton, and Animate
    // retries the adoption later.
    if (AdoptSkeleton())
        return;
    mSkel = 0;
    flags.SetFlags(NoSkeleton);
    m_aMatrices.Resize(kBonesWithoutSkeleton);
}

Light::~Light() = default;

bool Light::AdoptSkeleton()
{
    const int found = Skeletons.FindSkeletonWithClassID(CLASS_LIGHT);
    if (found < 0)
        return false;
    mSkel = u16(found);
    flags.ClearFlags(NoSkeleton);
    // A skeleton adopted after construction brings its own bone count.
    const int bones = Skeletons[found].Bones.Count();
    // At least one matrix is kept even for a skeleton without bones, so matrix 0, the world
    // transform, always exists.
    m_aMatrices.Resize(bones > 0 ? bones : 1);
    return true;
}

void Light::Update()
{
    if (flags.TestFlags(Range))
    {
        // With rangeStart 0 and rangeEnd 50: rangeRecip is 0.02, rangeEndRecip is 0.02, and
        // rangeStartRecip is 1000 because the start is 0.
        rangeRecip = RecipOfSpan(rangeEnd - rangeStart);
        rangeEndRecip = Recip(rangeEnd);
        rangeStartRecip = Recip(rangeStart);
    }
    if (!flags.TestFlags(Spot))
        return;
    // Cosines are derived only for a positional cone, whose values are angles; a directional beam
    // uses its values as radii, through the reciprocals below.
    if (IsPositional())
    {
        spotInnerCos = std::cos(spotInner);
        spotOuterCos = std::cos(spotOuter);
    }
    spotRecip = RecipOfSpan(spotOuter - spotInner);
    spotOuterRecip = Recip(spotOuter);
    spotInnerRecip = Recip(spotInner);
}

// Fields in order, each present as its scene version says: the animated-object record (from 57),
// a u32 positional word (below 14), u32 flags, colour, intensity, rangeStart, rangeEnd, the
// placement as position and direction (below 57), spotInner, spotOuter, the projection and flare
// materials with the flare size (from 93), the largest flare alpha (from 102).
void Light::Serialize(Archive& ar)
{
    const u16 v = ar.Version();
    if (v >= kVersionAnimObject)
        AnimObject::Serialize(ar);
    // On load the word is read over this value; on save it reflects the current flags.
    u32 positional = IsPositional() ? 1 : 0;
    if (v < kVersionTypeWord)
        ar.Serialize(positional);
    flags.Serialize(ar);
    colour.Serialize(ar);
    ar.Serialize(intensity);
    ar.Serialize(rangeStart);
    ar.Serialize(rangeEnd);
    // Computed from the current matrices before anything is read; on load of an older record they
    // are overwritten by the stored position and direction.
    Vector3 position = Position();
    Vector3 direction = Forward();
    if (v < kVersionAnimObject)
    {
        position.Serialize(ar);
        direction.Serialize(ar);
    }
    ar.Serialize(spotInner);
    ar.Serialize(spotOuter);
    if (v >= kVersionFlare)
    {
        projectionMat.SerializeInClassTree(ar, CLASS_MATERIAL);
        flareMat.SerializeInClassTree(ar, CLASS_MATERIAL);
        ar.Serialize(flareSize);
    }
    if (v >= kVersionFlareAlpha)
        ar.Serialize(flareMaxAlpha);
    if (!ar.IsLoading())
        return;
    // The positional word was read before the flags, so the kind is set only after flags.Serialize
    // has replaced them.
    if (v < kVersionTypeWord)
        flags.SetFlags(positional ? Positional : Directional);
    if (v < kVersionFlare)
        flags.ClearFlags(OldLevelBit | Shadowed | FlareOccluded | Flare);
    if (v < kVersionAnimObject)
    {
        Quat rotation;
        // The rotation turns the light's rest axis, -Y, onto the stored direction, so Forward
        // gives that direction back.
        rotation.FromVectorVector(Vector3(0.0f, -1.0f, 0.0f), direction);
        m_BasePose = Pose(position, rotation);
        m_CapturedCentrePose = m_BasePose;
    }
    // A loaded flare starts invisible and fades in, and flareCheck 0 forces an occlusion test on
    // the first Render.
    flareAlpha = 0.0f;
    flareCheck = 0;
    AdoptSkeleton();
    // Must follow the reads: the derived reciprocals and cosines depend on the loaded range and
    // cone values.
    Update();
}

void Light::Destroy()
{
    AnimObject::Destroy();
    projectionMat = ResourceHandle();
    flareMat = ResourceHandle();
}

const Matrix3* Light::Matrices()
{
    // All matrices get the same base pose; none is sampled from the animation.
    for (int i = 0; i < m_aMatrices.Count(); ++i)
    {
        Matrix3& m = m_aMatrices[i];
        m.Identity();
        m.SetRotation(m_BasePose.Qrot);
        m.SetTranslation(m_BasePose.Pos);
    }
    return m_aMatrices.Count() > 0 ? &m_aMatrices[0] : nullptr;
}

Vector3 Light::Position()
{
    const Matrix3* m = Matrices();
    return m ? m->GetTranslation() : m_BasePose.Pos;
}

Vector3 Light::Forward()
{
    const Matrix3* m = Matrices();
    // The bone's -Y column is the direction of the light.
    return m ? -m->GetColumn(1) : Vector3(0.0f, -1.0f, 0.0f);
}

AxisAlignedBoundingBox Light::CalculateBounds()
{
    const Matrix3* m = Matrices();
    if (!m)
    {
        AssertDialog("pMat", __FILE__, __LINE__);
        return AxisAlignedBoundingBox{m_BasePose.Pos, m_BasePose.Pos};
    }
    const Vector3 p = m->GetTranslation();
    // A light has no extent, so the box is a single point.
    return AxisAlignedBoundingBox{p, p};
}

void Light::SceneAdd()
{
    if (const LightSceneLinks* links = LightSceneLinks::Get())
        links->AddToRoot(*this);
}

void Light::SceneDel()
{
    if (const LightSceneLinks* links = LightSceneLinks::Get())
        links->DelFromRoot(*this, u32(SceneRootID()));
}

void Light::SceneRootChanged(u32 dwOldRootID)
{
    if (const LightSceneLinks* links = LightSceneLinks::Get())
    {
        // The light is removed from the root it left, found by its old ID, before it is added
        // under its current root.
        links->DelFromRoot(*this, dwOldRootID);
        links->AddToRoot(*this);
    }
}

bool Light::ShadowAttenuate(const Vector3& p)
{
    const LightSceneLinks* links = LightSceneLinks::Get();
    if (!links)
        return false;
    const Vector3 l = Position();
    Vector3 ray = l - p;
    if (!IsPositional())
    {
        const Vector3 forward = Forward();
        f32 d = 100000.0f;
        if (!flags.TestFlags(RangeBehind))
        {
            // Example: with forward (0,-1,0), the light at y=10 and p at y=0, d is 10, and the ray
            // is (0,10,0), reaching the plane.
            d = forward.DotProduct(p - l);
            if (d < 0.0f)
                return false; // behind the light's plane
        }
        ray = forward * -d;
    }
    return links->ShadowBlocked(*this, p, ray);
}

// ---- Animation ----

int Light::ScanTracks()
{
    int typeBone = 0;
    const AnimContext& major = mMajorAnim;
    const Skeleton& skeleton = Skeletons[mSkel];
    // No valid animation leaves typeBone 0, which Animate reads as a directional light.
    if (major.mAnim < 0 || major.mAnim >= skeleton.Animations.Count())
        return typeBone;
    ResourcePtr<Animation> anim(skeleton.Animations[major.mAnim]);
    if (!anim)
        return typeBone;
    // The type bone is the target of the last light track. Flags are only ever set here, never
    // cleared, and a colour track sets none.
    for (int i = 0; i < anim->nTrack; ++i)
    {
        const Track& track = anim->pTracks[i];
        if (track.m_nType < kKindColour || track.m_nType > kKindRangeEnd)
            continue;
        typeBone = int(track.m_nTarget);
        if (track.m_nType == kKindIntensity)
            flags.SetFlags(IntensityAnimated);
        else if (track.m_nType == kKindSpotInner || track.m_nType == kKindSpotOuter)
            flags.SetFlags(Spot);
        else if (track.m_nType >= kKindRangeStart)
            flags.SetFlags(Range);
    }
    return typeBone;
}

void Light::AnimateValues(int typeBone)
{
    // The requests start from the current values; a value no track drives keeps it. The cone of
    // a positional light is animated in degrees: only values a track drove are converted, so an
    // undriven cone stays as it is.
    constexpr f32 kUndriven = -1.0e30f;
    Vector3 c = colour;
    f32 inten = intensity, start = rangeStart, end = rangeEnd;
    f32 cone[2] = {kUndriven, kUndriven};
    const u32 bone = u32(typeBone);
    DOFdescriptor dofs[] = {
        {&c, bone, kKindColour},          {&inten, bone, kKindIntensity},   {&cone[0], bone, kKindSpotInner},
        {&cone[1], bone, kKindSpotOuter}, {&start, bone, kKindRangeStart}, {&end, bone, kKindRangeEnd},
    };
    const Skeleton& skeleton = Skeletons[mSkel];
    if (mMajorAnim.mAnim >= 0 && mMajorAnim.mAnim < skeleton.Animations.Count())
        if (ResourcePtr<Animation> anim{skeleton.Animations[mMajorAnim.mAnim]})
        {
            // The Mirrored flag of the animation context is passed on to the compositor.
            const u32 mirrored = mMajorAnim.mFlags.TestFlags(AnimContext::Mirrored) ? u32(DOFcompositor::Mirrored) : 0u;
            // The compositor writes into the six locals of dofs; an animation that does not drive
            // a value leaves its local at its start value.
            DOFcompositor dof{Flags(mirrored), dofs, 6, mMajorAnim.mTime, 1.0f};
            anim->CompositeDOF(dof);
        }
    colour = c;
    // Animated colour is clamped before use; intensity, range and a directional beam are taken as
    // they are.
    StdColor::Clamp(colour);
    intensity = inten;
    const f32 scale = IsPositional() ? VEK_RADIANS_PER_DEGREE : 1.0f;
    if (cone[0] != kUndriven)
        spotInner = cone[0] * scale;
    if (cone[1] != kUndriven)
        spotOuter = cone[1] * scale;
    rangeStart = start;
    rangeEnd = end;
}

void Light::Animate(float dt)
{
    if (flags.TestFlags(NoSkeleton) && Skeletons.Count() > 0)
        AdoptSkeleton();
    // Only a skeleton registered for lights is sampled; any other leaves the values untouched.
    if (!Skeletons.Valid(mSkel) || Skeletons[mSkel].m_dwClassID != CLASS_LIGHT)
        return;
    AnimObject::Animate(dt);
    const int typeBone = ScanTracks();
    // The type bone says the light's kind; a positional light never becomes directional too.
    if (typeBone == 0 && !IsPositional())
        flags.SetFlags(Directional);
    else if (typeBone == 1 || typeBone == 2)
        flags.SetFlags(Positional);
    AnimateValues(typeBone);
    // The newly animated range and cone need their derived values again.
    Update();
}

// ---- Flare ----

void Light::FadeFlare()
{
    // Each frame moves the alpha a tenth of the maximum. With flareMaxAlpha 1, a visible flare
    // goes from 0 towards full in about ten frames. At 0.95 the sum is 1.05, min gives 1, and the
    // clamp gives 0.998.
    const f32 step = 0.1f * flareMaxAlpha;
    if (flags.TestFlags(FlareOccluded))
        flareAlpha = std::max(flareAlpha - step, 0.0f);
    else
        flareAlpha = std::min(flareAlpha + step, flareMaxAlpha);
    flareAlpha = std::clamp(flareAlpha, 0.0f, kFull);
}

void Light::DrawFlare(bool fading)
{
    MaterialState state;
    state.m_nMatCount = 1;
    state.SetMaterial(0, flareMat);
    Transformer::EnableMaterialState(state, false);
    // While fading, the flare is tinted grey by its alpha; otherwise it is drawn white.
    const Vector4 c = fading ? Vector4(flareAlpha, flareAlpha, flareAlpha, kFull) : StdColor::WhiteAlpha;
    Transformer::RenderBillboardClipped(Position(), flareSize, fading, flareAngle, c, 1.0f, 0, 0, fading ? 0.0f : -1.0f);
}

void Light::Render()
{
    if (!flags.TestFlags(Flare) || flareMat.IsNull())
        return;
    Transformer::SetModelPos(nullptr, false, false, false);
    // A negative flareAlpha skips both the test and the fade and draws the flare in full every
    // frame.
    if (flareAlpha < 0.0f)
    {
        DrawFlare(false);
        return;
    }
    if (flareCheck == 0)
    {
        const Vector3 p = Position();
        Transformer::ProjectVertices(&p, 1);
        const ProjectedVertex& s = Transformer::projBuff[0];
        const f32 sx = s.x * s.rhw;
        const f32 sy = s.y * s.rhw;
        // The light's screen position is mapped back onto the near plane: the pixel over
        // (viewWidth - 1) gives a fraction, shifted by viewTranslate and scaled by the world size
        // of the view. The test ray then runs from the light to the point the eye sees it through.
        const Vector3 nearPoint =
            Transformer::viewPos + Transformer::viewDir * Transformer::nearDist +
            Transformer::viewRight * (Transformer::viewWidthWorld *
                                      (sx / f32(Transformer::viewWidth - 1) - Transformer::viewTranslate.x)) +
            Transformer::viewUp *
                (Transformer::viewHeightWorld * (sy / f32(Transformer::viewHeight - 1) - Transformer::viewTranslate.y));
        const LightSceneLinks* links = LightSceneLinks::Get();
        const bool blocked = links && links->FlareBlocked(*this, nearPoint);
        // The result holds until the next test, kFlareTestFrames frames later.
        flareCheck = kFlareTestFrames;
        if (blocked)
            flags.SetFlags(FlareOccluded);
        else
            flags.ClearFlags(FlareOccluded);
    }
    else
        --flareCheck;
    FadeFlare();
    DrawFlare(true);
}
