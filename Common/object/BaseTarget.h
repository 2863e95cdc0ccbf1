#pragma once
// BaseTarget: an engine object that handles may point to. Its Target part (a virtual base, one per
// object however many paths lead to it) holds the handle count and the GUID through which
// handles are stored in archives. Create targets on the heap and let handles end them.

#include <string>

#include "Common/base/Target.h"
#include "Common/object/BaseCommon.h"

class BaseTarget : public BaseCommon, public virtual Target
{
    VEK_DECLARE_ABSTRACT_CLASS(BaseTarget)

    // The object's identity: class ID and GUID (registered as a handle target when read).
    void Serialize(Archive& ar) override;
    // The class name and the GUID ("Actor 00000000-..."), naming the object in the log line that
    // refuses its file.
    std::string IdentityText() const;
};
