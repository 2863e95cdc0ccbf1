#include "Common/object/BaseController.h"

#include "Common/base/Diagnostics.h"
#include "Common/object/ControlledObject.h"

VEK_DEFINE_ABSTRACT_CLASS(BaseController, BaseTarget, "Controller")

bool BaseController::sm_Creatable = false;

Handle<BaseController> BaseController::Create(unsigned long dwClassID)
{
    switch (dwClassID)
    {
    // Classes of subsystems that are not built yet: refused like unknown IDs until they arrive.
    case CLASS_ANCHOR_CONTROLLER:
    case CLASS_MANIPULATE_OBJECT_CONTROLLER:
    case CLASS_PLAYER_CONTROLLER:
    case CLASS_INVENTORY_PARENT_CONTROLLER:
    case CLASS_LOCKON_CONTROLLER:
    case CLASS_INVENTORY_CHILD_CONTROLLER:
    case CLASS_PLAYER_LOCKON_CONTROLLER:
    case CLASS_CAMERA_TARGET_CONTROLLER:
    case CLASS_MANIPULATE_LANDSCAPE_CONTROLLER:
    case CLASS_MANIPULATE_ANIM_CONTROLLER:
    case CLASS_MANIPULATE_TARGET_CONTROLLER:
    case CLASS_INVENTORY_CHILD_SURFACE_CONTROLLER: // player control and camera
    case CLASS_GROUP_MEMBER_CONTROLLER:
    case CLASS_BASIC_CHARACTER_CONTROLLER:
    case CLASS_PATH_SEARCH_CONTROLLER:
    case CLASS_AI_PROTECT_CONTROLLER:
    case CLASS_GROUP_LEADER_CONTROLLER:
    case CLASS_AI_CONTROLLER: // AI
    case CLASS_QUANTITY_RING_MOVEMENT_CONTROLLER:
    case CLASS_MENU_ITEM_CONTROLLER:
    case CLASS_ITEM_ZOOM_CONTROLLER:
    case CLASS_RING_CHANGE_CONTROLLER: // user interface
    case CLASS_OVERLAY_ANIM_CONTROLLER:
    case CLASS_PROCEDURAL_ANIM_CONTROLLER:
    case CLASS_PAC_TORSO_TWIST:
    case CLASS_PAC_LOOK_AT:
    case CLASS_PAC_POINT_AT:
    case CLASS_ADDITIVE_ANIM_CONTROLLER: // animation
    case CLASS_WATER_CONTROLLER:         // water
    case CLASS_SECONDARY_CONTROLLER:     // secondary physics
    case CLASS_PARTICLE_SYSTEM:          // particles
    case CLASS_VFACE_EFFECT_CONTROLLER:  // scene
    case CLASS_SCRIPT_CONTROLLER:
    case CLASS_LEGACY_INTERACTION_CONTROLLER:
    case CLASS_VAR_CONTROLLER:
    case CLASS_MESSAGE_CONTROLLER:
    case CLASS_TIME_BAR_CONTROLLER: // object model: variables, relays, scripts, time bars
    default:
        ErrorDialog("Unknown Controller classID", __FILE__, __LINE__);
        return Handle<BaseController>();
    }
}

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
    BaseTarget::Serialize(ar);
    Flags::Serialize(ar);
    ar.Serialize(m_Priority);
}

void BaseController::Destroy()
{
    Target::Destroy();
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

void BaseController::SetOwner(Handle<ControlledObject> owner, unsigned long priority)
{
    if (!VEK_ASSERT(owner.IsValid()))
        return;
    m_Priority = priority == kDefaultPriority ? GetDefaultPriority() : u32(priority);
    owner->AddController(Handle<BaseController>(this));
}

Handle<ControlledObject> BaseController::GetOwner() const
{
    return m_hOwner;
}
