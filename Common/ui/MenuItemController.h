#pragma once
// The controllers of the menu's icons. MenuBaseController is their base: attached to the icon it
// moves at the class's default priority. MenuItemController (2008) moves one icon of a ring
// entry between its rest position on the ring and a selected position pushed out toward the
// camera, and starts the icon's out and in animations as the entry is selected and deselected.

#include "Common/math/Vector.h"
#include "Common/object/BaseController.h"

class Entity;
class MenuRingItem;

class MenuBaseController : public BaseController
{
    VEK_DECLARE_ABSTRACT_CLASS(MenuBaseController)

public:
    // Attaches the controller to the owner at the class's default priority.
    void Init(Handle<Entity> owner);
};

class MenuItemController : public MenuBaseController
{
    VEK_DECLARE_CLASS(MenuItemController)

public:
    // Icon states.
    enum : s32
    {
        kAtRest,      // at rest, or returning to rest
        kSelecting,   // the selection starts: the out animation runs, then kSelected
        kSelected,    // moving out, then held out
        kDeselecting, // the deselection starts: the in animation runs, then kAtRest
    };
    // Moves per second: a move takes 1/3.5 second.
    static constexpr f32 kSpeed = 3.5f;

    MenuItemController();
    ~MenuItemController() override;

    // Attaches the controller to the icon; the entry that owns the icon; at rest at the origin.
    void Init(Handle<MenuRingItem> item, Handle<Entity> icon);
    void SetOriginalPos(const Vector3& pos) { m_vRestPos = pos; }
    // Eases the icon along its slot's offset while the menu navigates; at rest in the menu's other
    // states.
    void Animate(float dt) override;
    // Detaches the controller and lets the entry go.
    void Destroy() override;

    // The position along the move at eased progress e, by the icon state.
    void CalculatePosition(f32 e);

    Handle<MenuRingItem> m_hRingItem;
    s32 m_iIconState;
    Vector3 m_vRestPos;
    Vector3 m_vPosition;
    f32 m_fTime; // the current move is complete at 1
};
