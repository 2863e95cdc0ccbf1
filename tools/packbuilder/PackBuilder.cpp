/*
 * Lays out and writes a resource pack through Archive. PlanRoot lower-cases, sorts and front-codes
 * each root's entries. WritePack then sums every record's size to learn where the payloads start
 * and gives each entry its absolute location. Last it writes the flags, the chained root records,
 * a zero end word and the payloads, in that order. The sizes must match what WriteRoot emits,
 * because every offset is computed before anything is written.
 */
#include "tools/packbuilder/PackBuilder.h"

#include <algorithm>
#include <map>
#include <zlib.h>

#include "Common/base/Archive.h"
#include "Common/base/ArchiveVersions.h"

namespace
{
constexpr std::size_t kMaxName = 259;      // characters of a full name
constexpr std::size_t kMaxDrop = 254;      // a drop count of 255 ends a directory
constexpr std::size_t kMaxExtensions = 127; // end bytes 0x81 to 0xFF
constexpr u32 kCompressed = 0x1;
constexpr u8 kEndOfDirectory = 0xFF;
constexpr u8 kNoExtension = 0x80;
constexpr u32 kFirstRoot = 16; // after the chunk header and the pack flags

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

bool StorableText(const std::string& text)
{
    // Only bytes 0x01 to 0x7F pass: the top bit marks the last character of a stored extension,
    // and the root name is written with a terminating 0.
    return std::all_of(text.begin(), text.end(), [](char c) { return c > 0 && u8(c) < 0x80; });
}

// One directory entry as it is stored.
struct Entry
{
    std::string name;
    const std::string* payload;
    u8 drop;
    std::string stemTail; // the characters added to the stem
    u8 end;               // 0x80 no extension, 0x81 + i extension i
    std::string newExtension;
    u32 location;
    u32 size;

    // Drop byte, stem tail, end byte, new extension, then the location and size words: tail "b"
    // with new extension "dds" takes 1 + 1 + 1 + 3 + 8 = 14 bytes.
    u32 StoredSize() const { return u32(1 + stemTail.size() + 1 + newExtension.size() + 8); }
};

struct Root
{
    std::string name;
    std::vector<Entry> entries;

    u32 DirectorySize() const
    {
        // Starts at 1 for the 0xFF byte that ends the directory.
        u32 size = 1;
        for (const Entry& e : entries)
            size += e.StoredSize();
        return size;
    }
    u32 RecordSize() const { return u32(4 + 2 + name.size() + 1) + DirectorySize(); }
};

std::size_t CommonPrefix(const std::string& a, const std::string& b)
{
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n])
        ++n;
    return n;
}

// Sorts the entries and works out their front coding.
bool PlanRoot(const PackRoot& source, Root& root, std::string& error)
{
    root.name = Lower(source.name);
    if (!StorableText(root.name) || root.name.size() > kMaxName)
        return error = "bad root name \"" + source.name + "\"", false;
    for (const PackEntry& e : source.entries)
        root.entries.push_back({Lower(e.name), &e.bytes, 0, {}, kNoExtension, {}, 0, 0});
    std::sort(root.entries.begin(), root.entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    std::map<std::string, int> extensions;
    std::string stem;
    for (std::size_t i = 0; i < root.entries.size(); ++i)
    {
        Entry& e = root.entries[i];
        const std::string where = "\"" + e.name + "\" in \"" + root.name + "\": ";
        // Duplicates lie next to each other after the sort, so comparing with the previous name
        // finds them; names differing only in case clash once lowered.
        if (i > 0 && e.name == root.entries[i - 1].name)
            return error = where + "two entries of this name", false;
        // A name ending in '.' would have an empty extension, which WriteRoot writes no bytes for.
        if (e.name.empty() || !StorableText(e.name) || e.name.size() > kMaxName || e.name.back() == '.')
            return error = where + "name cannot be stored", false;
        const std::size_t dot = e.name.rfind('.');
        const std::string newStem = e.name.substr(0, dot);
        // After "ab.dds" the stem is "ab"; for "ac.txt" kept is 1, so drop is 1 and stemTail is
        // "c". A name without a dot keeps all of itself as its stem.
        const std::size_t kept = CommonPrefix(stem, newStem);
        if (stem.size() - kept > kMaxDrop)
            return error = where + "name stem too long", false;
        e.drop = u8(stem.size() - kept);
        e.stemTail = newStem.substr(kept);
        stem = newStem;
        if (dot == std::string::npos)
            continue;
        const std::string extension = e.name.substr(dot + 1);
        auto known = extensions.find(extension);
        if (known == extensions.end())
        {
            if (extensions.size() == kMaxExtensions)
                return error = where + "too many extensions in one root", false;
            // Extensions are numbered in order of first appearance. Only the first entry using one
            // stores its text; later ones use end byte 0x81 + index. "txt" seen first gives 0x81,
            // "dds" next gives 0x82.
            known = extensions.emplace(extension, int(extensions.size())).first;
            e.newExtension = extension;
        }
        e.end = u8(0x81 + known->second);
    }
    return true;
}

void WriteBytes(Archive& ar, const std::string& bytes)
{
    ar.Write(bytes.data(), 1, u32(bytes.size()));
}

void WriteRoot(Archive& ar, const Root& root, u32 next)
{
    u16 length = u16(root.name.size() + 1);
    ar.Serialize(next);
    ar.Serialize(length);
    ar.Write(root.name.c_str(), 1, length);
    // Each entry is copied, so marking the extension's last byte with 0x80 leaves the planned root
    // unchanged.
    for (Entry e : root.entries)
    {
        ar.Serialize(e.drop);
        WriteBytes(ar, e.stemTail);
        ar.Serialize(e.end);
        if (!e.newExtension.empty())
        {
            e.newExtension.back() = char(e.newExtension.back() | 0x80);
            WriteBytes(ar, e.newExtension);
        }
        ar.Serialize(e.location);
        ar.Serialize(e.size);
    }
    u8 end = kEndOfDirectory;
    ar.Serialize(end);
}

bool Deflate(const std::string& bytes, std::string& out)
{
    // compressBound gives the worst-case output size; the buffer is then cut to what compress2
    // produced.
    uLongf size = compressBound(uLong(bytes.size()));
    out.resize(size);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                  uLong(bytes.size()), Z_BEST_COMPRESSION) != Z_OK)
        return false;
    out.resize(size);
    return true;
}
}

bool WritePack(const char* path, const std::vector<PackRoot>& sources, bool compress, std::string& error)
{
    std::vector<Root> roots(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (!PlanRoot(sources[i], roots[i], error))
            return false;

    // Directories first, then the chain's end word, then every payload.
    u64 position = kFirstRoot;
    for (const Root& root : roots)
        position += root.RecordSize();
    position += 4;
    std::vector<std::string> payloads;
    for (Root& root : roots)
        for (Entry& e : root.entries)
        {
            // An empty string is pushed even when not compressing, so payloads stays indexed in
            // entry order.
            payloads.emplace_back();
            if (compress && !Deflate(*e.payload, payloads.back()))
                return error = "cannot compress \"" + e.name + "\"", false;
            const std::string& stored = compress ? payloads.back() : *e.payload;
            e.location = u32(position);
            e.size = u32(e.payload->size());
            position += stored.size();
            // position is 64-bit, so a total past 4 GiB is caught before it would wrap in the u32
            // location.
            if (position > 0xFFFFFFFFu || e.payload->size() > 0xFFFFFFFFu)
                return error = "pack larger than 4 GiB", false;
        }

    Archive ar;
    if (!ar.Open(path, Archive::Writing | Archive::ResourceArchive, ArchiveMagic("RSRC"), ResourceFileVersions))
        return error = std::string("cannot write ") + path, false;
    u32 flags = compress ? kCompressed : 0;
    ar.Serialize(flags);
    u32 next = kFirstRoot;
    for (const Root& root : roots)
    {
        // Each record's next word is the offset just past that record; after the last root, this
        // is the chain's end word.
        next += root.RecordSize();
        WriteRoot(ar, root, next);
    }
    u32 endOfChain = 0;
    ar.Serialize(endOfChain);
    std::size_t i = 0;
    for (const Root& root : roots)
        for (const Entry& e : root.entries)
            WriteBytes(ar, compress ? payloads[i++] : *e.payload);
    if (!ar.Close())
        return error = std::string("cannot write ") + path, false;
    return true;
}
