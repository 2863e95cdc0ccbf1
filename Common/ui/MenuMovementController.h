#pragma once
// The menu camera's moves: short-lived controllers on the menu object that carry the camera's eye
// along a cubic Bezier path between two points (its four control points lie on the segment, so
// the path is straight and the curve shapes the speed) and remove themselves when done.
// RingChangeController (2010) turns from one ring to another, QuantityRingMovementController
// (2004) flies to a quantity entry and turns the ring while its value changes, ItemZoomController
// (2009) flies to a ring entry while its list page is open. They are never stored.

#include "Common/math/Vector.h"
#include "Common/object/BaseController.h"

class BaseObject;
class Menu;
class MenuRing;
class MenuRingMultiItem;

class MenuMovementController : public BaseController
{
    VEK_DECLARE_ABSTRACT_CLASS(MenuMovementController)

public:
    // Modes of the controllers that fly in and out.
    enum : u8
    {
        kMovingIn,
        kMovingOut,
        kHolding, // at the end of the move in
    };

    virtual void Init(Handle<Menu> menu);
    // Refused: these controllers are never stored.
    virtual void Load(Archive& ar);
    virtual void Save(Archive& ar);
    // The eye to the Bezier point at parameter e.
    virtual void Zoom(float e);
    void Serialize(Archive& ar) override;
    void Destroy() override;

    Handle<Menu> m_hMenu;
    f32 m_fTime = 0.0f;
    Vector3 m_vStart = Vector3::Zero;
    Vector3 m_vEnd = Vector3::Zero;
    Vector3 m_vCurrent = Vector3::Zero;

protected:
    // Advances the time by three times dt, up to 1.
    void Advance(float dt);
};

class RingChangeController : public MenuMovementController
{
    VEK_DECLARE_CLASS(RingChangeController)

public:
    using MenuMovementController::Init;
    void Init(Handle<BaseObject> owner, Handle<MenuRing> newRing, Handle<MenuRing> oldRing);
    void Animate(float dt) override;
    void Destroy() override;

    Handle<MenuRing> m_hNewRing;
    Handle<MenuRing> m_hOldRing;

private:
    bool GoingDown() const;
};

class QuantityRingMovementController : public MenuMovementController
{
    VEK_DECLARE_CLASS(QuantityRingMovementController)

public:
    using MenuMovementController::Init;
    void Init(Handle<BaseObject> owner, Vector3& from, Vector3& to, Handle<MenuRingMultiItem> item);
    void Animate(float dt) override;
    void Destroy() override;
    // Flies back out, the ring turning back.
    void SwapDirection();
    void EndZoomOut();

    u8 m_nMode = kMovingIn;
    f32 m_fRotation = 0.0f;
    Handle<MenuRingMultiItem> m_hItem;
};

class ItemZoomController : public MenuMovementController
{
    VEK_DECLARE_CLASS(ItemZoomController)

public:
    using MenuMovementController::Init;
    void Init(Handle<Menu> menu, Vector3& from, Vector3& to);
    void Animate(float dt) override;
    void SwapDirection();

    u8 m_nMode = kMovingIn;
};
