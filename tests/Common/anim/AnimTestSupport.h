#pragma once
// Helpers of the animation tests: little-endian record bytes made by hand, records read from or
// written to a chunk of a chosen version, and a count of the engine's live heap blocks.

#include <gtest/gtest.h>

#include <cstring>

#include "Common/base/Memory.h"
#include "Common/math/Quat.h"
#include "tests/Common/base/ArchiveTestSupport.h"

namespace animtest
{
constexpr u32 kMagic = ArchiveMagic("TEST");
constexpr u32 kSentinel = 0x12345678;

// Record bytes, field by field.
class Rec
{
public:
    Rec& U8(u32 v) { return Put(u8(v)); }
    Rec& U16(u32 v) { return Put(u16(v)); }
    Rec& S16(s32 v) { return Put(s16(v)); }
    Rec& U32(u32 v) { return Put(v); }
    Rec& F32(f32 v) { return Put(v); }
    Rec& F32s(std::initializer_list<f32> values)
    {
        for (f32 v : values)
            F32(v);
        return *this;
    }
    Rec& Zeros(int n)
    {
        m_bytes.insert(m_bytes.end(), size_t(n), u8(0));
        return *this;
    }
    // A resource name: u32 length counting the zero, the bytes, the zero.
    Rec& Name(const char* text)
    {
        U32(u32(std::strlen(text) + 1));
        m_bytes.insert(m_bytes.end(), text, text + std::strlen(text) + 1);
        return *this;
    }
    Rec& Append(const Rec& other)
    {
        m_bytes.insert(m_bytes.end(), other.m_bytes.begin(), other.m_bytes.end());
        return *this;
    }
    const Bytes& bytes() const { return m_bytes; }

private:
    template <class T>
    Rec& Put(T v)
    {
        u8 raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        m_bytes.insert(m_bytes.end(), raw, raw + sizeof(T));
        return *this;
    }
    Bytes m_bytes;
};

// A chunk of the given version holding body and, after it, the sentinel.
inline Bytes ChunkOf(u16 version, const Bytes& body)
{
    const u16 versions[] = {version, 0};
    return WriteArchive(0, kMagic, versions, [&](Archive& ar) {
        ar.Write(body.data(), 1, u32(body.size()));
        u32 sentinel = kSentinel;
        ar.Serialize(sentinel);
    });
}

// What reading a record left: whether the archive failed and the word read after the record
// (the sentinel when the record was read exactly, 0 once the archive failed).
struct ReadResult
{
    bool failed;
    u32 after;
};

// Reads a chunk of the given version through fn.
template <class Fn>
ReadResult ReadChunk(u16 version, const Bytes& chunk, Fn fn)
{
    const u16 versions[] = {version, 0};
    MemoryReader reader(chunk);
    EXPECT_TRUE(reader.Open(0, kMagic, versions));
    fn(*reader);
    u32 after = 0;
    reader->Serialize(after);
    return {reader->IsFailed(), after};
}

// Reads hand-made record bytes of a chunk version through fn.
template <class Fn>
ReadResult ReadRecord(u16 version, const Rec& rec, Fn fn)
{
    return ReadChunk(version, ChunkOf(version, rec.bytes()), fn);
}

// Writes through fn into a chunk of the given version (followed by the sentinel).
template <class Fn>
Bytes WriteChunk(u16 version, Fn fn)
{
    const u16 versions[] = {version, 0};
    return WriteArchive(0, kMagic, versions, [&](Archive& ar) {
        fn(ar);
        u32 sentinel = kSentinel;
        ar.Serialize(sentinel);
    });
}

inline void ExpectVector(const Vector3& v, const Vector3& e)
{
    EXPECT_FLOAT_EQ(v.x, e.x);
    EXPECT_FLOAT_EQ(v.y, e.y);
    EXPECT_FLOAT_EQ(v.z, e.z);
}

inline void ExpectQuat(const Quat& q, const Quat& e, const char* what)
{
    EXPECT_NEAR(q.x, e.x, 1e-5f) << what;
    EXPECT_NEAR(q.y, e.y, 1e-5f) << what;
    EXPECT_NEAR(q.z, e.z, 1e-5f) << what;
    EXPECT_NEAR(q.w, e.w, 1e-5f) << what;
}

inline bool Exactly(const ReadResult& r)
{
    return !r.failed && r.after == kSentinel;
}

// The engine heap blocks alive while it lives: Leaked() counts those made and not freed since.
class BlockCount
{
public:
    BlockCount() : m_start(S_Mem::Chunks.load()) {}
    int Leaked() const { return int(S_Mem::Chunks.load()) - int(m_start); }

private:
    u32 m_start;
};
}
