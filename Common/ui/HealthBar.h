#pragma once
// The heads-up gauge of the player's character: a 128 x 128 plate in the screen's top left corner
// with two quarter-sweep gauges on it, oxygen and life, each sweeping from empty to full as its
// value rises. A change slides the front gauge and a trailing highlight in eased phases, a fall of
// life shows the gauge red for its first phase, life below one half cross-fades from green to red,
// and two glints of light sweep the plate when a value changes after a quiet second.
//
// There is one gauge, made at system start and shown by the game while a level is played. Each
// frame it reads the player actor's life (object variable 0, maximum 18) and oxygen (1, maximum
// 19); without a player it keeps its last values. It is drawn only while the game scene's camera
// follows or looks at the player (modes 10 and 9) or there is none. Coordinates are pixels of a
// 640 x 480 screen, shifted right by the viewport's left edge.

#include "Common/math/Random.h"
#include "Common/resource/Resource.h"
#include "Common/ui/ScreenItem.h"

class Actor;

// One gauge: where it is drawn and how far its front and its trailing highlight have come.
struct VariableBar
{
    enum Kind : u16
    {
        kOxygen = 0,
        kLife = 1,
    };
    // Flag bits: the two phases of a change.
    enum : u16
    {
        PHASE1 = 0x1,
        PHASE2 = 0x2, // life only
    };
    // The time a change's first phase takes; the second takes half of it.
    static constexpr f32 kPhaseTime = 0.25f;

    explicit VariableBar(u16 kind);

    // Advances the running phase; sinceChange is the time since the gauge's last change.
    void Animate(float dt, float sinceChange);
    void Render();
    // A quarter sweep of the square c0..c3 about c2, filled to value (0 to 1).
    static void RenderBar(Vector3& c0, Vector3& c1, Vector3& c2, Vector3& c3, float value,
                          ResourceHandle material, Vector4& colour);
    // Registers the six gauge materials.
    static void PreInitialise();
    static void Cleanup();

    bool Falling() const { return m_fTarget < m_fStart; }

    u16 m_nKind;
    Vector3 m_avCorners[4];
    f32 m_fTarget; // the fraction shown; out of range at first, so the first value is a change
    f32 m_fStart;  // the front when the change began
    f32 m_fFront;
    f32 m_fTrail;
    f32 m_fTime;     // 0 to 1 through the running phase
    f32 m_fDuration; // of the first phase
    u16 m_nFlags;

    static ResourceHandle m_hLifeMaterial;
    static ResourceHandle m_hLifeGreenMaterial;
    static ResourceHandle m_hLifeGreenWomMaterial;
    static ResourceHandle m_hOxygenMaterial;
    static ResourceHandle m_hLifeWomMaterial;
    static ResourceHandle m_hOxygenWomMaterial;

private:
    void AnimateOxygen(float dt);
    void AnimateLife(float dt, float sinceChange);
    // The change is over: the gauge stands at the target.
    void Settle();
};

// A strip of light that slides across the plate at an angle.
struct GlintBar
{
    // The strip slides this far (pixels) and this fast (pixels a second).
    static constexpr f32 kSweep = 147.2f;
    static constexpr f32 kSpeed = 2.0f * 134.4f;

    // Starts the sweep at angle (radians) from the plate's left.
    void Start(float angle);
    void Animate(float dt);
    void Render();

    Vector3 m_avCorners[6];
    f32 m_fProgress = 0.0f;
    f32 m_fAngle = 0.0f;
    u8 m_bActive = 0;

    static ResourceHandle m_hBaseShinyMaterial;
};

class HealthBar : public ScreenItem
{
    VEK_DECLARE_CLASS(HealthBar)

public:
    enum Bar : u8
    {
        kOxygenBar = 0,
        kLifeBar = 1,
    };
    // The player actor's variables.
    static constexpr int kVarLife = 0, kVarOxygen = 1, kVarMaxLife = 18, kVarMaxOxygen = 19;
    static constexpr f32 kDefaultMax = 100.0f;
    // Glints start on a change that follows this much quiet time.
    static constexpr f32 kQuietTime = 1.0f;

    HealthBar();
    ~HealthBar() override;

    // Makes the gauge and registers its eight materials.
    static void PreInitialise();
    // Lists the gauge in the screen items (true) or takes it out (false).
    static void Show(bool show);
    // Releases the materials and ends the gauge.
    static void Cleanup();

    // Follows the player's values, then runs the gauges and the glints.
    void Animate(float dt) override;
    // The plate, the gauges and the glints, unless the camera is in a mode without the gauge.
    void Render() override;

    // Shows the actor's valueVar as a percentage of maxVar (defaultMax when the actor has no
    // maxVar) in bar; nothing when the actor has no valueVar, or no maxVar and defaultMax is 0.
    void UpdateValue(Handle<Actor> actor, int valueVar, int maxVar, int bar, float defaultMax);
    // True with the actor's float variable var in value.
    bool HasValue(const Handle<Actor>& actor, int var, float& value) const;
    // Starts a change of bar to percent (0 to 100) unless it shows that already.
    void SetValue(unsigned char bar, int percent);

    // The clock the glints' generator is seeded from (seconds); tests put their own.
    static double (*sm_pfnClock)();

    Vector3 m_avCorners[4];
    f32 m_fSinceChange;
    VariableBar m_aBars[2];
    GlintBar m_aGlints[2];

    static ResourceHandle m_hBaseMaterial;
    static Handle<HealthBar> m_hHBar;

private:
    void StartGlints();
    // Whether the game scene's camera shows the gauge.
    static bool CameraShowsGauge();
    // Draws the plate, the gauges and the glints in screen pixels.
    void RenderGauge();

    static RandomNumberGenerator sm_Random;
    static bool sm_bSeeded;
};
