#pragma once
// The grab blends: a transition out of a flight into a grab (a ledge, a bar) is taken only when
// the world offers a point the grab animation's anchor can reach along the flight. From the
// flight running among the source's motions they predict the velocity, find the grab point (the
// ray grab with one ray from where the anchor will be; the box grab by searching a box swept along
// the flight, cell by cell, nearest first, testing each cell's nearest surface with a ray and
// blending the grab animation over both axes to the point found), make it the next contact, fit
// the transition's timing to the moment it is reached and hand the rest of the flight on straight.

#include "Common/actor/Component.h"
#include "Common/actor/Evaluator.h"
#include "Common/effects/ContainContext.h"
#include "Common/math/Matrix.h"
#include "Common/scene/Scene.h"

class ActorEventMotionBallistic;
class ComponentAngle;
class ComponentHorizontal;
class RayCollisionContext;

class ComponentGrabBlend : public ComponentBlend
{
    VEK_DECLARE_ABSTRACT_CLASS(ComponentGrabBlend)

    // Base record, then the grab time.
    void Serialize(Archive& ar) override;

    f32 m_fGrabTime = 0.0f; // seconds beyond the transition over which the point is looked for

protected:
    ComponentGrabBlend() = default;
    ComponentGrabBlend(const ComponentGrabBlend&) = default;

    // The flight among the source's motions; null when the actor is not flying.
    static const ActorEventMotionBallistic* FindFlight(const ComponentListContext& clc);
    // The rest of the chain with the flight handed on straight from the current anchor event's
    // centre at the velocity set there, v handed on as the velocity; when the rest rejects the
    // transition's time and the validity of the values set are given back.
    EvalResult HandOnFlight(ComponentListContext& clc, const ActorEventMotionBallistic& flight, const Vector3& v,
                            f32 fTransTime, u32 dwCalcFlags) const;
};

class ComponentRayGrabBlend : public ComponentGrabBlend
{
    VEK_DECLARE_CLASS(ComponentRayGrabBlend)

    ComponentRayGrabBlend() = default;
    Component* Clone() const override { return new ComponentRayGrabBlend(*this); }
    // One ray from where the grab animation's next anchor will be, along the flight's velocity at
    // the transition's end for the transition and the grab time: its hit is the next contact, and
    // the transition lasts until it is reached (the excess over the transition time as extra
    // time B). Not flying, no target animation or no hit: rejected.
    EvalResult Evaluate(ComponentListContext& clc) const override;

private:
    ComponentRayGrabBlend(const ComponentRayGrabBlend&) = default;
};

class ComponentBoxGrabBlend;

// The working record of one box-grab evaluation, on the evaluating function's stack.
struct TryBoxGrabData
{
    TryBoxGrabData(const ComponentBoxGrabBlend& component, ComponentListContext& clc) : m_pComponent(&component), m_pCLC(&clc) {}

    const ComponentBoxGrabBlend* m_pComponent;
    ComponentListContext* m_pCLC;
    ContainContext m_Contain;
    Scene::ContainSearchContext m_Search;
    // What filters the searched faces: the tests later in the chain, the flight's direction and
    // rotation.
    const ComponentHorizontal* m_pHorizontal = nullptr;
    const ComponentAngle* m_pAngle = nullptr;
    Vector3 m_vFlightDirection = Vector3::Zero;
    Quat m_qFlightRotation = Quat::I;
    FuserData m_Filter;
    Matrix3 m_SearchFrame = Matrix3::I;
    f32 m_fTimeScale = 1.0f;
    f32 m_fGrabSpan = 0.0f;
    Vector3 m_vVelocity = Vector3::Zero;
    f32 m_fSpeed = 0.0f;
    Vector3 m_vFlightAngles = Vector3::Zero; // elevation, 0, yaw
    const ActorEventMotionBallistic* m_pFlight = nullptr;
    // The current cell: its lowest corner, its depth axis and the mean point of its surface.
    Vector3 m_vCellLow = Vector3::Zero;
    Vector3 m_vCellDepth = Vector3::Zero;
    Vector3 m_vMeanPoint = Vector3::Zero;
    Vector3 m_vGrabPoint = Vector3::Zero; // in the search frame
    s32 m_nTriesLeft = 0;
    EvalResult m_Result = EVAL_REJECTED;
};

class ComponentBoxGrabBlend : public ComponentGrabBlend
{
    VEK_DECLARE_CLASS(ComponentBoxGrabBlend)

    // m_GrabFlags.
    enum : u8
    {
        SMALLEST_EXTENTS = 0x1, // the box's width and height from the smallest blend extents
        DIAGONAL = 0x2,         // the box rolled by -45 degrees, extents measured diagonally
        FROM_FAR_END = 0x4,     // the test rays run against the flight, extra time to A
    };
    // The note of an early rejection.
    static constexpr u32 kReason = 9999;

    ComponentBoxGrabBlend() = default;
    // The grab record; from project version 25 the flags and the two split counts, from 50 the
    // tries.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentBoxGrabBlend(*this); }
    // The search of the box swept along the flight over the grab span: each cell that counts (its
    // way from the box's near end clear) tried until the rest of the chain passes with it or the
    // tries run out. Not flying, a rising launch that no longer rises or no blend animation to
    // size the box: rejected, noted 9999 for the class.
    EvalResult Evaluate(ComponentListContext& clc) const override;

    // The steps, each given the working record (iReason left -3, or 9999 on failure).
    void CalcProjected(TryBoxGrabData& data, ComponentListContext& clc, int& iReason) const;
    void CalcCC(TryBoxGrabData& data, ComponentListContext& clc, int& iReason) const;
    void CalcCCRejection(TryBoxGrabData& data, ComponentListContext& clc) const;
    void CalcCCSize(TryBoxGrabData& data, ComponentListContext& clc, int& iReason) const;
    EvalResult TryBoxGrab(TryBoxGrabData& data) const;
    void CalcMeanPoint(TryBoxGrabData& data, int& iReason) const;
    bool TestGrabRay(RayCollisionContext& ray, TryBoxGrabData& data) const;
    void CalcAnimBlend(RayCollisionContext& ray, TryBoxGrabData& data, int& iReason) const;
    // The search's callback (its data the working record): one more try; true stops the search.
    static bool TryBoxGrab(void* pData, ContainContext& contain);

    Flags8 m_GrabFlags{0};
    u8 m_nDepthSplits = 2;
    u8 m_nSideSplits = 2;
    u8 m_nMaxTries = 0; // 0: no limit

private:
    ComponentBoxGrabBlend(const ComponentBoxGrabBlend&) = default;
};

// The face filter of the box grab's search (its data the working record): true rejects a face
// whose normal (turned against the flight when the face's material asks for it) the horizontal or
// facing-angle test later in the chain would not accept.
bool ComponentFaceRejectCB(const Vector3& a, const Vector3& b, const Vector3& c, bool bFlip, const Matrix3* pFrame,
                           void* pData);
