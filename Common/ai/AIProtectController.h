#pragma once
// AIProtectController (2016): a controller class levels may hold that has no behaviour of its own.
// Its record is the base controller's; its two handles are never set nor stored.

#include "Common/object/BaseController.h"

class AIProtectController : public BaseController
{
    VEK_DECLARE_CLASS(AIProtectController)

    Handle<BaseTarget> m_hProtected;
    Handle<BaseTarget> m_hThreat;
};
