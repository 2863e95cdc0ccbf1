#pragma once
// ArchiveStream: lends an archive its bytes one buffer at a time and repositions on request.
// MemoryArchiveStream serves one buffer in memory.

#include "Common/base/HeapObject.h"
#include "Common/base/Types.h"

class ArchiveStream : public HeapObject
{
public:
    // Seek positions besides byte positions counted from the start of the data.
    enum : u32
    {
        Seek_NextBuffer = 0xFFFFFFFF, // the buffer after the current one (the first when none)
        Seek_ResetCur = 0xFFFFFFFE,   // the position passed in left, forgetting any buffered block
        Seek_GetCurPos = 0xFFFFFFFD,  // no movement: left receives the position of buffer
    };

    virtual ~ArchiveStream() = default;
    virtual bool IsValid() const { return true; }
    // Puts a filter over next (the stream beneath) and returns the previous one; only filters
    // chain, so the base reports an error and returns null.
    virtual ArchiveStream* SetNextStream(ArchiveStream* next, u32& position);
    // On success buffer points at the byte at position and left is the number of bytes that may
    // be read or written from there within the lent buffer.
    virtual bool Seek(u32 position, u8*& buffer, u32& left) = 0;
    // An upper bound of the bytes that can still come from cursor (a pointer into the lent
    // buffer, or null before the first) on; 0xFFFFFFFF when unknown.
    virtual u32 BytesLeft(const u8* cursor) const;

    bool NextBuffer(u8*& buffer, u32& left) { return Seek(Seek_NextBuffer, buffer, left); }
};

class MemoryArchiveStream : public ArchiveStream
{
public:
    MemoryArchiveStream(void* data, u32 size);

    // The whole buffer on the first NextBuffer, nothing afterwards; a position (directly or
    // through Seek_ResetCur) gives the rest of the buffer from there.
    bool Seek(u32 position, u8*& buffer, u32& left) override;
    u32 BytesLeft(const u8* cursor) const override;

private:
    u8* m_pData;
    u32 m_dwSize;
    u8 m_bHandedOut;
};
