#pragma once
// TexCoordSet: the texture coordinates of polygon level geometry and patches. A face corner drawn
// with c material layers (1 to 4) has a record of 3c - 1 floats: u and v of layer 0, then
// (w, u, v) for each further layer (a blend weight and the layer's coordinates); the full record
// of 4 layers has 11 floats.
//
// One owned block holds a table of cumulative float counts (offset[0] = 0, offset[m - 1] = the
// float count) and then the floats. Two layouts use it:
// - flat (editor geometry and patches): m = 2, n records of 11 floats;
// - grouped (game-format polygon geometry): m = 5, group c holds the records of c layers from
//   offset[c - 1] to offset[c]; drawing selects a group through sm_pFastBase and sm_nFastCount.

#include "Common/base/Flags.h"
#include "Common/base/HeapObject.h"
#include "Common/base/Types.h"

class Archive;

class TexCoordSet : public HeapObject
{
public:
    static constexpr int kMaxLayers = 4;
    static constexpr int kFlatRecord = 11; // floats of a flat record
    static constexpr int kGroupedOffsets = kMaxLayers + 1;

    // Floats of a record of c layers.
    static constexpr int RecordFloats(int c) { return 3 * c - 1; }

    TexCoordSet();
    ~TexCoordSet();
    TexCoordSet(const TexCoordSet&) = delete;
    TexCoordSet& operator=(const TexCoordSet&) = delete;

    // Reads or writes the set, every layout and version gate included. A size, offset table or
    // layer count that does not fit the data fails the archive (the set is then empty).
    void Serialize(Archive& ar);
    // Replaces the block with a flat set of n zeroed records (n = 0: no block, m = 0).
    bool Alloc(int n);
    // Copies count flat records from src's record srcIndex to this set's record dst; records
    // outside either set are not copied (false).
    bool Copy(int dst, const TexCoordSet* src, int srcIndex, int count);
    // Builds the grouped set of this flat set into out. layers[i] is the layer count of record i
    // (0: the record is not used); equal records of a group (every float within 0.00001) share
    // one index. remap receives, per layer count c (index c - 1), n ints: the index of record i
    // in group c, or -1. Returns true when any record was placed; otherwise out is an empty flat
    // set (m = 2, offsets 0, 0) and the remap tables hold -1 only. The caller frees the tables
    // with FreeRemap.
    bool Compress(const int* layers, TexCoordSet* out, int** remap) const;
    static void FreeRemap(int** remap);
    // Releases the block.
    void Free();

    // The number of offsets (m), an offset and the float count.
    int OffsetCount() const { return m_nOffsets; }
    u32 Offset(int i) const { return m_pBlock[i]; }
    u32 FloatCount() const { return m_nOffsets ? m_pBlock[m_nOffsets - 1] : 0; }
    // Records of a flat set (offset[1] / 11).
    int FlatCount() const { return m_nOffsets >= 2 ? int(m_pBlock[1] / kFlatRecord) : 0; }
    bool IsGrouped() const { return m_nOffsets == kGroupedOffsets; }
    // Records in group c of a grouped set.
    int GroupCount(int c) const;
    // The first float of group c of a grouped set, or of record i of a flat one.
    f32* Group(int c) const { return m_pfData + m_pBlock[c - 1]; }
    f32* Record(int i) const { return m_pfData + i * kFlatRecord; }
    // The record a corner's index names under c layers: in group c of a grouped set, or the flat
    // record; null outside the set.
    const f32* LayerRecord(u32 index, int c) const;

    // Selects group c of a grouped set for drawing: a face's texture index k then addresses the
    // floats at sm_pFastBase + k * sm_nFastCount.
    void SelectGroup(int c) const;

    static f32* sm_pFastBase;
    static int sm_nFastCount;

    Flags16 m_Flags;   // set flags, stored and not interpreted here
    f32* m_pfData;     // first float after the offset table
    u32* m_pBlock;     // owned: the offset table, then the floats
    u16 m_nOffsets;    // m

private:
    // Makes a block of m offsets and floats floats (zeroed); false when it cannot be had.
    bool Make(int m, u32 floats);
    void SerializeOld(Archive& ar);
    bool ReadTable(Archive& ar);
    bool TableValid(Archive& ar, u32 blockSize) const;
    void SerializeFloats(Archive& ar);
    void FlipV(int stride, int used, u32 first, u32 count);
};
