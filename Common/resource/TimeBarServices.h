#pragma once
// TimeBarServices: what playing a time bar asks of the subsystems above the object model and the
// resources: the animated objects (snapping one to another object, the targets of the look-at and
// point-at controllers), the actors the bar drives (told when a bar starts and ends), the hard
// points and world bounds of scene objects, and the AI input command table of the game constants.
// The game installs its services at start-up. The services in place until then know only the
// scene objects' bounds: nothing is snapped, no controller takes a target, no object is a hard
// point, actors are not told, and every input command is button 0 (the table's default).

#include "Common/base/Types.h"
#include "Common/object/Handle.h"

class BaseController;
class ControlledObject;
class Pose;
class Vector3;

class TimeBarServices
{
public:
    virtual ~TimeBarServices() = default;

    // Places the animated object at target, in target's scene-graph root (a time-bar block that
    // moves its object to another first).
    virtual void SnapToObject(ControlledObject& object, Handle<BaseTarget> target) const {}
    // The centre of the object's world bounding box (a scene object's last computed bounds);
    // false when the object has none.
    virtual bool BoundsCentre(BaseTarget& object, Vector3& centre) const;
    // The pose of a hard point; false when the object is not one.
    virtual bool HardPointPose(BaseTarget& object, Pose& pose) const { return false; }
    // Gives a look-at or point-at controller its target object (null: none, the controller idles)
    // and index, with no offset.
    virtual void SetControllerTarget(BaseController& controller, Handle<BaseTarget> target, s16 index) const {}
    // An actor among the objects a bar drives: told when a player starts and when it ends.
    virtual void OnTimebarStart(ControlledObject& actor) const {}
    virtual void OnTimebarEnd(ControlledObject& actor) const {}
    // The button number of AI input command i (0 to 4).
    virtual u8 AIInputCommand(int i) const { return 0; }

    static const TimeBarServices& Get() { return *sm_pServices; }
    // Installs services (null: the ones that know nothing) and returns the ones they replace.
    static const TimeBarServices* Install(const TimeBarServices* services);

private:
    static const TimeBarServices* sm_pServices;
};
