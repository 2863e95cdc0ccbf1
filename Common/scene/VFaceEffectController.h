#pragma once
// VFaceEffectController (controller class 2028): level data for one face of the object it is
// attached to (a face number, an effect vector and flags). Nothing at run time reads it; it is
// kept so that levels carrying it read and write whole.

#include "Common/base/Flags.h"
#include "Common/math/Vector.h"
#include "Common/object/BaseController.h"

class BaseObject;

class VFaceEffectController : public BaseController
{
    VEK_DECLARE_CLASS(VFaceEffectController)

public:
    VFaceEffectController();

    // No base record: from version 46 the face and the flags, then the effect vector.
    void Serialize(Archive& ar) override;
    // Attaches the controller to the object at the default priority and stores the face.
    virtual void Init(Handle<BaseObject> hObject, u8 face);

    u8 m_nFace;
    Vector3 m_vEffect;
    Flags m_Flags;
};
