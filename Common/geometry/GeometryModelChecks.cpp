// The checks a model read from a file must pass before anything draws or collides with it: every
// count within what the shared buffers hold and every index inside the array it names.

#include "Common/anim/Skeleton.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/geometry/SecondaryData.h"
#include "Common/math/MathFunctions.h"

const char* GeometryModel::Fault() const
{
    const bool bDeforms = SkinStream.Count() > 0 || MorphTargets.Count() > 0 || m_bHasSecondary;
    if (bDeforms && Vertices.Count() > kMaxDeformedVertices)
        return "Too many vertices to deform in GeometryModel::Serialize()";
    if (MorphTargets.Count() > kMaxMorphTargets)
        return "Too many morph targets in GeometryModel::Serialize()";
    for (int k = 0; k < MorphTargets.Count(); ++k)
        for (int i = 0; i < MorphTargets[k].m_aDeltas.Count(); ++i)
            if (MorphTargets[k].m_aDeltas[i].m_dwVertex >= u32(Vertices.Count()))
                return "Bad morph vertex in GeometryModel::Serialize()";
    for (int i = 0; i < GeometryBounds.Count(); ++i)
        if (GeometryBounds[i].m_dwBone >= u32(Skeleton::kMaxBones))
            return "Bad bound bone in GeometryModel::Serialize()";
    // A draw would ask a controller for the simulated vertices, and none could make them.
    if (m_pSecondary && !m_pSecondary->Bindable())
        return "Secondary data no controller can simulate in GeometryModel::Serialize()";
    // In turn: a later check may index through what an earlier one found sound.
    for (const auto check : {&GeometryModel::CoordinateFault, &GeometryModel::FaceFault, &GeometryModel::AppearanceFault,
                             &GeometryModel::SkinStreamFault})
        if (const char* why = (this->*check)())
            return why;
    return nullptr;
}

const char* GeometryModel::CoordinateFault() const
{
    bool bInReach = true;
    for (int i = 0; i < Vertices.Count(); ++i)
        bInReach = bInReach && InReach(Vertices[i]);
    for (int i = 0; i < TexCoords.Count(); ++i)
        bInReach = bInReach && InReach(TexCoords[i].x) && InReach(TexCoords[i].y);
    for (int k = 0; k < MorphTargets.Count(); ++k)
        for (int i = 0; i < MorphTargets[k].m_aDeltas.Count(); ++i)
            bInReach = bInReach && InReach(MorphTargets[k].m_aDeltas[i].m_vOffset);
    for (int i = 0; i < GeometryBounds.Count(); ++i)
        bInReach = bInReach && InReach(GeometryBounds[i].m_Box.m_vecMin) && InReach(GeometryBounds[i].m_Box.m_vecMax);
    return bInReach ? nullptr : "Bad coordinate (not finite or too far out) in GeometryModel::Serialize()";
}

const char* GeometryModel::FaceFault() const
{
    for (int i = 0; i < MeshFaces.Count(); ++i)
        for (int k = 0; k < 3; ++k)
            if (MeshFaces[i].m_anVertex[k] >= Vertices.Count() || MeshFaces[i].m_anTexCoord[k] >= TexCoordLimit())
                return "Bad face index in GeometryModel::Serialize()";
    return nullptr;
}

const char* GeometryModel::AppearanceFault() const
{
    for (int a = 0; a < GMAppearances.Count(); ++a)
        for (int s = 0; s < GMAppearances[a].GMRenderStates.Count(); ++s)
        {
            const GMRenderState& state = GMAppearances[a].GMRenderStates[s];
            if (state.m_nFirstFace + state.m_nFaceCount > MeshFaces.Count())
                return "Bad face range in GeometryModel::Serialize()";
            // Without its one colour a state colours each corner through an index.
            const bool bIndexed = state.m_aColours.Count() != 1 && state.m_nFaceCount > 0;
            if (bIndexed && (state.m_aColours.Count() == 0 || state.m_anColourIndices.Count() < 3 * state.m_nFaceCount))
                return "Missing colours in GeometryModel::Serialize()";
        }
    return nullptr;
}

const char* GeometryModel::SkinStreamFault() const
{
    const int n = SkinStream.Count();
    if (n == 0)
        return nullptr;
    // First and last bone, then per bone its groups: kind, vertex count, ascending vertices.
    const bool bBones = n >= 2 && SkinStream[0] <= SkinStream[1] && SkinStream[1] < Skeleton::kMaxBones;
    // Each vertex names the bone that moves it, one of the stream's.
    if (VertexBones.Count() != Vertices.Count())
        return "Bad vertex bones in GeometryModel::Serialize()";
    for (int i = 0; bBones && i < VertexBones.Count(); ++i)
        if (VertexBones[i] > SkinStream[1])
            return "Bad vertex bones in GeometryModel::Serialize()";
    int p = 2;
    for (int b = bBones ? SkinStream[0] : 1, last = bBones ? SkinStream[1] : 0; b <= last; ++b)
    {
        if (p >= n)
            return "Bad skin stream in GeometryModel::Serialize()";
        for (int g = 0, groups = SkinStream[p++]; g < groups; ++g)
        {
            if (p + 2 > n || p + 2 + SkinStream[p + 1] > n)
                return "Bad skin stream in GeometryModel::Serialize()";
            const int count = SkinStream[p + 1];
            p += 2;
            for (int i = 0; i < count; ++i, ++p)
                if (SkinStream[p] >= Vertices.Count() || (i > 0 && SkinStream[p] <= SkinStream[p - 1]))
                    return "Bad skin stream in GeometryModel::Serialize()";
        }
    }
    return bBones ? nullptr : "Bad skin stream in GeometryModel::Serialize()";
}

int GeometryModel::BonesNeeded() const
{
    int n = SkinStream.Count() >= 2 ? SkinStream[1] + 1 : 0;
    for (int i = 0; i < GeometryBounds.Count(); ++i)
        if (int(GeometryBounds[i].m_dwBone) >= n)
            n = int(GeometryBounds[i].m_dwBone) + 1;
    return n;
}
