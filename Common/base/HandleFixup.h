#pragma once
// HandleFixup: the handle resolution table of an archive. Objects read register under their GUID;
// handle slots wait with the GUID they stored and are bound by Fixup(): each to the first object
// registered with that GUID (adding one handle reference), or to null.

#include "Common/base/Array.h"
#include "Common/base/HeapObject.h"

class HandleFixup : public HeapObject
{
public:
    struct Info
    {
        VEK_GUID m_GUID;
        u32 m_dwClassID;
        void* m_pData;          // the object's Target part, or the handle slot
        HandleBinder m_pfnBind; // handle slots: stores a target in the slot
    };

    // Queues a handle slot by hand.
    template <class P>
    void RegisterHandle(u32 classID, const VEK_GUID& guid, P** slot)
    {
        RegisterHandle(classID, guid, slot, &BindHandleSlot<P>);
    }
    void RegisterHandle(u32 classID, const VEK_GUID& guid, void* slot, HandleBinder bind);
    void RegisterObject(u32 classID, const VEK_GUID& guid, Target* object);
    const Info* FindObject(const VEK_GUID& guid) const;

    // Binds every queued slot; the lists stay as they are. Without bind (an archive that failed,
    // whose objects may be gone already) every slot is made null instead.
    void Fixup(bool bind = true);

    ReAllocArray<Info> m_aObjects;
    ReAllocArray<Info> m_aHandles;
};
