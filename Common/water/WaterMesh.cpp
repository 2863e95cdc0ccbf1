/*
 * Builds and tears down a water triangle's node tree, keeps its leaf array dense, and maps a
 * position on one of its edges into the frame of the triangle across that edge. Tree operations
 * run inside a CurrentMesh scope. The scope makes this mesh the static current one, which nodes
 * use to find their mesh, and restores the previous one when it ends. The leaf array uses
 * swap-with-last removal, so a listed node's index stays equal to its slot.
 */
#include "Common/water/WaterMesh.h"

#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"
#include "Common/water/WaterNode.h"
#include "Common/water/WaterPlane.h"
#include "Common/water/WaterPoint.h"

WaterMesh* WaterMesh::sm_pMesh = nullptr;

CurrentMesh::CurrentMesh(WaterMesh* pMesh) : m_pMesh(pMesh), m_pSaved(WaterMesh::GetCurrentMesh())
{
    WaterMesh::SetCurrentMesh(nullptr);
    VEK_ASSERT(!WaterMesh::GetCurrentMesh());
    WaterMesh::SetCurrentMesh(pMesh);
}

CurrentMesh::~CurrentMesh()
{
    // Scopes must nest: at exit the current mesh must still be the one this scope set.
    VEK_ASSERT(m_pMesh == WaterMesh::GetCurrentMesh());
    WaterMesh::SetCurrentMesh(m_pSaved);
}

WaterMesh::WaterMesh(WaterPlane* pPlane, u8 mesh)
    : m_pPlane(pPlane), m_iMesh(mesh), m_nNode(0), m_zNode(0), m_pNode(nullptr), m_pRoot(nullptr), m_pCorner{},
      m_aiIdleChild{}, m_iIdleLevel(0)
{
}

WaterMesh::~WaterMesh()
{
    if (m_pRoot)
    {
        const CurrentMesh current(this);
        // Destroy runs with this mesh current so the nodes find it while they go.
        m_pRoot->Destroy();
        m_pRoot = nullptr;
    }
    VEK_ASSERT(!m_nNode);
    S_Mem::Free(m_pNode);
}

void WaterMesh::Create()
{
    for (u8 i = 0; i < 3; ++i)
        m_pCorner[i] = m_pPlane->GetCornerFromMesh(i, m_iMesh);
    {
        const CurrentMesh current(this);
        // The root covers the whole triangle, at bar (0,0,0).
        m_pRoot = new WaterNode(IBar(0, 0, 0), nullptr, false, m_pCorner[0], m_pCorner[1], m_pCorner[2]);
        if (!m_pRoot)
            return;
        AddNode(m_pRoot);
    }
    // Stitch runs after the scope closes.
    Stitch();
}

Vector3 WaterMesh::RestPosition(const IBar& bar) const
{
    return bar.GenerateVector3(m_pCorner[0]->m_vPos, m_pCorner[1]->m_vPos, m_pCorner[2]->m_vPos);
}

u32 WaterMesh::GetFaceNum() const
{
    u32 faces = 0;
    for (u16 i = 0; i < m_nNode; ++i)
    {
        VEK_ASSERT(!m_pNode[i]->IsParent());
        // IsChild123 counts as 0 or 1, so a leaf draws one or two triangles.
        faces += m_pNode[i]->IsChild123() + 1u;
    }
    return faces;
}

void WaterMesh::AddNode(WaterNode* pNode)
{
    if (m_nNode >= m_zNode)
    {
        auto* grown = static_cast<WaterNode**>(
            S_Mem::Realloc(m_pNode, (unsigned long)(m_zNode + kNodeAllocBlock) * sizeof(WaterNode*)));
        if (grown)
        {
            m_pNode = grown;
            m_zNode = u16(m_zNode + kNodeAllocBlock);
        }
        // If growing fails, the node is left unlisted.
        if (!VEK_ASSERT(m_zNode > m_nNode))
            return;
    }
    pNode->m_iIndex = m_nNode;
    m_pNode[m_nNode++] = pNode;
}

void WaterMesh::RemoveNode(WaterNode* pNode)
{
    const u16 i = pNode->GetIndex();
    if (!VEK_ASSERT(pNode->GetIndex() != WaterNode::kNotListed) || !VEK_ASSERT(i < m_nNode) ||
        !VEK_ASSERT(m_pNode[pNode->GetIndex()] == pNode))
        return;
    WaterNode* last = m_pNode[--m_nNode];
    m_pNode[i] = last;
    last->m_iIndex = i;
    pNode->m_iIndex = WaterNode::kNotListed;
}

// Edge r of the mesh across (B) is the one whose adjacent mesh is this one (A). The edges usually
// run in opposite directions, so the two weights swap.
IBar WaterMesh::IBarTranslation(const IBar& bar, u8 edge) const
{
    const WaterMesh* other = m_pPlane->GetAdjacentMesh(edge, m_iMesh);
    if (!other || edge > 2)
        return IBar();
    u8 r = 0;
    // Finds which edge of the mesh across leads back to this mesh.
    while (r < 3 && other->m_pPlane->GetAdjacentMesh(r, other->m_iMesh) != this)
        ++r;
    if (r == 3)
    {
        AssertDialog("(pMesh == m_pPlane->GetAdjacentMesh(0, m_iMesh)) || (pMesh == m_pPlane->GetAdjacentMesh(1, "
                     "m_iMesh)) || (pMesh == m_pPlane->GetAdjacentMesh(2, m_iMesh))",
                     __FILE__, __LINE__);
        return IBar();
    }
    const u8 r1 = u8((r + 1) % 3);
    IBar out(0, 0, 0);
    // The two weights along the edge move to r and r+1; the weight off the edge stays 0.
    out[r] = bar[edge];
    out[r1] = bar[(edge + 1) % 3];
    // A shared edge running the opposite way swaps the weights. Example: bar (3,5,0) on edge 0
    // with r 1 gives (0,3,5), which becomes (0,5,3).
    if (other->GetCorner(r) != GetCorner(edge))
    {
        VEK_ASSERT(other->GetCorner(r) == GetCorner(u8((edge + 1) % 3)));
        VEK_ASSERT(other->GetCorner(r1) == GetCorner(edge));
        const u16 w = out[r];
        out[r] = out[r1];
        out[r1] = w;
    }
    else
        VEK_ASSERT(other->GetCorner(r1) == GetCorner(u8((edge + 1) % 3)));
    return out;
}
