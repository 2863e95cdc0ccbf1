#pragma once
// HandleFixup: the handle resolution table of an archive. Objects read register under their GUID;
// handle slots wait with the GUID they stored and are bound by Fixup(): each to the first object
// registered with that GUID (adding one handle reference), or to null.

#include <vector>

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
        bool m_bStored;         // handle slots: read from a file (not queued by hand)
        Target* m_pRecord;      // stored handle slots: the record that read it
        HandleUse m_Use;        // stored handle slots: what it is for
    };

    // Queues a handle slot by hand: for an identity the program knows, not one a file stored.
    template <class P>
    void RegisterHandle(u32 classID, const VEK_GUID& guid, P** slot)
    {
        Add(m_aHandles, {guid, classID, slot, &BindHandleSlot<P>, false, nullptr, {}});
    }
    // Queues a handle slot read from a file by the record.
    void RegisterStoredHandle(u32 classID, const VEK_GUID& guid, void* slot, HandleBinder bind, Target* record,
                              const HandleUse& use);
    void RegisterObject(u32 classID, const VEK_GUID& guid, Target* object);
    const Info* FindObject(const VEK_GUID& guid) const;

    // Binds every queued slot; the lists stay as they are. A slot whose identity names no object
    // is made null and, when it was read from a file, listed in unbound (when given). Without
    // bind (an archive that failed, whose objects may be gone already) every slot is made null
    // instead, and none is listed.
    void Fixup(bool bind = true, std::vector<UnboundHandle>* unbound = nullptr);

    ReAllocArray<Info> m_aObjects;
    ReAllocArray<Info> m_aHandles;

private:
    static void Add(ReAllocArray<Info>& list, const Info& info);
};
