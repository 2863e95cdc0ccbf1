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
