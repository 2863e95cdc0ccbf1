#pragma once
// ManipulateTargetController (2041): put on a participant of a synchronised manipulation that is
// not an actor when its animation links to other objects, so that the link events find the
// manipulation (and through it their partners) from the participant.

#include "Common/object/BaseController.h"

class AnimObject;
class ManipulateAnimController;

class ManipulateTargetController : public BaseController
{
    VEK_DECLARE_CLASS(ManipulateTargetController)

public:
    // Joins the participant at the class's default priority, naming the manipulation.
    void Init(Handle<AnimObject> owner, Handle<ManipulateAnimController> mac);
    Handle<ManipulateAnimController> GetMAC() const { return m_hMAC; }
    // Leaves the chain, then lets go of the manipulation.
    void Destroy() override;
    // The base record, then the manipulation.
    void Serialize(Archive& ar) override;

    Handle<ManipulateAnimController> m_hMAC;
};
