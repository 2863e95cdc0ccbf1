#pragma once
// Target: the counted identity part of every object that handles may point to. The count holds
// 2 per handle; bit 0 marks an object whose Destroy() has run. The object is deleted when its
// last handle goes, and only then (never by delete, never as an automatic or static object).

#include "Common/base/Guid.h"

class Target
{
public:
    static constexpr u32 kDeleting = 0xFFFFFFFF;

    Target();
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    // Unhooks the object from everything that refers to it; overrides end by calling this one.
    virtual void Destroy();
    virtual ~Target();

    void AddHandleRef() { m_RefCnt += 2; }
    // Gives back one handle's reference; the last one deletes the object.
    void Target_Release_Ref()
    {
        m_RefCnt -= 2;
        if ((m_RefCnt & 0xFFFFFFFE) == 0)
            DeleteMe();
    }
    bool IsDestroyed() const { return (m_RefCnt & 1) != 0; }

    u32 m_RefCnt;
    VEK_GUID m_GUID;

private:
    void DeleteMe();
};
