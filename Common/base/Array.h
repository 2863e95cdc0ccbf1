#pragma once
// The arrays that hold all variable-length data, over the engine allocator. Elements move by
// plain memory copy when a block is reallocated, so element types must not point into
// themselves. Stored form of a list: u32 count, then the elements.

#include <new>
#include <type_traits>

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"

struct MemAllocator
{
    static void* Alloc(unsigned long size) { return S_Mem::Alloc(size, false); }
    static void Free(void* p) { S_Mem::Free(p); }
    static void* SmartRealloc(void* p, unsigned long size, unsigned long used)
    {
        return S_Mem::SmartRealloc(p, size, used);
    }
};

namespace ArrayHelpers
{
// Element lifetime of arrays of values: elements are constructed when they come into use and
// destroyed, last first, when they leave.
template <class T>
struct Values
{
    static constexpr bool kCopyable = true;
    static void Construct(T* p, int n);
    static void Destroy(T* p, int n);
};

// Element lifetime of arrays of owned pointers: entries come into use null, and an entry that
// leaves deletes its object. Such arrays cannot be copied.
template <class T>
struct OwnedPointers
{
    static constexpr bool kCopyable = false;
    static void Construct(T** p, int n);
    static void Destroy(T** p, int n);
};

// One element in the archive's direction: numbers by their size, records by their Serialize.
template <class T>
void SerializeElement(Archive& ar, T& e);

// The fewest bytes one stored element takes, to bound a count read from a file.
template <class T>
constexpr u32 MinStoredSize()
{
    if constexpr (std::is_arithmetic_v<T>)
        return sizeof(T);
    else
        return 1;
}

// Reads or writes a u32 element count. Reading bounds it by what the chunk can still hold.
bool SerializeCount(Archive& ar, u32& count, int inUse, u32 minBytesEach);

// The count, then each element of the array through serialize(T&); reading has take(count) bring
// that many elements into the emptied array.
template <class A, class Take, class Record>
void SerializeEach(Archive& ar, A& array, u32 minBytesEach, Take take, Record serialize)
{
    u32 count;
    if (!SerializeCount(ar, count, array.m_nElements, minBytesEach))
        return;
    if (ar.IsLoading() && !take(int(count)))
    {
        ar.Fail();
        return;
    }
    for (int i = 0; i < array.m_nElements && !ar.IsFailed(); ++i)
        serialize(array[i]);
}
}

// The block of an array: its elements in use, and nothing about their type.
template <class Allocator>
class DynamicArrayBase
{
public:
    DynamicArrayBase() : m_paElement(nullptr), m_nElements(0) {}
    ~DynamicArrayBase() { Free(); }
    DynamicArrayBase(const DynamicArrayBase&) = delete;
    DynamicArrayBase& operator=(const DynamicArrayBase&) = delete;

    // A block of count elements (not constructed); false when it cannot be had.
    bool Alloc(int count, int elemSize);
    void Free();
    int Count() const { return m_nElements; }
    bool IsEmpty() const { return m_nElements == 0; }

    void* m_paElement;
    int m_nElements;
};

// A block that grows: its capacity in elements beside the count in use.
template <class Allocator>
class ReAllocArrayBase : public DynamicArrayBase<Allocator>
{
public:
    ReAllocArrayBase() : m_nCapacity(0) {}

    bool Reserve(int n, int elemSize) { return n <= m_nCapacity || ReAlloc(n, elemSize); }
    // Moves the elements in use into a block of n elements.
    bool ReAlloc(int n, int elemSize);
    void Free()
    {
        DynamicArrayBase<Allocator>::Free();
        m_nCapacity = 0;
    }

    int m_nCapacity;
};

// The typed view of a block, shared by every array kind (T is the element: a value or a pointer).
template <class T, class Block>
class ArrayElements : public Block
{
public:
    T* Elements() { return static_cast<T*>(this->m_paElement); }
    const T* Elements() const { return static_cast<const T*>(this->m_paElement); }
    T& operator[](int i) { return Elements()[i]; }
    const T& operator[](int i) const { return Elements()[i]; }
};

// A growable array of T: elements come into use and leave as Lifetime says. Appending doubles
// the capacity; the block never shrinks.
template <class T, class Allocator = MemAllocator, class Lifetime = ArrayHelpers::Values<T>>
class ReAllocArray : public ArrayElements<T, ReAllocArrayBase<Allocator>>
{
public:
    ReAllocArray() = default;
    ReAllocArray(const ReAllocArray& other)
        requires Lifetime::kCopyable
    {
        *this = other;
    }
    ~ReAllocArray() { Clear(); }

    // A new element at the end; null when no memory is left.
    T* Append();
    // Makes the count n: elements past n leave, new ones come into use.
    bool Resize(int n);
    void Clear() { Resize(0); }
    // Removes element i, the later ones moving down one place.
    void RemoveAt(int i)
        requires Lifetime::kCopyable
    {
        for (int k = i; k + 1 < this->m_nElements; ++k)
            (*this)[k] = (*this)[k + 1];
        Resize(this->m_nElements - 1);
    }
    // Lets every element go and frees the block.
    void Free()
    {
        Clear();
        ReAllocArrayBase<Allocator>::Free();
    }

    ReAllocArray& operator=(const ReAllocArray& other)
        requires Lifetime::kCopyable;

    // Count, then the elements (numbers in one run, records by their Serialize).
    void Serialize(Archive& ar);
    // Count (reading bounds it by minBytesEach stored bytes an element), then each element through
    // serialize(T&). Reading replaces the elements.
    template <class Record>
    void SerializeEach(Archive& ar, u32 minBytesEach, Record serialize);
};

// A growable array of owned T*: removing an entry deletes its object.
template <class T, class Allocator = MemAllocator>
using ReAllocPtrArray = ReAllocArray<T*, Allocator, ArrayHelpers::OwnedPointers<T>>;

// An array allocated once to its final count, normally when read from an archive.
template <class T, class Allocator = MemAllocator, class Lifetime = ArrayHelpers::Values<T>>
class OneAllocArray : public ArrayElements<T, DynamicArrayBase<Allocator>>
{
public:
    OneAllocArray() = default;
    ~OneAllocArray() { Free(); }

    // Lets every element go and frees the block.
    void Free()
    {
        Lifetime::Destroy(this->Elements(), this->m_nElements);
        DynamicArrayBase<Allocator>::Free();
    }

    // Brings count elements into use in an empty array.
    bool Allocate(int count);

    // Count, then each element's own Serialize.
    void Serialize(Archive& ar) { Transfer(ar, 1, false); }
    // Count, then each element as one number of its own size.
    void SerializeType(Archive& ar) { Transfer(ar, sizeof(T), true); }
    // Count (reading bounds it by minBytesEach stored bytes an element), then each element through
    // serialize(T&). Reading replaces the elements.
    template <class Record>
    void SerializeEach(Archive& ar, u32 minBytesEach, Record serialize);

private:
    void Transfer(Archive& ar, u32 minBytesEach, bool bNumbers);
};

// Definitions.

template <class T>
void ArrayHelpers::Values<T>::Construct(T* p, int n)
{
    if constexpr (!std::is_trivially_default_constructible_v<T>)
        for (int i = 0; i < n; ++i)
            ::new (static_cast<void*>(p + i)) T;
}

template <class T>
void ArrayHelpers::Values<T>::Destroy(T* p, int n)
{
    if constexpr (!std::is_trivially_destructible_v<T>)
        for (int i = n - 1; i >= 0; --i)
            p[i].~T();
}

template <class T>
void ArrayHelpers::OwnedPointers<T>::Construct(T** p, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = nullptr;
}

template <class T>
void ArrayHelpers::OwnedPointers<T>::Destroy(T** p, int n)
{
    for (int i = n - 1; i >= 0; --i)
    {
        delete p[i];
        p[i] = nullptr;
    }
}

template <class T>
void ArrayHelpers::SerializeElement(Archive& ar, T& e)
{
    if constexpr (std::is_same_v<T, bool>)
        ar.Serialize(e);
    else if constexpr (std::is_arithmetic_v<T>)
        ar.Serialize(&e, sizeof(T), 1);
    else
        e.Serialize(ar);
}

inline bool ArrayHelpers::SerializeCount(Archive& ar, u32& count, int inUse, u32 minBytesEach)
{
    count = u32(inUse);
    ar.Serialize(count);
    if (ar.IsWriting())
        return true;
    if (!ar.CheckCount(count, minBytesEach))
        return false;
    if (count <= 0x7FFFFFFF)
        return true;
    ar.Fail(); // more than a container can hold, however long the data
    return false;
}

template <class Allocator>
bool DynamicArrayBase<Allocator>::Alloc(int count, int elemSize)
{
    Free();
    if (count <= 0)
        return true;
    m_paElement = Allocator::Alloc((unsigned long)count * (unsigned long)elemSize);
    if (!m_paElement)
        return false;
    m_nElements = count;
    return true;
}

template <class Allocator>
void DynamicArrayBase<Allocator>::Free()
{
    Allocator::Free(m_paElement);
    m_paElement = nullptr;
    m_nElements = 0;
}

template <class Allocator>
bool ReAllocArrayBase<Allocator>::ReAlloc(int n, int elemSize)
{
    const unsigned long used = (unsigned long)this->m_nElements * (unsigned long)elemSize;
    void* block = Allocator::SmartRealloc(this->m_paElement, (unsigned long)n * (unsigned long)elemSize, used);
    if (!block && n > 0)
        return false;
    this->m_paElement = block;
    m_nCapacity = n;
    return true;
}

template <class T, class Allocator, class Lifetime>
T* ReAllocArray<T, Allocator, Lifetime>::Append()
{
    if (this->m_nElements == this->m_nCapacity &&
        !this->ReAlloc(this->m_nCapacity ? 2 * this->m_nCapacity : 1, sizeof(T)))
        return nullptr;
    T* e = this->Elements() + this->m_nElements++;
    Lifetime::Construct(e, 1);
    return e;
}

template <class T, class Allocator, class Lifetime>
bool ReAllocArray<T, Allocator, Lifetime>::Resize(int n)
{
    if (n < this->m_nElements)
    {
        Lifetime::Destroy(this->Elements() + n, this->m_nElements - n);
        this->m_nElements = n;
        return true;
    }
    if (!this->Reserve(n, sizeof(T)))
        return false;
    Lifetime::Construct(this->Elements() + this->m_nElements, n - this->m_nElements);
    this->m_nElements = n;
    return true;
}

template <class T, class Allocator, class Lifetime>
ReAllocArray<T, Allocator, Lifetime>& ReAllocArray<T, Allocator, Lifetime>::operator=(const ReAllocArray& other)
    requires Lifetime::kCopyable
{
    if (this != &other && Resize(other.m_nElements))
        for (int i = 0; i < other.m_nElements; ++i)
            (*this)[i] = other[i];
    return *this;
}

template <class T, class Allocator, class Lifetime>
void ReAllocArray<T, Allocator, Lifetime>::Serialize(Archive& ar)
{
    u32 count;
    if (ar.IsLoading())
        Clear();
    if (!ArrayHelpers::SerializeCount(ar, count, this->m_nElements, ArrayHelpers::MinStoredSize<T>()))
        return;
    if (ar.IsLoading() && !Resize(int(count)))
    {
        ar.Fail();
        return;
    }
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
        ar.Serialize(this->Elements(), sizeof(T), count);
    else
        for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
            ArrayHelpers::SerializeElement(ar, (*this)[int(i)]);
}

template <class T, class Allocator, class Lifetime>
template <class Record>
void ReAllocArray<T, Allocator, Lifetime>::SerializeEach(Archive& ar, u32 minBytesEach, Record serialize)
{
    if (ar.IsLoading())
        Clear();
    ArrayHelpers::SerializeEach(ar, *this, minBytesEach, [this](int n) { return Resize(n); }, serialize);
}

template <class T, class Allocator, class Lifetime>
bool OneAllocArray<T, Allocator, Lifetime>::Allocate(int count)
{
    if (!VEK_ASSERT(this->m_paElement == 0 and this->m_nElements == 0))
        return false;
    if (!this->Alloc(count, sizeof(T)))
        return false;
    Lifetime::Construct(this->Elements(), count);
    return true;
}

template <class T, class Allocator, class Lifetime>
void OneAllocArray<T, Allocator, Lifetime>::Transfer(Archive& ar, u32 minBytesEach, bool bNumbers)
{
    u32 count;
    if (ar.IsLoading() && !VEK_ASSERT(this->m_paElement == 0 and this->m_nElements == 0))
    {
        ar.Fail();
        return;
    }
    if (!ArrayHelpers::SerializeCount(ar, count, this->m_nElements, minBytesEach))
        return;
    if (ar.IsLoading() && !Allocate(int(count)))
    {
        ar.Fail();
        return;
    }
    if (bNumbers)
        ar.Serialize(this->Elements(), sizeof(T), count);
    else
        for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
            ArrayHelpers::SerializeElement(ar, (*this)[int(i)]);
}

template <class T, class Allocator, class Lifetime>
template <class Record>
void OneAllocArray<T, Allocator, Lifetime>::SerializeEach(Archive& ar, u32 minBytesEach, Record serialize)
{
    if (ar.IsLoading())
        Free();
    ArrayHelpers::SerializeEach(ar, *this, minBytesEach, [this](int n) { return Allocate(n); }, serialize);
}

// Arrays of short and signed char: count, then the numbers.
template <class T>
    requires(std::is_same_v<T, short> || std::is_same_v<T, signed char>)
Archive& operator>>(Archive& ar, OneAllocArray<T>& a)
{
    a.SerializeType(ar);
    return ar;
}

template <class T>
    requires(std::is_same_v<T, short> || std::is_same_v<T, signed char>)
Archive& operator<<(Archive& ar, OneAllocArray<T>& a)
{
    a.SerializeType(ar);
    return ar;
}

// Exactly N elements inline; stored as the N elements without a count.
template <class T, int N>
class StaticArray
{
public:
    T& operator[](int i) { return m_aElement[i]; }
    const T& operator[](int i) const { return m_aElement[i]; }
    static constexpr int Count() { return N; }

    void Serialize(Archive& ar)
    {
        if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
            ar.Serialize(m_aElement, sizeof(T), N);
        else
            for (T& e : m_aElement)
                ArrayHelpers::SerializeElement(ar, e);
    }

    T m_aElement[N];
};

template <class T, int N>
Archive& operator>>(Archive& ar, StaticArray<T, N>& a)
{
    a.Serialize(ar);
    return ar;
}

template <class T, int N>
Archive& operator<<(Archive& ar, StaticArray<T, N>& a)
{
    a.Serialize(ar);
    return ar;
}
