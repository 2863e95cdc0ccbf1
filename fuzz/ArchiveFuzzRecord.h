#pragma once
// The records the archive fuzz target reads, and the writer of well-formed files of them (its
// seeds and the round-trip test). Define once per program: the header defines two classes.
//
// File: chunk "FUZZ" (versions 2, 1): values, containers, two targets with handles to each other,
// plain references, a nested chunk "NEST" with a pointer array, a u8 that says whether a zlib
// payload follows, which holds a chunk "ZIPD" (a u32 array and a bit vector), and a u32 tail.

#include <vector>
#include <zlib.h>

#include "Common/base/Archive.h"
#include "Common/base/ArchiveStream.h"
#include "Common/base/Attributes.h"
#include "Common/base/BitVector.h"
#include "Common/base/Flags.h"
#include "Common/base/ZLibArchiveStream.h"
#include "Common/object/Handle.h"
#include "Common/object/Name.h"
#include "Common/object/OneAllocPtrArray.h"

namespace FuzzArchive
{
constexpr u32 kMagic = ArchiveMagic("FUZZ");
constexpr u32 kNestMagic = ArchiveMagic("NEST");
constexpr u32 kZipMagic = ArchiveMagic("ZIPD");
inline const u16 kVersions[] = {2, 1, 0};
inline const u16 kInnerVersions[] = {1, 0};

class FuzzTarget : public BaseTarget
{
    VEK_DECLARE_CLASS(FuzzTarget)
    void Serialize(Archive& ar) override
    {
        BaseTarget::Serialize(ar);
        m_hOther.Serialize(ar);
        ar.Serialize(m_dwValue);
    }
    Handle<FuzzTarget> m_hOther;
    u32 m_dwValue = 0;
};

class FuzzChunk : public BaseDataChunk
{
    VEK_DECLARE_CLASS(FuzzChunk)
    void Serialize(Archive& ar) override { m_awValues.Serialize(ar); }
    ReAllocArray<u16> m_awValues;
};

VEK_DEFINE_CLASS(FuzzTarget, BaseTarget, 1002, "fuzzed target")
VEK_DEFINE_CLASS(FuzzChunk, BaseDataChunk, 9992, "fuzzed record")

struct Item
{
    void Serialize(Archive& ar)
    {
        ar.Serialize(m_fValue);
        m_Guid.Serialize(ar);
    }
    f32 m_fValue = 0;
    VEK_GUID m_Guid;
};

struct Node
{
    Node* m_pNext = nullptr;
};

// Everything of the outer chunk before the zlib flag.
struct Body
{
    Body() : m_Flags(0), m_Flags16(0), m_Flags8(0) {}
    ~Body()
    {
        S_Mem::Free(m_pBits);
        for (Handle<FuzzTarget>& h : m_ahTargets)
            if (h.IsValid())
                h->m_hOther.SetHandle(nullptr);
    }

    void Serialize(Archive& ar)
    {
        m_Flags.Serialize(ar);
        m_Flags16.Serialize(ar);
        m_Flags8.Serialize(ar);
        m_Attributes.Serialize(ar);
        m_pBits = BitVector::Serialize(m_pBits, ar);
        m_Items.Serialize(ar);
        m_Shorts.SerializeType(ar);
        m_Fixed.Serialize(ar);
        ar.SerializeString(m_acText, sizeof m_acText);
        Name().Serialize(ar);
        for (Handle<FuzzTarget>& h : m_ahTargets)
            h->Serialize(ar);
        m_hFirst.Serialize(ar);
        ar.SkipHandle();
        for (Node& n : m_aNodes)
        {
            ar.RegisterReferenced(&n);
            if (ar.IsWriting())
                ar.WriteReference(n.m_pNext);
            else
                ar.ReadReference(&n.m_pNext);
        }
        ArchiveChunk nest(ar, kNestMagic, kInnerVersions);
        if (nest.IsOpen())
            m_Chunks.Serialize(ar);
    }

    Flags m_Flags;
    Flags16 m_Flags16;
    Flags8 m_Flags8;
    Attributes m_Attributes;
    BitVector* m_pBits = nullptr;
    ReAllocArray<Item> m_Items;
    OneAllocArray<s16> m_Shorts;
    StaticArray<u32, 3> m_Fixed{};
    char m_acText[32] = "";
    Handle<FuzzTarget> m_ahTargets[2] = {Handle<FuzzTarget>(new FuzzTarget), Handle<FuzzTarget>(new FuzzTarget)};
    Handle<FuzzTarget> m_hFirst;
    Node m_aNodes[2];
    OneAllocPtrArray<FuzzChunk> m_Chunks;
};

// The zlib payload's records.
struct Packed
{
    ~Packed() { S_Mem::Free(m_pBits); }
    void Serialize(Archive& ar)
    {
        ArchiveChunk zip(ar, kZipMagic, kInnerVersions);
        if (!zip.IsOpen())
            return;
        m_Values.Serialize(ar);
        m_pBits = BitVector::Serialize(m_pBits, ar);
    }
    ReAllocArray<u32> m_Values;
    BitVector* m_pBits = nullptr;
};

// Reads a whole file; true when it loaded.
inline bool Read(const u8* data, size_t size)
{
    MemoryArchiveStream stream(const_cast<u8*>(data), u32(size));
    Archive ar;
    if (!ar.Open(&stream, 0, kMagic, kVersions))
        return false;
    Body body;
    body.Serialize(ar);
    u8 packed = 0;
    ar.Serialize(packed);
    Packed inner;
    if (packed)
    {
        ar.PushStream(new ZLibArchiveStream(false, 8192));
        inner.Serialize(ar);
        ar.PopStream(true);
    }
    u32 tail = 0;
    ar.Serialize(tail);
    return ar.Close();
}

typedef std::vector<u8> Bytes;

// Runs fn over an archive writing into memory and returns the bytes.
template <class Fn>
Bytes WriteWith(u32 flags, u32 magic, const u16* versions, Fn fn)
{
    Bytes buffer(1 << 16);
    MemoryArchiveStream stream(buffer.data(), u32(buffer.size()));
    Archive ar;
    ar.Open(&stream, flags | Archive::Writing, magic, versions);
    fn(ar);
    buffer.resize(ar.m_dwBytesSoFar);
    ar.Close();
    return buffer;
}

// A well-formed file: body filled from seed, then optionally the zlib payload.
inline Bytes Write(u32 seed, bool withZlib)
{
    Body body;
    body.m_Flags.m_dwFlags = seed;
    body.m_Flags16.m_dwFlags = u16(seed);
    body.m_Flags8.m_dwFlags = u8(seed);
    body.m_Attributes.SetIdx(seed % 64);
    body.m_pBits = BitVector::New(u16(40 + seed), true);
    body.m_pBits->Words()[0] = seed;
    for (u32 i = 0; i < seed % 4 + 1; ++i)
        body.m_Items.Append()->m_fValue = f32(i) + 0.5f;
    body.m_Shorts.Allocate(2);
    body.m_Shorts[1] = s16(-int(seed));
    body.m_Fixed[2] = seed;
    body.m_acText[0] = 'a';
    body.m_ahTargets[0]->m_hOther = body.m_ahTargets[1];
    body.m_ahTargets[1]->m_hOther = body.m_ahTargets[0];
    body.m_hFirst = body.m_ahTargets[0];
    body.m_aNodes[0].m_pNext = &body.m_aNodes[1];
    body.m_Chunks.Allocate(2);
    body.m_Chunks[1] = new FuzzChunk;
    *body.m_Chunks[1]->m_awValues.Append() = u16(seed);

    Bytes packed;
    if (withZlib)
    {
        Packed inner;
        for (u32 i = 0; i < 50; ++i)
            *inner.m_Values.Append() = i * seed;
        inner.m_pBits = BitVector::New(70, true);
        const Bytes raw = WriteWith(Archive::Headerless, kMagic, nullptr, [&](Archive& ar) { inner.Serialize(ar); });
        uLongf size = compressBound(uLong(raw.size()));
        packed.resize(size);
        compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 9);
        packed.resize(size);
    }
    return WriteWith(0, kMagic, kVersions, [&](Archive& ar) {
        body.Serialize(ar);
        u8 flag = withZlib;
        ar.Serialize(flag);
        ar.Write(packed.data(), 1, u32(packed.size()));
        u32 tail = 0x7A11;
        ar.Serialize(tail);
    });
}
}
