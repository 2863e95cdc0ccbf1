/*
 * Steps and draws a debugging ball. Animate applies gravity and the speed cap, sweeps a ray from
 * the centre to the sphere's leading point, and on a hit bounces the velocity and sets the ball
 * back from the hit point. Collide fills the hit fields and flags that Bounce and Render read, so
 * Bounce uses the latest hit's normal.
 */
#include "Common/effects/TestObject.h"

#include "Common/effects/RayCollisionContext.h"
#include "Common/math/Color.h"
#include "Common/math/PhysicalConstants.h"
#include "Common/object/SceneBase.h"
#include "Common/render/Primitives.h"

VEK_DEFINE_CLASS(TestObject, P_Object, CLASS_TEST_OBJECT, "TestObject!")

TestObject::TestObject()
    : m_dwBallFlags(0), m_vVelocity(Vector3::Zero), m_vHitPoint(Vector3::Zero), m_vHitNormal(Vector3::Zero),
      m_fHitFraction(0.0f)
{
}

bool TestObject::OtherObjects(Handle<BaseObject> hObject, void* pBall)
{
    // True for every object except the ball passed as callback data.
    return hObject.Ptr() != static_cast<BaseObject*>(static_cast<TestObject*>(pBall));
}

bool TestObject::Collide(const Vector3& from, const Vector3& to)
{
    RayCollisionContext ctx;
    ctx.m_Ray.Start = from;
    ctx.m_Ray.Delta = to - from;
    ctx.m_pfnCallback = &OtherObjects;
    ctx.m_pCallbackData = this;
    ctx.SetupContext(true);
    const Handle<SceneBase> hScene = GetScene();
    if (hScene.IsNull() || !hScene->Collide(ctx, Handle<BaseObject>(this)))
    {
        m_dwBallFlags &= ~BALL_HIT;
        return false;
    }
    // The hit point and normal are computed only when the query left them unset.
    if (!(ctx.m_dwState & RayCollisionContext::HIT_POINT_VALID))
        ctx.CalcHitPoint();
    if (!(ctx.m_dwState & RayCollisionContext::HIT_NORMAL_VALID))
        ctx.CalcHitNormal();
    m_vHitPoint = ctx.m_vHitPoint;
    m_vHitNormal = ctx.m_vHitNormal;
    m_hHitMaterial = ctx.m_HitFace.m_MaterialState.GetMaterial(0);
    m_dwBallFlags |= BALL_HIT;
    m_fHitFraction = ctx.m_fHitT;
    return true;
}

void TestObject::Animate(float dt)
{
    const Vector3 p0 = m_vPosition;
    m_vVelocity = m_vVelocity + PhysicalConstants::Gravity * dt;
    // Comparing squares avoids a square root; a speed of 6000 is scaled down to 5000.
    if (m_vVelocity.DotProduct(m_vVelocity) > kMaxSpeed * kMaxSpeed)
        m_vVelocity = m_vVelocity.GetNormalised() * kMaxSpeed;
    const Vector3 vStep = m_vVelocity * dt;
    // The sweep reaches one radius past the step, so the sphere's front finds the surface.
    const Vector3 vFront = p0 + vStep + m_vVelocity.GetNormalised() * m_fRadius;
    Vector3 p1 = p0 + vStep;
    if (Collide(p0, vFront))
    {
        if (m_hHitMaterial.IsValid())
            m_hHitMaterial->Lock();
        Bounce();
        // One radius back along the sweep from the hit point, so the ball's surface touches it.
        p1 = m_vHitPoint + (p0 - vFront).GetNormalised() * m_fRadius;
    }
    SetPosition(p1);
}

void TestObject::Bounce()
{
    Vector3 vNormal = m_vHitNormal * m_vVelocity.DotProduct(m_vHitNormal);
    Vector3 vSurface = m_vVelocity - vNormal;
    const f32 fNormalSpeed = vNormal.Length();
    // A normal speed of 20 bounces back as 10; 4 is below kRestSpeed, so it stops and marks the
    // ball at rest for good.
    if (fNormalSpeed >= kRestSpeed)
        vNormal = vNormal * -kRestitution;
    else
    {
        vNormal = Vector3::Zero;
        m_dwBallFlags |= BALL_AT_REST;
    }
    // Friction grows with impact speed: a normal speed of 2 removes 20 units of surface speed.
    const f32 fLoss = kFriction * fNormalSpeed;
    const f32 fSurfaceSpeed = vSurface.Length();
    // Friction at least as large as the speed along the surface stops it.
    vSurface = fLoss < fSurfaceSpeed ? vSurface - vSurface * (fLoss / fSurfaceSpeed) : Vector3::Zero;
    m_vVelocity = vNormal + vSurface;
}

void TestObject::Render()
{
    Matrix3 m = Matrix3::I;
    m.SetTranslation(m_vPosition);
    Primitives::SetModelPos(&m);
    // At rest outranks hit, so a resting ball stays red.
    const Vector3& colour = m_dwBallFlags & BALL_AT_REST ? StdColor::Red
                            : m_dwBallFlags & BALL_HIT   ? StdColor::Blue
                                                         : StdColor::Green;
    Primitives::RenderSphere(Vector3::Zero, m_fRadius, 1, Vector4(colour.x, colour.y, colour.z, StdColor::kFull), false,
                             false);
}
