#pragma once
// ObjectAnimList: one of the scene's two lists of objects updated in each micro-step (the first
// list runs before the camera, the standard list after visibility). The list is linked through
// the objects' mAnimationListNext handles; new objects go to the front. An object is on at most
// one list (IN_ANIM_LIST) and leaves it when flagged LEAVE_ANIM_LIST, at the next walk.

#include "Common/object/BaseObject.h"

class Scene;

class ObjectAnimList
{
public:
    // Marks the object IN_ANIM_LIST and makes it the head.
    void AddObject(Handle<BaseObject> obj);
    // Clears the object's IN_ANIM_LIST and LEAVE_ANIM_LIST and unlinks it; an object not on the
    // list is reported and false returned, the links unchanged.
    bool RemoveObject(Handle<BaseObject> obj);
    // Before a micro-step: drops the objects that are to leave and marks the others
    // UPDATE_PENDING.
    void PreAnimate();
    // Updates every listed object still pending and drops those that are to leave; an object
    // added after PreAnimate waits for the next micro-step. Each successor is taken before its
    // object is handled, so an update may change the list behind it.
    void Animate(Handle<Scene> scene, bool firstList, float dt);
    // True when the object is linked into the list (whatever its flags say).
    bool Contains(const Handle<BaseObject>& obj) const;

    Handle<BaseObject> m_hHead;
};
