#pragma once
// Models for the file tests: a small model built in memory with every kind of data, and its
// stored bytes written and read through the model's own Serialize.

#include <vector>

#include "Common/base/ArchiveVersions.h"
#include "Common/geometry/GeometryModel.h"
#include "tests/Common/base/ArchiveTestSupport.h"

namespace modelfile
{
constexpr u32 kResourceFlags = Archive::GameFormat | Archive::ResourceArchive | Archive::Headerless;

template <class T>
void Fill(OneAllocArray<T>& a, const std::vector<T>& values)
{
    a.Free();
    a.Allocate(int(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        a[int(i)] = values[i];
}

inline u16* Table(const std::vector<u16>& values)
{
    auto* p = static_cast<u16*>(S_Mem::Alloc(sizeof(u16) * values.size(), false));
    for (size_t i = 0; i < values.size(); ++i)
        p[i] = values[i];
    return p;
}

// A square of four vertices in two faces, two texture coordinates, one morph target, a bound on
// bone 1, one appearance of two render states (one colour; three colours by index) and a skin
// stream moving vertices 0-1 with bone 1 and 2-3 with bone 2. Vertices 2 and 3 collapse into 1 and
// 0 at the lower details; vertex 3's texture change list turns index 1 into 0.
inline void BuildSquare(GeometryModel& m)
{
    Fill(m.Vertices, {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)});
    Fill(m.TexCoords, {Vector2(0.25f, 0.25f), Vector2(0.5f, 1.0f)});
    Fill(m.MeshFaces, {MeshFace{{0, 1, 2}, {0, 1, 1}, 1u | 2u << 10 | 3u << 20}, MeshFace{{0, 2, 3}, {0, 1, 1}, 4}});
    m.MorphTargets.Allocate(1);
    m.MorphTargets[0].m_nChannel = 7;
    Fill(m.MorphTargets[0].m_aDeltas, {MorphDelta{2, Vector3(0, 0, 1)}});
    Fill(m.GeometryBounds, {GeometryBound{AxisAlignedBoundingBox{Vector3(0, 0, 0), Vector3(1, 1, 0)}, 1}});
    m.GMAppearances.Allocate(1);
    OneAllocArray<GMRenderState>& states = m.GMAppearances[0].GMRenderStates;
    states.Allocate(2);
    states[0].m_nFirstFace = 0;
    states[0].m_nFaceCount = 1;
    Fill(states[0].m_aColours, {Vector4(1, 0, 0, 1)});
    states[1].m_nFirstFace = 1;
    states[1].m_nFaceCount = 1;
    states[1].m_MaterialState.m_dwFlags = 0x10;
    Fill(states[1].m_aColours, {Vector4(1, 0, 0, 1), Vector4(0, 1, 0, 1), Vector4(0, 0, 1, 1)});
    Fill(states[1].m_anColourIndices, {u16(0), u16(1), u16(2)});
    Fill(m.SkinStream, {u16(1), u16(2), u16(1), u16(5), u16(2), u16(0), u16(1), u16(1), u16(3), u16(2), u16(2), u16(3)});
    Fill(m.VertexBones, {u8(1), u8(1), u8(2), u8(2)});
    m.m_nLodBase = 2;
    m.m_nLodLevels = 1;
    m.m_pLodVertexCounts = Table({2, 4});
    m.m_pLodVertexRemap = Table({1, 0});
    // Positions of the lists of vertices 2 and 3 and the end (counted from the base), then vertex
    // 3's one pair.
    m.m_pLodTexRemap = Table({5, 5, 7, 1, 0});
}

// Takes the level-of-detail tables away.
inline void DropLod(GeometryModel& m)
{
    for (u16** pp : {&m.m_pLodVertexCounts, &m.m_pLodVertexRemap, &m.m_pLodTexRemap, &m.m_pLodNormalRemap})
    {
        S_Mem::Free(*pp);
        *pp = nullptr;
    }
}

// The model's bytes as a resource file holds them (or an editor-format chunk).
inline Bytes Write(GeometryModel& m, u32 flags = kResourceFlags)
{
    return WriteArchive(flags, 0, nullptr, [&](Archive& ar) { m.Serialize(ar); });
}

// Reads bytes into the model; true when the archive did not fail and the model took them.
inline bool Read(const Bytes& bytes, GeometryModel& m, u32 flags = kResourceFlags)
{
    MemoryReader reader(bytes);
    if (!reader.Open(flags, 0, nullptr))
        return false;
    m.m_Flags.ClearFlags(Resource::LoadError);
    m.Serialize(*reader);
    return !reader->IsFailed() && !m.m_Flags.TestFlag(Resource::LoadError);
}

// The chunk's version in stored bytes (after the magic).
inline void SetVersion(Bytes& bytes, u16 version)
{
    bytes[4] = u8(version);
    bytes[5] = u8(version >> 8);
}
} // namespace modelfile
