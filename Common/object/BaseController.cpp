/*
 * Creates controllers from class IDs, guards their construction and links them to owners. Create
 * checks the ID against kClassIDs, looks the class up in the registry, opens sm_Creatable and
 * calls the factory; the constructor then checks and closes the guard. SetOwner chooses a priority
 * and hands the controller to its owner, Destroy removes it from its owner again, and GetScene
 * reaches the scene only through an owner that is a BaseObject.
 */
#include "Common/object/BaseController.h"

#include "Common/base/Diagnostics.h"
#include "Common/object/BaseObject.h"
#include "Common/object/SceneBase.h"

VEK_DEFINE_ABSTRACT_CLASS(BaseController, BaseTarget, "Controller")

bool BaseController::sm_Creatable = false;

// These are the only IDs Create accepts; any other ID is refused even if a class is registered for
// it.
const u32 BaseController::kClassIDs[] = {
    CLASS_ANCHOR_CONTROLLER, CLASS_GROUP_MEMBER_CONTROLLER, CLASS_MANIPULATE_OBJECT_CONTROLLER,
    CLASS_QUANTITY_RING_MOVEMENT_CONTROLLER, CLASS_PLAYER_CONTROLLER, CLASS_MENU_ITEM_CONTROLLER,
    CLASS_ITEM_ZOOM_CONTROLLER, CLASS_RING_CHANGE_CONTROLLER, CLASS_OVERLAY_ANIM_CONTROLLER,
    CLASS_SCRIPT_CONTROLLER, CLASS_BASIC_CHARACTER_CONTROLLER, CLASS_PATH_SEARCH_CONTROLLER,
    CLASS_AI_PROTECT_CONTROLLER, CLASS_GROUP_LEADER_CONTROLLER, CLASS_INVENTORY_PARENT_CONTROLLER,
    CLASS_WATER_CONTROLLER, CLASS_LOCKON_CONTROLLER, CLASS_INVENTORY_CHILD_CONTROLLER,
    CLASS_SECONDARY_CONTROLLER, CLASS_PARTICLE_SYSTEM, CLASS_LEGACY_INTERACTION_CONTROLLER,
    CLASS_VFACE_EFFECT_CONTROLLER, CLASS_PROCEDURAL_ANIM_CONTROLLER, CLASS_PLAYER_LOCKON_CONTROLLER,
    CLASS_CAMERA_TARGET_CONTROLLER, CLASS_PAC_TORSO_TWIST, CLASS_PAC_LOOK_AT,
    CLASS_PAC_POINT_AT, CLASS_VAR_CONTROLLER, CLASS_MESSAGE_CONTROLLER,
    CLASS_TIME_BAR_CONTROLLER, CLASS_MANIPULATE_LANDSCAPE_CONTROLLER, CLASS_MANIPULATE_ANIM_CONTROLLER,
    CLASS_AI_CONTROLLER, CLASS_MANIPULATE_TARGET_CONTROLLER, CLASS_ADDITIVE_ANIM_CONTROLLER,
    CLASS_INVENTORY_CHILD_SURFACE_CONTROLLER,
};

Handle<BaseController> BaseController::Create(unsigned long dwClassID)
{
    // Each controller class registers itself, whatever library it lives in; an ID of the family
    // whose class is not in the program is refused like an unknown one.
    const Class* pClass = nullptr;
    // The class is looked up only for a listed ID. A listed ID with no registered class leaves
    // pClass null.
    for (const u32 dwKnown : kClassIDs)
        if (dwKnown == dwClassID)
            pClass = Class::Find(dwClassID);
    // Requiring a factory and BaseController ancestry keeps the static_cast below valid.
    if (!pClass || !pClass->m_pfnFactory || !pClass->IsA(CLASSOF(BaseController)))
    {
        ErrorDialog("Unknown Controller classID", __FILE__, __LINE__);
        return Handle<BaseController>();
    }
    sm_Creatable = true;
    BaseController* p = static_cast<BaseController*>(pClass->m_pfnFactory());
    sm_Creatable = false; // also closed when the allocation failed
    return Handle<BaseController>(p);
}

// New controllers start both animated and post-animated. A construction that did not come through
// Create only raises a warning, and the object is still completed.
BaseController::BaseController() : Flags(CONTROLLER_ANIMATED | CONTROLLER_POSTANIMATED), m_Priority(0)
{
    if (!sm_Creatable)
        WarningDialog("BaseController created by foul means", __FILE__, __LINE__);
    sm_Creatable = false;
}

// The members release the next controller, then the owner, then the target part goes.
BaseController::~BaseController() = default;

void BaseController::Serialize(Archive& ar)
{
    // The base part, then the flags, then the priority: this order is the stored layout, so
    // reordering it would misread existing data.
    BaseTarget::Serialize(ar);
    Flags::Serialize(ar);
    ar.Serialize(m_Priority);
}

void BaseController::Destroy()
{
    Target::Destroy();
    // A controller with no owner stops after the target teardown.
    if (m_hOwner.IsNull())
        return;
    Handle<ControlledObject> owner = m_hOwner;
    owner->RemoveController(Handle<BaseController>(this));
}

void BaseController::Clone(Handle<ControlledObject>)
{
}

u32 BaseController::GetDefaultPriority() const
{
    // Priority follows the dynamic class ID. The three procedural animation classes, the additive
    // animation class and player lock-on get their own levels, and every other class gets the
    // common one.
    switch (DynamicClass()->m_dwID)
    {
    case CLASS_PAC_TORSO_TWIST:
    case CLASS_PAC_LOOK_AT:
    case CLASS_PAC_POINT_AT:
        return PRIORITY_PROCEDURAL;
    case CLASS_ADDITIVE_ANIM_CONTROLLER:
        return PRIORITY_ADDITIVE;
    case CLASS_PLAYER_LOCKON_CONTROLLER:
        return PRIORITY_PLAYER_LOCKON;
    default:
        return PRIORITY_COMMON;
    }
}

void BaseController::SetOwner(Handle<ControlledObject> owner, u32 priority)
{
    // An invalid owner fails the assertion and leaves the priority and the ownership unchanged.
    if (!VEK_ASSERT(owner.IsValid()))
        return;
    // kDefaultPriority asks for the class-based priority. For example, a CLASS_PAC_LOOK_AT
    // controller given kDefaultPriority gets PRIORITY_PROCEDURAL.
    m_Priority = priority == kDefaultPriority ? GetDefaultPriority() : priority;
    owner->AddController(Handle<BaseController>(this));
}

Handle<ControlledObject> BaseController::GetOwner() const
{
    return m_hOwner;
}

Handle<SceneBase> BaseController::GetScene() const
{
    // Only an owner that is a BaseObject can give a scene; a null owner or one of any other kind
    // gives a null handle.
    if (m_hOwner.IsNull() || !m_hOwner->IsA(CLASSOF(BaseObject)))
        return Handle<SceneBase>();
    return static_cast<BaseObject*>(m_hOwner.Ptr())->GetScene();
}
