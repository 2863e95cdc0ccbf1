// Level-of-detail collapse of face corners, shared by the face callbacks and entity collision.

#include "Common/geometry/GeometryModel.h"

namespace
{
// Applies vertex v's change list of an attribute table to index a: the pairs (from, to) run in
// ascending order of from; the first pair whose from is at least a ends the walk, and replaces a
// when from equals it. Entries v - base and v + 1 - base bound the list, as positions counted from
// base like the vertices.
template <typename T>
void ApplyChanges(const u16* pTable, u16 base, u16 v, T& a)
{
    const u16* p = pTable + (pTable[v - base] - base);
    const u16* pEnd = pTable + (pTable[v + 1 - base] - base);
    for (; p + 1 < pEnd; p += 2)
        if (p[0] >= a)
        {
            if (p[0] == a)
                a = T(p[1]);
            return;
        }
}
} // namespace

u16 GeometryModel::ResolveCorner(u16 v, u16* pTex, u32* pNorm, int lodvertices) const
{
    if (lodvertices <= 0)
        return 0;
    if (!m_pLodVertexRemap)
        return v;
    while (v >= lodvertices && v >= m_nLodBase)
    {
        if (pTex && m_pLodTexRemap)
            ApplyChanges(m_pLodTexRemap, m_nLodBase, v, *pTex);
        if (pNorm && m_pLodNormalRemap)
            ApplyChanges(m_pLodNormalRemap, m_nLodBase, v, *pNorm);
        v = m_pLodVertexRemap[v - m_nLodBase];
    }
    return v;
}

u16 GeometryModel::ChangeTableLength(const u16* pTable) const
{
    return pTable ? u16(pTable[Vertices.Count() - m_nLodBase] - m_nLodBase) : 0;
}

GeometryModel::LodTableCounts GeometryModel::LodCounts() const
{
    return {u16(m_pLodVertexCounts ? m_nLodLevels + 1 : 0), u16(m_pLodVertexRemap ? Vertices.Count() - m_nLodBase : 0),
            ChangeTableLength(m_pLodTexRemap), ChangeTableLength(m_pLodNormalRemap)};
}

bool GeometryModel::ValidateLod(const LodTableCounts& counts) const
{
    const int nVertices = Vertices.Count();
    bool bGood = m_nLodBase <= nVertices;
    if (bGood && m_pLodVertexRemap)
    {
        bGood = counts.m_wVertexCounts > 0 && counts.m_wVertexRemap == nVertices - m_nLodBase;
        for (int k = 0; bGood && k < counts.m_wVertexCounts; ++k)
            bGood = m_pLodVertexCounts[k] >= m_nLodBase && m_pLodVertexCounts[k] <= nVertices;
        // Every vertex collapses into a lower one, so every chain ends.
        for (int i = 0; bGood && i < counts.m_wVertexRemap; ++i)
            bGood = m_pLodVertexRemap[i] < m_nLodBase + i;
        bGood = bGood && ValidateChanges(m_pLodTexRemap, counts.m_wTexRemap, TexCoordLimit()) &&
                ValidateChanges(m_pLodNormalRemap, counts.m_wNormalRemap, 1 << 10);
    }
    if (!bGood)
        ErrorDialog(kBadLodTables, __FILE__, __LINE__);
    return bGood;
}

bool GeometryModel::ValidateChanges(const u16* pTable, u16 wLength, int nIndexLimit) const
{
    if (!pTable)
        return true;
    // Positions of the change lists, one per vertex from the base and one for the end, then the
    // lists themselves: each list lies after the positions, inside the table, in pairs.
    const int nHead = Vertices.Count() - m_nLodBase + 1;
    if (wLength < nHead || pTable[nHead - 1] - m_nLodBase != wLength)
        return false;
    for (int i = 0; i + 1 < nHead; ++i)
    {
        const int start = pTable[i] - m_nLodBase, end = pTable[i + 1] - m_nLodBase;
        if (start < nHead || end < start || (end - start) % 2 != 0)
            return false;
    }
    for (int p = pTable[0] - m_nLodBase + 1; p < wLength; p += 2)
        if (pTable[p] >= nIndexLimit)
            return false;
    return true;
}
