/*
 * Gives a data event its one typed item and carries that item through cloning, archiving and link
 * transforms. Init turns a data kind into an item type through the kind table, and CreateAEData
 * makes the item or reports the type and gives null. The event owns its item, so Init, loading and
 * the destructor each delete the old item before it is replaced or dropped. The find functions
 * walk only the data family of the chain, starting with the event they are called on.
 */
#include "Common/actor/ActorEventData.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"

namespace
{
// The item type each data kind makes.
constexpr u32 kItemTypeOfKind[ActorEventData::DATA_ID_COUNT] = {
    AEData::DATA_NULL,          AEData::DATA_TUPLE_VECTOR3, 4, AEData::DATA_TUPLE_VECTOR3,
    AEData::DATA_TUPLE_VECTOR3, AEData::DATA_TUPLE_VECTOR3, AEData::DATA_TUPLE_VECTOR3,
    AEData::DATA_TUPLE_VECTOR3, AEData::DATA_TUPLE_VECTOR3, AEData::DATA_FLOAT,
    1,                          AEData::DATA_HANDLE,
};
// What Init asks CreateAEData for a kind outside the table: an invalid type.
constexpr u32 kInvalidType = AEData::DATA_HANDLE + 1;
} // namespace

AEData* AEData::CreateAEData(u32 dwType)
{
    switch (dwType)
    {
    case DATA_FLOAT:
        return new AEDataFloat;
    case DATA_TUPLE_VECTOR3:
        return new AEDataTupleVector3;
    case DATA_HANDLE:
        return new AEDataHandle;
    case DATA_NULL:
        AssertDialog("AEData::CreateAEData called with iDataID == DATA_NULL", __FILE__, __LINE__);
        return nullptr;
    default:
        // Types 0 to 10 other than 0, 2, 5 and 10 get the unimplemented text; anything above 10,
        // DATA_NONE included, gets the invalid text.
        AssertDialog(dwType > DATA_HANDLE ? "AEData::CreateAEData called with invalid iDataID"
                                          : "AEData::CreateAEData called with unimplemented iDataID",
                     __FILE__, __LINE__);
        return nullptr;
    }
}

void AEDataFloat::Serialize(Archive& ar)
{
    ar.Serialize(m_fValue);
}

ActorEvent* ActorEventData::Clone() const
{
    // Only the kind and a deep copy of the item are taken; a null item stays null in the clone.
    auto* p = new ActorEventData;
    p->m_dwDataID = m_dwDataID;
    p->m_pAEData = m_pAEData ? m_pAEData->Clone() : nullptr;
    return p;
}

void ActorEventData::Init(u32 dwDataID)
{
    m_dwDataID = dwDataID;
    // The old item is freed first, so a kind that makes nothing leaves the event with no item
    // rather than a stale one.
    delete m_pAEData;
    // For example, kind 9 maps to DATA_FLOAT and gets an AEDataFloat of 0, kind 2 maps to type 4,
    // which is reported as unimplemented, and kind 12 or above asks for kInvalidType.
    m_pAEData = AEData::CreateAEData(dwDataID < DATA_ID_COUNT ? kItemTypeOfKind[dwDataID] : kInvalidType);
}

void ActorEventData::Serialize(Archive& ar)
{
    ar.Serialize(m_dwDataID);
    // When saving, this is the item's type; when loading, the value read below replaces it.
    u32 dwType = m_pAEData ? m_pAEData->GetDataID() : AEData::DATA_NONE;
    ar.Serialize(dwType);
    if (ar.IsLoading())
    {
        delete m_pAEData;
        m_pAEData = nullptr;
        // A failed read or a stored DATA_NONE leaves the event with no item and reads no record.
        if (ar.IsFailed() || dwType == AEData::DATA_NONE)
            return;
        // An item that cannot be made leaves its record unread: nothing after it could be found.
        if (!(m_pAEData = AEData::CreateAEData(dwType)))
        {
            ErrorDialog("ActorEventData::Serialize: an item of a type that is never made", __FILE__, __LINE__);
            return ar.Fail();
        }
    }
    // When saving, this writes the existing item's record; when loading, it reads the record into
    // the item just made.
    if (m_pAEData)
        m_pAEData->Serialize(ar);
}

void ActorEventData::UpdateLinkTransform(Matrix3* pLink, bool bToWorld)
{
    if (m_pAEData)
        m_pAEData->UpdateLinkTransform(pLink, bToWorld);
}

ActorEventData* ActorEventData::FindFirstData(u32 dwDataID)
{
    // The search includes this event itself and skips events of other families through NextData.
    for (ActorEventData* d = this; d; d = d->NextData())
        if (d->m_dwDataID == dwDataID)
            return d;
    return nullptr;
}

ActorEventData* ActorEventData::FindNextData(u32 dwDataID)
{
    ActorEventData* pNext = NextData();
    return pNext ? pNext->FindFirstData(dwDataID) : nullptr;
}

void ActorEventData::RemoveData(ActorEventData*& pHead)
{
    UnlinkFamily(pHead, this);
}

void ActorEventData::SerializePtr(ActorEventData*& pHead, Archive& ar)
{
    SerializeFamily(pHead, ar, CATEGORY_DATA);
}

AEData* GetAEData(ActorEventData* pChain, u32 dwDataID)
{
    ActorEventData* pData = pChain ? pChain->FindFirstData(dwDataID) : nullptr;
    // An event found with no item also gives null.
    return pData ? pData->m_pAEData : nullptr;
}
