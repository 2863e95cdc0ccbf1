#pragma once
// Damage done to one entry of a compressed resource pack as the pack builder writes it (chunk
// "RSRC", tools/packbuilder/PackBuilder.h): the entry's bytes are inflated, damaged and deflated
// again, and every payload is laid out anew behind the unchanged directories, each entry's
// location moved to match. For the tests that run the program on a damaged copy of the sample
// data set.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace packdamage
{
// An entry of the pack: its path ("root\name", lower case as stored), where its location word
// lies in the pack, and its location and size (the inflated size).
struct Entry
{
    std::string path;
    std::size_t field;
    std::uint32_t location;
    std::uint32_t size;
};

inline std::uint32_t Word(const std::string& pack, std::size_t at)
{
    std::uint32_t value = 0;
    if (at + 4 <= pack.size())
        std::memcpy(&value, pack.data() + at, 4);
    return value;
}

// The next entry of a root's front-coded directory from at; false at its end or when it does not
// decode.
inline bool NextEntry(const std::string& pack, std::size_t& at, std::string& stem, std::vector<std::string>& extensions,
                      Entry& entry)
{
    const auto byte = [&pack, &at]() { return at < pack.size() ? std::uint8_t(pack[at++]) : std::uint8_t(0); };
    const std::uint8_t drop = byte();
    if (drop == 0xFF || drop > stem.size())
        return false;
    stem.resize(stem.size() - drop);
    std::uint8_t c = byte();
    for (; c && c < 0x80; c = byte())
        stem += char(c);
    std::string name = stem;
    if (c > 0x80)
    {
        const std::size_t extension = c - 0x81u;
        if (extension == extensions.size())
        {
            extensions.emplace_back();
            do
                extensions.back() += char((c = byte()) & 0x7F);
            while (c && !(c & 0x80));
        }
        if (extension >= extensions.size())
            return false;
        name += "." + extensions[extension];
    }
    entry.path = name;
    entry.field = at;
    entry.location = Word(pack, at);
    entry.size = Word(pack, at + 4);
    at += 8;
    return c != 0 && at <= pack.size();
}

// The entries of every root of the pack; false when its directories do not decode.
inline bool Entries(const std::string& pack, std::vector<Entry>& entries)
{
    constexpr std::size_t kFirstRoot = 16; // after the chunk header and the pack flags
    for (std::size_t record = kFirstRoot; record + 6 <= pack.size();)
    {
        const std::uint32_t next = Word(pack, record);
        if (next == 0)
            return true;
        const std::size_t length = std::uint8_t(pack[record + 4]) | std::size_t(std::uint8_t(pack[record + 5])) << 8;
        if (length == 0 || next <= record || record + 6 + length > pack.size())
            return false;
        const std::string root(pack.data() + record + 6, length - 1);
        std::size_t at = record + 6 + length;
        std::string stem;
        std::vector<std::string> extensions;
        for (Entry entry; NextEntry(pack, at, stem, extensions, entry);)
            entries.push_back({root + "\\" + entry.path, entry.field, entry.location, entry.size});
        record = next;
    }
    return false;
}

// Passes the bytes of the entry at path through damage and writes the pack anew; false when the
// pack is not a compressed one the builder wrote or has no such entry.
template <typename Damage>
bool DamageEntry(std::string& pack, const std::string& path, Damage damage)
{
    std::vector<Entry> entries;
    if (pack.size() < 16 || !(Word(pack, 12) & 1) || !Entries(pack, entries) || entries.empty())
        return false;
    std::size_t first = pack.size();
    for (const Entry& e : entries)
        first = std::min<std::size_t>(first, e.location);
    std::string out = pack.substr(0, first);
    bool found = false;
    for (const Entry& e : entries)
    {
        std::string bytes(e.size, '\0');
        uLongf size = e.size;
        uLong stored = uLong(pack.size() - std::min<std::size_t>(e.location, pack.size()));
        if (uncompress2(reinterpret_cast<Bytef*>(bytes.data()), &size,
                        reinterpret_cast<const Bytef*>(pack.data() + e.location), &stored) != Z_OK)
            return false;
        if (e.path == path)
        {
            damage(bytes);
            found = true;
        }
        std::string deflated(compressBound(uLong(bytes.size())), '\0');
        uLongf deflatedSize = uLongf(deflated.size());
        if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &deflatedSize,
                      reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()), Z_BEST_COMPRESSION) != Z_OK)
            return false;
        const std::uint32_t location = std::uint32_t(out.size());
        const std::uint32_t inflated = std::uint32_t(bytes.size());
        std::memcpy(out.data() + e.field, &location, 4);
        std::memcpy(out.data() + e.field + 4, &inflated, 4);
        out.append(deflated.data(), deflatedSize);
    }
    const std::uint32_t chunkSize = std::uint32_t(out.size() - 12);
    std::memcpy(out.data() + 8, &chunkSize, 4);
    pack = out;
    return found;
}
}
