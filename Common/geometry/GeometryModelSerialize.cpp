// The geometry model's file chunk ("gm_g" in game files, "gm_e" otherwise), its construction and
// destruction, and the memory it counts against its class budget.

#include <optional>

#include "Common/base/Archive.h"
#include "Common/base/ArchiveVersions.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/GeneralLog.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/geometry/SecondaryData.h"
#include "Common/object/Name.h"
#include "Common/resource/ResourceSystem.h"

// Reads and writes a geometry model's chunk and keeps its memory count. On loading, the model is
// first emptied and the chunk opened. The body is then read array by array in a fixed order, and
// Fault and the level-of-detail validation run on the result. A failed or rejected load leaves an
// empty model flagged LoadError. A successful load records HeapSize in m_dwAccounted and adds it
// to the class statistics; Destroy subtracts exactly that amount, so the two stay paired.
VEK_DEFINE_CLASS(GeometryModel, Resource, 8005, "GeometryModel")

namespace
{
constexpr u32 kEditorMagic = ArchiveMagic("gm_e");
constexpr u32 kGameMagic = ArchiveMagic("gm_g");
// The only face record version accepted; any other fails the archive.
constexpr u32 kFaceVersion = 3;
constexpr u32 kOldRenderStateVersion = 3; // a material handle
constexpr u32 kRenderStateVersion = 4;    // the whole material state
constexpr u16 kFirstFlippedVersion = 6;   // texture v was stored upside down before

// One face record: version, vertices, normals, then texture indices (not the memory order).
void SerializeFace(Archive& ar, MeshFace& face)
{
    // Writing emits the current version; reading overwrites it with the stored one, which is then
    // checked.
    u32 dwVersion = kFaceVersion;
    ar.Serialize(dwVersion);
    if (dwVersion != kFaceVersion)
    {
        ErrorDialog("Unknown version in MeshFace::Serialize()", __FILE__, __LINE__);
        ar.Fail();
        return;
    }
    // Three u16 values, so a whole face record is 4 + 6 + 4 + 6 bytes, the size SerializeBody
    // passes for faces.
    ar.Serialize(face.m_anVertex, sizeof(u16), 3);
    ar.Serialize(face.m_dwNormals);
    ar.Serialize(face.m_anTexCoord, sizeof(u16), 3);
}

void SerializeMorphTarget(Archive& ar, MorphTarget& target)
{
    ar.Serialize(target.m_nChannel);
    u32 count = 0;
    // 16 is the least a stored delta takes: a u32 vertex and a 12-byte offset. A false return ends
    // the target before anything is allocated.
    if (!ArrayHelpers::SerializeCount(ar, count, target.m_aDeltas.Count(), 16))
        return;
    // An allocation failure fails the archive and leaves the deltas empty.
    if (ar.IsLoading() && !target.m_aDeltas.Allocate(int(count)))
        return ar.Fail();
    // Stops at the first failure, so nothing more is read from a failed archive.
    for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
    {
        ar.Serialize(target.m_aDeltas[int(i)].m_dwVertex);
        target.m_aDeltas[int(i)].m_vOffset.Serialize(ar);
    }
}

void SerializeBound(Archive& ar, GeometryBound& bound)
{
    ar.Serialize(bound.m_dwBone);
    bound.m_Box.Serialize(ar);
}

// A counted array whose elements go through fn (the array is empty when reading begins).
template <class T, class Fn>
void SerializeArray(Archive& ar, OneAllocArray<T>& a, u32 minBytesEach, Fn fn)
{
    u32 count = 0;
    if (!ArrayHelpers::SerializeCount(ar, count, a.Count(), minBytesEach))
        return;
    if (ar.IsLoading() && !a.Allocate(int(count)))
        return ar.Fail();
    // The bound is the existing count when writing and the just-allocated count when loading.
    for (int i = 0; i < a.Count() && !ar.IsFailed(); ++i)
        fn(ar, a[i]);
}

// A material state of the one material a handle names.
void InitFromMaterial(MaterialState& state, const ResourceHandle& hMaterial)
{
    state.SetMaterial(0, hMaterial);
    // A handle that is not valid leaves the state with no materials.
    state.m_nMatCount = hMaterial.IsValid() ? 1 : 0;
}

// One level-of-detail table: u16 count, then the values; a count of 0 is no table. Reading gives
// the count read.
void SerializeLodTable(Archive& ar, u16*& pTable, u16& wCount)
{
    // Writing emits the count LodCounts derived; reading replaces it with the stored count.
    ar.Serialize(wCount);
    if (ar.IsWriting())
    {
        ar.Serialize(pTable, sizeof(u16), wCount);
        return;
    }
    // A zero count leaves pTable as it was, which is null on loading because Serialize destroyed
    // the model first.
    if (wCount == 0 || !ar.CheckCount(wCount, sizeof(u16)))
        return;
    // Freed by Destroy through S_Mem::Free.
    pTable = static_cast<u16*>(S_Mem::Alloc(sizeof(u16) * wCount, false));
    if (!pTable)
        return ar.Fail();
    ar.Serialize(pTable, sizeof(u16), wCount);
}
} // namespace

void GMRenderState::Serialize(Archive& ar, GeometryModel*)
{
    u32 dwVersion = kRenderStateVersion;
    ar.Serialize(dwVersion);
    // The old version is accepted only on loading; writing always stores the current version and
    // so takes the next branch.
    if (dwVersion == kOldRenderStateVersion && ar.IsLoading())
    {
        ResourceHandle hMaterial;
        hMaterial.SerializeInClassTree(ar, CLASS_MATERIAL);
        InitFromMaterial(m_MaterialState, hMaterial);
    }
    else if (dwVersion == kRenderStateVersion)
        m_MaterialState.Serialize(ar, true, nullptr, 0);
    else
    {
        ErrorDialog("Unknown version in GMRenderState::Serialize()", "Meshs.cpp", __LINE__);
        ar.Fail();
        return;
    }
    ar.Serialize(m_nFirstFace);
    ar.Serialize(m_nFaceCount);
    m_aColours.Serialize(ar);
    // One colour serves every corner: the indices are not stored.
    if (ar.IsWriting() && m_aColours.Count() == 1)
        m_anColourIndices.Free();
    m_anColourIndices.SerializeType(ar);
    // An out-of-range colour index is logged and set to 0 rather than failing the load.
    for (int i = 0; i < m_anColourIndices.Count(); ++i)
        if (m_anColourIndices[i] >= m_aColours.Count())
        {
            Common::M_Log << "Bad colour index: " << int(m_anColourIndices[i]) << ">=" << m_aColours.Count() << endl;
            m_anColourIndices[i] = 0;
        }
}

GeometryModel::~GeometryModel()
{
    Destroy(false);
}

void GeometryModel::Serialize(Archive& ar)
{
    // Loading replaces any previous content, and Destroy also returns the memory it counted.
    if (ar.IsLoading())
        Destroy(false);
    const bool bGame = ar.m_Flags.TestFlags(Archive::GameFormat) != 0;
    std::optional<ArchiveChunk> chunk;
    // Held in an optional so the chunk can be ended and opened again in place.
    chunk.emplace(ar, bGame ? kGameMagic : kEditorMagic, GeometryModelVersions);
    // Game files may carry one foreign chunk before the model's own.
    if (!chunk->IsOpen() && bGame && ar.IsLoading() && !ar.IsFailed())
    {
        // The first chunk is ended before the second is opened; whether reading goes on rests on
        // AcceptChunk.
        chunk.reset();
        chunk.emplace(ar, kGameMagic, GeometryModelVersions);
        if (!chunk->IsOpen())
            AssertDialog("subArch==true", __FILE__, __LINE__);
    }
    if (!AcceptChunk(chunk->IsOpen()))
        return;
    const u16 wVersion = chunk->Version();
    if (wVersion < 5)
        AssertDialog("rA.Version()>=5", __FILE__, __LINE__);
    SerializeBody(ar, wVersion);
    // Writing runs no checks and counts no memory.
    if (ar.IsWriting())
        return;
    // The reason goes with the archive, so that the refusal names the model, its file and why.
    if (const char* why = ar.IsFailed() ? nullptr : Fault())
    {
        ErrorDialog(why, __FILE__, __LINE__);
        ar.Fail(why);
    }
    if (ar.IsFailed())
    {
        chunk->End();
        Destroy(false);
        m_Flags.SetFlags(LoadError);
        return;
    }
    // The amount is stored so Destroy subtracts exactly what was added here.
    m_dwAccounted = HeapSize();
    Stats().m_dwMemoryUsed += m_dwAccounted;
}

void GeometryModel::SerializeBody(Archive& ar, u16 wVersion)
{
    ar.Serialize(m_nReserved);
    ar.Serialize(m_nReserved1);
    ar.Serialize(m_nReserved2);
    // Version, three vertex indices, packed normals and three texture indices.
    SerializeArray(ar, MeshFaces, 4 + 6 + 4 + 6, &SerializeFace);
    // Twelve bytes: three floats.
    SerializeArray(ar, Vertices, 12, [](Archive& a, Vector3& v) { v.Serialize(a); });
    SerializeArray(ar, TexCoords, 8, [](Archive& a, Vector2& t) { t.Serialize(a); });
    // Files before version 6 stored v flipped; each v becomes 1 - v, so 0.25 reads as 0.75.
    if (ar.IsLoading() && wVersion < kFirstFlippedVersion)
        for (int i = 0; i < TexCoords.Count(); ++i)
            TexCoords[i].y = 1.0f - TexCoords[i].y;
    SerializeArray(ar, MorphTargets, 2 + 4, &SerializeMorphTarget);
    // A u32 bone and a 24-byte box.
    SerializeArray(ar, GeometryBounds, 4 + 24, &SerializeBound);
    SerializeAppearances(ar);
    // Skin, secondary data and level-of-detail tables follow the vertices, since secondary
    // creation and the table checks use the vertex count.
    SerializeSkin(ar);
    SerializeSecondary(ar);
    SerializeLod(ar);
}

void GeometryModel::SerializeAppearances(Archive& ar)
{
    SerializeArray(ar, GMAppearances, 4, [this](Archive& a, GMAppearance& appearance) {
        Name().Serialize(a);
        SerializeArray(a, appearance.GMRenderStates, 4 + 4 + 4 + 4,
                       [this](Archive& b, GMRenderState& state) { state.Serialize(b, this); });
    });
}

void GeometryModel::SerializeSkin(Archive& ar)
{
    // Vertex bones are stored only with a skin stream; without one they are freed.
    SkinStream.SerializeType(ar);
    if (SkinStream.Count() > 0)
        VertexBones.SerializeType(ar);
    else
        VertexBones.Free();
}

void GeometryModel::SerializeSecondary(Archive& ar)
{
    // A flag byte says whether secondary data follows.
    u8 bSecondary = m_pSecondary != nullptr;
    ar.Serialize(bSecondary);
    if (!bSecondary || ar.IsFailed())
        return;
    if (ar.IsLoading())
    {
        // Created for the vertex count just read; m_bHasSecondary makes Fault apply the
        // deformed-vertex limit.
        m_pSecondary = new SecondaryData;
        m_pSecondary->Create(this, Vertices.Count());
        m_bHasSecondary = 1;
    }
    if (!m_pSecondary->Serialize(ar))
        ar.Fail();
}

void GeometryModel::DeleteSecondary()
{
    delete m_pSecondary;
    m_pSecondary = nullptr;
    m_bHasSecondary = 0;
}

u32 GeometryModel::SecondarySize() const
{
    return m_pSecondary ? m_pSecondary->GetSizeof(true) : 0;
}

void GeometryModel::SerializeLod(Archive& ar)
{
    // Tables are stored only when the vertex-count table exists.
    u8 bLod = HasLod() && m_pLodVertexCounts;
    ar.Serialize(bLod);
    if (!bLod || ar.IsFailed())
        return;
    // Level-of-detail tables are expected only in game-format archives.
    if (!ar.m_Flags.TestFlags(Archive::GameFormat))
        AssertDialog("rA.IsGame()", __FILE__, __LINE__);
    // When writing, the counts are the lengths of the existing tables; when reading, each is
    // replaced by the stored count.
    LodTableCounts counts = LodCounts();
    SerializeLodTable(ar, m_pLodVertexCounts, counts.m_wVertexCounts);
    ar.Serialize(m_nLodBase);
    SerializeLodTable(ar, m_pLodVertexRemap, counts.m_wVertexRemap);
    SerializeLodTable(ar, m_pLodTexRemap, counts.m_wTexRemap);
    SerializeLodTable(ar, m_pLodNormalRemap, counts.m_wNormalRemap);
    if (ar.IsWriting())
        return;
    // The vertex-count table has one entry more than there are levels, so 5 entries give 4 levels,
    // the inverse of LodCounts.
    m_nLodLevels = counts.m_wVertexCounts > 0 ? u16(counts.m_wVertexCounts - 1) : 0;
    // A failure here makes Serialize destroy the model and flag LoadError.
    if (!ar.IsFailed() && !ValidateLod(counts))
        ar.Fail(kBadLodTables);
}

void GeometryModel::Destroy(bool bKeepSkin)
{
    // m_dwAccounted is zero after this, so a second Destroy subtracts nothing.
    Stats().m_dwMemoryUsed -= m_dwAccounted;
    m_dwAccounted = 0;
    MeshFaces.Free();
    Vertices.Free();
    TexCoords.Free();
    MorphTargets.Free();
    GMAppearances.Free();
    GeometryBounds.Free();
    // With bKeepSkin, the vertex bones and skin stream survive.
    if (!bKeepSkin)
    {
        VertexBones.Free();
        SkinStream.Free();
    }
    m_nReserved = 0;
    m_nReserved1 = 0;
    m_nReserved2 = 0;
    DeleteSecondary();
    // The tables came from S_Mem::Alloc and are freed the same way, then nulled so a later Destroy
    // finds nothing to free.
    for (u16** ppTable : {&m_pLodVertexCounts, &m_pLodVertexRemap, &m_pLodTexRemap, &m_pLodNormalRemap})
    {
        S_Mem::Free(*ppTable);
        *ppTable = nullptr;
    }
    m_nLodBase = 0;
    m_nLodLevels = 0;
}

void GeometryModel::Discard()
{
    Destroy(false);
    Resource::Discard();
}

u32 GeometryModel::GetSizeof(bool bDeep) const
{
    // The shallow size is the object alone.
    return sizeof(GeometryModel) + (bDeep ? HeapSize() : 0);
}

u32 GeometryModel::HeapSize() const
{
    u32 dwSize = MeshFaces.Count() * sizeof(MeshFace) + Vertices.Count() * sizeof(Vector3) +
                 TexCoords.Count() * sizeof(Vector2) + GeometryBounds.Count() * sizeof(GeometryBound);
    if (HasLod())
    {
        const LodTableCounts counts = LodCounts();
        // Every table entry is a u16, so two bytes each.
        dwSize += 2u * (counts.m_wVertexCounts + counts.m_wVertexRemap + counts.m_wTexRemap + counts.m_wNormalRemap);
    }
    // One byte per vertex bone and two per skin-stream entry.
    dwSize += VertexBones.Count() + 2u * SkinStream.Count();
    for (int i = 0; i < GMAppearances.Count(); ++i)
    {
        const GMAppearance& appearance = GMAppearances[i];
        dwSize += sizeof(GMAppearance);
        for (int s = 0; s < appearance.GMRenderStates.Count(); ++s)
        {
            const GMRenderState& state = appearance.GMRenderStates[s];
            dwSize += sizeof(GMRenderState) + state.m_aColours.Count() * sizeof(Vector4) + 2u * state.m_nFaceCount;
        }
    }
    for (int i = 0; i < MorphTargets.Count(); ++i)
        dwSize += sizeof(MorphTarget) + MorphTargets[i].m_aDeltas.Count() * sizeof(MorphDelta);
    // The secondary data's deep size is included.
    return dwSize + SecondarySize();
}
