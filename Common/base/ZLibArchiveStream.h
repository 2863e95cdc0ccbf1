#pragma once
// ZLibArchiveStream: a filter that inflates zlib-wrapped data (15-bit window) read strictly
// forward from the stream beneath it. Pushed over a stream by Archive::PushStream and popped when
// the archive closes; popping reports the first byte after the compressed data consumed.
// Compressing is refused on this platform.

#include "Common/base/ArchiveStream.h"

struct z_stream_s;

class ZLibArchiveStream : public ArchiveStream
{
public:
    ZLibArchiveStream(bool bCompress, u32 outputSize);
    ~ZLibArchiveStream() override;

    ArchiveStream* SetNextStream(ArchiveStream* next, u32& position) override;
    // Only Seek_NextBuffer: the next run of inflated bytes.
    bool Seek(u32 position, u8*& buffer, u32& left) override;
    u32 BytesLeft(const u8* cursor) const override;

private:
    bool Inflate(u8*& buffer, u32& left);

    ArchiveStream* m_pArchiveStream;
    z_stream_s* m_pZStream;
    u8* m_pOutput;
    u32 m_dwOutputSize;
    u32 m_dwProduced; // bytes of the output buffer produced by the last inflate
    u8* m_pBufCur;
    u32 m_dwBufferLeft;
    u8 m_bCompress;
    u8 m_bInflating; // the inflate state is initialised and not yet ended
};
