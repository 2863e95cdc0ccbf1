// What animated objects ask of the manipulation controllers: starting a manipulation on an
// object. Installed when the program starts. The controllers' tables of slots and synchronised
// animations are not built yet, so no slot matches and no object is found in them.

#include "Common/anim/ManipulationServices.h"
#include "Common/object/BaseObject.h"
#include "Common/player/ManipulateAnimController.h"

namespace
{
class PlayerManipulationServices : public ManipulationServices
{
public:
    void PlayManipulate(Handle<BaseObject> obj, int nManipulation, int nLoops) const override
    {
        ManipulateAnimController::PlayManipulate(obj, nManipulation, nLoops);
    }
};

const PlayerManipulationServices s_Services;
[[maybe_unused]] const bool s_bInstalled = (ManipulationServices::Install(&s_Services), true);
}
