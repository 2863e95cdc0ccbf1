#pragma once
// Stand-in for the console's disc library. A host folder stands for the read-only disc: when it is
// set, the folder's tree is indexed once, so every file and folder has a stable entry number.
// Disc paths use '/' and are taken from the disc's root; names match without regard to letter
// case, folders list their entries in a fixed sorted order, and no path reaches outside the
// folder ("..", host paths and symbolic links that lead out of it find nothing).

#include <cstdint>

// Priority of the engine's reads and seeks.
constexpr std::int32_t DVD_PRIO_DEFAULT = 2;

// Result of a failed read or seek.
constexpr std::int32_t DVD_RESULT_FATAL_ERROR = -1;

// An open disc file.
struct DVDFileInfo
{
    std::int32_t entryNum;
    std::uint32_t length; // bytes
    int hostFile;         // the open host file; -1 when closed
};

// An open disc folder and how far its listing has gone.
struct DVDDir
{
    std::int32_t entryNum;
    std::uint32_t next; // index of the next entry to list
};

struct DVDDirEntry
{
    std::int32_t entryNum;
    bool isDir;
    const char* name; // valid until the disc is set again
};

// Makes hostFolder the disc and indexes its tree (again, when called a second time). False when
// the folder cannot be read; the disc is then empty.
bool DVDSetRoot(const char* hostFolder);
// How many reads have gone to the disc since start, so tests can see what reaches it.
std::uint32_t DVDGetReadCount();

// The entry number of a file or folder, or -1 when the disc holds no such path.
std::int32_t DVDConvertPathToEntrynum(const char* path);
// Opens the file with that entry number; false for a folder or an unknown entry.
bool DVDFastOpen(std::int32_t entryNum, DVDFileInfo* file);
// Reads up to length bytes at offset into buffer (32-byte aligned; length a multiple of 32,
// offset of 4). Returns the bytes read, which is fewer near the end of the file and 0 at or past
// it, or DVD_RESULT_FATAL_ERROR for a bad argument or a failed read.
std::int32_t DVDReadPrio(DVDFileInfo* file, void* buffer, std::int32_t length, std::int32_t offset, std::int32_t prio);
// Moves the head to offset (a multiple of 4, at most the file's length): 0, or
// DVD_RESULT_FATAL_ERROR.
std::int32_t DVDSeekPrio(DVDFileInfo* file, std::int32_t offset, std::int32_t prio);
bool DVDClose(DVDFileInfo* file);

// Folder listing: open, read one entry per call (false once all are listed), close.
bool DVDOpenDir(const char* path, DVDDir* dir);
bool DVDReadDir(DVDDir* dir, DVDDirEntry* entry);
bool DVDCloseDir(DVDDir* dir);
