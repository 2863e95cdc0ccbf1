/*
 * Keeps a fixed table of at most kMaxHandlers ID-handler pairs in registration order. Register
 * refuses, through the assertion, a null handler, an ID already registered or a full table; Find
 * scans the table in order and returns the one matching handler.
 */
#include "Common/object/ObjectMessageHandlers.h"

#include "Common/base/Diagnostics.h"

namespace
{
struct Entry
{
    u32 m_dwID;
    ObjectMessageHandler m_pfnHandler;
};

// Constant-initialised, so registrations from any static initialiser find it ready.
Entry s_aHandlers[ObjectMessageHandlers::kMaxHandlers] = {};
int s_nHandlers = 0;
}

void ObjectMessageHandlers::Register(u32 id, ObjectMessageHandler handler)
{
    if (!VEK_ASSERT(handler and not Find(id) and s_nHandlers < kMaxHandlers))
        return;
    s_aHandlers[s_nHandlers++] = {id, handler};
}

ObjectMessageHandler ObjectMessageHandlers::Find(u32 id)
{
    for (int i = 0; i < s_nHandlers; ++i)
        if (s_aHandlers[i].m_dwID == id)
            return s_aHandlers[i].m_pfnHandler;
    return nullptr;
}
