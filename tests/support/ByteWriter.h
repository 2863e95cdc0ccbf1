#pragma once
// Hand-made stored bytes for the reader tests: little-endian numbers, each of its own size, and
// chunks around a body.

#include <string>

#include "tests/Common/base/ArchiveTestSupport.h"

struct ByteWriter
{
    Bytes bytes;
    ByteWriter& U8(u8 v)
    {
        bytes.push_back(v);
        return *this;
    }
    ByteWriter& U16(u16 v) { return U8(u8(v)).U8(u8(v >> 8)); }
    ByteWriter& U32(u32 v) { return U16(u16(v)).U16(u16(v >> 16)); }
    ByteWriter& F32(f32 v)
    {
        u32 w;
        std::memcpy(&w, &v, 4);
        return U32(w);
    }
    ByteWriter& Raw(const Bytes& b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    // A zero-filled field of n bytes (old names and the like).
    ByteWriter& Zeros(size_t n)
    {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    // A fixed field of n bytes holding the text.
    ByteWriter& Text(const std::string& text, size_t n)
    {
        Bytes field(n, 0);
        std::memcpy(field.data(), text.data(), text.size() < n ? text.size() : n);
        return Raw(field);
    }
    // A stored string: u32 length counting the terminating zero, then the bytes and the zero.
    ByteWriter& String(const std::string& text)
    {
        U32(u32(text.size() + 1));
        return Raw(Bytes(text.begin(), text.end())).U8(0);
    }
    // A chunk header (format 2) and the body.
    ByteWriter& Chunk(u32 magic, u16 version, const Bytes& body)
    {
        return U32(magic).U16(version).U16(2).U32(u32(body.size())).Raw(body);
    }
};
