#pragma once
// Handle<T>: a counted reference to a target (T is BaseTarget or derived from it). Each handle
// adds 2 to the target's count; the last one to go deletes the target. A raw pointer to a target
// holds no reference.

#include "Common/base/Archive.h"
#include "Common/base/Target.h"
#include "Common/object/BaseTarget.h"

template <class T>
class Handle
{
public:
    Handle() : m_ptr(nullptr) {}
    explicit Handle(T* p) : m_ptr(p) { AddRef(); }
    Handle(const Handle& other) : m_ptr(other.m_ptr) { AddRef(); }
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Handle(const Handle<U>& other) : m_ptr(other.m_ptr)
    {
        AddRef();
    }
    ~Handle()
    {
        ReleaseRef();
        m_ptr = nullptr;
    }

    Handle& operator=(const Handle& other)
    {
        SetHandle(other.m_ptr);
        return *this;
    }
    // From a handle of another class; an object that is not a T gives a null handle.
    template <class U>
    Handle& operator=(const Handle<U>& other)
    {
        SetHandle(other.m_ptr ? dynamic_cast<T*>(other.m_ptr) : nullptr);
        return *this;
    }

    void AddRef()
    {
        if (m_ptr)
            TargetOf(m_ptr)->AddHandleRef();
    }
    // Gives back this handle's reference; m_ptr is left for the caller to clear.
    void ReleaseRef()
    {
        if (m_ptr)
            TargetOf(m_ptr)->Target_Release_Ref();
    }
    void SetHandle(T* p)
    {
        if (p == m_ptr)
            return;
        T* old = m_ptr;
        m_ptr = p;
        AddRef();
        if (old)
            TargetOf(old)->Target_Release_Ref();
    }

    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    T* Ptr() const { return m_ptr; }
    bool IsValid() const { return m_ptr != nullptr; }
    bool IsNull() const { return m_ptr == nullptr; }
    template <class U>
    bool operator==(const Handle<U>& other) const
    {
        return m_ptr == other.m_ptr;
    }

    // Keeps the object only when its class is T's or a subclass of it.
    bool TypeValidate()
    {
        if (m_ptr && m_ptr->IsA(CLASSOF(T)))
            return true;
        Clear();
        return false;
    }
    // Drops a handle whose target has been destroyed; true while it refers to a live object.
    bool Validate()
    {
        if (m_ptr && TargetOf(m_ptr)->IsDestroyed())
            Clear();
        return m_ptr != nullptr;
    }

    // Stored as the target's class ID and GUID (a destroyed target as null); read handles are
    // bound when the archive's chunk ends, use saying what one is for should it name no object.
    // Read into an empty handle: the binding overwrites the slot without giving back a reference
    // it held (owners that bind slots themselves rely on it).
    void Serialize(Archive& ar, const HandleUse& use = {})
    {
        if (ar.IsLoading())
        {
            ar.RdHndl(&m_ptr, use);
            return;
        }
        Validate();
        if (m_ptr)
            ar.WrtHndl(m_ptr->DynamicClass()->m_dwID, TargetOf(m_ptr)->m_GUID);
        else
            ar.WrtHndl(0, VEK_GUID::Null);
    }

    T* m_ptr;

private:
    static Target* TargetOf(T* p) { return p; }
    void Clear()
    {
        ReleaseRef();
        m_ptr = nullptr;
    }
};

// A handle to the object h refers to when it is a T; null otherwise.
template <class T, class U>
Handle<T> HandleAs(const Handle<U>& h)
{
    Handle<T> as;
    as = h;
    return as;
}
