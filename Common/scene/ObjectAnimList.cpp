#include "Common/scene/ObjectAnimList.h"

void ObjectAnimList::AddObject(Handle<BaseObject> obj)
{
    Handle<BaseObject>* link = &m_hHead;
    while (link->IsValid())
        link = &(*link)->mAnimationListNext;
    *link = obj;
    obj->mFlags.SetFlags(ControlledObject::IN_ANIM_LIST);
}

void ObjectAnimList::Prepare()
{
    Handle<BaseObject>* link = &m_hHead;
    while (link->IsValid())
    {
        const Handle<BaseObject> obj = *link;
        if (!obj->mFlags.TestFlag(ControlledObject::LEAVE_ANIM_LIST))
        {
            obj->mFlags.SetFlags(ControlledObject::UPDATE_PENDING);
            link = &obj->mAnimationListNext;
            continue;
        }
        *link = obj->mAnimationListNext;
        obj->mAnimationListNext.SetHandle(nullptr);
        obj->mFlags.ClearFlags(ControlledObject::IN_ANIM_LIST);
    }
}

void ObjectAnimList::Update(float dt)
{
    for (Handle<BaseObject> obj = m_hHead; obj.IsValid(); obj = obj->mAnimationListNext)
        if (obj->mFlags.TestFlag(ControlledObject::UPDATE_PENDING))
            obj->Update(dt);
}

void ObjectAnimList::RemoveAll()
{
    while (m_hHead.IsValid())
    {
        const Handle<BaseObject> obj = m_hHead;
        m_hHead = obj->mAnimationListNext;
        obj->mAnimationListNext.SetHandle(nullptr);
        obj->mFlags.ClearFlags(ControlledObject::IN_ANIM_LIST);
    }
}
