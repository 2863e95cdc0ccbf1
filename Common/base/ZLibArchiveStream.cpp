/*
 * Inflates zlib data from the stream beneath it, one output buffer's worth at a time.
 * SetNextStream attaches the lower stream and takes its first buffer; Seek hands out the next run
 * of inflated bytes, pulling compressed buffers from the lower stream as input runs dry. Detaching
 * ends inflation and tells the lower stream where the unconsumed compressed data begins. BytesLeft
 * gives an upper bound on what may still come out.
 */
#include "Common/base/ZLibArchiveStream.h"

#include <zlib.h>

#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"

namespace
{
constexpr const char* kNoCompress = "Can only compress in editor";
// Deflate expands at most 1032 to 1; a little more may wait inside inflate.
constexpr u64 kMaxRatio = 1032;
constexpr u64 kPendingSlack = 65536;

voidpf ZAlloc(voidpf, uInt items, uInt size)
{
    // The product is widened to 64 bits; a request over 32 bits returns Z_NULL, which zlib treats
    // as a failed allocation.
    const u64 bytes = u64(items) * size;
    return bytes > 0xFFFFFFFF ? Z_NULL : S_Mem::Alloc((unsigned long)bytes, false);
}

void ZFree(voidpf, voidpf p)
{
    S_Mem::Free(p);
}
}

ZLibArchiveStream::ZLibArchiveStream(bool bCompress, u32 outputSize)
    : m_pArchiveStream(nullptr), m_pZStream(nullptr), m_pOutput(nullptr), m_dwOutputSize(outputSize),
      m_dwProduced(0), m_pBufCur(nullptr), m_dwBufferLeft(0), m_bCompress(bCompress), m_bInflating(0)
{
    // The output buffer is allocated in compress mode too, because Seek's compress branch returns
    // it.
    m_pOutput = static_cast<u8*>(S_Mem::Alloc(outputSize, false));
    if (bCompress)
    {
        ErrorDialog(kNoCompress, __FILE__, __LINE__);
        return;
    }
    m_pZStream = static_cast<z_stream*>(S_Mem::Alloc(sizeof(z_stream), true));
    if (!m_pZStream || !m_pOutput)
        return;
    m_pZStream->zalloc = ZAlloc;
    m_pZStream->zfree = ZFree;
    // MAX_WBITS expects a zlib header and a 32 KB window. m_bInflating is set only when setup
    // succeeded; without it every Seek fails.
    m_bInflating = VEK_ASSERT(inflateInit2(m_pZStream, MAX_WBITS) == Z_OK);
}

ZLibArchiveStream::~ZLibArchiveStream()
{
    VEK_ASSERT(m_pArchiveStream == 0);
    if (m_bInflating)
        inflateEnd(m_pZStream);
    S_Mem::Free(m_pZStream);
    S_Mem::Free(m_pOutput);
}

ArchiveStream* ZLibArchiveStream::SetNextStream(ArchiveStream* next, u32& position)
{
    ArchiveStream* previous = m_pArchiveStream;
    m_pArchiveStream = next;
    if (next)
    {
        m_pBufCur = nullptr;
        // The start position travels in through the left argument. On failure both buffer fields
        // are cleared, so the first Inflate asks NextBuffer.
        m_dwBufferLeft = position;
        if (!next->Seek(Seek_ResetCur, m_pBufCur, m_dwBufferLeft))
        {
            AssertDialog("m_pArchiveStream->Seek(uint32(Seek_ResetCur),m_pBufCur,m_dwBufferLeft)", __FILE__, __LINE__);
            m_pBufCur = nullptr;
            m_dwBufferLeft = 0;
        }
        return previous;
    }
    if (m_bCompress)
        ErrorDialog(kNoCompress, __FILE__, __LINE__);
    if (m_bInflating)
        inflateEnd(m_pZStream);
    m_bInflating = 0;
    // m_pBufCur marks the first compressed byte inflate has not consumed; the lower stream turns
    // it into the position reported back to the caller.
    if (previous && !previous->Seek(Seek_GetCurPos, m_pBufCur, position))
        AssertDialog("pOldStream->Seek(uint32(Seek_GetCurPos),m_pBufCur,rdwCurPos)", __FILE__, __LINE__);
    return previous;
}

bool ZLibArchiveStream::Seek(u32 dwPos, u8*& buffer, u32& left)
{
    // Only 0xffffffff is accepted, and only while a lower stream is attached.
    if (!VEK_ASSERT(dwPos==0xffffffff and m_pArchiveStream))
        return false;
    if (m_bCompress)
    {
        ErrorDialog(kNoCompress, __FILE__, __LINE__);
        buffer = m_pOutput;
        return true;
    }
    return m_bInflating && Inflate(buffer, left);
}

bool ZLibArchiveStream::Inflate(u8*& buffer, u32& left)
{
    for (;;)
    {
        // Input is refilled only when used up; an empty buffer from the lower stream counts as
        // failure.
        if (m_dwBufferLeft == 0 &&
            !(m_pArchiveStream->NextBuffer(m_pBufCur, m_dwBufferLeft) and m_dwBufferLeft))
        {
            AssertDialog("m_pArchiveStream->NextBuffer(m_pBufCur,m_dwBufferLeft) and m_dwBufferLeft", __FILE__, __LINE__);
            m_dwBufferLeft = 0;
            return false;
        }
        m_pZStream->next_in = m_pBufCur;
        m_pZStream->avail_in = m_dwBufferLeft;
        // The same output buffer is reused on each call, so bytes handed out earlier are
        // overwritten by the next Seek.
        m_pZStream->next_out = m_pOutput;
        m_pZStream->avail_out = m_dwOutputSize;
        const int result = inflate(m_pZStream, Z_SYNC_FLUSH);
        // Unconsumed input stays at m_pBufCur for the next call.
        const u32 consumed = m_dwBufferLeft - m_pZStream->avail_in;
        m_pBufCur += consumed;
        m_dwBufferLeft -= consumed;
        m_dwProduced = m_dwOutputSize - m_pZStream->avail_out;
        if (result != Z_OK && result != Z_STREAM_END)
            return false;
        // Input can be consumed with nothing produced, such as the header alone; the loop then
        // feeds more.
        if (m_dwProduced)
        {
            buffer = m_pOutput;
            left = m_dwProduced;
            return true;
        }
        // The compressed data has ended: nothing more will come.
        if (result == Z_STREAM_END)
            return false;
    }
}

u32 ZLibArchiveStream::BytesLeft(const u8* cursor) const
{
    // Counts the produced bytes after the cursor; a null cursor, or one below the buffer, counts
    // 0.
    const u64 inOutput = cursor && cursor >= m_pOutput ? m_dwProduced - u32(cursor - m_pOutput) : 0;
    const u64 compressed = m_pArchiveStream ? m_pArchiveStream->BytesLeft(m_pBufCur) : 0;
    // For example, 100 output bytes and 2000 compressed bytes give 100 + 2064000 + 65536 =
    // 2129636, capped at 0xFFFFFFFF.
    const u64 bound = inOutput + compressed * kMaxRatio + kPendingSlack;
    return bound > 0xFFFFFFFF ? 0xFFFFFFFF : u32(bound);
}
