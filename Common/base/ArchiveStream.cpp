/*
 * Supplies the base stream's defaults, where chaining a filter is refused with an error dialog and
 * the remaining byte count is unknown, and a memory stream that lends its one buffer and moves
 * within it by pointer offsets.
 */
#include "Common/base/ArchiveStream.h"

#include "Common/base/Diagnostics.h"

ArchiveStream* ArchiveStream::SetNextStream(ArchiveStream*, u32&)
{
    ErrorDialog("Can't set input stream", __FILE__, __LINE__);
    return nullptr;
}

u32 ArchiveStream::BytesLeft(const u8*) const
{
    return 0xFFFFFFFF;
}

MemoryArchiveStream::MemoryArchiveStream(void* data, u32 size)
    : m_pData(static_cast<u8*>(data)), m_dwSize(size), m_bHandedOut(0)
{
}

bool MemoryArchiveStream::Seek(u32 position, u8*& buffer, u32& left)
{
    if (position == Seek_GetCurPos)
    {
        left = u32(buffer - m_pData);
        return true;
    }
    if (position == Seek_NextBuffer)
    {
        // Once any buffer has been lent, a further NextBuffer fails: there is no data beyond the
        // one buffer.
        if (m_bHandedOut)
            return false;
        position = 0;
    }
    else if (position == Seek_ResetCur)
    {
        // Repositioning to the very end is allowed here: a filter popped at the end of the data.
        if (left > m_dwSize)
            return false;
        position = left;
    }
    else if (position >= m_dwSize)
        return false;
    m_bHandedOut = 1;
    buffer = m_pData + position;
    left = m_dwSize - position;
    return true;
}

u32 MemoryArchiveStream::BytesLeft(const u8* cursor) const
{
    // A null cursor means nothing has been lent yet, so all the bytes remain.
    return cursor ? m_dwSize - u32(cursor - m_pData) : m_dwSize;
}
