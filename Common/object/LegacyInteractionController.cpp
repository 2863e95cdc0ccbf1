/*
 * Registers the inert legacy interaction controller, whose serialize passes the old pre-110 record
 * through local variables and discards it.
 */
#include "Common/object/LegacyInteractionController.h"

#include "Common/base/Archive.h"

VEK_DEFINE_CLASS(LEGACYInteractionController, BaseController, CLASS_LEGACY_INTERACTION_CONTROLLER,
                 "LEGACYInteractionController")

void LEGACYInteractionController::Serialize(Archive& ar)
{
    if (ar.Version() >= 110)
        return;
    u32 adwUnused[3] = {};
    u16 wUnused = 0;
    ar.Serialize(adwUnused, 4, 3);
    ar.Serialize(wUnused);
}
