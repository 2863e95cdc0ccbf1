/*
 * Implements the guards' bypass tests and their archive records. SerializeGuardPtr writes or reads
 * a class ID; when loading it replaces the held guard with a new one of that class, then that
 * class's Serialize reads its fields, and each of those starts with the version byte. Each Bypass
 * reads the actor, the nesting level or the target animation from the ComponentListContext and
 * returns true to skip the component.
 */
#include "Common/actor/Guard.h"

#include "Common/actor/Evaluator.h"
#include "Common/anim/RecordList.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"

VEK_DEFINE_ABSTRACT_CLASS(Guard, BaseDataChunk, "Guard")
VEK_DEFINE_CLASS(GuardAttribute, Guard, 13008, "Guard Attribute")
VEK_DEFINE_CLASS(GuardSubsequent, Guard, 13009, "Guard Subsequent")
VEK_DEFINE_CLASS(GuardBlend, Guard, 13010, "Guard Blend")

namespace
{
// Class ID written for a null guard pointer; no record follows it.
constexpr u32 kNoGuard = 0xFFFFFFFF;
}

void Guard::SerializeVersion(Archive& ar)
{
    // Written as 0; the value read is discarded, so loading accepts any version byte.
    u8 nVersion = 0;
    ar.Serialize(nVersion);
}

void Guard::SerializeGuardPtr(Archive& ar, Guard*& pGuard)
{
    // On loading, this initial value is replaced by the ID read from the archive.
    u32 dwClassID = pGuard ? pGuard->DynamicClass()->m_dwID : kNoGuard;
    ar.Serialize(dwClassID);
    if (dwClassID == kNoGuard || ar.IsFailed())
        return;
    if (ar.IsLoading())
    {
        // The guard held before loading is deleted and replaced by the one made from the ID read.
        delete pGuard;
        if (!(pGuard = MakeRegisteredRecord<Guard>(dwClassID, "Invalid ClassID in Guard::CreateGuard")))
        {
            ar.Fail();
            return;
        }
    }
    pGuard->Serialize(ar);
}

// ---------------------------------------------------------------------------------------------
// The guards

GuardAttribute::GuardAttribute()
{
    m_Required.SetIdx(0);
}

bool GuardAttribute::Bypass(ComponentListContext& clc) const
{
    const TransListContext* pTLC = clc.GetTLC();
    const Actor* pActor = pTLC && pTLC->m_hActor.IsValid() ? pTLC->m_hActor.Ptr() : nullptr;
    if (!pActor)
        return true;
    // Without an actor the component is skipped; for example, an actor holding an excluded
    // attribute is skipped even if it also holds a required one.
    return pActor->m_Attribs.TestAnd(m_Excluded) || !pActor->m_Attribs.TestAnd(m_Required);
}

void GuardAttribute::Serialize(Archive& ar)
{
    SerializeVersion(ar);
    m_Required.Serialize(ar);
    m_Excluded.Serialize(ar);
}

bool GuardSubsequent::Bypass(ComponentListContext& clc) const
{
    // Level 0 without a transition context.
    const int iLevel = clc.m_pTC ? clc.m_pTC->m_iNestLevel : 0;
    // Example: m_Segments 0b101 lets the component take part at levels 0 and 2 and bypasses it at
    // level 1.
    return (m_Segments.m_dwFlags & MaskBit(iLevel)) == 0;
}

void GuardSubsequent::Serialize(Archive& ar)
{
    SerializeVersion(ar);
    m_Segments.Serialize(ar);
}

bool GuardBlend::Bypass(ComponentListContext& clc) const
{
    const TransListContext* pTLC = clc.GetTLC();
    const Skeleton* pSkeleton = pTLC && Skeletons.Valid(pTLC->m_iSkeleton) ? &Skeletons[pTLC->m_iSkeleton] : nullptr;
    const AnimContext* pAC = clc.m_pToASC ? clc.m_pToASC->m_pAC : nullptr;
    // The target animation is the destination context's animation, looked up in the transition's
    // skeleton.
    const Animation* pAnim = pSkeleton && pAC ? Actor::LoadedAnimation(pTLC->m_iSkeleton, pAC->mAnim) : nullptr;
    bool bFound = false;
    // At most four blend slots are checked, stopping at the first loaded blend animation.
    for (int i = 0; pAnim && i < 4 && !bFound; ++i)
    {
        // Read as unsigned: -1 (none) lies beyond every skeleton's animations.
        const u32 nBlend = u16(pAnim->BlendAnims[i]);
        bFound = nBlend < u32(pSkeleton->Animations.Count()) && Actor::LoadedAnimation(pTLC->m_iSkeleton, s16(nBlend));
    }
    const bool bNeedsBlends = m_Mode.TestFlags(NEEDS_BLENDS) != 0;
    // Example: NEEDS_BLENDS set and a blend found gives false (take part); mode clear and no
    // target animation also gives false.
    return bFound != bNeedsBlends;
}

void GuardBlend::Serialize(Archive& ar)
{
    SerializeVersion(ar);
    m_Mode.Serialize(ar);
}
