#pragma once
// FileArchiveStream: a file of the installed file system, lent to the archive one aligned block
// at a time (or as one mapped buffer where the file system can map the file). A written block is
// stored when the stream moves away from it.

#include "Common/base/ArchiveStream.h"

class FileArchiveStream : public ArchiveStream
{
public:
    FileArchiveStream(const char* fileName, bool bWrite, u32 blockSize);
    ~FileArchiveStream() override;

    bool IsValid() const override { return m_hFile != 0; }
    bool Seek(u32 position, u8*& buffer, u32& left) override;
    u32 BytesLeft(const u8* cursor) const override;

private:
    static constexpr u32 kNoBlock = 0xFFFFFFFF;

    bool SeekMapped(u32 position, u8*& buffer, u32& left);
    bool StoreBlock(const u8* cursor);
    bool LoadBlock(u32 blockPos, u32& available);
    u32 Position(const u8* cursor) const;

    long m_hFile;
    u32 m_dwFileSize;
    u8* m_pAlloc;
    u8* m_pBuffer;
    u32 m_dwBlockPos;
    u32 m_dwBlockSize; // 0 when the whole file is mapped
    u8 m_bWrite;
};
