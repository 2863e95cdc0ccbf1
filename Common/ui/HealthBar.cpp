/*
 * Draws the player's status gauge: a 128-pixel plate with an oxygen bar and a life bar that ease
 * toward new values, and two glints that sweep the plate when a change follows a quiet spell. Each
 * frame Animate reads the player actor's life and oxygen, UpdateValue turns them into percents,
 * and SetValue gives the matching VariableBar a new target and starts its first phase. Render
 * draws only in the camera modes CameraShowsGauge accepts, inside one GaugeDrawing scope.
 * Materials are shared statics loaded by PreInitialise and released by Cleanup or the destructor;
 * m_hHBar holds the one gauge that Show adds or removes.
 */
#include "Common/ui/HealthBar.h"

#include <cmath>

#include "Common/actor/Actor.h"
#include "Common/anim/Anim_Track.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Timer.h"
#include "Common/math/Color.h"
#include "Common/render/MaterialState.h"
#include "Common/render/Primitives.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/scene/Camera.h"
#include "Common/scene/Scene.h"
#include "Common/ui/MenuSceneHost.h"
#include "Common/ui/ScreenDrawState.h"
#include "Common/ui/UIClassIDs.h"

VEK_DEFINE_CLASS(HealthBar, ScreenItem, CLASS_HEALTH_BAR, "HealthBar")

Handle<HealthBar> HealthBar::m_hHBar;
ResourceHandle HealthBar::m_hBaseMaterial;
// Read only once, to seed sm_Random the first time the glints start.
double (*HealthBar::sm_pfnClock)() = &Timer::Read;
RandomNumberGenerator HealthBar::sm_Random;
bool HealthBar::sm_bSeeded = false;
ResourceHandle GlintBar::m_hBaseShinyMaterial;
ResourceHandle VariableBar::m_hLifeMaterial;
ResourceHandle VariableBar::m_hLifeGreenMaterial;
ResourceHandle VariableBar::m_hLifeGreenWomMaterial;
ResourceHandle VariableBar::m_hOxygenMaterial;
ResourceHandle VariableBar::m_hLifeWomMaterial;
ResourceHandle VariableBar::m_hOxygenWomMaterial;

namespace
{
constexpr f32 kPi = 3.14159265358979f;
constexpr f32 kFull = StdColor::kFull;
const Vector4 kOpaqueWhite(kFull, kFull, kFull, kFull);
const Vector4 kClear(0.0f, 0.0f, 0.0f, 0.0f);
// The screen the gauge is laid out on.
constexpr int kScreenWidth = 640, kScreenHeight = 480;
// The plate's size and centre, pixels.
constexpr f32 kPlate = 128.0f;
// Half of kPlate on each axis: the point the glints turn about.
const Vector3 kPlateCentre(64.0f, 64.0f, 0.0f);
// The camera modes in which the gauge is drawn: looking at a target, following one.
constexpr int kModeLookAt = 9, kModeFollow = 10;

const char* const kBaseMaterial = "Menu Interface\\HealthBarBase.mat";
const char* const kShinyMaterial = "Menu Interface\\BrassOnly.mat";
// The six gauge materials with the handles they go into.
struct GaugeMaterial
{
    ResourceHandle* m_pHandle;
    const char* m_szName;
};
// PreInitialise and Cleanup both walk this table, so a new gauge material needs only an entry
// here.
const GaugeMaterial kGaugeMaterials[] = {
    {&VariableBar::m_hLifeMaterial, "Menu Interface\\LifeBar.mat"},
    {&VariableBar::m_hLifeGreenMaterial, "Menu Interface\\LifeBarGreen.mat"},
    {&VariableBar::m_hLifeGreenWomMaterial, "Menu Interface\\LifeBarGreenWom.mat"},
    {&VariableBar::m_hOxygenMaterial, "Menu Interface\\OxygenBar.mat"},
    {&VariableBar::m_hLifeWomMaterial, "Menu Interface\\LifeBarWom.mat"},
    {&VariableBar::m_hOxygenWomMaterial, "Menu Interface\\OxygenBarWom.mat"},
};

ResourceHandle AddMaterial(const char* name)
{
    return G_ResourceDirectory.Add(CLASS_MATERIAL, name);
}

// Enables a state of the one material with the given flags.
void EnableMaterial(const ResourceHandle& material, u16 flags)
{
    MaterialState state;
    state.m_nMatCount = 1;
    state.m_ahMat[0] = material;
    state.m_dwFlags = flags;
    Transformer::EnableMaterialState(state, true);
}

// p moved right by the viewport's left edge.
Vector3 OnScreen(const Vector3& p)
{
    // Gauge coordinates are relative to the viewport, so only x is shifted; y and z pass through.
    return Vector3(p.x + f32(Transformer::viewX), p.y, p.z);
}

void ScreenTri(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector2& uv0, const Vector2& uv1,
               const Vector2& uv2, const Vector4& c0, const Vector4& c1, const Vector4& c2, bool second)
{
    Primitives::RenderScreenTri(OnScreen(p0), OnScreen(p1), OnScreen(p2), uv0, uv1, uv2, c0, c1, c2, ResourceHandle(),
                                0.0f, false, second);
}

f32 Lerp(f32 a, f32 b, f32 t)
{
    // For example Lerp(0.8, 0.4, 0.25) is 0.8 + 0.25 * -0.4 = 0.7.
    return a + t * (b - a);
}

f32 Clamp01(f32 v)
{
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

// The state the gauge draws in: no depth, no fog, colour only from its own material states.
class GaugeDrawing
{
public:
    // The ScreenDrawState member is built before this body runs and destroyed after the
    // destructor's body, so it spans the whole drawing; material blanking is off in between and
    // set back on after EndScreenRender.
    GaugeDrawing()
    {
        Transformer::ClearDynamicLayers();
        Primitives::sm_bMaterialBlanking = false;
        Primitives::BeginScreenRender(kScreenWidth, kScreenHeight);
    }
    ~GaugeDrawing()
    {
        Primitives::EndScreenRender();
        Primitives::sm_bMaterialBlanking = true;
    }
    GaugeDrawing(const GaugeDrawing&) = delete;
    GaugeDrawing& operator=(const GaugeDrawing&) = delete;

private:
    ScreenDrawState m_State;
};
}

// ---- VariableBar ----

VariableBar::VariableBar(u16 kind)
    : m_nKind(kind),
      m_avCorners{Vector3(12.0f, 76.5f, 0.0f), Vector3(76.0f, 76.5f, 0.0f), Vector3(12.0f, 12.5f, 0.0f),
                  Vector3(76.0f, 12.5f, 0.0f)},
      m_fTarget(100.0f), m_fStart(0.0f), m_fFront(0.0f), m_fTrail(0.0f), m_fTime(0.0f), m_fDuration(0.0f), m_nFlags(0)
{
}

void VariableBar::PreInitialise()
{
    for (const GaugeMaterial& m : kGaugeMaterials)
        *m.m_pHandle = AddMaterial(m.m_szName);
}

void VariableBar::Cleanup()
{
    for (const GaugeMaterial& m : kGaugeMaterials)
        *m.m_pHandle = ResourceHandle();
}

void VariableBar::Settle()
{
    // Only the start and front jump to the target; the trail keeps its value, and Render draws it
    // only while a phase runs.
    m_fStart = m_fTarget;
    m_fFront = m_fTarget;
    m_fTime = 0.0f;
}

void VariableBar::Animate(float dt, float sinceChange)
{
    // Kinds other than oxygen and life do not animate.
    if (m_nKind == kOxygen)
        AnimateOxygen(dt);
    else if (m_nKind == kLife)
        AnimateLife(dt, sinceChange);
}

void VariableBar::AnimateOxygen(float dt)
{
    if (!(m_nFlags & PHASE1))
        return;
    // Oxygen has one phase: m_fTime counts the fraction of m_fDuration gone, front and trail move
    // together, and at 1 the bar settles on its target.
    m_fTime += dt / m_fDuration;
    if (m_fTime >= 1.0f)
    {
        m_nFlags &= ~PHASE1;
        Settle();
        return;
    }
    m_fFront = m_fTrail = Lerp(m_fStart, m_fTarget, m_fTime);
}

void VariableBar::AnimateLife(float dt, float sinceChange)
{
    // Phase one: on a fall the front eases down and the trail is pulled along only while less than
    // 0.2 s has passed since the change; on a rise the trail eases up and the front waits.
    if (m_nFlags & PHASE1)
    {
        m_fTime += dt / m_fDuration;
        if (m_fTime >= 1.0f)
        {
            // Switching to phase two resets the time and skips this frame's move.
            m_nFlags = u16((m_nFlags & ~PHASE1) | PHASE2);
            m_fTime = 0.0f;
            return;
        }
        const f32 value = Lerp(m_fStart, m_fTarget, EaseTime(m_fTime, 0.5f, 0.5f));
        if (Falling())
        {
            m_fFront = value;
            // The highlight covers the red gauge at first.
            if (sinceChange < 0.2f)
                m_fTrail = value;
        }
        else
            m_fTrail = value;
    }
    else if (m_nFlags & PHASE2)
    {
        // Phase two runs at twice the rate, so it lasts half of m_fDuration, and moves the edge
        // phase one left behind from m_fStart to the target.
        m_fTime += 2.0f * dt / m_fDuration;
        if (m_fTime >= 1.0f)
        {
            m_nFlags &= ~PHASE2;
            Settle();
            return;
        }
        (Falling() ? m_fTrail : m_fFront) = Lerp(m_fStart, m_fTarget, EaseTime(m_fTime, 0.5f, 0.5f));
    }
}

void VariableBar::Render()
{
    ResourceHandle main, trail;
    Vector4 colour = kOpaqueWhite;
    // A life bar that is falling in phase one uses the LifeBar pair; otherwise a life bar uses the
    // LifeGreen pair.
    if (m_nKind == kOxygen)
    {
        main = m_hOxygenMaterial;
        trail = m_hOxygenWomMaterial;
    }
    else if (m_nKind == kLife && (m_nFlags & PHASE1) && Falling())
    {
        main = m_hLifeMaterial;
        trail = m_hLifeWomMaterial;
    }
    else if (m_nKind == kLife)
    {
        main = m_hLifeGreenMaterial;
        trail = m_hLifeGreenWomMaterial;
        // Below half, the LifeBar gauge is drawn first with alpha 1 - green and the green one over
        // it with alpha green; a front of 0.25 gives green = kFull * 0.5.
        if (m_fFront < 0.5f)
        {
            // Green fades into red from half life down to none.
            const f32 green = kFull * 2.0f * m_fFront;
            Vector4 red(1.0f, 1.0f, 1.0f, 1.0f - green);
            RenderBar(m_avCorners[0], m_avCorners[1], m_avCorners[2], m_avCorners[3], m_fFront, m_hLifeMaterial, red);
            colour.w = green;
        }
    }
    else
        return;
    RenderBar(m_avCorners[0], m_avCorners[1], m_avCorners[2], m_avCorners[3], m_fFront, main, colour);
    // The trail is drawn over the main bar only while a phase runs.
    if (m_nFlags & (PHASE1 | PHASE2))
    {
        Vector4 white = kOpaqueWhite;
        RenderBar(m_avCorners[0], m_avCorners[1], m_avCorners[2], m_avCorners[3], m_fTrail, trail, white);
    }
}

void VariableBar::RenderBar(Vector3& c0, Vector3& c1, Vector3& c2, Vector3& c3, float value,
                            ResourceHandle material, Vector4& colour)
{
    EnableMaterial(material, 0);
    const Vector4& c = colour;
    // The fill fans about corner c2: below half it is one triangle whose corner q slides along the
    // c0-c1 edge, so value 0.25 gives s 0.5 and q.x 44 with the default corners.
    if (value < 0.5f)
    {
        const f32 s = 2.0f * value;
        const Vector3 q(Lerp(c0.x, c1.x, s), c1.y, c1.z);
        ScreenTri(q, c2, c0, Vector2(s, 1.0f), Vector2(0.0f, 0.0f), Vector2(0.0f, 1.0f), c, c, c, false);
        return;
    }
    // From half up, the c1-c2-c0 triangle is drawn whole and a second one reaches p on the right
    // edge; value 0.75 gives s 0.5 and p.y 44.5, and value 1 puts p on c3.
    const f32 s = 2.0f * (value - 0.5f);
    const Vector3 p(c3.x, Lerp(c1.y, c3.y, s), c3.z);
    ScreenTri(c1, c2, c0, Vector2(1.0f, 1.0f), Vector2(0.0f, 0.0f), Vector2(0.0f, 1.0f), c, c, c, false);
    ScreenTri(c1, p, c2, Vector2(1.0f, 1.0f), Vector2(1.0f, 1.0f - s), Vector2(0.0f, 0.0f), c, c, c, false);
}

// ---- GlintBar ----

void GlintBar::Start(float angle)
{
    m_fAngle = angle;
    m_fProgress = 0.0f;
    m_bActive = 1;
    // A strip of three columns 12.8 pixels apart, running from -32 to 160 so that it still crosses
    // the 128-pixel plate once turned.
    const Vector3 corners[6] = {Vector3(0.0f, 160.0f, 0.0f),  Vector3(12.8f, 160.0f, 0.0f), Vector3(0.0f, -32.0f, 0.0f),
                                Vector3(12.8f, -32.0f, 0.0f), Vector3(25.6f, 160.0f, 0.0f), Vector3(25.6f, -32.0f, 0.0f)};
    for (int k = 0; k < 6; ++k)
        m_avCorners[k] = corners[k];
}

void GlintBar::Animate(float dt)
{
    // Progress grows by kSpeed per second until it passes kSweep, then the glint resets to 0 and
    // goes idle until the next Start.
    if (!m_bActive || m_fProgress < 0.0f)
        return;
    m_fProgress += kSpeed * dt;
    if (m_fProgress > kSweep)
    {
        m_fProgress = 0.0f;
        m_bActive = 0;
    }
}

void GlintBar::Render()
{
    if (!m_bActive)
        return;
    const f32 cs = std::cos(m_fAngle), sn = std::sin(m_fAngle);
    Vector3 p[6];
    Vector2 uv[6];
    for (int k = 0; k < 6; ++k)
    {
        // Slid along its own x, then turned about the plate's centre.
        const f32 x = m_avCorners[k].x + m_fProgress - kPlateCentre.x;
        const f32 y = m_avCorners[k].y - kPlateCentre.y;
        p[k] = Vector3(kPlateCentre.x + cs * x - sn * y, kPlateCentre.y + sn * x + cs * y, 0.0f);
        // Texture coordinates come from the turned position over the plate size, so the shiny
        // material stays fixed to the plate while the strip crosses it.
        uv[k] = Vector2(p[k].x / kPlate, p[k].y / kPlate);
    }
    // The middle line lit, the edges dark and clear: a soft line of light.
    const Vector4 c[6] = {kClear, kOpaqueWhite, kClear, kOpaqueWhite, kClear, kClear};
    EnableMaterial(m_hBaseShinyMaterial, MaterialState::AlphaSorted);
    // Two quads, columns 0 to 1 and 1 to 2, sharing the lit middle edge.
    static constexpr int kTris[4][3] = {{0, 1, 3}, {3, 2, 0}, {1, 4, 5}, {5, 3, 1}};
    for (const auto& t : kTris)
        ScreenTri(p[t[0]], p[t[1]], p[t[2]], uv[t[0]], uv[t[1]], uv[t[2]], c[t[0]], c[t[1]], c[t[2]], true);
}

// ---- HealthBar ----

HealthBar::HealthBar()
    : m_avCorners{Vector3(0.0f, kPlate, 0.0f), Vector3(kPlate, kPlate, 0.0f), Vector3(0.0f, 0.0f, 0.0f),
                  Vector3(kPlate, 0.0f, 0.0f)},
      m_fSinceChange(0.0f), m_aBars{VariableBar(VariableBar::kOxygen), VariableBar(VariableBar::kLife)}
{
}

HealthBar::~HealthBar()
{
    // The materials are statics shared by every gauge, so destroying one releases them for all.
    m_hBaseMaterial = ResourceHandle();
    VariableBar::Cleanup();
    GlintBar::m_hBaseShinyMaterial = ResourceHandle();
}

void HealthBar::PreInitialise()
{
    // Creates the one gauge object that Show and Cleanup work on.
    m_hHBar.SetHandle(CreateObject());
    m_hBaseMaterial = AddMaterial(kBaseMaterial);
    GlintBar::m_hBaseShinyMaterial = AddMaterial(kShinyMaterial);
    VariableBar::PreInitialise();
}

void HealthBar::Show(bool show)
{
    // Before PreInitialise, or after Cleanup, there is no gauge and Show does nothing.
    if (m_hHBar.IsNull())
        return;
    if (show)
        ScreenItems::AddItem(m_hHBar);
    else
        ScreenItems::RemoveItem(m_hHBar);
}

void HealthBar::Cleanup()
{
    m_hBaseMaterial = ResourceHandle();
    if (m_hHBar.IsValid())
        m_hHBar->Destroy();
    m_hHBar = Handle<HealthBar>();
}

void HealthBar::Animate(float dt)
{
    // With no player actor the targets stay as they were, but the time since the last change and
    // the animations still advance.
    if (const Handle<Actor> player = Actor::FindPlayerActor(); player.IsValid())
    {
        UpdateValue(player, kVarLife, kVarMaxLife, kLifeBar, kDefaultMax);
        UpdateValue(player, kVarOxygen, kVarMaxOxygen, kOxygenBar, kDefaultMax);
    }
    m_fSinceChange += dt;
    for (VariableBar& bar : m_aBars)
        bar.Animate(dt, m_fSinceChange);
    for (GlintBar& glint : m_aGlints)
        glint.Animate(dt);
}

bool HealthBar::HasValue(const Handle<Actor>& actor, int var, float& value) const
{
    return actor.IsValid() && actor->GetVarFloat(var, value);
}

void HealthBar::UpdateValue(Handle<Actor> actor, int valueVar, int maxVar, int bar, float defaultMax)
{
    f32 value = 0.0f, maximum = defaultMax;
    // A missing value leaves the gauge unchanged; a missing maximum falls back to defaultMax, and
    // a zero defaultMax skips the update.
    if (!HasValue(actor, valueVar, value))
        return;
    if (!HasValue(actor, maxVar, maximum))
    {
        if (defaultMax == 0.0f)
            return;
        maximum = defaultMax;
    }
    int percent;
    // A zero maximum shows all or nothing; otherwise the percent is clamped to 0 to 100 and
    // truncated, so 37.5 of 50 gives 75 and 99.9 percent gives 99.
    if (maximum == 0.0f)
        percent = value > 0.0f ? 100 : 0;
    else
    {
        const f32 p = 100.0f * value / maximum;
        percent = p <= 0.0f ? 0 : p >= 100.0f ? 100 : int(p);
    }
    SetValue((unsigned char)(bar), percent);
}

void HealthBar::SetValue(unsigned char bar, int percent)
{
    // The bar number indexes m_aBars, built oxygen first and life second; numbers past kLifeBar
    // are ignored.
    if (bar > kLifeBar)
        return;
    VariableBar& gauge = m_aBars[bar];
    // The target carries an extra 0.001 so int(target * 100) truncates back to the same percent,
    // as 40 to 0.401 to 40; the same percent on later frames then returns here without restarting
    // the animation.
    if (percent == int(gauge.m_fTarget * 100.0f))
        return;
    VEK_ASSERT(percent >= 0 && percent <= 100);
    gauge.m_fTime = 0.0f;
    gauge.m_fTarget = Clamp01(0.001f + f32(percent) / 100.0f);
    // Starting from the shown front lets a change that arrives mid-animation continue from
    // wherever the bar is.
    gauge.m_fStart = gauge.m_fFront;
    gauge.m_fDuration = VariableBar::kPhaseTime;
    gauge.m_nFlags |= VariableBar::PHASE1;
    // Glints only mark a change that comes after more than kQuietTime without one.
    if (m_fSinceChange > kQuietTime)
        StartGlints();
    m_fSinceChange = 0.0f;
}

void HealthBar::StartGlints()
{
    // Seeded once, from the clock reading scaled by 1000.
    if (!sm_bSeeded)
    {
        sm_Random = RandomNumberGenerator(u32(s64(1000.0 * sm_pfnClock())));
        sm_bSeeded = true;
    }
    const f32 r1 = f32(sm_Random.GenerateDouble());
    const f32 r2 = f32(sm_Random.GenerateDouble());
    const f32 first = 2.0f * kPi * r1;
    // The second glint lies a quarter to three quarters of a half-turn past the first, wrapped
    // into one turn: r1 0.9 and r2 0.5 give 1.8π and 2.3π, which wraps to 0.3π.
    f32 second = first + 0.25f * kPi + 0.5f * kPi * r2;
    if (second > 2.0f * kPi)
        second -= 2.0f * kPi;
    m_aGlints[0].Start(first);
    m_aGlints[1].Start(second);
}

bool HealthBar::CameraShowsGauge()
{
    const Handle<Scene> scene = MenuSceneHost::CurrentGameScene();
    const Handle<Camera> camera = scene.IsValid() ? scene->GetActiveCamera() : Handle<Camera>();
    // With no scene or no camera the gauge is drawn; otherwise only in the look-at and follow
    // modes.
    return camera.IsNull() || camera->m_nMode == kModeLookAt || camera->m_nMode == kModeFollow;
}

void HealthBar::Render()
{
    if (CameraShowsGauge())
        RenderGauge();
}

void HealthBar::RenderGauge()
{
    // The drawing state lasts for the whole function, and the plate, bars and glints are drawn in
    // that order, each over the last.
    GaugeDrawing drawing;
    EnableMaterial(m_hBaseMaterial, 0);
    const Vector3* c = m_avCorners;
    const Vector4& w = kOpaqueWhite;
    ScreenTri(c[1], c[2], c[0], Vector2(1.0f, 1.0f), Vector2(0.0f, 0.0f), Vector2(0.0f, 1.0f), w, w, w, false);
    ScreenTri(c[1], c[3], c[2], Vector2(1.0f, 1.0f), Vector2(1.0f, 0.0f), Vector2(0.0f, 0.0f), w, w, w, false);
    for (VariableBar& bar : m_aBars)
        bar.Render();
    for (GlintBar& glint : m_aGlints)
        glint.Render();
}
