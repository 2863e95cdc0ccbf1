/*
 * Registers ManipulateTargetController and sets up the handle that joins a participant to its
 * manipulate-anim controller, which Destroy drops and Serialize records.
 */
#include "Common/manipulate/ManipulateTargetController.h"

#include "Common/manipulate/ManipulateAnimController.h"

VEK_DEFINE_CLASS(ManipulateTargetController, BaseController, CLASS_MANIPULATE_TARGET_CONTROLLER,
                 "ManipulateTargetController")

void ManipulateTargetController::Init(Handle<AnimObject> owner, Handle<ManipulateAnimController> mac)
{
    SetOwner(Handle<ControlledObject>(owner), kDefaultPriority);
    m_hMAC = mac;
}

void ManipulateTargetController::Destroy()
{
    const Handle<BaseController> self = KeepAlive();
    BaseController::Destroy();
    // Dropped after the base leaves its chain, so GetMAC gives an empty handle from then on.
    m_hMAC.SetHandle(nullptr);
}

void ManipulateTargetController::Serialize(Archive& ar)
{
    BaseController::Serialize(ar);
    // Cleared before loading, so the record is read into an empty handle.
    if (ar.IsLoading())
        m_hMAC.SetHandle(nullptr);
    m_hMAC.Serialize(ar);
}
