#include "Common/anim/AIRecords.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"

void AIStateInfoSetGroup::Serialize(Archive& ar)
{
    ErrorDialog("AIStateInfoSetGroup::Serialize: AI movement data cannot be read", __FILE__, __LINE__);
    ar.Fail();
}

void CallAndResponseSet::Serialize(Archive& ar)
{
    ErrorDialog("CallAndResponseSet::Serialize: call-and-response sets cannot be read", __FILE__, __LINE__);
    ar.Fail();
}
