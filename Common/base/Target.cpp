/*
 * Deletion goes through DeleteMe, which calls Destroy unless bit 0 shows it has run, then sets
 * kDeleting, which the destructor checks.
 */
#include "Common/base/Target.h"

#include "Common/base/Diagnostics.h"

Target::Target() : m_RefCnt(0), m_GUID(false, false)
{
}

void Target::Destroy()
{
    m_RefCnt |= 1;
}

Target::~Target()
{
    if (m_RefCnt != kDeleting)
        ErrorDialog("Target dtor called using foul means", __FILE__, __LINE__);
}

void Target::DeleteMe()
{
    if (m_RefCnt == 0)
        Destroy();
    m_RefCnt = kDeleting;
    delete this;
}
