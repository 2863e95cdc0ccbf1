#pragma once
// TestObject (object class 1014): a debugging ball that falls under gravity, bounces off the level
// and slides to a stop, drawn as a sphere coloured by what it last did (green falling, blue
// touching, red at rest). It casts rays at the scene, so it lives with the collision queries.

#include "Common/effects/CollisionContext.h"
#include "Common/object/SphereObject.h"
#include "Common/resource/Resource.h"

class TestObject : public SphereObject
{
    VEK_DECLARE_CLASS(TestObject)

    enum : u32
    {
        BALL_HIT = 0x1,     // the last step's sweep hit something
        BALL_AT_REST = 0x2, // a bounce was too slow: the ball lies on a surface (stays set)
    };

    static constexpr f32 kMaxSpeed = 5000.0f;
    // A bounce slower than this along the normal stops the ball bouncing.
    static constexpr f32 kRestSpeed = 5.0f;
    static constexpr f32 kRestitution = 0.5f;
    // Speed along the surface lost at a hit, per unit of speed along the normal.
    static constexpr f32 kFriction = 10.0f;

    TestObject();

    using SphereObject::Collide;
    // One ray from from to to against the scene, the ball itself left out. A hit keeps its point,
    // normal, first material and fraction and sets BALL_HIT; a miss clears BALL_HIT.
    bool Collide(const Vector3& from, const Vector3& to);
    // One step of the ball: gravity, the speed limit, a sweep to the ball's front and a bounce
    // with friction at a hit (the ball then rests one radius back from the hit point); without a
    // hit it moves by its velocity.
    void Animate(float dt) override;
    // A sphere of the ball's radius at its position, in the colour of its state.
    void Render() override;
    // The single point at its position.
    AxisAlignedBoundingBox CalculateBounds() override { return {m_vPosition, m_vPosition}; }

    u32 m_dwBallFlags;
    Vector3 m_vVelocity;
    Vector3 m_vHitPoint;  // the last hit's point
    Vector3 m_vHitNormal; // and the surface normal there
    ResourceHandle m_hHitMaterial;
    f32 m_fHitFraction;

private:
    // The velocity after a hit: the part along the normal bounces back or stops, friction takes
    // from the part along the surface.
    void Bounce();
    static bool OtherObjects(Handle<BaseObject> hObject, void* pBall);
};
