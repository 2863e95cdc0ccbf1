/*
 * Keeps a singly linked list of objects, threaded through their mAnimationListNext handles. Both
 * walks drop objects flagged LEAVE_ANIM_LIST. PreAnimate marks the remaining objects
 * UPDATE_PENDING, and Animate then updates the marked ones.
 */
#include "Common/scene/ObjectAnimList.h"

#include "Common/base/Diagnostics.h"

void ObjectAnimList::AddObject(Handle<BaseObject> obj)
{
    obj->mFlags.SetFlags(ControlledObject::IN_ANIM_LIST);
    obj->mAnimationListNext = m_hHead;
    m_hHead = obj;
}

bool ObjectAnimList::RemoveObject(Handle<BaseObject> obj)
{
    // The flags are cleared even when the object then turns out not to be linked.
    obj->mFlags.ClearFlags(ControlledObject::IN_ANIM_LIST | ControlledObject::LEAVE_ANIM_LIST);
    if (m_hHead == obj)
    {
        m_hHead = obj->mAnimationListNext;
    }
    else
    {
        Handle<BaseObject> prev = m_hHead;
        // Walks to the predecessor; reaching the end means the object is not in this list.
        while (prev.IsValid() && !(prev->mAnimationListNext == obj))
            prev = prev->mAnimationListNext;
        if (prev.IsNull())
        {
            ErrorDialog("Didnt find object in AnimList", "scene", 3261);
            return false;
        }
        prev->mAnimationListNext = obj->mAnimationListNext;
    }
    // Reset so that a removed object keeps no link into the list.
    obj->mAnimationListNext = Handle<BaseObject>();
    return true;
}

bool ObjectAnimList::Contains(const Handle<BaseObject>& obj) const
{
    for (BaseObject* o = m_hHead.Ptr(); o; o = o->mAnimationListNext.Ptr())
        if (o == obj.Ptr())
            return true;
    return false;
}

void ObjectAnimList::PreAnimate()
{
    for (Handle<BaseObject> obj = m_hHead; obj.IsValid();)
    {
        // The successor is read first because RemoveObject resets the object's link.
        const Handle<BaseObject> next = obj->mAnimationListNext;
        if (obj->mFlags.TestFlag(ControlledObject::LEAVE_ANIM_LIST))
            RemoveObject(obj);
        else
            obj->mFlags.SetFlags(ControlledObject::UPDATE_PENDING);
        obj = next;
    }
}

void ObjectAnimList::Animate(Handle<Scene>, bool, float dt)
{
    for (Handle<BaseObject> obj = m_hHead; obj.IsValid();)
    {
        const Handle<BaseObject> next = obj->mAnimationListNext;
        if (obj->mFlags.TestFlag(ControlledObject::LEAVE_ANIM_LIST))
            RemoveObject(obj);
        else if (obj->mFlags.TestFlag(ControlledObject::UPDATE_PENDING))
            obj->Update(dt);
        obj = next;
    }
}
