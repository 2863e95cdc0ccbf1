#pragma once
// The host's own files as the engine's file system, for authoring tools: paths are host paths,
// with the engine's '\\' taken as the folder separator, and files can be written (the disc file
// system of the game is read-only).

#include "Common/base/FileIO.h"

class HostFileSystem : public FileSystem
{
public:
    FSRESULT Initialize() override;
    FSRESULT GetAlignments(const char* path, unsigned long& a, unsigned long& b, unsigned long& c) override;
    // Flags with 0x1 or 0x2 open for writing, creating the file or emptying it.
    FSRESULT Open(const char* path, unsigned long flags, long& handle, unsigned long* size) override;
    FSRESULT Close(long handle) override;
    FSRESULT Read(long handle, void* buffer, int count) override;
    FSRESULT Write(long handle, const void* data, int count) override;
    FSRESULT Seek(long handle, int offset, int origin) override;
    FSRESULT SeekAndRead(long handle, unsigned long offset, void* buffer, int count) override;
    FSRESULT SeekAndWrite(long handle, unsigned long offset, const void* data, int count) override;
    FSRESULT Size(const char* path, unsigned long& size) override;
    FSRESULT LogOutput(const char* text) override;
    // The tools list folders themselves: this lists nothing.
    bool EnumFiles(const char* path, bool recurse, FileEnumCallback callback, void* data, bool directories) override;
    FSRESULT FixupFilename(char* out, const char* in) override;
    FSRESULT AllocFileBuffer(long handle, unsigned long size, void*& buffer) override;
};
