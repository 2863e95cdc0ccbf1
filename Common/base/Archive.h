#pragma once
// Archive: the one serializer of the system. One Serialize(Archive&) per record moves each field
// in the archive's direction (the Writing flag). The archive adds to a plain byte stream:
// little-endian elements, nested chunks (u32 magic, u16 version, u16 format, u32 size) checked
// against per-type version lists, handles stored as class ID plus GUID and plain pointers stored
// as reference indices (both resolved when their chunk ends), and a filter stream that can be
// pushed over the stream for part of a file.
//
// Reading never goes past the data: a read that finds no more bytes marks the archive failed
// and yields zeros, and so does a bad count or index. A load succeeded only when IsFailed() is
// false after it; Close() returns that too.

#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "Common/base/Flags.h"
#include "Common/base/Guid.h"
#include "Common/base/Target.h"

class ArchiveStream;
class HandleFixup;
class LogStream;

// A magic from its characters, the first the most significant: "GAME" is 0x47414D45 and lies
// on disk as 45 4D 41 47; "MUS" is 0x004D5553.
template <std::size_t N>
constexpr u32 ArchiveMagic(const char (&text)[N])
{
    u32 magic = 0;
    for (std::size_t i = 0; i + 1 < N; ++i)
        magic = magic << 8 | u8(text[i]);
    return magic;
}

// What a stored handle is for, for the line that reports one naming no object: m_szWhat follows
// "names no object for" ("its group"; null: "one of its handles"). A required handle is one its
// record cannot do its job without: naming no object, it refuses the file; any other is said
// and the record goes on without it.
struct HandleUse
{
    const char* m_szWhat = nullptr;
    bool m_bRequired = false;
};

// A handle read that named no object when its chunk ended: the record that read it (null for a
// file's own structure), what it is for and the identity it named. The record is the archive's
// reader's to keep alive.
struct UnboundHandle
{
    Target* m_pRecord;
    HandleUse m_Use;
    VEK_GUID m_GUID;
};

// Stores the handle target in a waiting handle slot as the slot's pointer type; false when the
// target is not of that type (the slot is then null).
typedef bool (*HandleBinder)(void* slot, Target* target);

template <class P>
bool BindHandleSlot(void* slot, Target* target)
{
    P* p = target ? dynamic_cast<P*>(target) : nullptr;
    *static_cast<P**>(slot) = p;
    return p || !target;
}

class Archive
{
public:
    enum : u32
    {
        Writing = 0x1,
        GameFormat = 0x2,      // readers choose the game-format variant of their data
        NoSceneExtras = 0x4,   // level files: no plug-in data is read or written
        ResourceArchive = 0x10,
        EmptyGlobalVariables = 0x20, // level files, writing: global variables stored as an empty list
        AddGlobalVariables = 0x40,   // level files, reading: global variables added to the present ones
        Headerless = 0x100,          // Open reads or writes no header; the closing footer checks nothing
        OwnHandleFixup = 0x200,
        NoNameFields = 0x800, // level files of version 142 and later: no 40-byte object names
        OwnStream = 0x1000,
        AutoPopStream = 0x2000,
        UniqueIdentities = 0x4000, // reading: an identity stored twice fails the archive
    };
    // Flags 0x80 and 0x400 are the scene's own.

    static constexpr u32 NoneMagic = ArchiveMagic("NONE");
    static constexpr u32 NullReference = 0xFFFFFFFF;
    static constexpr u32 FileBlockSize = 4096;

    struct Header
    {
        u32 m_dwMagic;
        u16 m_wVersion;
        u16 m_wFormat;
        u32 m_dwChunkSize;
    };

    struct RefCBInfo
    {
        void (*m_pfnCallback)(void*);
        void* m_pData;
    };

    Archive();
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Opens the named file through a FileArchiveStream that the archive owns.
    bool Open(const char* fileName, u32 flags, u32 magic, const u16* versions);
    // Opens over a stream and begins the outermost chunk (unless Headerless).
    bool Open(ArchiveStream* stream, u32 flags, u32 magic, const u16* versions);
    // Ends the outermost chunk (patching its size when writing) and releases what the archive
    // owns. Returns false when the archive failed.
    bool Close(bool bAbort = false);
    // Names what an open archive reads for its lines in the log (a resource read from a pack has
    // no file name of its own); null for none. Open with a file name names the file; Close forgets it.
    void SetName(const char* name);

    // Puts a filter stream (owned from now on) over the current one from the present position.
    void PushStream(ArchiveStream* filter);
    // Returns to the stream beneath, just after the bytes the filter consumed.
    bool PopStream(bool bDelete);
    bool Seek(u32 position);

    // Moves count elements of elemSize bytes; 2- and 4-byte elements are stored little-endian.
    // Elements that lie within the lent buffer move with one copy, inline.
    void Read(void* p, u32 elemSize, u32 count)
    {
        const u64 n = u64(elemSize) * count;
        if (LittleEndianHost && n != 0 && n <= m_dwBufferLeft)
        {
            std::memcpy(p, m_pBufCur, std::size_t(n));
            Consume(u32(n));
        }
        else
            ReadSlow(p, elemSize, count);
    }
    void Write(const void* p, u32 elemSize, u32 count)
    {
        const u64 n = u64(elemSize) * count;
        if (LittleEndianHost && n != 0 && n <= m_dwBufferLeft)
        {
            std::memcpy(m_pBufCur, p, std::size_t(n));
            Consume(u32(n));
        }
        else
            WriteSlow(p, elemSize, count);
    }
    void Serialize(void* p, u32 elemSize, u32 count)
    {
        if (IsWriting())
            Write(p, elemSize, count);
        else
            Read(p, elemSize, count);
    }

    // One value in the archive's direction; a bool is stored as one byte.
    void Serialize(u8& v) { Serialize(&v, 1, 1); }
    void Serialize(s8& v) { Serialize(&v, 1, 1); }
    void Serialize(char& v) { Serialize(&v, 1, 1); }
    void Serialize(u16& v) { Serialize(&v, 2, 1); }
    void Serialize(s16& v) { Serialize(&v, 2, 1); }
    void Serialize(u32& v) { Serialize(&v, 4, 1); }
    void Serialize(s32& v) { Serialize(&v, 4, 1); }
    void Serialize(f32& v) { Serialize(&v, 4, 1); }
    void Serialize(bool& v);
    // A string as u32 length counting the terminating zero, then the bytes with that zero. Reading
    // fails the archive when the stored string does not fit in capacity bytes.
    bool SerializeString(char* text, u32 capacity);
    // Reading: the next u32 without consuming it (a payload that may or may not begin with a
    // chunk). Taken from the buffer when it holds the bytes, so it works over streams that
    // cannot seek back; false (the archive failed) when the bytes are not there.
    bool PeekU32(u32& v);

    // Begins a chunk. Tolerant: a foreign chunk is skipped and false returned silently.
    bool HeaderSerialize(u32 magic, const u16* versions, bool bTolerant);
    // Ends a chunk; bInner for a chunk nested in another (it has a header even in a headerless
    // archive). Always resolves the references and handles queued so far.
    void FooterSerialize(bool bAbort, bool bInner);

    // Handles: u32 class ID (0 = null, nothing follows), then the GUID.
    void WrtHndl(u32 classID, VEK_GUID guid);
    // Queues a handle slot to be bound when the chunk ends (it keeps its value until then), with
    // the record being read and what the handle is for.
    template <class P>
    void RdHndl(P** slot, const HandleUse& use = {})
    {
        RdHndl(slot, &BindHandleSlot<P>, use);
    }
    void RdHndl(void* slot, HandleBinder bind, const HandleUse& use = {});
    void SkipHandle();
    // Writes or reads an object's identity; on reading registers it as a target for handles
    // under the stored identity, for its own class (a stored class that is not its own is said in
    // the log). A stored identity already registered is reported, and that object keeps its own
    // and stays unregistered; with UniqueIdentities it fails the archive instead.
    void RegisterHandled(u32 classID, VEK_GUID& guid, Target* object);

    // Plain pointers as u32 indices into the archive's reference table (0xFFFFFFFF = null).
    void WriteReference(const void* p);
    template <class P>
    void ReadReference(P** slot)
    {
        ReadReference(reinterpret_cast<void**>(slot));
    }
    void ReadReference(void** slot);
    // A reference whose target must be of a kind the reader expects: when it resolves, bind gives
    // the pointer to store (the target as the slot's type) or null for a target of another kind,
    // which is reported, leaves the slot null and fails the archive.
    typedef void* (*ReferenceBinder)(void* target);
    void ReadReference(void** slot, ReferenceBinder bind);
    template <class P>
    void ReadReference(P** slot, ReferenceBinder bind)
    {
        ReadReference(reinterpret_cast<void**>(slot), bind);
    }
    void RegisterReferenced(void* object);
    void RegisterReferenceCallback(void (*fn)(void*), void* data);

    // Reading: how far the reference tables have grown, so that a part of a record read from
    // here on and then thrown away can be forgotten (ForgetReferencesSince).
    struct ReferenceMark
    {
        u32 m_dwTableStart;
        int m_nRegistered;
        int m_nNeedRefs;
        int m_nCheckedRefs;
        int m_nCallbacks;
    };
    ReferenceMark MarkReferences() const;
    // Reading: what was read since the mark is being deleted. The pointers it registered resolve
    // to null from now on, and the slots and callbacks it queued are dropped, so that nothing
    // binds to it or writes into it when the chunk ends. Fails the archive when the tables were
    // already resolved in between (something may be bound to it already).
    void ForgetReferencesSince(const ReferenceMark& mark);

    // Reading: the handles whose identity named no object when their chunks ended, since the
    // archive was opened (a null handle names none and is not listed).
    std::vector<UnboundHandle>& UnboundHandles() { return m_aUnbound; }

    void SetHandleFixup(HandleFixup* table, bool bOwn);
    HandleFixup* GetHandleFixup() const { return m_pHandleFixup; }
    // Takes the owned handle table out of the archive; the caller owns and deletes it.
    HandleFixup* RetrieveHandleFixup();

    bool IsLoading() const { return !m_Flags.TestFlags(Writing); }
    bool IsWriting() const { return m_Flags.TestFlags(Writing) != 0; }
    u16 Version() const { return m_Header.m_wVersion; }
    u16 Format() const { return m_Header.m_wFormat; }
    const Header& ChunkHeader() const { return m_Header; }

    bool IsFailed() const { return m_bFailed != 0; }
    // Marks the archive failed: reads yield zeros and writes are dropped from now on. The first
    // failure's reason is kept (a reader may give its own, worded to follow "it could not be used:").
    void Fail(const char* reason = nullptr);
    // Fail with a reason made for this failure (one that names the record's object, say); the
    // archive keeps its own copy.
    void FailWith(std::string reason);
    // Fail with the other archive's reason, copied: the other one may close or end first.
    void FailLike(const Archive& other);
    // Why the archive failed, for a log line naming the file ("it is cut short"); null while it has
    // not failed.
    const char* FailureReason() const;
    // Bytes that can still be read in the current chunk (and in the stream, where known).
    u32 BytesLeft() const;
    // Reading: true when the current chunk has been read exactly to its end (a chunk without a
    // size: its closing magic comes next); false once the archive failed. Readers that must not
    // take a misread chunk for a good one ask this before Close.
    bool AtChunkEnd();
    // Where the current chunk ends by the size its header declares; 0 for a chunk that declares
    // none. A file shorter than this has been cut.
    u64 ChunkEnd() const;
    // Reading: true when count elements of at least minBytesEach stored bytes can still be in
    // the current chunk; otherwise an error, the archive failed and false. Writing: true.
    bool CheckCount(u32 count, u32 minBytesEach);

    static LogStream L_ArchiveLog;

    ArchiveStream* m_pStream;
    void (*m_CounterCallback)();
    Flags m_Flags;
    u32 m_dwUserData;
    u32 m_dwBytesSoFar;
    u32 m_dwChunkPos;
    Header m_Header;
    char* m_pszFileName;
    u8* m_pBufCur;
    u32 m_dwBufferLeft;
    void** m_paRefs;
    int m_nRefCount;
    int m_nRefCountMax;
    void*** m_paNeedRefs;
    int m_nNeedRefCount;
    int m_nNeedRefCountMax;
    struct CheckedRef
    {
        void** m_pSlot;
        ReferenceBinder m_pfnBind;
    };
    CheckedRef* m_paCheckedRefs;
    int m_nCheckedRefCount;
    int m_nCheckedRefCountMax;
    RefCBInfo* m_paRefCBs;
    int m_nRefCBCount;
    int m_nRefCBCountMax;
    int* m_paRegistered; // reading: the indices registered, in order
    int m_nRegistered;
    int m_nRegisteredMax;
    HandleFixup* m_pHandleFixup;
    // Reading: the record whose fields are being read (an object, a controller), which the
    // handles read from now on belong to; null for the file's own structure (ArchiveRecord sets it).
    Target* m_pRecord;

private:
    static constexpr bool LittleEndianHost = std::endian::native == std::endian::little;

    void Consume(u32 n)
    {
        m_pBufCur += n;
        m_dwBufferLeft -= n;
        m_dwBytesSoFar += n;
    }
    void ReadSlow(void* p, u32 elemSize, u32 count);
    void WriteSlow(const void* p, u32 elemSize, u32 count);
    bool Advance(u32 elemSize, u32 count, u32& total);
    // The stream's next buffer; the stream position reached before it names the failure.
    bool NextBuffer(u32 dwReached);
    void TakeBytes(u8* dst, u32 n);
    void PutBytes(const u8* src, u32 n);
    void StoreBuffer();
    void Shut();
    bool SkipChunk();
    // What a line of the log names the archive by: its name, or "An archive" without one.
    const char* LogName() const;
    // Goes on reading from the position: a seek, or over a pushed filter stream (which cannot
    // seek) a read over the bytes up to it; fails the archive where neither can reach it.
    void MoveTo(u64 position);
    // Reads over count bytes; fails the archive (as a read would) when they are not there.
    void SkipBytes(u32 count);
    bool ChunkHasSize() const;
    bool ReadChunkHeader(u32 magic, const u16* versions, bool bTolerant);
    void CheckChunkEnd();
    void ReferenceFixup();
    void BindCheckedReferences();
    void FreeReferenceTables();
    void ReleaseHandleFixup();
    HandleFixup& Handles();
    int ReferenceIndex(const void* p);
    bool ReferenceIndexValid(u32 index);

    u8 m_bFailed;
    const char* m_pszFailure; // the first failure's reason, or null
    std::string m_sFailure;   // the text of a reason given to FailWith
    std::vector<UnboundHandle> m_aUnbound;
    u32 m_dwRefTableStart; // position at which the reference table was last emptied
};

// Nested chunk: begins a chunk of its own inside the current one (tolerant header) and, when it
// ends, ends it and restores the enclosing chunk's header and position.
class ArchiveChunk
{
public:
    ArchiveChunk(Archive& ar, u32 magic, const u16* versions);
    ~ArchiveChunk() { End(); }
    ArchiveChunk(const ArchiveChunk&) = delete;
    ArchiveChunk& operator=(const ArchiveChunk&) = delete;

    bool IsOpen() const { return m_bOpen; }
    u16 Version() const { return m_wVersion; }
    void End();

private:
    Archive& m_Archive;
    Archive::Header m_SavedHeader;
    u32 m_dwSavedChunkPos;
    u16 m_wVersion;
    bool m_bOpen;
    bool m_bEnded;
};

// Names the record being read for the handles it reads, and restores the previous one.
class ArchiveRecord
{
public:
    ArchiveRecord(Archive& ar, Target* record) : m_Archive(ar), m_pPrevious(ar.m_pRecord) { ar.m_pRecord = record; }
    ~ArchiveRecord() { m_Archive.m_pRecord = m_pPrevious; }
    ArchiveRecord(const ArchiveRecord&) = delete;
    ArchiveRecord& operator=(const ArchiveRecord&) = delete;

private:
    Archive& m_Archive;
    Target* m_pPrevious;
};

// Single numbers in one direction (bool goes through Archive::Serialize).
template <typename T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
Archive& operator>>(Archive& ar, T& v)
{
    ar.Read(&v, sizeof(T), 1);
    return ar;
}

template <typename T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
Archive& operator<<(Archive& ar, const T& v)
{
    ar.Write(&v, sizeof(T), 1);
    return ar;
}
