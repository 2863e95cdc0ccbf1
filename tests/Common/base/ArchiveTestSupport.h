#pragma once
// Helpers of the archive tests: archives over memory, a host-file file system, and a recorder
// of the reports made through the dialogs.

#include <cstdio>
#include <string>
#include <vector>

#include "Common/base/Archive.h"
#include "Common/base/ArchiveStream.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/FileIO.h"

typedef std::vector<u8> Bytes;

// Records the text of every report while it lives.
class DialogRecorder
{
public:
    DialogRecorder() : m_previous(SetDialogHook(&Record)) { Texts().clear(); }
    ~DialogRecorder() { SetDialogHook(m_previous); }
    static std::vector<std::string>& Texts()
    {
        static std::vector<std::string> texts;
        return texts;
    }
    bool Saw(const std::string& text) const
    {
        for (const std::string& t : Texts())
            if (t == text)
                return true;
        return false;
    }
    bool Quiet() const { return Texts().empty(); }

private:
    static void Record(DialogKind, const char* text, const char*, int) { Texts().push_back(text); }
    DialogHook m_previous;
};

// Writes through fn into an archive over memory and returns the bytes written.
template <class Fn>
Bytes WriteArchive(u32 flags, u32 magic, const u16* versions, Fn fn)
{
    Bytes buffer(1 << 16);
    MemoryArchiveStream stream(buffer.data(), u32(buffer.size()));
    Archive ar;
    if (!ar.Open(&stream, flags | Archive::Writing, magic, versions))
        return {};
    fn(ar);
    const u32 size = ar.m_dwBytesSoFar;
    ar.Close();
    buffer.resize(size);
    return buffer;
}

// An archive reading bytes from memory.
class MemoryReader
{
public:
    explicit MemoryReader(const Bytes& bytes) : m_bytes(bytes), m_stream(m_bytes.data(), u32(m_bytes.size())) {}
    bool Open(u32 flags, u32 magic, const u16* versions) { return m_archive.Open(&m_stream, flags, magic, versions); }
    Archive& operator*() { return m_archive; }
    Archive* operator->() { return &m_archive; }

private:
    Bytes m_bytes;
    MemoryArchiveStream m_stream;
    Archive m_archive;
};

// A file system over host files in the working folder (handles are FILE* values).
class HostFileSystem : public FileSystem
{
public:
    FSRESULT Initialize() override { return FS_OK; }
    FSRESULT GetAlignments(const char*, unsigned long& a, unsigned long& b, unsigned long& c) override
    {
        a = 4;
        b = 32;
        c = 4096;
        return FS_OK;
    }
    FSRESULT Open(const char* path, unsigned long flags, long& handle, unsigned long* size) override
    {
        FILE* f = std::fopen(path, flags == 3 ? "w+b" : "rb");
        if (!f)
            return FS_E_FAIL;
        std::fseek(f, 0, SEEK_END);
        if (size)
            *size = (unsigned long)std::ftell(f);
        handle = reinterpret_cast<long>(f);
        return FS_OK;
    }
    FSRESULT Close(long handle) override { return std::fclose(File(handle)) == 0 ? FS_OK : FS_E_FAIL; }
    FSRESULT Read(long handle, void* buffer, int count) override
    {
        return FSRESULT(std::fread(buffer, 1, size_t(count), File(handle)));
    }
    FSRESULT Write(long handle, const void* data, int count) override
    {
        return FSRESULT(std::fwrite(data, 1, size_t(count), File(handle)));
    }
    FSRESULT Seek(long handle, int offset, int origin) override
    {
        return std::fseek(File(handle), offset, origin) == 0 ? FS_OK : FS_E_FAIL;
    }
    FSRESULT SeekAndRead(long handle, unsigned long offset, void* buffer, int count) override
    {
        return Seek(handle, int(offset), SEEK_SET) == FS_OK ? Read(handle, buffer, count) : FS_E_FAIL;
    }
    FSRESULT SeekAndWrite(long handle, unsigned long offset, const void* data, int count) override
    {
        return Seek(handle, int(offset), SEEK_SET) == FS_OK ? Write(handle, data, count) : FS_E_FAIL;
    }
    FSRESULT Size(const char*, unsigned long&) override { return FS_E_NOTIMPL; }
    FSRESULT LogOutput(const char*) override { return FS_OK; }
    bool EnumFiles(const char*, bool, FileEnumCallback, void*, bool) override { return false; }
    FSRESULT FixupFilename(char*, const char*) override { return FS_E_NOTIMPL; }
    FSRESULT AllocFileBuffer(long, unsigned long, void*&) override { return FS_E_NOTIMPL; }

private:
    static FILE* File(long handle) { return reinterpret_cast<FILE*>(handle); }
};

// Installs a HostFileSystem for the life of a test.
class HostFiles
{
public:
    HostFiles() : m_previous(FileIO::pFileSystem) { FileIO::pFileSystem = &m_fs; }
    ~HostFiles() { FileIO::pFileSystem = m_previous; }
    static void Put(const char* path, const Bytes& bytes)
    {
        FILE* f = std::fopen(path, "wb");
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    static Bytes Get(const char* path)
    {
        Bytes bytes;
        if (FILE* f = std::fopen(path, "rb"))
        {
            int c;
            while ((c = std::fgetc(f)) != EOF)
                bytes.push_back(u8(c));
            std::fclose(f);
        }
        return bytes;
    }

private:
    HostFileSystem m_fs;
    FileSystem* m_previous;
};

constexpr u32 kGame = ArchiveMagic("GAME");
// The magic of a game level.
constexpr u32 kLevelMagic = ArchiveMagic("GCXR");
// A word written after a record, read back to show that the reader took exactly its bytes.
constexpr u32 kNextTag = 0x4E455854;

// The body of an archive written over memory: what follows its 12-byte chunk header.
inline Bytes ChunkBody(const Bytes& archive)
{
    return Bytes(archive.begin() + 12, archive.end());
}
inline const u16 kTestVersions[] = {19, 18, 1, 0};

// A "GAME" chunk written through fn.
template <class Fn>
Bytes WriteGameChunk(Fn fn)
{
    return WriteArchive(0, kGame, kTestVersions, fn);
}

// Reads an archive of that magic and versions with fn; true when it closed without failing.
template <class Fn>
bool ReadArchive(const Bytes& bytes, u32 magic, const u16* versions, Fn fn, u32 flags = 0)
{
    MemoryReader reader(bytes);
    if (!reader.Open(flags, magic, versions))
        return false;
    fn(*reader);
    return reader->Close();
}

// Reads a "GAME" chunk with fn; true when the archive closed without failing.
template <class Fn>
bool ReadGameChunk(const Bytes& bytes, Fn fn)
{
    return ReadArchive(bytes, kGame, kTestVersions, fn);
}
