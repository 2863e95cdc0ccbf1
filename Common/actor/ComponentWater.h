#pragma once
// The water components: what lets characters react to water and to currents. A float volume is a
// plain volume box flagged FLOAT_VOLUME (the stretch of water a character floats in); a water
// volume is a water box, whose faces carry the surfaces. The water test passes or refuses a
// transition by where the character's centre is (dry, in water, in a float volume); the float
// keeps the character on the water's surface, still or moving; the current drifts it with the
// currents of the scene's force sources; the dive checks a flight that crosses a float surface
// into another medium and builds a dive into the water or a leap out of it.
//
// The queries they share: CalcVBoxContainment classifies a point by the volume boxes holding it,
// CalcVBoxCurrent (VBoxCurrent.h) sums the currents at the character; the ray filters that keep
// to water boxes, to float boxes or away from float boxes are with the other filters (Evaluator.h).

#include "Common/actor/Component.h"
#include "Common/base/Flags.h"
#include "Common/math/Vector.h"
#include "Common/object/Handle.h"

class AxisAlignedBoundingBox;
class BaseTarget;
class Scene;

// What contains a point.
enum : int
{
    VBOX_DRY = 0,   // no box, or only water boxes flagged WATERBOX_DRY
    VBOX_WATER = 1, // a water box
    VBOX_FLOAT = 2, // a float volume, whatever else holds the point
};

// The containment level of the point among the scene's volume boxes within a unit of it; the
// actor's scene through the evaluation (dry without one).
int CalcVBoxContainment(const Vector3& vPoint, ComponentListContext& clc);
int CalcVBoxContainment(const Vector3& vPoint, Scene& scene);
// The data CalcVBoxContainment hands the scene's walk over the volume boxes: the point and the
// best score so far (0 a plain box, 1 water, 2 flagged water, 3 a float volume) with its box.
struct VBoxContainmentData
{
    Vector3 m_vPoint;
    int m_nBest = 0;
    Handle<BaseTarget> m_hBest;
};
// The walk's callback (data: a VBoxContainmentData): scores a box that holds the point; a float
// volume ends the walk (its handle comes back), anything else goes on (null).
Handle<BaseTarget> VBoxContainmentCB(Handle<BaseTarget> hBox, const AxisAlignedBoundingBox* pBox, void* pData);

class ComponentWater : public Component
{
    VEK_DECLARE_CLASS(ComponentWater)

    enum : u8
    {
        LEVEL_MASK = 0x03, // the containment level tested
        REQUIRED = 0x10,   // set: the level is required; clear: it is refused
    };

    ComponentWater() = default;
    // Base record, then the flags.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentWater(*this); }
    // By the containment level at the source centre: rejects a required level that is not met,
    // or a refused one that is.
    bool PreReject(ComponentListContext& clc) const override;

    Flags8 m_WaterFlags{REQUIRED}; // dry required

private:
    ComponentWater(const ComponentWater&) = default;
};

class ComponentFloat : public Component
{
    VEK_DECLARE_CLASS(ComponentFloat)

    enum : u8
    {
        MOVING_SURFACE = 0x01, // the surface at the next anchor event's time; clear: the still one
    };

    ComponentFloat() = default;
    // Base record; from project version 74 the flags.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentFloat(*this); }
    // Finds the float volume's faces above and below the next contact, the water's surface
    // between them, and for the rest of the chain displaces the root so that the next contact
    // lies on it, the contact taking the surface's normal (kept even when the rest rejects).
    // Rejects without a float volume or water surface there, or without time to get there.
    EvalResult Evaluate(ComponentListContext& clc) const override;
    // The first float volume face along the ray, or what solid lies before it; false when the ray
    // meets no float volume.
    bool FindFloatSurface(const Vector3& vStart, const Vector3& vDelta, ComponentListContext& clc,
                          Vector3& vPoint) const;
    // The water's surface along the ray: with a time above 0 the moving surface that time ahead
    // (the still one where the water cannot track it), else the still one with the normal +z;
    // false when the ray meets no water.
    bool FindWaterSurface(const Vector3& vStart, const Vector3& vDelta, f32 fTime, ComponentListContext& clc,
                          Vector3& vPoint, Vector3& vNormal) const;

    Flags8 m_FloatFlags{0};

private:
    ComponentFloat(const ComponentFloat&) = default;
};

class ComponentCurrent : public Component
{
    VEK_DECLARE_CLASS(ComponentCurrent)

    ComponentCurrent() = default;
    // Base record, the mask; from project version 70 the scale and the blend.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentCurrent(*this); }
    // A displacement for the whole action: the current at the character, scaled, blended with
    // the drift this component gave the current action.
    EvalResult Evaluate(ComponentListContext& clc) const override;

    Flags m_CurrentMask{0};      // the effect types of the currents that act
    f32 m_fCurrentScale = 1.0f;
    f32 m_fCurrentBlend = 0.4f;  // the new current's share

private:
    ComponentCurrent(const ComponentCurrent&) = default;
};

class ComponentDiveBlend : public ComponentBlend
{
    VEK_DECLARE_CLASS(ComponentDiveBlend)

    ComponentDiveBlend() = default;
    // Base record, the probe time; from project version 75 the extra time; the local velocity.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentDiveBlend(*this); }
    // A flight along the source velocity that crosses a float surface and ends in another medium:
    // the transition stretched to the crossing, a displacement along the flight, then a swim
    // (into water) or a ballistic flight (out of it). Rejects a flight that meets no float
    // surface, is blocked before it, or ends in a float volume or where it started.
    EvalResult Evaluate(ComponentListContext& clc) const override;
    // The fraction along the ray at which it meets a float surface with nothing solid before it.
    bool EvaluateRay(const Vector3& vStart, const Vector3& vDelta, f32& fFraction, ComponentListContext& clc) const;
    // The source velocity, plus the local velocity turned by the source centre.
    Vector3 CalcLastVelocity(ComponentListContext& clc) const;

    f32 m_fProbeTime = 0.5f;
    f32 m_fExtraTime = 0.1f;
    Vector3 m_vLocalVelocity = Vector3::Zero;

private:
    ComponentDiveBlend(const ComponentDiveBlend&) = default;
};
