#pragma once
// AnchorController (2000): an inert controller kept so that old data naming the class can still be
// made. It holds an object and a resource, both empty, does nothing each step and stores nothing,
// not even the base controller record.

#include "Common/object/BaseController.h"
#include "Common/object/BaseObject.h"
#include "Common/resource/Resource.h"

class AnchorController : public BaseController
{
    VEK_DECLARE_CLASS(AnchorController)

public:
    // Nothing is read or written.
    void Serialize(Archive&) override {}

    Handle<BaseObject> m_hObject;
    ResourceHandle m_hResource;
};
