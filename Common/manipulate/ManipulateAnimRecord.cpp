// The stored records of a manipulate-anim controller and of its slots, in levels and saved games.

#include "Common/anim/AnimObject.h"
#include "Common/manipulate/ManipulateAnimController.h"
#include "Common/manipulate/ManipulateObjectController.h"

namespace
{
// The fewest bytes a stored table and a stored prop take (null handles, no slots or props).
constexpr u32 kMinTableSize = 4 + 4 + 4 + 4 + 4;
constexpr u32 kMinPropSize = 4;

// A u32 count, checked when read against what the chunk can still hold; false when it cannot be.
bool SerializeCount(Archive& ar, int inUse, u32 minBytesEach, int& count)
{
    u32 n = u32(inUse);
    if (!ArrayHelpers::SerializeCount(ar, n, inUse, minBytesEach))
        return false;
    count = int(n);
    return true;
}

void SerializeProps(Archive& ar, ReAllocArray<ManipulateAnimController::Prop>& props)
{
    int count = 0;
    if (!SerializeCount(ar, props.Count(), kMinPropSize, count))
        return;
    if (ar.IsLoading() && !props.Resize(count))
    {
        ar.Fail();
        return;
    }
    for (int i = 0; i < props.Count() && !ar.IsFailed(); ++i)
        props[i].m_hAO.Serialize(ar);
}

void SerializeSlots(Archive& ar, OneAllocArray<ManipulateObjectData>& slots)
{
    int count = 0;
    if (!SerializeCount(ar, slots.Count(), ManipulateObjectData::kMinStoredSize, count))
        return;
    if (ar.IsLoading() && !slots.Allocate(count))
    {
        ar.Fail();
        return;
    }
    for (int i = 0; i < slots.Count() && !ar.IsFailed(); ++i)
        slots[i].Serialize(ar);
}

// A flag word of the record's width whose low byte is the slot's state.
template <class Word>
void SerializeLowByte(Archive& ar, Flags8& flags)
{
    Word word = flags.m_dwFlags;
    ar.Serialize(word);
    flags.m_dwFlags = u8(word);
}
}

void ManipulateObjectData::Serialize(Archive& ar)
{
    m_hAO.Serialize(ar);
    ar.Serialize(m_nIdleAnim);
    ar.Serialize(m_nAnim);
    const u16 version = ar.Version();
    if (version < kFirstMatchRecord)
    {
        SerializeLowByte<u32>(ar, m_Flags);
        if (ar.IsLoading())
            m_nSkel = kAnySkeleton;
    }
    else
    {
        if (version < kFirstSlotFlagsRecord)
        {
            SerializeLowByte<u16>(ar, m_Flags);
            if (ar.IsLoading())
                m_SlotFlags = Flags8(0);
        }
        else
        {
            m_Flags.Serialize(ar);
            m_SlotFlags.Serialize(ar);
        }
        ar.Serialize(m_nSkel);
        m_Attribs.Serialize(ar);
        m_GUID.Serialize(ar);
    }
    m_vOffset.Serialize(ar);
    ar.Serialize(m_nAnchor);
}

void ManipulateAnimController::Serialize(Archive& ar)
{
    BaseController::Serialize(ar);
    if (ar.IsLoading())
        m_aTables.Clear();
    const u16 version = ar.Version();
    if (version < kFirstTablesRecord)
    {
        // One table: its manipulation number and props in the later of these forms.
        if (ar.IsLoading() && !m_aTables.Resize(1))
        {
            ar.Fail();
            return;
        }
        Table& table = m_aTables[0];
        if (ar.IsLoading())
            table.m_nManip = -1;
        if (version >= kFirstManipRecord)
            ar.Serialize(table.m_nManip);
        if (version >= kFirstPropsRecord)
            SerializeProps(ar, table.m_aProps);
        return;
    }
    int count = 0;
    if (!SerializeCount(ar, m_aTables.Count(), kMinTableSize, count))
        return;
    if (ar.IsLoading() && !m_aTables.Resize(count))
    {
        ar.Fail();
        return;
    }
    for (int i = 0; i < m_aTables.Count() && !ar.IsFailed(); ++i)
    {
        Table& table = m_aTables[i];
        ar.Serialize(table.m_nManip);
        ar.Serialize(table.m_nLoop);
        table.m_hCenter.Serialize(ar);
        SerializeSlots(ar, table.m_aData);
        SerializeProps(ar, table.m_aProps);
    }
    ar.Serialize(m_nState);
}

void ManipulateAnimController::Fixup(Archive& ar)
{
    if (ar.IsLoading() && ar.Version() < kFirstTablesRecord && m_aTables.Count() == 1)
    {
        m_aTables[0].m_nLoop = 1;
        SetTable(m_aTables[0], m_aTables[0].m_nManip);
    }
    else if (ar.IsLoading())
        for (int i = 0; i < m_aTables.Count(); ++i)
            FindTableAnimation(m_aTables[i]);
    BaseController::Fixup(ar);
}
