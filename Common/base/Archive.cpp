/*
 * Reads and writes a binary archive through an ArchiveStream that lends blocks of memory, with all
 * multi-byte values stored little-endian. The position is kept in m_dwBytesSoFar and the lent
 * block in m_pBufCur and m_dwBufferLeft. A chunk starts with a 12-byte header (magic, version,
 * format and, for a nonzero format, a size patched in when the chunk closes): Open or ArchiveChunk
 * writes or reads it, and FooterSerialize closes it. Pointers are stored as indices into a
 * reference table and handles as class IDs with GUIDs; on loading, their slots are queued and
 * bound together when a chunk or the archive ends. A failure sticks: it keeps its first reason and
 * drops the lent block, so later reads through TakeBytes yield zeros and writes are dropped.
 */
#include "Common/base/Archive.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "Common/base/ArchiveVersions.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/FileArchiveStream.h"
#include "Common/base/HandleFixup.h"
#include "Common/base/LogStream.h"
#include "Common/base/Memory.h"
#include "Common/base/Target.h"

// One log shared by all archives, written to when a header is read, a foreign chunk is skipped, or
// a magic or version does not match.
LogStream Archive::L_ArchiveLog("#ff0040:Archive");

namespace
{
// Magic (4) + version (2) + format (2) + size (4) = 12; a chunk's stored size counts only the
// bytes after these.
constexpr u32 kHeaderSize = 12;
// Reference tables grow in multiples of this many entries.
constexpr int kTableStep = 32;

// Converts each 2- or 4-byte element between host order and little-endian in place.
void SwapElements(void* p, u32 elemSize, u32 count)
{
    if constexpr (std::endian::native == std::endian::little)
        return;
    u8* bytes = static_cast<u8*>(p);
    // Only 2- and 4-byte elements are reordered; any other size passes through unchanged.
    if (elemSize != 2 && elemSize != 4)
        return;
    for (u32 i = 0; i < count; ++i, bytes += elemSize)
        for (u32 a = 0, b = elemSize - 1; a < b; ++a, --b)
        {
            const u8 t = bytes[a];
            bytes[a] = bytes[b];
            bytes[b] = t;
        }
}

// The list ends at its first 0, so a version of 0 can never match.
bool InList(const u16* versions, u16 version)
{
    for (; *versions; ++versions)
        if (*versions == version)
            return true;
    return false;
}

// The characters of a magic, the most significant first.
struct MagicText
{
    // Zero bytes are skipped rather than ending the text, so at most four characters plus the
    // terminator fill m_ac.
    explicit MagicText(u32 magic)
    {
        int n = 0;
        for (int shift = 24; shift >= 0; shift -= 8)
            if (const char c = char(magic >> shift))
                m_ac[n++] = c;
        m_ac[n] = 0;
    }
    char m_ac[5];
};

// A magic for a line of the log: its characters in quotes when they can all be shown, otherwise
// its value in hexadecimal (a damaged tag may hold any byte).
struct TagText
{
    explicit TagText(u32 magic)
    {
        const MagicText text(magic);
        // An empty text (all four bytes zero) counts as unprintable and is shown in hexadecimal.
        bool printable = text.m_ac[0] != 0;
        for (const char* c = text.m_ac; *c; ++c)
            printable = printable && *c >= ' ' && *c <= '~';
        if (printable)
            std::snprintf(m_ac, sizeof m_ac, "\"%s\"", text.m_ac);
        else
            std::snprintf(m_ac, sizeof m_ac, "0x%08X", unsigned(magic));
    }
    // "0x" plus 8 hex digits plus the terminator is 11; a quoted text needs at most 4 + 2 + 1 = 7.
    char m_ac[11];
};

// Grows a raw reference table to hold at least `needed` entries, in steps of 32 zeroed entries.
template <class T>
bool GrowTable(T*& table, int& capacity, u64 needed)
{
    // Example: capacity 32 and needed 33 give grown = (33 + 31) / 32 * 32 = 64, and entries 32..63
    // are zeroed. The size limit keeps both the byte count and the capacity within an int. On
    // false, table and capacity are left as they were.
    if (needed <= u64(capacity))
        return true;
    const u64 grown = (needed + kTableStep - 1) / kTableStep * kTableStep;
    if (grown > 0x7FFFFFFF / sizeof(T))
        return false;
    T* block = static_cast<T*>(S_Mem::Realloc(table, (unsigned long)(grown * sizeof(T))));
    if (!block)
        return false;
    S_Mem::Clear(block + capacity, (unsigned long)((grown - u64(capacity)) * sizeof(T)));
    table = block;
    capacity = int(grown);
    return true;
}

// A waiting pointer slot holds its stored index until the fixup replaces it.
void PutIndex(void** slot, u32 index)
{
    // The index is copied into the slot's bytes as a pointer-wide integer, and GetIndex reads it
    // back the same way during ReferenceFixup.
    const std::uintptr_t value = index;
    std::memcpy(slot, &value, sizeof value);
}

u32 GetIndex(void** slot)
{
    std::uintptr_t value;
    std::memcpy(&value, slot, sizeof value);
    return u32(value);
}
}

// The header starts with magic 0, version 0, the first archive format and size 0, in the field
// order ReadChunkHeader fills.
Archive::Archive()
    : m_pStream(nullptr), m_CounterCallback(nullptr), m_Flags(0), m_dwUserData(0), m_dwBytesSoFar(0),
      m_dwChunkPos(0), m_Header{0, 0, ArchiveFormats[0], 0}, m_pszFileName(nullptr), m_pBufCur(nullptr),
      m_dwBufferLeft(0), m_paRefs(nullptr), m_nRefCount(0), m_nRefCountMax(0), m_paNeedRefs(nullptr),
      m_nNeedRefCount(0), m_nNeedRefCountMax(0), m_paCheckedRefs(nullptr), m_nCheckedRefCount(0),
      m_nCheckedRefCountMax(0), m_paRefCBs(nullptr), m_nRefCBCount(0), m_nRefCBCountMax(0),
      m_paRegistered(nullptr), m_nRegistered(0), m_nRegisteredMax(0), m_pHandleFixup(nullptr), m_pRecord(nullptr),
      m_bFailed(0), m_pszFailure(nullptr), m_dwRefTableStart(0)
{
}

// Close(false) still patches the open chunk's size when writing and binds pending references when
// loading; the tables and owned handle table are then freed again in case no stream was open.
Archive::~Archive()
{
    Close(false);
    FreeReferenceTables();
    ReleaseHandleFixup();
}

// The stream is opened for writing when the Writing flag is set. On success, OwnStream makes Close
// delete it; on failure the archive is marked failed with a reason and the stored name is dropped.
bool Archive::Open(const char* fileName, u32 flags, u32 magic, const u16* versions)
{
    if (!VEK_ASSERT(!m_pStream) || !VEK_ASSERT(fileName))
        return false;
    SetName(fileName);
    ArchiveStream* stream = new FileArchiveStream(fileName, (flags & Writing) != 0, FileBlockSize);
    if (!stream || !stream->IsValid())
    {
        m_bFailed = 1;
        m_pszFailure = "it cannot be opened";
        delete stream;
        S_Mem::Free(m_pszFileName);
        m_pszFileName = nullptr;
        return false;
    }
    return Open(stream, flags | OwnStream, magic, versions);
}

// Clears failure, record and unbound handles before anything else, so a reopened archive starts
// fresh. A non-headerless archive needs a nonempty, zero-terminated version list; without one it
// is closed at once.
bool Archive::Open(ArchiveStream* stream, u32 flags, u32 magic, const u16* versions)
{
    if (!VEK_ASSERT(magic != NoneMagic) || !VEK_ASSERT(!m_pStream) || !VEK_ASSERT(stream))
        return false;
    if (!stream->IsValid())
        return false;
    m_pStream = stream;
    m_Flags = Flags(flags);
    m_bFailed = 0;
    m_pszFailure = nullptr;
    m_pRecord = nullptr;
    m_aUnbound.clear();
    const bool headerless = (flags & Headerless) != 0;
    // Close(true) here also deletes an owned stream, since m_pStream is already set.
    if (!headerless && (!versions || !versions[0]))
    {
        Close(true);
        return false;
    }
    m_CounterCallback = nullptr;
    m_dwBytesSoFar = 0;
    m_dwUserData = 0;
    m_dwRefTableStart = 0;
    m_Header.m_wFormat = ArchiveFormats[0];
    m_Header.m_wVersion = 0;
    // With no lent block, the first read or write asks the stream for one through NextBuffer.
    m_pBufCur = nullptr;
    m_dwBufferLeft = 0;
    if (headerless)
    {
        // A headerless archive reads or writes no header and gets no handle table here; Handles
        // creates one on first use.
        m_Header.m_dwMagic = NoneMagic;
        return true;
    }
    return HeaderSerialize(magic, versions, false);
}

// Copies the name with its terminator; if allocation fails the name stays null and LogName falls
// back to its generic text.
void Archive::SetName(const char* name)
{
    S_Mem::Free(m_pszFileName);
    m_pszFileName = nullptr;
    if (!name)
        return;
    const unsigned long length = std::strlen(name) + 1;
    m_pszFileName = static_cast<char*>(S_Mem::Alloc(length, false));
    if (m_pszFileName)
        S_Mem::Copy(m_pszFileName, name, length);
}

const char* Archive::LogName() const
{
    return m_pszFileName ? m_pszFileName : "An archive";
}

// A pushed filter is popped first, so the size patch and the last block go to the underlying
// stream. Calling Close again finds no stream and only clears state. Returns false if the archive
// failed at any point.
bool Archive::Close(bool bAbort)
{
    if (m_Flags.TestFlags(AutoPopStream))
        PopStream(true);
    if (m_pStream)
    {
        FooterSerialize(bAbort, false);
        if (IsWriting())
            StoreBuffer();
    }
    S_Mem::Free(m_pszFileName);
    m_pszFileName = nullptr;
    if (m_Flags.TestFlags(OwnStream))
        delete m_pStream;
    m_Flags.ClearFlags(OwnStream);
    m_pStream = nullptr;
    m_pBufCur = nullptr;
    m_dwBufferLeft = 0;
    return !m_bFailed;
}

void Archive::StoreBuffer()
{
    // A file stream stores the block it lent when it moves; repositioning at the present place
    // stores the last written block, which nothing else would.
    if (!m_bFailed && m_pBufCur && !m_pStream->Seek(m_dwBytesSoFar, m_pBufCur, m_dwBufferLeft))
        Fail();
}

// Only one filter can be pushed at a time. The filter is owned from here on, so it is deleted if
// the checks fail. It receives the current position, and the emptied buffer makes the next access
// take a block from the filter.
void Archive::PushStream(ArchiveStream* filter)
{
    if (!VEK_ASSERT(not m_Flags.TestFlags(AutoPopStream)) || !VEK_ASSERT(filter && m_pStream))
    {
        delete filter;
        return;
    }
    m_Flags.SetFlags(AutoPopStream);
    m_dwBufferLeft = 0;
    u32 position = m_dwBytesSoFar;
    filter->SetNextStream(m_pStream, position);
    m_pStream = filter;
}

// The filter hands back its next stream and the position it reached. The underlying stream is then
// asked to lend a block at that position again, so no pointer into the filter's memory is kept.
bool Archive::PopStream(bool bDelete)
{
    if (!VEK_ASSERT(m_Flags.TestFlags(AutoPopStream)))
        return false;
    ArchiveStream* filter = m_pStream;
    u32 position = 0;
    m_pStream = filter->SetNextStream(nullptr, position);
    if (bDelete)
        delete filter;
    m_Flags.ClearFlags(AutoPopStream);
    m_dwBytesSoFar = position;
    m_pBufCur = nullptr;
    m_dwBufferLeft = position;
    if (m_pStream && m_pStream->Seek(ArchiveStream::Seek_ResetCur, m_pBufCur, m_dwBufferLeft))
        return true;
    Fail();
    return false;
}

// A seek to the present position succeeds without touching the stream. A failed seek marks the
// archive failed with no reason of its own.
bool Archive::Seek(u32 position)
{
    if (position == m_dwBytesSoFar)
        return true;
    // The three highest values are the streams' seek codes, never positions.
    const bool isPosition = position < ArchiveStream::Seek_GetCurPos;
    if (!m_bFailed && isPosition && m_pStream && m_pStream->Seek(position, m_pBufCur, m_dwBufferLeft))
    {
        m_dwBytesSoFar = position;
        return true;
    }
    Fail();
    return false;
}

// The first reason wins: a later failure keeps it. Emptying the block makes every further read or
// write reach NextBuffer, which refuses once failed.
void Archive::Fail(const char* reason)
{
    if (!m_bFailed)
        m_pszFailure = reason;
    m_bFailed = 1;
    m_pBufCur = nullptr;
    m_dwBufferLeft = 0;
}

// The text is kept in m_sFailure so the pointer stored by Fail stays valid. It is not overwritten
// once failed, because m_pszFailure may already point into it.
void Archive::FailWith(std::string reason)
{
    if (m_bFailed)
        return Fail();
    m_sFailure = std::move(reason);
    Fail(m_sFailure.c_str());
}

// The other archive's reason is copied into this one's own string, so it outlives the other
// archive.
void Archive::FailLike(const Archive& other)
{
    if (const char* reason = other.FailureReason())
        FailWith(reason);
    else
        Fail();
}

// dwReached is the position where the bytes still wanted begin; 0 means nothing was read, which
// marks the file as empty rather than cut short. A stream that lends a zero-length block is
// treated as having run out.
bool Archive::NextBuffer(u32 dwReached)
{
    if (m_bFailed)
        return false;
    if (m_pStream && m_pStream->NextBuffer(m_pBufCur, m_dwBufferLeft) and m_dwBufferLeft)
        return true;
    AssertDialog("m_pStream->NextBuffer(m_pBufCur,m_dwBufferLeft) and m_dwBufferLeft", __FILE__, __LINE__);
    Fail(IsWriting() ? "it cannot be written" : dwReached == 0 ? "it is empty" : "it is cut short");
    return false;
}

// Example: at position 100, an 8-byte read first raises the position to 108. If the block ends
// after 3 bytes, n is 5 and NextBuffer gets 108 - 5 = 103. When the stream runs out, the unread
// rest of dst is zeroed.
void Archive::TakeBytes(u8* dst, u32 n)
{
    while (n)
    {
        if (m_dwBufferLeft == 0 && !NextBuffer(m_dwBytesSoFar - n)) // the position counts this read already
        {
            std::memset(dst, 0, n);
            return;
        }
        const u32 k = n < m_dwBufferLeft ? n : m_dwBufferLeft;
        std::memcpy(dst, m_pBufCur, k);
        m_pBufCur += k;
        m_dwBufferLeft -= k;
        dst += k;
        n -= k;
    }
}

// When no further block can be had, the remaining bytes are dropped and the archive has failed in
// NextBuffer.
void Archive::PutBytes(const u8* src, u32 n)
{
    while (n)
    {
        if (m_dwBufferLeft == 0 && !NextBuffer(m_dwBytesSoFar - n))
            return;
        const u32 k = n < m_dwBufferLeft ? n : m_dwBufferLeft;
        std::memcpy(m_pBufCur, src, k);
        m_pBufCur += k;
        m_dwBufferLeft -= k;
        src += k;
        n -= k;
    }
}

// The position moves before any byte is copied. Example: 4-byte elements with count 0x40000001
// need 0x100000004 bytes, more than 32 bits hold, so the archive fails and nothing moves.
bool Archive::Advance(u32 elemSize, u32 count, u32& total)
{
    const u64 bytes = u64(elemSize) * count;
    if (bytes > 0xFFFFFFFF)
    {
        Fail();
        return false;
    }
    total = u32(bytes);
    m_dwBytesSoFar += total;
    return true;
}

void Archive::ReadSlow(void* p, u32 elemSize, u32 count)
{
    u32 total;
    if (!Advance(elemSize, count, total))
        return;
    TakeBytes(static_cast<u8*>(p), total);
    SwapElements(p, elemSize, count);
}

// On a big-endian host, each element is swapped in a 4-byte copy so the caller's data stays as it
// was; only 2- and 4-byte sizes reach that loop.
void Archive::WriteSlow(const void* p, u32 elemSize, u32 count)
{
    u32 total;
    if (!Advance(elemSize, count, total))
        return;
    const u8* bytes = static_cast<const u8*>(p);
    if (std::endian::native == std::endian::little || (elemSize != 2 && elemSize != 4))
    {
        PutBytes(bytes, total);
        return;
    }
    for (u32 i = 0; i < count; ++i, bytes += elemSize)
    {
        u8 element[4];
        std::memcpy(element, bytes, elemSize);
        SwapElements(element, elemSize, 1);
        PutBytes(element, elemSize);
    }
}

// Reads the next u32 without moving. When four bytes lie in the current block they are decoded
// little-endian directly. Otherwise the value is read across the block boundary and the archive
// seeks back. v is 0 whenever false is returned.
bool Archive::PeekU32(u32& v)
{
    v = 0;
    if (m_dwBufferLeft == 0 && !NextBuffer(m_dwBytesSoFar))
        return false;
    if (m_dwBufferLeft >= 4)
    {
        u8 bytes[4];
        std::memcpy(bytes, m_pBufCur, 4);
        v = u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24;
        return true;
    }
    const u32 position = m_dwBytesSoFar;
    Serialize(v);
    if (!m_bFailed && Seek(position))
        return true;
    v = 0;
    return false;
}

// Stored as one byte; any nonzero byte reads as true.
void Archive::Serialize(bool& v)
{
    u8 byte = v ? 1 : 0;
    Serialize(byte);
    v = byte != 0;
}

// The stored length counts the terminator: "abc" is stored as 4 and then 4 bytes. On loading, a
// length over capacity or beyond the data left fails, and the buffer is emptied when it has room.
bool Archive::SerializeString(char* text, u32 capacity)
{
    u32 length = IsWriting() ? u32(std::strlen(text)) + 1 : 0;
    Serialize(length);
    if (IsLoading() && length > capacity)
    {
        ErrorDialog("String in archive longer than its buffer", __FILE__, __LINE__);
        Fail("a text in it is longer than its field");
    }
    if (IsLoading() && (m_bFailed || !CheckCount(length, 1)))
    {
        if (capacity)
            text[0] = 0;
        return false;
    }
    // Writing the terminating byte from the file last means a text stored without one still ends
    // inside the buffer.
    Serialize(text, 1, length);
    // A stored length of 0 (never written, but a file may say so) still leaves a terminated text.
    if (IsLoading() && capacity)
        text[length ? length - 1 : 0] = 0;
    return !m_bFailed;
}

// Format-0 headers carry no size, and a headerless archive has no header at all.
bool Archive::ChunkHasSize() const
{
    return m_Header.m_wFormat != 0 && m_Header.m_dwMagic != NoneMagic;
}

// Example: a chunk whose header starts at 100 with size 40 ends at 100 + 12 + 40 = 152.
u64 Archive::ChunkEnd() const
{
    return ChunkHasSize() ? u64(m_dwChunkPos) + kHeaderSize + m_Header.m_dwChunkSize : 0;
}

// The smaller of what the stream still holds and what remains of a sized chunk; 0 once failed.
u32 Archive::BytesLeft() const
{
    if (m_bFailed || !m_pStream)
        return 0;
    u64 left = m_pStream->BytesLeft(m_pBufCur);
    if (ChunkHasSize())
    {
        const u64 end = ChunkEnd();
        const u64 inChunk = end > m_dwBytesSoFar ? end - m_dwBytesSoFar : 0;
        left = inChunk < left ? inChunk : left;
    }
    return u32(left);
}

// A sized chunk ends at its computed end. A format-0 chunk ends where its magic repeats, so a u32
// is read and the position restored. False also if that restoring seek fails.
bool Archive::AtChunkEnd()
{
    if (m_bFailed || !m_pStream)
        return false;
    if (ChunkHasSize())
        return m_dwBytesSoFar == ChunkEnd();
    const u32 position = m_dwBytesSoFar;
    u32 magic = 0;
    Serialize(magic);
    const bool end = !m_bFailed && magic == m_Header.m_dwMagic;
    return Seek(position) && end;
}

// Guards counts read from the file before anything is allocated for them. Example: 1000 items of
// at least 4 bytes need 4000 bytes left. Writing always passes.
bool Archive::CheckCount(u32 count, u32 minBytesEach)
{
    if (IsWriting())
        return true;
    const u64 need = u64(count) * minBytesEach;
    if (!m_bFailed && need <= BytesLeft())
        return true;
    if (!m_bFailed)
        ErrorDialog("Count in archive larger than the data left", __FILE__, __LINE__);
    // A count its chunk has room for, in a file that ends before the chunk, tells a cut file.
    const bool bChunkHolds = m_pStream && ChunkHasSize() && u64(m_dwBytesSoFar) + need <= ChunkEnd();
    Fail(bChunkHolds ? "it is cut short" : "a count in it is larger than the data left");
    return false;
}

// The chunk start is recorded so FooterSerialize can patch the size at m_dwChunkPos + 8 and
// ChunkEnd can be computed. Writing stores the first (newest) version and a size of 0 to be
// patched later.
bool Archive::HeaderSerialize(u32 magic, const u16* versions, bool bTolerant)
{
    if (!VEK_ASSERT(versions && versions[0]))
        return false;
    if (!m_pHandleFixup)
        SetHandleFixup(new HandleFixup, true);
    m_dwChunkPos = m_dwBytesSoFar;
    if (IsLoading())
        return ReadChunkHeader(magic, versions, bTolerant);
    m_Header.m_wVersion = versions[0];
    m_Header.m_dwMagic = magic;
    u32 placeholder = 0;
    Serialize(magic);
    Serialize(m_Header.m_wVersion);
    Serialize(m_Header.m_wFormat);
    Serialize(placeholder);
    return !m_bFailed;
}

// The size is read only for a nonzero format; otherwise the enclosing chunk's size is kept. A
// matching magic adopts the header even when its version is refused, and the archive then fails
// and shuts.
bool Archive::ReadChunkHeader(u32 magic, const u16* versions, bool bTolerant)
{
    Header found{0, 0, 0, m_Header.m_dwChunkSize};
    Serialize(found.m_dwMagic);
    Serialize(found.m_wVersion);
    Serialize(found.m_wFormat);
    if (found.m_wFormat != 0)
        Serialize(found.m_dwChunkSize);
    if (m_bFailed)
        return false;
    if (found.m_dwMagic == magic)
    {
        m_Header = found;
        L_ArchiveLog << "Archive::Open: " << "  Version:" << int(found.m_wVersion);
        if (found.m_wFormat != 0)
            L_ArchiveLog << "  Size: " << found.m_dwChunkSize;
        L_ArchiveLog << endl;
        if (InList(versions, found.m_wVersion))
            return true;
        ErrorDialog("Unsupported Version in Archive", __FILE__, __LINE__);
        L_ArchiveLog << "Incompatible Version:" << int(found.m_wVersion) << endl;
        Fail("its version is not one this program reads");
        Shut();
        return false;
    }
    // A foreign chunk is skipped by its size; one of format 0 has none and cannot be.
    if (bTolerant && found.m_wFormat != 0)
    {
        L_ArchiveLog << LogName() << ": a chunk " << TagText(found.m_dwMagic).m_ac
                     << " was skipped where a chunk " << TagText(magic).m_ac << " was expected" << endl;
        m_Header = found;
        return SkipChunk();
    }
    ErrorDialog("Wrong Magic in Archive", __FILE__, __LINE__);
    L_ArchiveLog << "Expected magic:" << MagicText(magic).m_ac << ", Found magic:" << MagicText(found.m_dwMagic).m_ac
                 << endl;
    Fail("it holds another kind of data");
    Shut();
    return false;
}

// The position is just past the header, so adding the size reaches the chunk's end. The result is
// always false, so the chunk counts as not opened.
bool Archive::SkipChunk()
{
    MoveTo(u64(m_dwBytesSoFar) + m_Header.m_dwChunkSize);
    return false;
}

// Without a filter the stream seeks; with one, forward moves read and discard bytes.
void Archive::MoveTo(u64 position)
{
    if (position > 0xFFFFFFFF)
        Fail();
    else if (!m_Flags.TestFlags(AutoPopStream))
        Seek(u32(position));
    else if (position >= m_dwBytesSoFar)
        SkipBytes(u32(position - m_dwBytesSoFar));
    else
        Fail(); // a pushed filter stream only reads on: it cannot go back
}

// Stops early when NextBuffer fails, which has already marked the archive failed.
void Archive::SkipBytes(u32 count)
{
    while (count > 0 && (m_dwBufferLeft > 0 || NextBuffer(m_dwBytesSoFar)))
    {
        const u32 n = count < m_dwBufferLeft ? count : m_dwBufferLeft;
        Consume(n);
        count -= n;
    }
}

// Null while the archive has not failed; a failure with no reason gets a generic one.
const char* Archive::FailureReason() const
{
    if (!m_bFailed)
        return nullptr;
    return m_pszFailure ? m_pszFailure : "its data is damaged";
}

// Marks the archive failed and closes it at once, aborting any footer.
void Archive::Shut()
{
    Fail();
    Close(true);
}

// bInner is set for a chunk closed by ArchiveChunk, which has a header even inside a headerless
// archive. Example: a chunk starting at 0 and ending at 52 gets size 52 - 12 = 40, written at
// offset 8 after magic, version and format. References are bound even on abort or failure.
void Archive::FooterSerialize(bool bAbort, bool bInner)
{
    const bool check = !bAbort && !m_bFailed && m_pStream && (bInner || !m_Flags.TestFlags(Headerless));
    if (check && IsWriting())
    {
        const u32 end = m_dwBytesSoFar;
        u32 size = end - (m_dwChunkPos + kHeaderSize);
        if (Seek(m_dwChunkPos + 8))
        {
            Serialize(size);
            Seek(end);
        }
    }
    else if (check)
        CheckChunkEnd();
    ReferenceFixup();
}

// A format-0 chunk ends with its magic repeated; a mismatch is only reported and the archive does
// not fail. A sized chunk that was misread moves to its declared end.
void Archive::CheckChunkEnd()
{
    if (m_Header.m_wFormat == 0)
    {
        u32 magic = 0;
        Serialize(magic);
        if (magic != m_Header.m_dwMagic)
        {
            ErrorDialog("End of archive in wrong place", __FILE__, __LINE__);
            L_ArchiveLog << "Didnt find terminating magic in archive" << endl;
        }
        return;
    }
    const u64 end = ChunkEnd();
    if (m_dwBytesSoFar == end)
        return;
    ErrorDialog("Archive chunk was not read correctly", __FILE__, __LINE__);
    // Go on from the chunk's declared end, not from wherever the misread left us.
    MoveTo(end);
}

// On loading, a borrowed handle table is not bound here, only an owned one. Each waiting slot gets
// the object registered at its index, or null when failed or when the index lies past the table;
// zeroed table entries give null for indices never registered. Checked binders run next, then
// callbacks in registration order. Freeing the tables and moving m_dwRefTableStart makes indices
// start again from 0.
void Archive::ReferenceFixup()
{
    if (IsLoading())
    {
        // A failed archive binds no handle, as it binds no pointer: what it read may be gone.
        if (m_pHandleFixup && m_Flags.TestFlags(OwnHandleFixup))
            m_pHandleFixup->Fixup(!m_bFailed, &m_aUnbound);
        for (int i = 0; i < m_nNeedRefCount; ++i)
        {
            void** slot = m_paNeedRefs[i];
            const u32 index = GetIndex(slot);
            *slot = !m_bFailed && index < u32(m_nRefCountMax) ? m_paRefs[index] : nullptr;
        }
        BindCheckedReferences();
        for (int i = 0; i < m_nRefCBCount; ++i)
            m_paRefCBs[i].m_pfnCallback(m_paRefCBs[i].m_pData);
    }
    FreeReferenceTables();
    ReleaseHandleFixup();
    m_dwRefTableStart = m_dwBytesSoFar;
}

// Counts go back to zero as well, so GrowTable rebuilds each table from nothing.
void Archive::FreeReferenceTables()
{
    S_Mem::Free(m_paRefs);
    S_Mem::Free(m_paNeedRefs);
    S_Mem::Free(m_paRefCBs);
    S_Mem::Free(m_paCheckedRefs);
    S_Mem::Free(m_paRegistered);
    m_paRegistered = nullptr;
    m_nRegistered = m_nRegisteredMax = 0;
    m_paCheckedRefs = nullptr;
    m_nCheckedRefCount = m_nCheckedRefCountMax = 0;
    m_paRefs = nullptr;
    m_paNeedRefs = nullptr;
    m_paRefCBs = nullptr;
    m_nRefCount = m_nRefCountMax = 0;
    m_nNeedRefCount = m_nNeedRefCountMax = 0;
    m_nRefCBCount = m_nRefCBCountMax = 0;
}

// A borrowed table is left in place.
void Archive::ReleaseHandleFixup()
{
    if (m_Flags.TestFlags(OwnHandleFixup))
    {
        delete m_pHandleFixup;
        m_pHandleFixup = nullptr;
    }
}

// Any owned table is released first; bOwn decides whether Close and the destructor delete the new
// one.
void Archive::SetHandleFixup(HandleFixup* table, bool bOwn)
{
    ReleaseHandleFixup();
    m_pHandleFixup = table;
    if (bOwn)
        m_Flags.SetFlags(OwnHandleFixup);
    else
        m_Flags.ClearFlags(OwnHandleFixup);
}

// The caller takes over the owned table. This asserts that the archive owned it.
HandleFixup* Archive::RetrieveHandleFixup()
{
    if (!VEK_ASSERT(m_Flags.TestFlags(OwnHandleFixup)))
        return nullptr;
    HandleFixup* table = m_pHandleFixup;
    m_pHandleFixup = nullptr;
    return table;
}

HandleFixup& Archive::Handles()
{
    // Handles read outside any chunk (a headerless archive) get a table of their own.
    if (!m_pHandleFixup)
        SetHandleFixup(new HandleFixup, true);
    return *m_pHandleFixup;
}

// Class ID 0 stands for no handle and is stored without a GUID.
void Archive::WrtHndl(u32 classID, VEK_GUID guid)
{
    Serialize(classID);
    if (classID)
        guid.Serialize(*this);
}

// Formats below 2 store no class ID, and class 1 is assumed. Class 0 binds null at once; any other
// handle is registered with the current record and bound when the handle table is fixed up.
void Archive::RdHndl(void* slot, HandleBinder bind, const HandleUse& use)
{
    u32 classID = 1;
    if (Format() >= 2)
    {
        Serialize(classID);
        if (classID == 0)
        {
            bind(slot, nullptr);
            return;
        }
    }
    VEK_GUID guid;
    guid.Serialize(*this);
    Handles().RegisterStoredHandle(classID, guid, slot, bind, m_pRecord, use);
}

// Reads the same layout as RdHndl and registers nothing.
void Archive::SkipHandle()
{
    u32 classID = 1;
    if (Format() >= 2)
        Serialize(classID);
    VEK_GUID guid;
    if (classID)
        guid.Serialize(*this);
}

// On loading, the identity stored in the file replaces the object's guid and the object is
// registered under it. With a duplicate identity, the object keeps its guid and is not registered.
void Archive::RegisterHandled(u32 dwClassID, VEK_GUID& guid, Target* object)
{
    if (IsWriting())
    {
        WrtHndl(dwClassID, guid);
        return;
    }
    u32 id = 1;
    if (Format() >= 2)
    {
        Serialize(id);
        if (id == 0)
            return;
        // The class is the object's own: a stored word that differs is damage the record survives.
        if (id != dwClassID && !m_bFailed)
            L_ArchiveLog << LogName() << ": an identity stored for class " << id << " is read for its object's class "
                         << dwClassID << endl;
        id = dwClassID;
    }
    // Handles in the file name objects by their stored identities, so only a stored one can
    // clash; what the object holds before the read is a run-time identity the file cannot know.
    VEK_GUID stored;
    stored.Serialize(*this);
    if (Format() >= 2 && Handles().FindObject(stored))
    {
        if (m_Flags.TestFlags(UniqueIdentities))
            Fail("two of its objects have one identity");
        else
            AssertDialog("Object with duplicate GUID found during serialize", __FILE__, __LINE__);
        return;
    }
    guid = stored;
    Handles().RegisterObject(id, guid, object);
}

// Linear search: each pointer gets the next index at its first appearance and the same index
// afterwards. Returns -1 if the table cannot grow.
int Archive::ReferenceIndex(const void* p)
{
    for (int i = 0; i < m_nRefCount; ++i)
        if (m_paRefs[i] == p)
            return i;
    if (!GrowTable(m_paRefs, m_nRefCountMax, u64(m_nRefCount) + 1))
    {
        Fail();
        return -1;
    }
    m_paRefs[m_nRefCount] = const_cast<void*>(p);
    return m_nRefCount++;
}

void Archive::WriteReference(const void* p)
{
    u32 index = p ? u32(ReferenceIndex(p)) : NullReference;
    Serialize(index);
}

// Example: 12 bytes read since the table began hold three u32 fields, so index 2 passes (2 * 4 + 4
// = 12) and index 3 fails. If the position is before the table start (after a seek back), the
// whole position is counted.
bool Archive::ReferenceIndexValid(u32 index)
{
    // Indices are handed out in order of first appearance, each appearance storing one u32, so
    // an index can be no larger than the u32 fields read since the table began.
    const u32 readSince = m_dwBytesSoFar >= m_dwRefTableStart ? m_dwBytesSoFar - m_dwRefTableStart : m_dwBytesSoFar;
    if (index != NullReference && u64(index) * 4 + 4 <= readSince)
        return true;
    ErrorDialog("Reference index out of range in archive", __FILE__, __LINE__);
    Fail();
    return false;
}

// Loading puts the object at the stored index and records that index in m_paRegistered, so
// ForgetReferencesSince can clear it.
void Archive::RegisterReferenced(void* object)
{
    if (!object)
        return;
    if (IsWriting())
    {
        WriteReference(object);
        return;
    }
    u32 index = 0;
    Serialize(index);
    if (m_bFailed || !ReferenceIndexValid(index))
        return;
    if (!GrowTable(m_paRefs, m_nRefCountMax, u64(index) + kTableStep) ||
        !GrowTable(m_paRegistered, m_nRegisteredMax, u64(m_nRegistered) + 1))
    {
        Fail();
        return;
    }
    m_paRefs[index] = object;
    m_paRegistered[m_nRegistered++] = int(index);
}

// The slot is queued and holds the stored index until ReferenceFixup. If the queue cannot grow,
// the slot is nulled right away.
void Archive::ReadReference(void** slot)
{
    u32 index = NullReference;
    Serialize(index);
    if (!GrowTable(m_paNeedRefs, m_nNeedRefCountMax, u64(m_nNeedRefCount) + 1))
    {
        Fail();
        *slot = nullptr;
        return;
    }
    m_paNeedRefs[m_nNeedRefCount++] = slot;
    PutIndex(slot, index);
}

// Binds like the plain form, then queues bind to check the bound pointer; a binder returning null
// marks a reference to the wrong kind of object.
void Archive::ReadReference(void** slot, ReferenceBinder bind)
{
    ReadReference(slot);
    if (m_bFailed)
        return;
    if (!GrowTable(m_paCheckedRefs, m_nCheckedRefCountMax, u64(m_nCheckedRefCount) + 1))
    {
        Fail();
        return;
    }
    m_paCheckedRefs[m_nCheckedRefCount++] = {slot, bind};
}

// Null slots (null references and unresolved indices) are skipped, so the binder only ever sees a
// bound object.
void Archive::BindCheckedReferences()
{
    for (int i = 0; i < m_nCheckedRefCount; ++i)
    {
        void** slot = m_paCheckedRefs[i].m_pSlot;
        if (!*slot)
            continue;
        *slot = m_paCheckedRefs[i].m_pfnBind(*slot);
        if (!*slot && !m_bFailed)
        {
            ErrorDialog("Reference to an object of another kind in archive", __FILE__, __LINE__);
            Fail();
        }
    }
}

// Callbacks run in ReferenceFixup after all slots are bound.
void Archive::RegisterReferenceCallback(void (*fn)(void*), void* data)
{
    if (!GrowTable(m_paRefCBs, m_nRefCBCountMax, u64(m_nRefCBCount) + 1))
    {
        Fail();
        return;
    }
    m_paRefCBs[m_nRefCBCount++] = {fn, data};
}

// Snapshot of the table start and of each queue's length, for ForgetReferencesSince.
Archive::ReferenceMark Archive::MarkReferences() const
{
    return {m_dwRefTableStart, m_nRegistered, m_nNeedRefCount, m_nCheckedRefCount, m_nRefCBCount};
}

// Drops everything registered or queued since the mark, so slots still waiting get null for
// discarded objects. If a fixup ran since the mark, the table start differs, those references are
// already bound, and the archive fails instead.
void Archive::ForgetReferencesSince(const ReferenceMark& mark)
{
    if (IsWriting())
        return;
    if (mark.m_dwTableStart != m_dwRefTableStart)
    {
        ErrorDialog("References resolved to a part of the archive that was discarded", __FILE__, __LINE__);
        Fail();
        return;
    }
    // Everything queued since the mark lies at the end of each table.
    for (int i = mark.m_nRegistered; i < m_nRegistered; ++i)
        m_paRefs[m_paRegistered[i]] = nullptr;
    m_nRegistered = std::min(m_nRegistered, mark.m_nRegistered);
    m_nNeedRefCount = std::min(m_nNeedRefCount, mark.m_nNeedRefs);
    m_nCheckedRefCount = std::min(m_nCheckedRefCount, mark.m_nCheckedRefs);
    m_nRefCBCount = std::min(m_nRefCBCount, mark.m_nCallbacks);
}

// The outer header and chunk position must be saved before m_bOpen is initialised, because
// HeaderSerialize overwrites both; members initialise in declaration order. The header is read
// tolerantly, so a foreign sized chunk is skipped and leaves the chunk not open.
ArchiveChunk::ArchiveChunk(Archive& ar, u32 magic, const u16* versions)
    : m_Archive(ar), m_SavedHeader(ar.m_Header), m_dwSavedChunkPos(ar.m_dwChunkPos), m_wVersion(0),
      m_bOpen(ar.HeaderSerialize(magic, versions, true)), m_bEnded(false)
{
    m_wVersion = m_bOpen ? ar.Version() : 0;
}

// Runs only once. An open chunk is closed through FooterSerialize, which patches or checks its end
// and binds references. The outer header and position are restored even for a skipped chunk, whose
// foreign header replaced them.
void ArchiveChunk::End()
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    if (m_bOpen)
        m_Archive.FooterSerialize(false, true);
    m_Archive.m_Header = m_SavedHeader;
    m_Archive.m_dwChunkPos = m_dwSavedChunkPos;
}
