#include "Common/effects/WaveHeader.h"

#include "Common/base/Archive.h"
#include "Common/base/ArchiveSkip.h"

namespace
{
constexpr u32 kTagBytes = 4;
constexpr u32 kChunkHeaderBytes = 8; // a tag and a size
constexpr u32 kFormatBytes = 16;     // the fields of the format chunk every WAV file has

// A chunk tag as it lies in the file (its first character in the lowest byte).
constexpr u32 Tag(const char (&text)[5])
{
    return u32(u8(text[0])) | u32(u8(text[1])) << 8 | u32(u8(text[2])) << 16 | u32(u8(text[3])) << 24;
}
}

const char* WaveHeader::Read(Archive& ar, u32 size)
{
    if (size == 0)
        return "it is empty";
    u32 riff = 0, riffBytes = 0, form = 0;
    ar.Serialize(riff);
    ar.Serialize(riffBytes);
    ar.Serialize(form);
    if (ar.IsFailed() || size < kChunkHeaderBytes + kTagBytes)
        return "it is cut short";
    if (riff != Tag("RIFF") || form != Tag("WAVE"))
        return "it is not a WAV file";
    if (riffBytes < kTagBytes || riffBytes > size - kChunkHeaderBytes)
        return "it is cut short";
    // Where the chunks are read up to, from the start of the file.
    const u32 end = kChunkHeaderBytes + riffBytes;
    u32 at = kChunkHeaderBytes + kTagBytes;
    bool format = false;
    while (end - at >= kChunkHeaderBytes)
    {
        u32 tag = 0, bytes = 0;
        ar.Serialize(tag);
        ar.Serialize(bytes);
        at += kChunkHeaderBytes;
        if (bytes > end - at)
            return "a chunk in it runs past its end";
        if (tag == Tag("data"))
        {
            if (!format)
                return "its data comes before its format";
            m_dwDataBytes = bytes;
            return ar.IsFailed() ? "it is cut short" : nullptr;
        }
        u32 read = 0;
        if (tag == Tag("fmt "))
        {
            if (format || bytes < kFormatBytes)
                return "its format chunk is damaged";
            u32 byteRate = 0;
            ar.Serialize(m_nFormat);
            ar.Serialize(m_nChannels);
            ar.Serialize(m_nRate);
            ar.Serialize(byteRate);
            ar.Serialize(m_nBlockAlign);
            ar.Serialize(m_nBits);
            if (m_nChannels == 0 || m_nRate == 0 || m_nBlockAlign == 0)
                return "its format chunk is damaged";
            format = true;
            read = kFormatBytes;
        }
        // A chunk of an odd size is followed by a pad byte, unless it ends the file.
        const u32 padded = bytes + (bytes & 1u) <= end - at ? bytes + (bytes & 1u) : bytes;
        SkipBytes(ar, padded - read);
        at += padded;
        if (ar.IsFailed())
            return "it is cut short";
    }
    return format ? "it has no sound data" : "it has no format chunk";
}
