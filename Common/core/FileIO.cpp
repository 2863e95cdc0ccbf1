/*
 * Holds the single process-wide file system: Init stores it and starts it, and Cleanup deletes it
 * and clears the pointer.
 */
#include "Common/core/FileIO.h"

FileSystem* FileIO::pFileSystem = nullptr;

FSRESULT FileSystem::Map(long, void*&, unsigned long&)
{
    // The base file system does not support mapping.
    return FS_E_NOTIMPL;
}

FSRESULT FileIO::Init(FileSystem* fileSystem)
{
    pFileSystem = fileSystem;
    return fileSystem ? fileSystem->Initialize() : FS_E_INVALIDARG;
}

void FileIO::Cleanup()
{
    delete pFileSystem;
    pFileSystem = nullptr;
}
