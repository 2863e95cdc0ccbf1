#pragma once
// Records made by class ID, and lists of them: u32 count, then per entry the record's u32 class ID
// (0xFFFFFFFF for an empty entry) followed by the record. Records carry no length, so an ID the
// maker does not know leaves the rest unreadable: the maker reports it and the archive fails.
// The entries read so far stay in the list: handles inside them wait in the archive until the
// chunk ends, so the owner frees them after that.

#include <cstdio>

#include "Common/base/Diagnostics.h"
#include "Common/object/OneAllocPtrArray.h"

// A new record of the registered class of that ID when the class is a T; null otherwise.
template <class T>
T* MakeRegisteredRecord(u32 dwClassID)
{
    const Class* pClass = Class::Find(dwClassID);
    if (!pClass || !pClass->m_pfnFactory || !pClass->IsA(CLASSOF(T)))
        return nullptr;
    return static_cast<T*>(pClass->m_pfnFactory());
}

// The same, with the family's report when the ID names no class of the family (a class of
// another family counts as none).
template <class T>
T* MakeRegisteredRecord(u32 dwClassID, const char* pszReport)
{
    T* pRecord = MakeRegisteredRecord<T>(dwClassID);
    if (!pRecord)
        ErrorDialog(pszReport, __FILE__, __LINE__);
    return pRecord;
}

// The list's record. When an entry fails the archive, its index and class ID are given (the
// list's own count failing gives none): the caller's report can name the record.
struct RecordListFailure
{
    int m_iEntry = -1;
    u32 m_dwClassID = 0;
};

// The index of the element in the array; -1 when it is none of them.
template <class Array, class T>
int IndexOf(const Array& array, const T* pElement)
{
    for (int i = 0; i < array.Count(); ++i)
        if (&array[i] == pElement)
            return i;
    return -1;
}

// Reports the failed entry of a list of the skeleton being read, naming the skeleton, what holds
// the list (a state, an interruption list) and the record: nothing after it can be located.
inline void ReportRecordListFailure(const char* pszSkeleton, const char* pszHolder, int iHolder, const char* pszEntry,
                                    const RecordListFailure& failure)
{
    char acReport[256];
    std::snprintf(acReport, sizeof acReport,
                  "Skeleton::Serialize: skeleton '%s' %s %d: %s %d (class %u) cannot be read; the project cannot be "
                  "read past it",
                  pszSkeleton, pszHolder, iHolder, pszEntry, failure.m_iEntry, unsigned(failure.m_dwClassID));
    ErrorDialog(acReport, __FILE__, __LINE__);
}

template <class T>
RecordListFailure SerializeRecordList(Archive& ar, OneAllocPtrArray<T>& list, T* (*pfnCreate)(u32 dwClassID))
{
    constexpr u32 kEmpty = 0xFFFFFFFF;
    u32 dwCount = u32(list.Count());
    ar.Serialize(dwCount);
    if (ar.IsLoading() && (!ar.CheckCount(dwCount, sizeof(u32)) || !list.Allocate(int(dwCount))))
    {
        ar.Fail();
        return {};
    }
    for (u32 i = 0; i < dwCount && !ar.IsFailed(); ++i)
    {
        T*& pEntry = list[int(i)];
        u32 dwClassID = pEntry ? pEntry->DynamicClass()->m_dwID : kEmpty;
        ar.Serialize(dwClassID);
        if (ar.IsLoading() && dwClassID != kEmpty && !ar.IsFailed() && !(pEntry = pfnCreate(dwClassID)))
            ar.Fail();
        if (pEntry)
            pEntry->Serialize(ar);
        if (ar.IsFailed())
            return {int(i), dwClassID};
    }
    return {};
}
