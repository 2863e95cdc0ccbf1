#pragma once
// Writes a resource pack: chunk "RSRC" version 4 with named roots, each a front-coded directory
// of its entries, and the entries' bytes, stored as they are or compressed with zlib.

#include <string>
#include <vector>

struct PackEntry
{
    std::string name;  // file name without folder
    std::string bytes; // the resource's bytes as the engine reads them
};

struct PackRoot
{
    std::string name; // the folder under the data root, as "Graphics\Textures\GC"
    std::vector<PackEntry> entries;
};

// Writes the pack through the installed file system. Names are stored in lower case, entries in
// ascending byte order. False, with the reason in error, when a name cannot be stored (a
// character outside 0x01-0x7F, a name longer than 259 characters, a name stem longer than 254,
// a name ending in '.', two entries of one name, more than 127 extensions in a root) or the file
// cannot be written.
bool WritePack(const char* path, const std::vector<PackRoot>& roots, bool compress, std::string& error);
