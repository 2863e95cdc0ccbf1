#include "Common/base/HandleFixup.h"

#include "Common/base/Archive.h"
#include "Common/base/LogStream.h"
#include "Common/base/Target.h"

void HandleFixup::Add(ReAllocArray<Info>& list, const Info& info)
{
    if (Info* entry = list.Append())
        *entry = info;
}

void HandleFixup::RegisterStoredHandle(u32 classID, const VEK_GUID& guid, void* slot, HandleBinder bind,
                                       Target* record, const HandleUse& use)
{
    Add(m_aHandles, {guid, classID, slot, bind, true, record, use});
}

void HandleFixup::RegisterObject(u32 classID, const VEK_GUID& guid, Target* object)
{
    Add(m_aObjects, {guid, classID, object, nullptr, false, nullptr, {}});
}

const HandleFixup::Info* HandleFixup::FindObject(const VEK_GUID& guid) const
{
    for (int i = 0; i < m_aObjects.Count(); ++i)
        if (m_aObjects[i].m_GUID == guid)
            return &m_aObjects[i];
    return nullptr;
}

void HandleFixup::Fixup(bool bind, std::vector<UnboundHandle>* unbound)
{
    for (int i = 0; i < m_aHandles.Count(); ++i)
    {
        const Info& rInfo = m_aHandles[i];
        const Info* pObjInfo = bind ? FindObject(rInfo.m_GUID) : nullptr;
        if (!pObjInfo)
        {
            rInfo.m_pfnBind(rInfo.m_pData, nullptr);
            if (bind && unbound && rInfo.m_bStored)
                unbound->push_back({rInfo.m_pRecord, rInfo.m_Use, rInfo.m_GUID});
            continue;
        }
        // A handle binds by the identity it names; the class stored with it (a damaged word, when
        // it is not the object's) is said, and the slot's own type decides.
        if (rInfo.m_dwClassID != pObjInfo->m_dwClassID)
            Archive::L_ArchiveLog << "A handle stored for class " << rInfo.m_dwClassID << " names an object of class "
                                  << pObjInfo->m_dwClassID << endl;
        auto* target = static_cast<Target*>(pObjInfo->m_pData);
        // A handle is never bound to an object that is not of its type, whatever a file says.
        if (rInfo.m_pfnBind(rInfo.m_pData, target))
            target->AddHandleRef();
        else
            AssertDialog("Handle bound to an object of another type", __FILE__, __LINE__);
    }
}
