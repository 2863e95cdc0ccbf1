/*
 * Owns and loads the element families of secondary physics (particles, spring types, springs,
 * collision shapes, connectors, meshes), plus the vertex-to-mesh map and the generation stream.
 * Serialize reads the header, then the families in a fixed order in which springs depend on the
 * spring types already read, then the vertex data. FindFault then checks every stored index before
 * the data is accepted. Editing calls keep each family dense: removing or moving an element
 * renames every index that points at it through the Resequence functions. The Notify calls forward
 * simulation events to connectors and collision shapes, and NotifyReset writes the running
 * controller's state.
 */
#include "Common/geometry/SecondaryData.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/GeneralLog.h"
#include "Common/base/Memory.h"
#include "Common/geometry/SecondaryRunning.h"
#include "Common/geometry/SecondaryState.h"

// Shared by all data. It holds the version of the last header read or written, so the version
// checks after a load see the block just read.
u8 SecondaryData::sm_iVersion = SecondaryData::kVersion;

template <class T>
static T** NewPointerArray(u32 n)
{
    // A count of zero gives null instead of an allocation.
    return n ? static_cast<T**>(S_Mem::Alloc(n * sizeof(T*), true)) : nullptr;
}

template <class T, class N>
static void DeleteFamily(T**& apElem, N& nCount)
{
    // Deletes every element, frees the array and zeroes the count, leaving the family empty and
    // reusable.
    for (N i = 0; i < nCount; ++i)
        delete apElem[i];
    S_Mem::Free(apElem);
    apElem = nullptr;
    nCount = 0;
}

// Deletes element i of a family and moves the last one into its slot through move(from, to).
template <class T, class N, class Move>
static void RemoveFromFamily(T** apElem, N& nCount, N i, Move move)
{
    // For example, with count 5, removing element 1 moves element 4 into slot 1 through move, and
    // the count becomes 4. Removing the last element only shrinks the count. The move callback
    // must put the moved pointer into the hole.
    delete apElem[i];
    apElem[i] = nullptr;
    const N last = N(nCount - 1);
    if (i != last)
        move(last, i);
    apElem[last] = nullptr;
    nCount = last;
}

template <class T, class N>
static void MoveInFamily(T** apElem, N from, N to, bool bSwap)
{
    // Without swap the source slot becomes null, leaving a hole the caller must fill or drop; with
    // swap the two elements trade places.
    T* pMoved = apElem[from];
    apElem[from] = bSwap ? apElem[to] : nullptr;
    apElem[to] = pMoved;
}

SecondaryData::SecondaryData() : Flags8(0)
{
    // Cleared here because Reset leaves the vertex map and stream alone, and the destructor frees
    // them.
    m_pVertMesh = nullptr;
    m_pGenerate = nullptr;
    m_nVertCount = 0;
    m_nGenerateSize = 0;
    Reset();
}

SecondaryData::~SecondaryData()
{
    Cleanup();
    FreeMapAndStream();
}

void SecondaryData::Reset()
{
    // Only drops pointers and counts without freeing them, so Cleanup must run first whenever
    // families exist.
    m_dwFlags = 0;
    m_pGeometryModel = nullptr;
    m_nParticleCount = m_nSpringCount = 0;
    m_nSpringTypeCount = m_nCollisionCount = m_nConnectorCount = m_nMeshCount = 0;
    m_pParticle = nullptr;
    m_pSpring = nullptr;
    m_pSpringType = nullptr;
    m_pCollision = nullptr;
    m_pConnector = nullptr;
    m_pMesh = nullptr;
    // Defaults for the values a header stores from version 6 (iterations) and from version 10
    // (follow speed and fraction) onwards.
    m_nIterations = 10;
    m_fMaxFollowSpeed = 400.0f;
    m_fFollowFraction = 0.0f;
}

void SecondaryData::FreeMapAndStream()
{
    S_Mem::Free(m_pVertMesh);
    S_Mem::Free(m_pGenerate);
    m_pVertMesh = nullptr;
    m_pGenerate = nullptr;
    m_nVertCount = 0;
    m_nGenerateSize = 0;
}

void SecondaryData::Create(GeometryModel* pModel, int nVertCount)
{
    // Drops the families, the settings and the old map before binding the model.
    Cleanup();
    Reset();
    FreeMapAndStream();
    SetFlags(SECONDARY_MESH);
    m_pGeometryModel = pModel;
    m_nVertCount = u16(nVertCount);
    if (m_nVertCount)
    {
        // Every vertex starts as VERT_NO_MESH, so it is left to the model until the stored map
        // names a mesh.
        m_pVertMesh = static_cast<u8*>(S_Mem::Alloc(m_nVertCount, false));
        S_Mem::Set(m_pVertMesh, VERT_NO_MESH, m_nVertCount);
    }
}

// The particles go first, so the meshes' Destroy finds none of theirs left to remove.
void SecondaryData::Cleanup()
{
    DeleteFamily(m_pParticle, m_nParticleCount);
    DeleteFamily(m_pSpring, m_nSpringCount);
    DeleteFamily(m_pConnector, m_nConnectorCount);
    DeleteFamily(m_pSpringType, m_nSpringTypeCount);
    DeleteFamily(m_pCollision, m_nCollisionCount);
    // Each mesh's Destroy runs while the meshes and the data are still whole; the pointers are
    // freed afterwards.
    for (u8 i = 0; i < m_nMeshCount; ++i)
        m_pMesh[i]->Destroy();
    DeleteFamily(m_pMesh, m_nMeshCount);
}

u32 SecondaryData::GetSizeof(bool bDeep) const
{
    // The shallow size is the object alone. The deep size adds each element with its pointer slot,
    // using sizeof for particles and meshes and the virtual GetSizeof for the polymorphic
    // families, plus one byte per map entry and per stream byte.
    u32 n = sizeof(*this);
    if (!bDeep)
        return n;
    n += m_nParticleCount * u32(sizeof(SecondaryParticle) + sizeof(void*));
    n += m_nMeshCount * u32(sizeof(SecondaryMesh) + sizeof(void*));
    for (u16 i = 0; i < m_nSpringCount; ++i)
        n += m_pSpring[i]->GetSizeof(bDeep) + u32(sizeof(void*));
    for (u8 i = 0; i < m_nSpringTypeCount; ++i)
        n += m_pSpringType[i]->GetSizeof(bDeep) + u32(sizeof(void*));
    for (u8 i = 0; i < m_nCollisionCount; ++i)
        n += m_pCollision[i]->GetSizeof(bDeep) + u32(sizeof(void*));
    for (u8 i = 0; i < m_nConnectorCount; ++i)
        n += m_pConnector[i]->GetSizeof(bDeep) + u32(sizeof(void*));
    return n + m_nVertCount + m_nGenerateSize;
}

// Reading. Each family is its count, then per element what chooses its class (a kind byte, or a
// spring's type index) and its record; elements are kept as they are made, so a refused or cut
// block leaves only whole elements behind.
template <class T, class N, class Prefix, class Record>
static bool SerializeFamily(Archive& ar, T**& apElem, N& nCount, u32 nMax, const char* tooMany, Prefix prefix,
                            Record record)
{
    // Writing stores the current count; loading overwrites n with the stored count.
    N n = nCount;
    ar.Serialize(n);
    if (ar.IsLoading())
    {
        // Checked before allocating, so a refused count makes no array.
        if (n > nMax)
            return SecondaryRefuse(ar, tooMany);
        apElem = NewPointerArray<T>(n);
        // The count grows only as each element is made, so a failure midway leaves exactly nCount
        // whole elements for Cleanup to delete.
        nCount = 0;
    }
    for (u32 i = 0; i < n && !ar.IsFailed(); ++i)
    {
        // Loading starts from null so that the prefix makes the element; writing hands the prefix
        // the existing element.
        T* p = ar.IsLoading() ? nullptr : apElem[i];
        if (!prefix(p))
            return false;
        if (ar.IsLoading())
            apElem[nCount++] = p;
        if (!record(*p))
            return false;
    }
    return !ar.IsFailed();
}

// The kind byte of spring types, collision shapes and connectors: reading makes the element.
template <class T>
static auto KindPrefix(Archive& ar, const char* undefined)
{
    return [&ar, undefined](T*& p) {
        // Writing sends the element's kind; loading reads the stored byte over it and makes an
        // element of that kind.
        u8 kind = p ? p->GetKind() : 0;
        ar.Serialize(kind);
        if (ar.IsWriting())
            return true;
        p = T::Create(kind);
        return p ? true : SecondaryRefuse(ar, undefined);
    };
}

bool SecondaryData::SerializeHeader(Archive& ar)
{
    // Writing always stores the current version.
    if (ar.IsWriting())
        sm_iVersion = kVersion;
    ar.Serialize(sm_iVersion);
    const u8 v = sm_iVersion;
    // Versions 3 and below are reported, but reading goes on.
    if (v <= 3)
        AssertDialog("GetSerializeVersion() > 3", __FILE__, __LINE__);
    u32 dwIgnored = 1;
    ar.Serialize(dwIgnored);
    ar.Serialize(m_dwFlags);
    // Skips fields that older versions stored: 12 bytes before version 11, 8 before version 15,
    // and 1 for versions 3 to 14. For example, version 10 skips 21 bytes, version 12 skips 9, and
    // version 15 or later skips none.
    SecondaryPad(ar, (v < 11 ? 12 : 0) + (v < 15 ? 8 : 0) + (v >= 3 && v < 15 ? 1 : 0));
    if (v >= 6)
        ar.Serialize(m_nIterations);
    if (v >= 10)
    {
        ar.Serialize(m_fMaxFollowSpeed);
        ar.Serialize(m_fFollowFraction);
    }
    // Non-game archives carry 4 more pad bytes from version 12 onwards.
    if (v >= 12 && !ar.m_Flags.TestFlags(Archive::GameFormat))
        SecondaryPad(ar, 4);
    return !ar.IsFailed();
}

bool SecondaryData::SerializeElements(Archive& ar)
{
    const auto makeParticle = [&ar](SecondaryParticle*& p) {
        if (ar.IsLoading())
            p = new SecondaryParticle;
        return true;
    };
    const auto makeMesh = [this, &ar](SecondaryMesh*& p) {
        if (ar.IsLoading())
        {
            p = new SecondaryMesh;
            p->m_pData = this;
        }
        return true;
    };
    // Spring types are read before springs, so the type index can be checked and the type's kind
    // can choose the spring class.
    const auto makeSpring = [this, &ar](SecondarySpring*& p) {
        u8 iType = p ? p->GetTypeIndex() : 0;
        ar.Serialize(iType);
        if (ar.IsWriting())
            return true;
        if (iType >= m_nSpringTypeCount)
            return SecondaryRefuse(ar, "Secondary physics: a spring names no spring type");
        p = SecondarySpring::Create(m_pSpringType[iType]->GetKind(), iType);
        return p ? true : SecondaryRefuse(ar, "Secondary physics: undefined spring type kind");
    };
    // plain judges success by the archive's failure state, while checked uses the record's own
    // refusal result.
    const auto plain = [&ar](auto& e) {
        e.Serialize(ar);
        return !ar.IsFailed();
    };
    const auto checked = [&ar](auto& e) { return e.Serialize(ar); };
    // The order matters because springs need the spring types. The empty messages go with limits
    // equal to the full range of the count type, which no stored count can exceed.
    return SerializeFamily(ar, m_pParticle, m_nParticleCount, MAX_SECONDARY_PARTICLES - 1u,
                           "Secondary physics: 1000 particles or more", makeParticle, plain) &&
           SerializeFamily(ar, m_pSpringType, m_nSpringTypeCount, 0xFFu, "", 
                           KindPrefix<SecondarySpringType>(ar, "Secondary physics: undefined spring type kind"), plain) &&
           SerializeFamily(ar, m_pSpring, m_nSpringCount, 0xFFFFu, "", makeSpring, plain) &&
           SerializeFamily(ar, m_pCollision, m_nCollisionCount, 0xFFu, "",
                           KindPrefix<SecondaryCollision>(ar, "Secondary physics: undefined collision kind"), checked) &&
           SerializeFamily(ar, m_pConnector, m_nConnectorCount, 0xFFu, "",
                           KindPrefix<SecondaryConnector>(ar, "Secondary physics: undefined connector kind"), checked) &&
           SerializeFamily(ar, m_pMesh, m_nMeshCount, 0xFFu, "", makeMesh, checked);
}

// The vertex map and the generation stream. The map always covers the model's vertices: a stored
// map shorter than the model leaves the rest to the model; a longer one is refused.
bool SecondaryData::SerializeVertices(Archive& ar)
{
    // Writing stores the map length and the stream size; loading reads the stored values over
    // these locals.
    u16 nVerts = m_nVertCount;
    ar.Serialize(nVerts);
    u16 nGenerate = m_nGenerateSize;
    ar.Serialize(nGenerate);
    if (ar.IsLoading())
    {
        if (nVerts > m_nVertCount)
            return SecondaryRefuse(ar, "Secondary physics: vertex map larger than the model");
        // The sum is widened to u32 so two u16 sizes cannot wrap.
        if (!ar.CheckCount(nVerts + u32(nGenerate), 1))
            return false;
        // Only the stream is replaced; the map keeps the buffer Create made for the model's
        // vertices.
        S_Mem::Free(m_pGenerate);
        m_nGenerateSize = nGenerate;
        m_pGenerate = nGenerate ? static_cast<u8*>(S_Mem::Alloc(nGenerate, true)) : nullptr;
    }
    ar.Serialize(m_pVertMesh, 1, nVerts);
    ar.Serialize(m_pGenerate, 1, m_nGenerateSize);
    // Game-format archives stop here; other archives store one enabled byte per map entry after
    // the map.
    if (ar.m_Flags.TestFlags(Archive::GameFormat))
        return !ar.IsFailed();
    for (u16 i = 0; i < nVerts; ++i)
    {
        // A zero enabled byte turns the entry off even when the map names a mesh; a nonzero byte
        // keeps the map's value.
        u8 bEnabled = m_pVertMesh[i] != VERT_NO_MESH;
        ar.Serialize(bEnabled);
        if (!bEnabled)
            m_pVertMesh[i] = VERT_NO_MESH;
    }
    return !ar.IsFailed();
}

bool SecondaryData::Serialize(Archive& ar, u16*)
{
    // Loading starts from empty families; a write is reported and still carried out.
    if (ar.IsLoading())
        Cleanup();
    else
        AssertDialog("rA.IsLoading()", __FILE__, __LINE__);
    if (!SerializeHeader(ar) || !SerializeElements(ar) || !SerializeVertices(ar))
        return false;
    if (ar.IsWriting())
        return true;
    // Every stored index is checked before any of it is used, so the fix-up below can index
    // particles directly.
    if (const char* fault = FindFault())
        return SecondaryRefuse(ar, fault);
    // Blocks older than version 8 get their fixed flags from their anchors.
    if (sm_iVersion < 8)
        FixOldAnchors();
    if (sm_iVersion < 22)
    {
        Common::M_Log << "WARNING: Old Secondary [Physics] Data Found (<22) --- Unsupported!\n";
        AssertDialog("Old Secondary Data", __FILE__, __LINE__);
    }
    return true;
}

// Old blocks did not store the fixing: a particle held by an anchor is fixed.
void SecondaryData::FixOldAnchors()
{
    // Among the defined kinds only anchors report IsFixed; their particle index has already been
    // checked by FindFault.
    for (u8 i = 0; i < m_nConnectorCount; ++i)
        if (m_pConnector[i]->IsFixed())
            m_pParticle[m_pConnector[i]->GetParticle()]->SetFlags(SecondaryParticle::PARTICLE_FIXED);
}

const char* SecondaryData::FindFault() const
{
    // The checks run in dependency order: the chain walk and the stream walk index connectors and
    // meshes whose own indices have already passed.
    if (const char* fault = FindParticleFault())
        return fault;
    if (const char* fault = FindSpringFault())
        return fault;
    for (u8 i = 0; i < m_nCollisionCount; ++i)
        if (!m_pCollision[i]->IndicesValid(*this))
            return "Secondary physics: a collision footing names nothing";
    for (u8 i = 0; i < m_nConnectorCount; ++i)
        if (!m_pConnector[i]->IndicesValid(*this))
            return "Secondary physics: a connector names nothing";
    if (!ChainsEnd())
        return "Secondary physics: a connector chain loops";
    if (const char* fault = FindMeshFault())
        return fault;
    if (!StreamValid())
        return "Secondary physics: the generation stream names no particle or runs past its end";
    return nullptr;
}

const char* SecondaryData::FindParticleFault() const
{
    for (u16 i = 0; i < m_nParticleCount; ++i)
    {
        const SecondaryParticle& p = *m_pParticle[i];
        if (p.m_iMesh >= m_nMeshCount || p.m_iMatrix >= kMaxMatrices)
            return "Secondary physics: a particle names no mesh or matrix";
        // The connector index of an unconnected particle is not checked.
        if (p.TestFlags(SecondaryParticle::PARTICLE_CONNECTED) && p.m_iConnector >= m_nConnectorCount)
            return "Secondary physics: a particle names no connector";
    }
    return nullptr;
}

const char* SecondaryData::FindSpringFault() const
{
    for (u16 i = 0; i < m_nSpringCount; ++i)
    {
        const SecondarySpring& s = *m_pSpring[i];
        // The type index is checked before it is used to read the type's kind.
        if (s.GetTypeIndex() >= m_nSpringTypeCount || m_pSpringType[s.GetTypeIndex()]->GetKind() != s.Kind())
            return "Secondary physics: a spring names no spring type of its kind";
        for (int k = 0; k < SecondarySpringType::GetNumParticle(s.Kind()); ++k)
            if (s.GetIndex(k) >= m_nParticleCount)
                return "Secondary physics: a spring names no particle";
    }
    return nullptr;
}

// A mesh's particle block lies inside the particles, a normal grid has the two neighbours its
// normals need and the dimension its stream entries have, and the level table runs upwards
// through the springs. Every vertex names a mesh or none.
const char* SecondaryData::FindMeshFault() const
{
    for (u8 i = 0; i < m_nMeshCount; ++i)
    {
        const SecondaryMesh& m = *m_pMesh[i];
        // Products are taken in 64 bits so large extents cannot wrap. A mesh's block is extent 0 ×
        // extent 1 × extent 2 particles starting at m_iFirstParticle; for example, 4×3×1 starting
        // at 10 needs at least 22 particles.
        const u64 grid = u64(m.m_nExtent[0]) * m.m_nExtent[1];
        if (m.m_iFirstParticle + u64(m.m_nExtent[0]) * m.m_nExtent[1] * m.m_nExtent[2] > m_nParticleCount ||
            m.m_iFirstParticle + grid > m_nParticleCount)
            return "Secondary physics: a mesh's particles lie past the particles";
        // A normal grid must have dimension 1 and, unless it is empty, at least 2 particles along
        // each of its first two extents.
        if (m.TestFlags(SecondaryMesh::MESH_NORMALS) &&
            (m.GetDimension() != 1 || (grid != 0 && (m.m_nExtent[0] < 2 || m.m_nExtent[1] < 2))))
            return "Secondary physics: a normal grid of the wrong dimension or narrower than 2";
        // The level table has m_nLevelCount + 1 entries, none past the spring count and none
        // smaller than the entry before it; a mesh without a table is skipped.
        for (u16 k = 0; k < m.m_nLevelCount + 1 && m.m_pLevel; ++k)
            if (m.m_pLevel[k] > m_nSpringCount || (k > 0 && m.m_pLevel[k] < m.m_pLevel[k - 1]))
                return "Secondary physics: a mesh's level table runs past the springs";
    }
    for (u16 i = 0; i < m_nVertCount; ++i)
        if (m_pVertMesh[i] != VERT_NO_MESH && m_pVertMesh[i] >= m_nMeshCount)
            return "Secondary physics: a vertex names no mesh";
    return nullptr;
}

bool SecondaryData::ChainsEnd() const
{
    for (u8 i = 0; i < m_nConnectorCount; ++i)
    {
        u8 next = m_pConnector[i]->GetNext();
        // A chain may take at most m_nConnectorCount steps, and one more means it revisits a
        // connector. For example, with 3 connectors the loop 0→1→2→0 reaches step 3 and fails.
        for (int steps = 0; next != SecondaryConnector::CONNECTOR_INVALID_INDEX; ++steps)
        {
            if (steps >= m_nConnectorCount)
                return false;
            next = m_pConnector[next]->GetNext();
        }
    }
    return true;
}

// Walks the stream as the vertex pass does: every entry lies inside it and names a particle.
bool SecondaryData::StreamValid() const
{
    u32 cursor = 0;
    for (u16 i = 0; i < m_nVertCount; ++i)
    {
        // Vertices left to the model use no stream bytes.
        if (m_pVertMesh[i] == VERT_NO_MESH)
            continue;
        const SecondaryMesh& m = *m_pMesh[m_pVertMesh[i]];
        if (m.GetMode() == SecondaryMesh::MESH_DIRECT)
        {
            // A direct entry is a little-endian u16 particle index below the particle count.
            if (cursor + 2 > m_nGenerateSize || u16(m_pGenerate[cursor] | m_pGenerate[cursor + 1] << 8) >= m_nParticleCount)
                return false;
            cursor += 2;
        }
        else if (m.GetMode() == SecondaryMesh::MESH_INTERPOLATED && m.GetDimension() < 3)
            for (int k = 0; k < m.GetDimension() + 2; ++k, cursor += 4)
            {
                // An interpolated entry of dimension d holds d + 2 floats, each of which must lie
                // in [0, particle count); a NaN fails the test. For example, dimension 1 takes 12
                // bytes. Other modes use no stream bytes.
                f32 f = 0.0f;
                if (cursor + 4 > m_nGenerateSize)
                    return false;
                S_Mem::Copy(&f, m_pGenerate + cursor, 4);
                if (!(f >= 0.0f && f < f32(m_nParticleCount)))
                    return false;
            }
    }
    return true;
}

int SecondaryData::IndexOfMesh(const SecondaryMesh* pMesh) const
{
    for (u8 i = 0; i < m_nMeshCount; ++i)
        if (m_pMesh[i] == pMesh)
            return i;
    // -1 when the mesh is not one of this data's.
    return -1;
}

void SecondaryData::NotifySimStart()
{
    // Connectors are notified before collision shapes.
    for (u8 i = 0; i < m_nConnectorCount; ++i)
        m_pConnector[i]->NotifySimStart();
    for (u8 i = 0; i < m_nCollisionCount; ++i)
        m_pCollision[i]->NotifySimStart();
}

void SecondaryData::NotifyMicroStart(float t)
{
    for (u8 i = 0; i < m_nConnectorCount; ++i)
        m_pConnector[i]->NotifyMicroStart(t);
    for (u8 i = 0; i < m_nCollisionCount; ++i)
        m_pCollision[i]->NotifyMicroStart(t);
}

void SecondaryData::NotifyReset()
{
    // Reads the running controller's state, so this must run while a controller is running.
    SecondaryState* pState = SecondaryRunning::State();
    if (!pState)
    {
        AssertDialog("CurSC()->GetState()", __FILE__, __LINE__);
        return;
    }
    // Particles go to rest first, then the footings reset, and then each connected particle is
    // placed by its chain, which reads the footings just reset.
    for (u16 i = 0; i < m_nParticleCount; ++i)
        pState->m_pPosition[i] = SecondaryRunning::RestPosition(i);
    for (u8 i = 0; i < m_nConnectorCount; ++i)
        m_pConnector[i]->NotifyReset();
    for (u8 i = 0; i < m_nCollisionCount; ++i)
        m_pCollision[i]->NotifyReset();
    for (u16 i = 0; i < m_nParticleCount; ++i)
        if (m_pParticle[i]->TestFlags(SecondaryParticle::PARTICLE_CONNECTED))
            pState->m_pPosition[i] = m_pConnector[m_pParticle[i]->m_iConnector]->ResetPosition(pState->m_pPosition[i]);
}

void SecondaryData::ResequenceParticle(u16 from, u16 to, bool bSwap)
{
    // Moves particle from into slot to, then renames every reference to it in springs, connectors
    // and collision shapes.
    MoveInFamily(m_pParticle, from, to, bSwap);
    for (u16 i = 0; i < m_nSpringCount; ++i)
    {
        SecondarySpring& s = *m_pSpring[i];
        for (int k = 0; k < SecondarySpringType::GetNumParticle(s.Kind()); ++k)
        {
            u16 index = s.GetIndex(k);
            RenameSecondaryIndex(index, from, to, bSwap);
            s.SetIndex(index, k);
        }
    }
    for (u8 i = 0; i < m_nConnectorCount; ++i)
        m_pConnector[i]->NotifyResequenceParticle(from, to, bSwap);
    for (u8 i = 0; i < m_nCollisionCount; ++i)
        m_pCollision[i]->NotifyResequenceParticle(from, to, bSwap);
}

void SecondaryData::ResequenceConnector(u8 from, u8 to, bool bSwap)
{
    // Renames each particle's connector index and every next link; the null check skips the slot a
    // move without swap leaves empty.
    MoveInFamily(m_pConnector, from, to, bSwap);
    for (u16 i = 0; i < m_nParticleCount; ++i)
        RenameSecondaryIndex(m_pParticle[i]->m_iConnector, from, to, bSwap);
    for (u8 i = 0; i < m_nConnectorCount; ++i)
        if (m_pConnector[i])
            RenameSecondaryIndex(m_pConnector[i]->m_iNext, from, to, bSwap);
}

// The particles' exclusion bits follow the shapes they name (shapes 8 and above have none).
void SecondaryData::ResequenceCollision(u8 from, u8 to, bool bSwap)
{
    MoveInFamily(m_pCollision, from, to, bSwap);
    for (u16 i = 0; i < m_nParticleCount; ++i)
    {
        u8& bits = m_pParticle[i]->m_iIgnoreCollision;
        // Both bits are read before either is written. Without swap, from's bit is cleared and to
        // takes its old value; with swap the two bits trade. For example, bits 0b01 moved 0→1
        // without swap become 0b10.
        const bool bFrom = from < 8 && (bits >> from & 1);
        const bool bTo = to < 8 && (bits >> to & 1);
        if (from < 8)
            bits = u8(bSwap && bTo ? bits | 1 << from : bits & ~(1 << from));
        if (to < 8)
            bits = u8(bFrom ? bits | 1 << to : bits & ~(1 << to));
    }
}

void SecondaryData::RemoveParticle(u16 i)
{
    // Destroy runs while the particle still has index i. Each later particle then slides down one
    // slot, keeping the order, unlike the other removals, which move the last element into the
    // hole.
    m_pParticle[i]->Destroy(*this, i);
    delete m_pParticle[i];
    m_pParticle[i] = nullptr;
    for (u16 j = u16(i + 1); j < m_nParticleCount; ++j)
        ResequenceParticle(j, u16(j - 1), false);
    --m_nParticleCount;
}

// References to a removed connector end their chains there.
void SecondaryData::RemoveConnector(u8 i)
{
    for (u16 p = 0; p < m_nParticleCount; ++p)
        if (m_pParticle[p]->TestFlags(SecondaryParticle::PARTICLE_CONNECTED) && m_pParticle[p]->m_iConnector == i)
        {
            m_pParticle[p]->ClearFlags(SecondaryParticle::PARTICLE_CONNECTED);
            m_pParticle[p]->m_iConnector = SecondaryConnector::CONNECTOR_INVALID_INDEX;
        }
    for (u8 c = 0; c < m_nConnectorCount; ++c)
        if (m_pConnector[c]->m_iNext == i)
            m_pConnector[c]->m_iNext = SecondaryConnector::CONNECTOR_INVALID_INDEX;
    // The last connector moves into slot i, and ResequenceConnector renames the references to it.
    RemoveFromFamily(m_pConnector, m_nConnectorCount, i, [this](u8 from, u8 to) { ResequenceConnector(from, to, false); });
}

void SecondaryData::RemoveSpring(u16 i)
{
    // Only the pointer moves; no index is renamed.
    RemoveFromFamily(m_pSpring, m_nSpringCount, i, [this](u16 from, u16 to) { MoveInFamily(m_pSpring, from, to, false); });
}

void SecondaryData::RemoveCollision(u8 i)
{
    // Moving the last shape into slot i carries its particles' exclusion bits with it, overwriting
    // the removed shape's bit.
    RemoveFromFamily(m_pCollision, m_nCollisionCount, i,
                     [this](u8 from, u8 to) { ResequenceCollision(from, to, false); });
}
