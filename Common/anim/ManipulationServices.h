#pragma once
// ManipulationServices: what the link events and the state machine of an animated object ask of
// the manipulation controllers, which lie above the animation library: an actor and an object
// playing synchronised animations from tables of slots. The player installs them at start-up;
// until then no manipulation is found and none starts.

#include "Common/object/Handle.h"

class AnimObject;
class BaseController;
class BaseObject;
class Vector3;

class ManipulationServices
{
public:
    virtual ~ManipulationServices() = default;

    // The manipulate-anim controller (class 2039) a manipulate-target controller (2041)
    // belongs to.
    virtual Handle<BaseController> GetMAC(Handle<BaseController> target) const;
    // The object a manipulate-object controller (2003) manipulates.
    virtual Handle<BaseObject> GetManipObject(Handle<BaseController> manip) const;
    // The animated object taking part in any table of a manipulate-anim controller with the
    // skeleton and animation.
    virtual Handle<AnimObject> FindObject(Handle<BaseController> mac, int nSkeleton, int nAnim) const;
    // The table of a manipulate-anim controller holding the manipulation, or -1.
    virtual int FindManip(Handle<BaseController> mac, int nManipulation) const;
    // Whether the actor holds or matches a slot of the controller's table; the actor taking part
    // through out.
    virtual bool FindMatchSlot(Handle<BaseController> mac, Handle<AnimObject> actor, int nTable, bool bForce,
                               Handle<AnimObject>& out) const;
    // The same test for an object without such a controller, by manipulation number.
    virtual bool FindMatchSlot(Handle<BaseObject> obj, Handle<AnimObject> actor, int nManipulation, bool bForce,
                               Handle<AnimObject>& out) const;
    // Starts a manipulation on the object.
    virtual void PlayManipulate(Handle<BaseObject> obj, int nManipulation, int nLoops) const;
    // The object's animation of a manipulate-anim controller ended: the manipulation ends.
    virtual void AnimEnd(Handle<BaseController> mac) const;
    // The animation index of a manipulate-object controller, -1 for none.
    virtual int ManipAnimation(Handle<BaseController> manip) const;
    // Readies a new manipulate-object controller: the actor becomes its owner, manipulating the
    // object with the animation and the manipulation table.
    virtual void InitManipulateObject(Handle<BaseController> manip, Handle<AnimObject> actor, Handle<BaseObject> obj,
                                      int nAnim, u16 nTable) const;
    // Attaches a new manipulate-anim controller to the object with the physical state and room
    // for the tables, then fills table nTable with a manipulation and its loop count.
    virtual void InitManip(Handle<BaseController> mac, Handle<BaseObject> obj, int nState, int nTables) const;
    virtual void AddManip(Handle<BaseController> mac, int nTable, int nManipulation, int nLoops) const;
    // The animation of the controller's slot the actor matches whose anchor is nearest the
    // position, and its table; -1 for none.
    virtual int FindAnimation(Handle<BaseController> mac, Handle<AnimObject> actor, u16& table,
                              const Vector3& position) const;

    static const ManipulationServices& Get() { return *sm_pServices; }
    // Installs services (null: the ones that find nothing) and returns the ones they replace.
    static const ManipulationServices* Install(const ManipulationServices* services);

private:
    static const ManipulationServices* sm_pServices;
};
