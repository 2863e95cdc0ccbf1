#pragma once
// OneAllocPtrArray<T>: an array of owned T* allocated once to its count, whose objects are made
// by class ID when read. Stored form: u32 count, then per entry the object's u32 class ID
// (0xFFFFFFFF for a null entry) followed by the object's own record.

#include "Common/base/Array.h"
#include "Common/object/BaseCommon.h"

template <class T, class Allocator = MemAllocator>
class OneAllocPtrArray : public DynamicArrayBase<Allocator>
{
public:
    static constexpr u32 kNullEntry = 0xFFFFFFFF;

    OneAllocPtrArray() = default;
    ~OneAllocPtrArray() { Free(); }

    T** Elements() { return static_cast<T**>(this->m_paElement); }
    T*& operator[](int i) { return Elements()[i]; }
    T* operator[](int i) const { return static_cast<T* const*>(this->m_paElement)[i]; }

    // Count null entries into an empty array.
    bool Allocate(int count)
    {
        Free();
        if (!this->Alloc(count, sizeof(T*)))
            return false;
        for (int i = 0; i < count; ++i)
            Elements()[i] = nullptr;
        return true;
    }

    void Serialize(Archive& ar)
    {
        u32 count;
        if (ar.IsLoading())
            Free();
        if (!ArrayHelpers::SerializeCount(ar, count, this->m_nElements, sizeof(u32)))
            return;
        if (ar.IsLoading() && !Allocate(int(count)))
        {
            ar.Fail();
            return;
        }
        for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
            SerializeEntry(ar, Elements()[i]);
    }

    // Deletes the objects and frees the block.
    void Free()
    {
        ArrayHelpers::DestructPointers<T>::Fn(Elements(), this->m_nElements);
        DynamicArrayBase<Allocator>::Free();
    }

private:

    static void SerializeEntry(Archive& ar, T*& entry)
    {
        u32 id = entry ? entry->DynamicClass()->m_dwID : kNullEntry;
        ar.Serialize(id);
        if (ar.IsLoading() && id != kNullEntry)
            entry = Create(ar, id);
        if (entry)
            entry->Serialize(ar);
    }

    // The object a stored class ID names; it must be of the element class.
    static T* Create(Archive& ar, u32 id)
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
};
