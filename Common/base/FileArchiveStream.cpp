/*
 * Gives an archive a byte stream over one file, either as a mapped whole or through one aligned
 * block buffer. Reads try mapping first. Writes, and reads that cannot map, use a block at least
 * as large as the request and the file system's alignments, rounded up to a power of two. Seek
 * hands the caller a cursor and a count of bytes left, writing the current block back before
 * loading the next. Position and BytesLeft turn a cursor into a file offset, so cursors must point
 * into the current buffer.
 */
#include "Common/base/FileArchiveStream.h"

#include "Common/base/Archive.h"
#include "Common/base/FileIO.h"
#include "Common/base/LogStream.h"
#include "Common/base/Memory.h"

namespace
{
constexpr unsigned long kOpenRead = 0;
constexpr unsigned long kOpenWrite = 3;

u32 PowerOfTwoAtLeast(u32 n)
{
    u32 p = 1;
    // The cap at 0x80000000 keeps p from overflowing to zero; any larger request gets 0x80000000.
    while (p < n && p < 0x80000000u)
        p <<= 1;
    return p;
}
}

FileArchiveStream::FileArchiveStream(const char* fileName, bool bWrite, u32 blockSize)
    : m_hFile(0), m_dwFileSize(0), m_pAlloc(nullptr), m_pBuffer(nullptr), m_dwBlockPos(kNoBlock),
      m_dwBlockSize(0), m_bWrite(bWrite)
{
    FileSystem* fs = FileIO::pFileSystem;
    long handle = 0;
    unsigned long size = 0;
    // A missing file system or a zero handle counts as failure, and m_hFile then stays 0.
    if (!fs || FS_FAILED(fs->Open(fileName, bWrite ? kOpenWrite : kOpenRead, handle, &size)) || handle == 0)
    {
        Archive::L_ArchiveLog << "FileArchiveStream: Failed to open " << '"' << fileName << '"' << " for "
                              << (bWrite ? "writing" : "reading") << endl;
        return;
    }
    m_hFile = handle;
    m_dwFileSize = u32(size);
    void* mapped = nullptr;
    unsigned long mappedSize = 0;
    // A mapped file takes the mapped size as its length, and m_dwBlockSize stays 0, which the
    // other methods use to recognize the mapped case.
    if (!bWrite && !FS_FAILED(fs->Map(handle, mapped, mappedSize)) && mapped)
    {
        m_pBuffer = static_cast<u8*>(mapped);
        m_dwFileSize = u32(mappedSize);
        return;
    }
    // 4096 stands for each alignment the file system leaves unchanged; only the second and third
    // alignments affect the block size.
    unsigned long a = 4096, b = 4096, c = 4096;
    fs->GetAlignments(fileName, a, b, c);
    u32 block = blockSize;
    block = u32(b) > block ? u32(b) : block;
    block = u32(c) > block ? u32(c) : block;
    m_dwBlockSize = PowerOfTwoAtLeast(block);
    // Allocating 2 * size - 1 bytes always leaves room for one block-aligned run of size bytes.
    // Example: with size 4096 at address 0x1001, the buffer aligns to 0x2000 and ends at 0x3000,
    // which is 0x1001 + 8191.
    m_pAlloc = static_cast<u8*>(S_Mem::Alloc(2 * m_dwBlockSize - 1, false));
    if (!m_pAlloc)
    {
        fs->Close(m_hFile);
        m_hFile = 0;
        return;
    }
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(m_pAlloc) + m_dwBlockSize - 1) & ~uintptr_t(m_dwBlockSize - 1);
    m_pBuffer = reinterpret_cast<u8*>(aligned);
}

FileArchiveStream::~FileArchiveStream()
{
    S_Mem::Free(m_pAlloc);
    if (m_hFile && FileIO::pFileSystem)
        FileIO::pFileSystem->Close(m_hFile);
}

u32 FileArchiveStream::Position(const u8* cursor) const
{
    if (m_dwBlockSize == 0)
        return u32(cursor - m_pBuffer);
    // Before any block has been loaded, every cursor counts as offset 0.
    return m_dwBlockPos == kNoBlock ? 0 : m_dwBlockPos + u32(cursor - m_pBuffer);
}

u32 FileArchiveStream::BytesLeft(const u8* cursor) const
{
    const u32 position = cursor ? Position(cursor) : 0;
    // Clamped so that a cursor past the file's end gives 0 instead of wrapping around.
    return position < m_dwFileSize ? m_dwFileSize - position : 0;
}

bool FileArchiveStream::StoreBlock(const u8* cursor)
{
    // Only a block at or beyond the start of the file's last whole block can extend the file.
    // Example: with 4096-byte blocks and a file size of 5000, a cursor 1200 bytes into the block
    // at 4096 grows the size to 5296.
    if (m_dwBlockPos >= m_dwFileSize / m_dwBlockSize * m_dwBlockSize)
    {
        const u32 end = m_dwBlockPos + u32(cursor - m_pBuffer);
        if (end > m_dwFileSize)
            m_dwFileSize = end;
    }
    if (m_dwFileSize <= m_dwBlockPos)
        return true;
    const u32 inFile = m_dwFileSize - m_dwBlockPos;
    // Writes only the part of the block that lies inside the file, so the final block is not
    // padded to full size.
    const u32 count = m_dwBlockSize < inFile ? m_dwBlockSize : inFile;
    return !FS_FAILED(FileIO::pFileSystem->SeekAndWrite(m_hFile, m_dwBlockPos, m_pBuffer, int(count)));
}

bool FileArchiveStream::LoadBlock(u32 blockPos, u32& available)
{
    available = 0;
    if (blockPos < m_dwFileSize)
    {
        const u32 inFile = m_dwFileSize - blockPos;
        available = m_dwBlockSize < inFile ? m_dwBlockSize : inFile;
    }
    // A block already in the buffer is not read again.
    if (blockPos != m_dwBlockPos)
    {
        m_dwBlockPos = blockPos;
        if (available)
        {
            const FSRESULT read = FileIO::pFileSystem->SeekAndRead(m_hFile, blockPos, m_pBuffer, int(available));
            if (FS_FAILED(read))
            {
                m_dwBlockPos = kNoBlock;
                return false;
            }
            // A file that came up short ends where its bytes end.
            available = u32(read);
        }
    }
    // A writer may fill the whole block past the file's end; StoreBlock later grows the file size
    // to match.
    if (m_bWrite)
        available = m_dwBlockSize;
    return true;
}

bool FileArchiveStream::Seek(u32 position, u8*& buffer, u32& left)
{
    if (!IsValid())
        return false;
    // Seek_GetCurPos returns the cursor's file offset in left and moves nothing.
    if (position == Seek_GetCurPos)
    {
        left = Position(buffer);
        return true;
    }
    if (m_dwBlockSize == 0)
        return SeekMapped(position, buffer, left);
    if (m_dwBlockPos != kNoBlock)
    {
        if (position == Seek_NextBuffer)
            position = m_dwBlockPos + m_dwBlockSize;
        // The current block is written back before the buffer is reused, with the caller's cursor
        // marking how far it was filled.
        if (m_bWrite && buffer && !StoreBlock(buffer))
            return false;
    }
    else if (position == Seek_NextBuffer)
        position = 0;
    // Seek_ResetCur takes the target offset from left and forgets the current block, so LoadBlock
    // reads it again.
    if (position == Seek_ResetCur)
    {
        position = left;
        m_dwBlockPos = kNoBlock;
    }
    // The block size is a power of two, so masking gives the offset within its block. Example:
    // with 4096-byte blocks, position 5000 loads the block at 4096 and points 904 bytes into it.
    const u32 offset = position & (m_dwBlockSize - 1);
    u32 available;
    // Fails when the loaded block holds fewer bytes than the offset, which happens when reading at
    // a position past the file's end.
    if (!LoadBlock(position - offset, available) || available < offset)
        return false;
    buffer = m_pBuffer + offset;
    left = available - offset;
    return true;
}

bool FileArchiveStream::SeekMapped(u32 position, u8*& buffer, u32& left)
{
    // The whole file is one buffer: NextBuffer hands it out once.
    if (position == Seek_NextBuffer)
    {
        // m_dwBlockPos is set to 0 by the first seek, so a second NextBuffer reports the end.
        if (m_dwBlockPos != kNoBlock)
            return false;
        position = 0;
    }
    else if (position == Seek_ResetCur)
        position = left;
    // A position exactly at the end is allowed and gives an empty buffer.
    if (position > m_dwFileSize)
        return false;
    m_dwBlockPos = 0;
    buffer = m_pBuffer + position;
    left = m_dwFileSize - position;
    return true;
}
