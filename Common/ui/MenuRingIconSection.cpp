/*
 * Keeps a fixed table of icon sections, each naming a skeleton, a mesh set and in and out
 * animation indices, and applies a section to a MenuObject. SetIcon loads the model and holds it
 * at the end of its in animation. RunInAnimation and RunOutAnimation clear the hold, restart one
 * track from time 0, and set the blend wholly to that track.
 */
#include "Common/ui/MenuRingIconSection.h"

#include "Common/anim/AnimObjectRequester.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/ui/MenuObject.h"

MenuRingIconSection MenuRingIconSection::m_ActualList[kSections];
// m_List points at the same table, so callers index the sections through it.
MenuRingIconSection* const MenuRingIconSection::m_List = m_ActualList;

void MenuRingIconSection::Serialize(Archive& ar)
{
    // The four indices are stored as s32, in the order skeleton, mesh set, in animation, out
    // animation.
    for (s32* field : {&m_iSkeleton, &m_iMeshSet, &m_iInAnimation, &m_iOutAnimation})
        ar.Serialize(*field);
}

void MenuRingIconSection::ResetAll()
{
    for (MenuRingIconSection& section : m_ActualList)
        section = MenuRingIconSection();
}

void MenuRingIconSection::SetIcon(Handle<MenuObject> icon) const
{
    if (icon.IsNull())
        return;
    // A section whose skeleton or mesh set is out of range is reported only once, and any icon
    // given to it is left untouched.
    if (!Skeletons.Valid(m_iSkeleton) || m_iMeshSet < 0 || m_iMeshSet >= Skeletons[m_iSkeleton].MeshSets.Count())
    {
        if (!m_bReported)
            AssertDialog("Menu icon section of a skeleton or mesh set the project lacks", __FILE__, __LINE__);
        m_bReported = true;
        return;
    }
    AnimObjectRequester request{};
    request.m_dwFlags = AnimObjectRequester::Skeleton | AnimObjectRequester::MeshSet | AnimObjectRequester::Quiet;
    request.m_iSkeleton = u16(m_iSkeleton);
    request.m_iMeshSet = u16(m_iMeshSet);
    icon->RequestAnimObject(request);
    icon->SetInOutBlend(0.0f);
    icon->SetInAnimation(s16(m_iInAnimation));
    icon->SetOutAnimation(s16(m_iOutAnimation));
    // The icon stands at the end of its in animation.
    if (const Animation* pIn = AnimObject::LoadedAnimation(icon->GetSkeletonIdx(), m_iInAnimation))
        icon->SetInTime(pIn->mDuration);
    // Held is set after the time, so the icon stays on its last frame until RunInAnimation or
    // RunOutAnimation clears the flag.
    icon->mMajorAnim.mFlags.SetFlags(AnimContext::Held);
}

void MenuRingIconSection::RunInAnimation(Handle<MenuObject> icon) const
{
    // -1 means the section has no in animation, and the icon is left as it is.
    if (icon.IsNull() || m_iInAnimation == -1)
        return;
    icon->mMajorAnim.mFlags.ClearFlags(AnimContext::Held);
    icon->SetInAnimation(s16(m_iInAnimation));
    icon->SetInOutBlend(0.0f);
    icon->SetInTime(0.0f);
    icon->Activate();
}

void MenuRingIconSection::RunOutAnimation(Handle<MenuObject> icon) const
{
    if (icon.IsNull() || m_iOutAnimation == -1)
        return;
    icon->mMajorAnim.mFlags.ClearFlags(AnimContext::Held);
    icon->SetOutAnimation(s16(m_iOutAnimation));
    // Blend 1 puts the out track at full weight; the in track keeps its current time.
    icon->SetInOutBlend(1.0f);
    icon->SetOutTime(0.0f);
    icon->Activate();
}
