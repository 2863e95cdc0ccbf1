/*
 * Gives an actor a controller that produces stick input without tasks. GetInput is the entry
 * point: it returns nothing while the controller is off or a player controller drives the owner.
 * Otherwise it calls CalculateSpeedAndTurnRate and derives speed from the stick magnitude stored
 * there. That stick points at the lock-on target when the owner is locked on, or else toward
 * m_hTarget.
 */
#include "Common/ai/AIBasicController.h"

#include <cmath>

#include "Common/actor/Actor.h"
#include "Common/actor/LockonController.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/math/MathFunctions.h"

VEK_DEFINE_CLASS(BasicCharacterController, BaseController, CLASS_BASIC_CHARACTER_CONTROLLER, "BasicCharacterController")

namespace
{
constexpr f32 kTwoPi = 2.0f * VEK_PI;
}

// Wraps the bearing into [0, 2π] and divides by 2π; e.g. a raw difference of -π/2 becomes 3π/2,
// giving 0.75.
f32 GetCurrentHeading(Handle<Actor> hActor, const Vector3& point)
{
    const Vector3 c = hActor->Center();
    f32 h = std::atan2(c.x - point.x, c.y - point.y) - hActor->m_qDirection.GetEuler(Z_AXIS);
    while (h < 0.0f)
        h += kTwoPi;
    while (h > kTwoPi)
        h -= kTwoPi;
    return h / kTwoPi;
}

void BasicCharacterController::Animate(float dt)
{
    m_Input.Initialise(dt);
}

InputState* BasicCharacterController::GetInput()
{
    // A player controller on the owner takes priority, so this controller then yields no input at
    // all.
    if (TestFlags(kOffFlag) || (m_hOwner.IsValid() && m_hOwner->GetController(CLASS_PLAYER_CONTROLLER).IsValid()))
        return nullptr;
    for (f32& f : m_afScratch)
        f = 0.0f;
    CalculateSpeedAndTurnRate(m_Input);
    // Speed is derived from the magnitude just stored: 0.75 gives 1100, a dead stick 500.
    m_fSpeed = 800.0f * m_fStickMagnitude + 500.0f;
    m_fTurnRate = 1.0f;
    return &m_Input;
}

void BasicCharacterController::CalculateSpeedAndTurnRate(InputState& input)
{
    const Handle<Actor> hOwner = HandleAs<Actor>(m_hOwner);
    f32 m = 0.0f;
    f32 a = 0.0f;
    if (hOwner.IsValid() && hOwner->IsLockon())
    {
        const Handle<LockonController> hLockon = hOwner->GetLockonController();
        Vector3 target;
        if (!hOwner->GetLockonTarget(target))
            AssertDialog("0", __FILE__, __LINE__);
        else
        {
            const f32 d = (target - hOwner->Transform().Pos).Length();
            // At kStopDistance or nearer the lock-on is destroyed and the stick stays at 0.
            // Between the two distances the magnitude is (d - 100) * 0.001, e.g. d = 600 gives
            // 0.5.
            if (d <= kStopDistance)
                hLockon->Destroy();
            else
                m = d >= kFullDistance ? 1.0f : (d - kStopDistance) * 0.001f;
        }
    }
    else if (hOwner.IsValid() && m_hTarget.IsValid())
    {
        const f32 h = GetCurrentHeading(hOwner, m_hTarget->Transform().Pos);
        // A heading of exactly 0 matches neither branch and leaves the stick dead. Headings within
        // 0.01 of straight ahead (below 0.01 or above 0.99) also give 0, so the actor stops
        // turning when nearly facing the point.
        if (h > 0.0f && h <= 0.5f)
        {
            a = 0.25f;
            m = h >= 0.01f ? 0.75f : 0.0f;
        }
        else if (h > 0.5f && h <= 1.0f)
        {
            a = 0.75f;
            m = h <= 0.99f ? 0.75f : 0.0f;
        }
    }
    // Only a live stick clears the dead-stick flag that Animate's Initialise leaves.
    if (m != 0.0f)
        m_Input.m_Down.ClearFlags(INPUT_DEAD_STICK);
    input.m_fMagnitude = m;
    input.m_fAngle = a;
    m_fStickMagnitude = m;
}

void BasicCharacterController::Serialize(Archive& ar)
{
    // Load and save read and write the same order, so fields must be added at the end of both.
    BaseController::Serialize(ar);
    ar.Serialize(m_fSpeed);
    ar.Serialize(m_fTurnRate);
    ar.Serialize(m_fStickMagnitude);
}

void BasicCharacterController::Destroy()
{
    m_hTarget.SetHandle(nullptr);
    BaseController::Destroy();
}
