/*
 * Reads and writes a face's four index triples in the order vertex, texture, normal, colour, and
 * checks the vertex, normal and colour indices against the geometry's counts.
 */
#include "Common/scene/Face.h"

#include "Common/base/Archive.h"

namespace
{
// Game-format faces before this version carry two words that nothing uses.
constexpr u16 kNoExtraWordsVersion = 15;

// Each corner's index must be strictly below count, so a count of 0 fails every face.
bool Below(const u16 (&indices)[3], u16 count)
{
    return indices[0] < count && indices[1] < count && indices[2] < count;
}
}

void Face::Serialize(Archive& ar, ResourceHandle*, int)
{
    if (ar.IsLoading() && ar.m_Flags.TestFlags(Archive::GameFormat) && ar.Version() < kNoExtraWordsVersion)
    {
        // The two old words are read into a local and thrown away.
        u32 dropped[2] = {};
        ar.Serialize(dropped, 4, 2);
    }
    ar.Serialize(m_anVert, 2, 3);
    ar.Serialize(m_anTex, 2, 3);
    ar.Serialize(m_anNormal, 2, 3);
    ar.Serialize(m_anColor, 2, 3);
}

bool Face::IndicesBelow(u16 nVerts, u16 nNormals, u16 nColors) const
{
    return Below(m_anVert, nVerts) && (nNormals == 0 || Below(m_anNormal, nNormals)) &&
           (nColors == 0 || Below(m_anColor, nColors));
}
