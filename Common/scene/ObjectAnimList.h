#pragma once
// ObjectAnimList: one of the scene's two lists of objects updated in each micro-step (the first
// list runs before the camera, the standard list after it). The list is linked through the
// objects' mAnimationListNext handles.

#include "Common/object/BaseObject.h"

class ObjectAnimList
{
public:
    ~ObjectAnimList() { RemoveAll(); }

    // Appends the object and marks it IN_ANIM_LIST.
    void AddObject(Handle<BaseObject> obj);
    // Before a micro-step: drops the objects marked LEAVE_ANIM_LIST and marks the others
    // UPDATE_PENDING.
    void Prepare();
    // Updates every listed object that is still pending (an object updated early is skipped).
    void Update(float dt);
    // Takes every object off the list.
    void RemoveAll();

    Handle<BaseObject> m_hHead;
};
