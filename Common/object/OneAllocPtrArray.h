#pragma once
// OneAllocPtrArray<T>: an array of owned T* allocated once to its count, whose objects are made
// by class ID when read. Stored form: u32 count, then per entry the object's u32 class ID
// (0xFFFFFFFF for a null entry) followed by the object's own record.

#include "Common/base/Array.h"
#include "Common/object/BaseCommon.h"

template <class T, class Allocator = MemAllocator>
class OneAllocPtrArray : public OneAllocArray<T*, Allocator, ArrayHelpers::OwnedPointers<T>>
{
    using Base = OneAllocArray<T*, Allocator, ArrayHelpers::OwnedPointers<T>>;

public:
    static constexpr u32 kNullEntry = 0xFFFFFFFF;

    // Count null entries, in place of what the array held.
    bool Allocate(int count)
    {
        this->Free();
        return Base::Allocate(count);
    }

    void Serialize(Archive& ar);

private:
    static void SerializeEntry(Archive& ar, T*& entry);
    // The object a stored class ID names; it must be of the element class.
    static T* Create(Archive& ar, u32 id);
};

template <class T, class Allocator>
void OneAllocPtrArray<T, Allocator>::Serialize(Archive& ar)
{
    u32 count;
    if (ar.IsLoading())
        this->Free();
    if (!ArrayHelpers::SerializeCount(ar, count, this->m_nElements, sizeof(u32)))
        return;
    if (ar.IsLoading() && !Allocate(int(count)))
    {
        ar.Fail();
        return;
    }
    for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
        SerializeEntry(ar, this->Elements()[i]);
}

template <class T, class Allocator>
void OneAllocPtrArray<T, Allocator>::SerializeEntry(Archive& ar, T*& entry)
{
    u32 id = entry ? entry->DynamicClass()->m_dwID : kNullEntry;
    ar.Serialize(id);
    if (ar.IsLoading() && id != kNullEntry)
        entry = Create(ar, id);
    if (entry)
        entry->Serialize(ar);
}

template <class T, class Allocator>
T* OneAllocPtrArray<T, Allocator>::Create(Archive& ar, u32 id)
{
    const Class* pClass = Class::Find(id);
    if (!pClass || !pClass->m_pfnFactory || !pClass->IsA(CLASSOF(T)))
    {
        ErrorDialog("Invalid ClassID in ReAllocPtrArray::Serialize", __FILE__, __LINE__);
        ar.Fail();
        return nullptr;
    }
    BaseCommon* object = pClass->m_pfnFactory();
    T* element = dynamic_cast<T*>(object);
    if (!element)
    {
        delete object;
        ar.Fail();
    }
    return element;
}
