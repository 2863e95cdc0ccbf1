/*
 * Reads and writes the face controller's record and attaches the controller to an object.
 */
#include "Common/scene/VFaceEffectController.h"

#include "Common/base/Archive.h"
#include "Common/object/BaseObject.h"

VEK_DEFINE_CLASS(VFaceEffectController, BaseController, CLASS_VFACE_EFFECT_CONTROLLER, "VFaceEffectController")

namespace
{
// The face and the flags are stored from this scene version.
constexpr u16 kFaceVersion = 46;
}

VFaceEffectController::VFaceEffectController() : m_nFace(0), m_vEffect(Vector3::Zero), m_Flags(0) {}

void VFaceEffectController::Serialize(Archive& ar)
{
    // Older records hold only the effect vector; face and flags keep the values they already had
    // (0 after construction).
    if (ar.Version() >= kFaceVersion)
    {
        ar.Serialize(m_nFace);
        m_Flags.Serialize(ar);
    }
    m_vEffect.Serialize(ar);
}

void VFaceEffectController::Init(Handle<BaseObject> hObject, u8 face)
{
    SetOwner(hObject, kDefaultPriority);
    m_nFace = face;
}
