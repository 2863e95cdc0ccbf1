/*
 * Stores, loads and regroups texture coordinate records in one owned block: the offset table, then
 * the floats. Make is the only allocator, and Alloc, ReadTable and Compress all go through it.
 * Serialize reads either the old pair format or an offset table, which it checks against the block
 * size and layout. It then reads the floats, whole in game format or as a stored number of layers
 * per flat record, and flips v for records older than version 158. Compress builds a grouped copy
 * with shared duplicates, and SelectGroup publishes one group through statics that every set
 * shares.
 */
#include "Common/scene/TexCoordSet.h"

#include <cmath>
#include <cstring>

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"
#include "Common/scene/GeometryRecordSupport.h"

// Shared by every set; the last SelectGroup call decides what drawing reads.
f32* TexCoordSet::sm_pFastBase = nullptr;
int TexCoordSet::sm_nFastCount = 0;

namespace
{
// The versions at which the record changed: below the first, a count and (u, 1 - v) pairs; below
// the second, every stored v is 1 - v.
constexpr u16 kOffsetTableVersion = 24;
constexpr u16 kUprightVVersion = 158;
// The positions of the v coordinates within a record.
constexpr int kVPositions[] = {1, 4, 7, 10};
constexpr f32 kSameTolerance = 0.00001f;

bool SameFloats(const f32* a, const f32* b, int count)
{
    for (int i = 0; i < count; ++i)
        if (!(std::fabs(a[i] - b[i]) < kSameTolerance))
            return false;
    return true;
}
}

TexCoordSet::TexCoordSet() : m_Flags(0), m_pfData(nullptr), m_pBlock(nullptr), m_nOffsets(0) {}

TexCoordSet::~TexCoordSet()
{
    Free();
}

void TexCoordSet::Free()
{
    S_Mem::Free(m_pBlock);
    m_pBlock = nullptr;
    m_pfData = nullptr;
    m_nOffsets = 0;
}

bool TexCoordSet::Make(int m, u32 floats)
{
    Free();
    // m = 0 leaves no block, so FloatCount and FlatCount give 0.
    if (m == 0)
        return true;
    // Computed in 64 bits: m = 5 with 0x40000000 floats needs more than 4 GB and is refused, not
    // wrapped.
    const u64 bytes = (u64(m) + floats) * 4;
    if (bytes > 0xFFFFFFFFu)
        return false;
    m_pBlock = static_cast<u32*>(S_Mem::Alloc((unsigned long)bytes, true));
    if (!m_pBlock)
        return false;
    m_nOffsets = u16(m);
    // The floats start right after the m offsets; both kinds of entry are 4 bytes.
    m_pfData = reinterpret_cast<f32*>(m_pBlock + m);
    // Only the last offset is set; the others stay 0 from the zeroed allocation until a caller
    // such as Compress fills them.
    m_pBlock[m - 1] = floats;
    return true;
}

bool TexCoordSet::Alloc(int n)
{
    if (n <= 0)
        return Make(0, 0);
    // For example n = 3 gives the offsets {0, 33} and FlatCount 3.
    return Make(2, u32(n) * kFlatRecord);
}

bool TexCoordSet::Copy(int dst, const TexCoordSet* src, int srcIndex, int count)
{
    if (!src || count < 0 || dst < 0 || srcIndex < 0 || dst + count > FlatCount() || srcIndex + count > src->FlatCount())
        return false;
    // memmove, because src may be this set and the ranges may overlap.
    if (count)
        std::memmove(Record(dst), src->Record(srcIndex), size_t(count) * kFlatRecord * sizeof(f32));
    return true;
}

int TexCoordSet::GroupCount(int c) const
{
    if (!IsGrouped() || c < 1 || c > kMaxLayers)
        return 0;
    // For example, offsets {0, 6, 16, ...} give group 2 (16 - 6) / 5 = 2 records.
    return int((m_pBlock[c] - m_pBlock[c - 1]) / u32(RecordFloats(c)));
}

void TexCoordSet::SelectGroup(int c) const
{
    const bool valid = IsGrouped() && c >= 1 && c <= kMaxLayers;
    // An invalid choice clears both statics rather than leaving the previous group selected.
    sm_pFastBase = valid ? Group(c) : nullptr;
    sm_nFastCount = valid ? RecordFloats(c) : 0;
}

// ---- The record ----

void TexCoordSet::Serialize(Archive& ar)
{
    if (ar.IsLoading() && ar.Version() < kOffsetTableVersion)
    {
        SerializeOld(ar);
        return;
    }
    m_Flags.Serialize(ar);
    if (ar.IsLoading())
    {
        if (!ReadTable(ar))
        {
            Free();
            return;
        }
    }
    else
    {
        // The stored size counts the offsets and the floats in bytes, the same sum TableValid
        // checks on reading.
        u32 size = (m_nOffsets + FloatCount()) * 4;
        ar.Serialize(size);
        ar.Serialize(m_nOffsets);
        ar.Serialize(m_pBlock, 4, m_nOffsets);
    }
    SerializeFloats(ar);
    if (!CheckCoordinates(ar, m_pfData, FloatCount()))
        Free();
}

void TexCoordSet::SerializeOld(Archive& ar)
{
    // Old records carry no flags.
    m_Flags.m_dwFlags = 0;
    u16 n = 0;
    ar.Serialize(n);
    // Old records hold only u and v per corner; Alloc makes full 11-float records and leaves the
    // remaining floats zero.
    if (!ar.CheckCount(n, 2 * sizeof(f32)) || !Alloc(n))
    {
        Free();
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        f32* record = Record(i);
        ar.Serialize(record, 4, 2);
        // Old v was stored as 1 - v: a stored 0.25 becomes 0.75.
        record[1] = 1.0f - record[1];
    }
    if (!CheckCoordinates(ar, m_pfData, FloatCount()))
        Free();
}

bool TexCoordSet::ReadTable(Archive& ar)
{
    u32 size = 0;
    u16 m = 0;
    ar.Serialize(size);
    ar.Serialize(m);
    // For example m = 2 with size 4 is refused, since the two offsets alone need 8 bytes.
    if (size < u64(m) * 4 || size % 4 != 0)
        return RefuseRecord(ar, "Bad texture coordinate block size");
    // The block may not be larger than the data can fill: every float is stored in game format,
    // at least layer 0's u and v of each 11 in the editor's.
    const u32 floats = size / 4 - m;
    // In editor format, 33 floats mean 3 records, so at least 6 floats must follow.
    const u32 stored = ar.m_Flags.TestFlags(Archive::GameFormat) ? floats : floats / kFlatRecord * 2;
    if (!ar.CheckCount(m + stored, 4))
        return false;
    if (!Make(m, floats))
        return RefuseRecord(ar, "Texture coordinate block too large");
    ar.Serialize(m_pBlock, 4, m);
    return !ar.IsFailed() && TableValid(ar, size);
}

bool TexCoordSet::TableValid(Archive& ar, u32 blockSize) const
{
    const int m = m_nOffsets;
    if (m == 0)
        return true;
    // For example m = 2 with offsets {0, 33} needs a block size of (2 + 33) * 4 = 140.
    if (m_pBlock[0] != 0 || u64(blockSize) != (u64(m) + m_pBlock[m - 1]) * 4)
        return RefuseRecord(ar, "Bad texture coordinate offsets");
    for (int i = 1; i < m; ++i)
        if (m_pBlock[i] < m_pBlock[i - 1])
            return RefuseRecord(ar, "Bad texture coordinate offsets");
    // Flat means two offsets and a whole number of 11-float records.
    const bool flat = m == 2 && m_pBlock[1] % kFlatRecord == 0;
    bool grouped = m == kGroupedOffsets && ar.m_Flags.TestFlags(Archive::GameFormat);
    for (int c = 1; grouped && c <= kMaxLayers; ++c)
        grouped = (m_pBlock[c] - m_pBlock[c - 1]) % u32(RecordFloats(c)) == 0;
    if (!flat && !grouped)
        return RefuseRecord(ar, "Bad texture coordinate layout");
    return true;
}

void TexCoordSet::SerializeFloats(Archive& ar)
{
    const bool upsideDown = ar.IsLoading() && ar.Version() < kUprightVVersion;
    if (ar.m_Flags.TestFlags(Archive::GameFormat))
    {
        // Every group whole, one after the other.
        ar.Serialize(m_pfData, 4, FloatCount());
        if (upsideDown && IsGrouped())
            for (int c = 1; c <= kMaxLayers; ++c)
                FlipV(RecordFloats(c), RecordFloats(c), m_pBlock[c - 1], u32(GroupCount(c)));
        else if (upsideDown)
            FlipV(kFlatRecord, kFlatRecord, 0, u32(FlatCount()));
        return;
    }
    // The editor form: the layers stored of each flat record.
    u8 layers = kMaxLayers;
    ar.Serialize(layers);
    if (layers < 1 || layers > kMaxLayers)
    {
        RefuseRecord(ar, "Bad texture coordinate layer count");
        return;
    }
    const int n = FlatCount();
    // For example, layers = 2 reads 5 floats a record; the other 6 keep the zeros Make left.
    const int stored = RecordFloats(layers);
    if (!ar.CheckCount(u32(n), u32(stored) * 4))
        return;
    for (int i = 0; i < n; ++i)
        ar.Serialize(Record(i), 4, u32(stored));
    if (upsideDown)
        FlipV(kFlatRecord, stored, 0, u32(n));
}

void TexCoordSet::FlipV(int stride, int used, u32 first, u32 count)
{
    for (u32 r = 0; r < count; ++r)
    {
        f32* record = m_pfData + first + r * u32(stride);
        // v lies at 1 for layer 0 and at 4, 7 and 10 in the (w, u, v) triples; a 5-float record
        // flips only 1 and 4.
        for (int pos : kVPositions)
            if (pos < used)
                record[pos] = 1.0f - record[pos];
    }
}

// ---- The grouped copy ----

bool TexCoordSet::Compress(const int* layers, TexCoordSet* out, int** remap) const
{
    const int n = FlatCount();
    int counts[kMaxLayers] = {};
    for (int c = 0; c < kMaxLayers; ++c)
    {
        // At least one int is allocated, so n = 0 still yields a table.
        remap[c] = static_cast<int*>(S_Mem::Alloc((unsigned long)(n ? n : 1) * sizeof(int), false));
        if (!remap[c])
            return false;
        for (int i = 0; i < n; ++i)
            remap[c][i] = -1;
    }
    // Each used record takes the index of the first earlier record of its group with the same
    // floats, or the next index of the group.
    for (int i = 0; i < n; ++i)
    {
        if (layers[i] <= 0)
            continue;
        // Layer counts above 4 are clamped to 4.
        const int c = layers[i] < kMaxLayers ? layers[i] : kMaxLayers;
        const int floats = RecordFloats(c);
        int* table = remap[c - 1];
        // Compares only the group's record length: two 1-layer records with equal u and v share an
        // index even when their later floats differ.
        for (int j = 0; j < i && table[i] < 0; ++j)
            if (table[j] >= 0 && SameFloats(Record(i), Record(j), floats))
                table[i] = table[j];
        if (table[i] < 0)
            table[i] = counts[c - 1]++;
    }
    // 2, 5, 8 and 11 floats per record of 1 to 4 layers: counts {3, 0, 1, 0} give 6 + 8 = 14.
    const u32 total = u32(2 * counts[0] + 5 * counts[1] + 8 * counts[2] + 11 * counts[3]);
    if (total == 0)
    {
        // No record used: out becomes an empty flat set with offsets {0, 0}.
        out->Make(2, 0);
        return false;
    }
    if (!out->Make(kGroupedOffsets, total))
        return false;
    out->m_Flags = m_Flags;
    for (int c = 1; c <= kMaxLayers; ++c)
        out->m_pBlock[c] = out->m_pBlock[c - 1] + u32(counts[c - 1] * RecordFloats(c));
    for (int c = 1; c <= kMaxLayers; ++c)
        for (int i = 0; i < n; ++i)
            if (remap[c - 1][i] >= 0)
                std::memcpy(out->Group(c) + remap[c - 1][i] * RecordFloats(c), Record(i),
                            size_t(RecordFloats(c)) * sizeof(f32));
    return true;
}

void TexCoordSet::FreeRemap(int** remap)
{
    for (int c = 0; c < kMaxLayers; ++c)
    {
        // Each table is freed and nulled, so a second call does no harm.
        S_Mem::Free(remap[c]);
        remap[c] = nullptr;
    }
}

const f32* TexCoordSet::LayerRecord(u32 index, int c) const
{
    if (!m_pBlock)
        return nullptr;
    if (IsGrouped())
        return index < u32(GroupCount(c)) ? Group(c) + index * u32(RecordFloats(c)) : nullptr;
    return index < u32(FlatCount()) ? Record(int(index)) : nullptr;
}
