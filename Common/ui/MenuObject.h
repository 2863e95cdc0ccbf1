#pragma once
// MenuObject (class 1023): every 3D thing the ring menu shows (entry icons, the bases under
// them, spikes, counters, the arrow). An entity of the menu scene that plays an in animation (its
// major animation) and an out animation at once, blended by the out animation's weight, and
// carries an alpha factor of its own. Icon sections give it its skeleton, mesh set and
// animations. Menu objects are never stored.

#include "Common/scene/Entity.h"

class MenuObject : public Entity
{
    VEK_DECLARE_CLASS(MenuObject)

public:
    MenuObject();

    // Refused (reported): menu objects are never stored.
    void Serialize(Archive& ar) override;
    // Advances the in animation, then the out animation (in place of the entity's update).
    void Animate(float dt) override;
    // The in animation at full weight, the out animation at the blend weight, then the
    // controllers'.
    void CompositeDOF(DOFcompositor& dof) const override;
    bool CanSave() const override { return false; }
    // Animations that end run on (the icon sections hold the in animation where wanted).
    bool PauseOnAnimEnd() const override { return false; }
    // The entity's alpha times the object's own factor.
    f32 CalculateAlpha() override;

    // Each setter puts the bones out of date and makes the object validate itself.
    void SetInAnimation(s16 index);
    void SetInTime(f32 t);
    void SetOutAnimation(s16 index);
    void SetOutTime(f32 t);
    // The out animation's weight, held to 0..1.
    void SetInOutBlend(f32 w);

    f32 m_fAlpha;
    f32 m_fInOutBlend;
    AnimContext m_OutAnim;

private:
    // The bones are out of date; the object validates itself.
    void PoseChanged();
};
