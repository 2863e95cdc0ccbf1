#pragma once
// BaseController: a behaviour attached to one controlled object (input, animation layers,
// manipulation, scripts, time bars...). An object keeps its controllers in one chain in descending
// priority and runs them in that order in its update; every hook here does nothing until a
// controller class gives it work. BaseController::Create makes a controller from its class ID.

#include "Common/base/Flags.h"
#include "Common/object/BaseTarget.h"
#include "Common/object/Handle.h"

class ControlledObject;
struct DOFcompositor;
class Matrix3;
class SceneBase;
class Var;
class VarMessage;

// The controller class IDs (the family Create makes).
enum ControllerClassID : u32
{
    CLASS_ANCHOR_CONTROLLER = 2000,
    CLASS_GROUP_MEMBER_CONTROLLER = 2002,
    CLASS_MANIPULATE_OBJECT_CONTROLLER = 2003,
    CLASS_QUANTITY_RING_MOVEMENT_CONTROLLER = 2004,
    CLASS_PLAYER_CONTROLLER = 2005,
    CLASS_MENU_ITEM_CONTROLLER = 2008,
    CLASS_ITEM_ZOOM_CONTROLLER = 2009,
    CLASS_RING_CHANGE_CONTROLLER = 2010,
    CLASS_OVERLAY_ANIM_CONTROLLER = 2011,
    CLASS_SCRIPT_CONTROLLER = 2012,
    CLASS_BASIC_CHARACTER_CONTROLLER = 2014,
    CLASS_PATH_SEARCH_CONTROLLER = 2015,
    CLASS_AI_PROTECT_CONTROLLER = 2016,
    CLASS_GROUP_LEADER_CONTROLLER = 2018,
    CLASS_INVENTORY_PARENT_CONTROLLER = 2019,
    CLASS_WATER_CONTROLLER = 2020,
    CLASS_LOCKON_CONTROLLER = 2021,
    CLASS_INVENTORY_CHILD_CONTROLLER = 2022,
    CLASS_SECONDARY_CONTROLLER = 2024,
    CLASS_PARTICLE_SYSTEM = 2026,
    CLASS_LEGACY_INTERACTION_CONTROLLER = 2027,
    CLASS_VFACE_EFFECT_CONTROLLER = 2028,
    CLASS_PROCEDURAL_ANIM_CONTROLLER = 2029,
    CLASS_PLAYER_LOCKON_CONTROLLER = 2030,
    CLASS_CAMERA_TARGET_CONTROLLER = 2031,
    CLASS_PAC_TORSO_TWIST = 2032,
    CLASS_PAC_LOOK_AT = 2033,
    CLASS_PAC_POINT_AT = 2034,
    CLASS_VAR_CONTROLLER = 2035,
    CLASS_MESSAGE_CONTROLLER = 2036,
    CLASS_TIME_BAR_CONTROLLER = 2037,
    CLASS_MANIPULATE_LANDSCAPE_CONTROLLER = 2038,
    CLASS_MANIPULATE_ANIM_CONTROLLER = 2039,
    CLASS_AI_CONTROLLER = 2040,
    CLASS_MANIPULATE_TARGET_CONTROLLER = 2041,
    CLASS_ADDITIVE_ANIM_CONTROLLER = 2042,
    CLASS_INVENTORY_CHILD_SURFACE_CONTROLLER = 2043,
};

class BaseController : public BaseTarget, public Flags
{
    VEK_DECLARE_ABSTRACT_CLASS(BaseController)

    // Flag bits the object update uses; the other bits belong to the controller classes.
    enum : u32
    {
        CONTROLLER_OFF = 0x40000000,          // skipped by the Animate and PostAnimate passes
        CONTROLLER_ANIMATED = 0x20000000,     // Animate has run in the current object update
        CONTROLLER_POSTANIMATED = 0x10000000, // PostAnimate has run in the current object update
    };

    // Priority bands of the classes that do not run in the common band; higher runs earlier.
    enum : u32
    {
        PRIORITY_PROCEDURAL = 0x40000,
        PRIORITY_ADDITIVE = 0x30000,
        PRIORITY_PLAYER_LOCKON = 0x20000,
        PRIORITY_COMMON = 0x10000,
    };

    // The priority SetOwner takes as "the class's default".
    static constexpr u32 kDefaultPriority = 0xFFFFFFFF;

    // A new, unattached controller of the class in a handle; null (reported) for an ID that is
    // not a controller class, or when memory runs out.
    static Handle<BaseController> Create(unsigned long dwClassID);
    // The class IDs of the family Create makes, each made by the class registered with it.
    static const u32 kClassIDs[37];

    // What Create does for one class: construct a T with the creation guard open.
    template <class T>
    static Handle<T> Construct()
    {
        sm_Creatable = true;
        T* p = new T;
        sm_Creatable = false; // also closed when the allocation failed
        return Handle<T>(p);
    }

    BaseController();
    ~BaseController() override;

    // The stored base record: identity, the flag word and the priority.
    void Serialize(Archive& ar) override;

    virtual void Animate(float dt) {}
    virtual void PostAnimate(float dt) {}
    virtual void UpdateConstraints(float dt) {}
    virtual void CompositeMatrices(Matrix3* pMatrices, int count) {}
    virtual void CompositeDOF(DOFcompositor& dof) {}
    virtual void NotifyWarp(bool b) {}
    virtual void Fixup(Archive& ar) {}
    // Takes the controller out of its owner's chain and marks it destroyed; every controller
    // class ends its own Destroy with this one.
    void Destroy() override;
    virtual bool Execute(Handle<BaseController>& controller, float dt) { return false; }
    // Classes that can be copied attach a copy of themselves to newOwner.
    virtual void Clone(Handle<ControlledObject> newOwner);
    // True once the controller has been handed a message and its class answers none (it keeps
    // the base MessageProc): the dispatch then passes it by without a call.
    bool HearsNothing() const { return m_bHearsNothing; }

    // The class's place in the chain when no priority is given.
    u32 GetDefaultPriority() const;
    // Joins the owner's chain at the priority (kDefaultPriority: the class default).
    void SetOwner(Handle<ControlledObject> owner, u32 priority);
    Handle<ControlledObject> GetOwner() const;
    // The scene of the owner when the owner is a scene object; null otherwise (also on the
    // scene object itself).
    Handle<SceneBase> GetScene() const;
    Handle<BaseController> GetNext() const { return m_hNext; }

    Handle<ControlledObject> m_hOwner; // null while unattached
    Handle<BaseController> m_hNext;    // the next controller of the owner's chain
    u32 m_Priority;

    static bool sm_Creatable;

protected:
    // A handle that keeps the controller while its Destroy lets go of the owner's chain, which
    // may hold the last one; null when Destroy is reached from the deletion that follows the
    // last handle.
    Handle<BaseController> KeepAlive() { return Handle<BaseController>((m_RefCnt & ~1u) != 0 ? this : nullptr); }

private:
    friend class ControlledObject; // the dispatch

    // True when the controller consumed the message; a result it leaves belongs to the dispatcher.
    // Classes that answer messages override it (their overrides may be public) and decline with
    // false; being private, this one is never their fallback, so reaching it means the class
    // answers none.
    virtual bool MessageProc(const VarMessage& msg, Var*& result)
    {
        m_bHearsNothing = true;
        return false;
    }

    bool m_bHearsNothing = false;
};
