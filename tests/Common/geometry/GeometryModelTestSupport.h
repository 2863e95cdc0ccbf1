#pragma once
// Models built by hand for the drawing tests: vertices, faces, one appearance of render states,
// and the owner that answers the morph-weight request.

#include <initializer_list>
#include <map>
#include <type_traits>
#include <vector>

#include "Common/anim/AnimObject.h"
#include "Common/anim/DOFcompositor.h"
#include "Common/anim/Skeleton.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/render/Material.h"
#include "tests/Common/object/ObjectTestSupport.h"

namespace geomtest
{
template <class T>
void Fill(OneAllocArray<T>& a, std::initializer_list<std::type_identity_t<T>> values)
{
    a.Free();
    a.Allocate(int(values.size()));
    int i = 0;
    for (const T& v : values)
        a[i++] = v;
}

inline MeshFace Face(u16 a, u16 b, u16 c, u32 normals = 0, u16 ta = 0, u16 tb = 0, u16 tc = 0)
{
    return MeshFace{{a, b, c}, {ta, tb, tc}, normals};
}

// A one-layer material of its own (freed with its last handle).
inline ResourceHandle PlainMaterial()
{
    auto* p = new Material;
    p->Initialise();
    p->m_Flags.SetFlags(Resource::Dynamic);
    return ResourceHandle(p);
}

// A model made in memory; its level-of-detail tables live in the vectors below.
class TestModel : public GeometryModel
{
public:
    static inline const Class StaticClass = TestClass(2961, "TestModel", CLASSOF(GeometryModel));
    const Class* DynamicClass() const override { return &StaticClass; }

    ~TestModel() override
    {
        // The tables belong to the vectors, not to the model.
        m_pLodVertexCounts = m_pLodVertexRemap = m_pLodTexRemap = m_pLodNormalRemap = nullptr;
    }

    // One appearance whose render states cover faces [first, first + count) with the given
    // colours (one colour: every corner; more: three indices per face counting from 0).
    struct State
    {
        u16 first, count;
        std::vector<Vector4> colours;
        std::vector<u16> indices;
    };
    void Appearance(const std::vector<State>& states)
    {
        GMAppearances.Free();
        GMAppearances.Allocate(1);
        OneAllocArray<GMRenderState>& out = GMAppearances[0].GMRenderStates;
        out.Allocate(int(states.size()));
        for (size_t s = 0; s < states.size(); ++s)
        {
            out[int(s)].m_MaterialState.SetMaterial(0, PlainMaterial());
            out[int(s)].m_MaterialState.m_nMatCount = 1;
            out[int(s)].m_nFirstFace = states[s].first;
            out[int(s)].m_nFaceCount = states[s].count;
            out[int(s)].m_aColours.Allocate(int(states[s].colours.size()));
            for (size_t i = 0; i < states[s].colours.size(); ++i)
                out[int(s)].m_aColours[int(i)] = states[s].colours[i];
            out[int(s)].m_anColourIndices.Allocate(int(states[s].indices.size()));
            for (size_t i = 0; i < states[s].indices.size(); ++i)
                out[int(s)].m_anColourIndices[int(i)] = states[s].indices[i];
        }
    }

    // Level-of-detail tables: vertex counts, and per vertex from base its collapse target.
    void Lod(u16 base, std::vector<u16> counts, std::vector<u16> remap)
    {
        m_Counts = std::move(counts);
        m_Remap = std::move(remap);
        m_nLodBase = base;
        m_nLodLevels = u16(m_Counts.size() - 1);
        m_pLodVertexCounts = m_Counts.data();
        m_pLodVertexRemap = m_Remap.data();
    }
    // A change-list table over the collapsing vertices from base: lists[i] holds the (from, to)
    // pairs of vertex base + i, laid out as the stored tables are (offsets counted from base).
    static std::vector<u16> ChangeTable(u16 base, const std::vector<std::vector<u16>>& lists)
    {
        std::vector<u16> t(lists.size() + 1);
        u16 at = u16(t.size());
        for (size_t i = 0; i <= lists.size(); ++i)
        {
            t[i] = u16(base + at);
            if (i < lists.size())
                at = u16(at + lists[i].size());
        }
        for (const std::vector<u16>& l : lists)
            t.insert(t.end(), l.begin(), l.end());
        return t;
    }
    void TexChanges(const std::vector<std::vector<u16>>& lists)
    {
        m_Tex = ChangeTable(m_nLodBase, lists);
        m_pLodTexRemap = m_Tex.data();
    }
    void NormalChanges(const std::vector<std::vector<u16>>& lists)
    {
        m_Normal = ChangeTable(m_nLodBase, lists);
        m_pLodNormalRemap = m_Normal.data();
    }

private:
    std::vector<u16> m_Counts, m_Remap, m_Tex, m_Normal;
};

// An animated object whose composition sets the morph weights it is given by channel, and
// remembers the request.
class MorphOwner : public AnimObject
{
public:
    static inline const Class StaticClass = TestClass(2962, "MorphOwner", CLASSOF(AnimObject));
    const Class* DynamicClass() const override { return &StaticClass; }

    void CompositeDOF(DOFcompositor& dof) const override
    {
        m_aRequest.assign(dof.m_pDOFs, dof.m_pDOFs + dof.m_nDOFs);
        for (int i = 0; i < dof.m_nDOFs; ++i)
            if (auto it = m_Weights.find(u16(dof.m_pDOFs[i].m_nTarget >> 16)); it != m_Weights.end())
                *static_cast<f32*>(dof.m_pDOFs[i].m_pValue) = it->second;
    }

    std::map<u16, f32> m_Weights;
    mutable std::vector<DOFdescriptor> m_aRequest;
};

// Bone records with the given parents.
inline std::vector<Bone> Bones(std::initializer_list<s16> parents)
{
    std::vector<Bone> bones;
    for (s16 p : parents)
    {
        Bone b{};
        b.Parent = p;
        bones.push_back(b);
    }
    return bones;
}
} // namespace geomtest
