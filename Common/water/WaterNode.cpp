/*
 * Keeps a triangle tree over one water mesh, with positions given as integer weights that sum to
 * IBar::kUnit. A leaf holds three corner points in slots 0-2 and up to three edge midpoints (inner
 * corners) in slots 3-5; a parent holds four children in slots 0-3. Searches go down by
 * containment, or up and across mesh edges into the adjacent mesh, and run a callback on the node
 * they reach. Splitting takes or makes the edge midpoints and hands them to the nodes across.
 * Points are reference counted, held by at most two nodes. Every method that calls Mesh() needs a
 * current mesh set through CurrentMesh.
 */
#include "Common/water/WaterNode.h"

#include "Common/base/Diagnostics.h"
#include "Common/water/WaterGeometry.h"
#include "Common/water/WaterMesh.h"
#include "Common/water/WaterPlane.h"
#include "Common/water/WaterPoint.h"

namespace
{
constexpr u8 kMiddle = 3;
// A point the split makes is virtual at first; its parents are the ends of its edge.
constexpr u8 kNewPoints = 3;

u8 Mod3(int i)
{
    return u8(i % 3);
}

// Not checked for null, so callers must have set a current mesh first.
WaterMesh& Mesh()
{
    return *WaterMesh::GetCurrentMesh();
}
}

WaterNode::WaterNode(const IBar& origin, WaterNode* pParent, bool inverted, WaterPoint* c0, WaterPoint* c1,
                     WaterPoint* c2)
    : m_Flags(inverted ? NODE_INVERTED : 0), m_iBar(origin), m_pParent(pParent), m_aSlot{}, m_aiChildLevel{},
      m_iNearLevel(0), m_iIndex(kNotListed)
{
    m_aSlot[0].m_pPoint = c0;
    m_aSlot[1].m_pPoint = c1;
    m_aSlot[2].m_pPoint = c2;
    // A new node's finest child level and neighbour level both start at its own level.
    SetLevelBytes(GetLevel());
}

void WaterNode::SetLevelBytes(u8 level)
{
    for (u8& child : m_aiChildLevel)
        child = level;
    m_iNearLevel = level;
}

// ---- Geometry ----

IBar WaterNode::GetCornerBar(u8 k) const
{
    IBar bar = m_iBar;
    // Corner k takes kUnit minus the origin's other two weights: an origin of (0, 0, 0) gives
    // corner 1 as (0, kUnit, 0).
    bar[k] = u16(IBar::kUnit - m_iBar[Mod3(k + 1)] - m_iBar[Mod3(k + 2)]);
    return bar;
}

IBar WaterNode::GetInnerCornerBar(u8 k) const
{
    // The mean of the origin's weight and the weight of the corner across.
    const u8 j = Mod3(k + 1);
    // With origin (0, 0, 0) and k = 0, j = 1 and half = kUnit / 2, so the bar is (0, kUnit/2,
    // kUnit/2): the midpoint of the edge opposite corner 0.
    const u16 half = u16((m_iBar[j] + GetCornerBar(j)[j]) / 2);
    IBar bar;
    bar[k] = m_iBar[k];
    bar[j] = half;
    bar[Mod3(k + 2)] = u16(IBar::kUnit - m_iBar[k] - half);
    VEK_ASSERT(bar.IsUnit());
    return bar;
}

IBar WaterNode::GetChildBar(u8 i) const
{
    IBar bar = m_iBar;
    // Child i moves weight i halfway to corner i, and the middle child moves all three. From
    // origin (0, 0, 0), child 0 starts at (kUnit/2, 0, 0) and the middle at (kUnit/2, kUnit/2,
    // kUnit/2), which is why the middle is inverted.
    for (u8 k = 0; k < 3; ++k)
        if (i == kMiddle || i == k)
            bar[k] = u16((m_iBar[k] + GetCornerBar(k)[k]) / 2);
    return bar;
}

bool WaterNode::ChildContains(const IBar& origin, bool inverted, const IBar& bar)
{
    // An upright child holds bars with every weight at least its origin's; an inverted one holds
    // bars with every weight at most its origin's. A bar on a shared edge passes for both
    // children.
    for (u8 k = 0; k < 3; ++k)
        if (inverted ? bar[k] > origin[k] : bar[k] < origin[k])
            return false;
    return true;
}

u8 WaterNode::GetContainChild(const IBar& bar, u8* out) const
{
    u8 n = 0;
    // The middle child's orientation is the opposite of its parent's. An edge midpoint of this
    // node passes three tests: two corner children and the middle.
    for (u8 i = 0; i < 4; ++i)
        if (ChildContains(GetChildBar(i), IsInverted() != (i == kMiddle), bar))
            out[n++] = i;
    return n;
}

WaterPoint* WaterNode::GetCornerRecursive(u8 i) const
{
    // Child i keeps corner i of its parent in slot i, so the walk ends at the leaf holding that
    // point.
    return IsParent() ? GetChild(i)->GetCornerRecursive(i) : GetCorner(i);
}

WaterNode* WaterNode::GetParentRecursive(u8 level)
{
    WaterNode* node = this;
    // Returns null when no node above has that level.
    while (node && node->GetLevel() != level)
    {
        VEK_ASSERT(node->GetLevel() >= level);
        node = node->m_pParent;
    }
    return node;
}

// ---- Searches ----

WaterNode* WaterNode::FindNodeDown(const IBar& bar, Callback callback, void** ppContext)
{
    // One or two containing children mean an interior or shared-edge bar, and the walk takes the
    // first. Three mean the bar is one of this node's midpoints: the callback runs on it and it is
    // returned.
    VEK_ASSERT(GetLevel() <= bar.GetLevel());
    WaterNode* node = this;
    while (node->IsParent())
    {
        u8 children[4];
        const u8 n = node->GetContainChild(bar, children);
        if (n == 1 || n == 2)
        {
            node = node->GetChild(children[0]);
            continue;
        }
        if (n > 3)
            return nullptr;
        if (callback)
            callback(node, bar, ppContext);
        return n == 3 ? node : nullptr;
    }
    if (callback)
        callback(node, bar, ppContext);
    return node;
}

WaterNode* WaterNode::FindNodeUp(const IBar& bar, WaterNode* pFrom, Callback callback, void** ppContext)
{
    // A bar on the mesh boundary is searched from the root of the adjacent mesh, with the weights
    // translated. A mesh corner has no single mesh across.
    if (bar.Edge() != 0)
    {
        // On the mesh's boundary: the search goes on in the mesh across that edge.
        if (bar.Corner())
            return nullptr;
        WaterMesh& mesh = Mesh();
        const u8 edge = bar.EdgeIndex();
        WaterMesh* other = mesh.m_pPlane->GetAdjacentMesh(edge, mesh.m_iMesh);
        if (!other || !other->m_pRoot)
            return nullptr;
        const IBar translated = mesh.IBarTranslation(bar, edge);
        const CurrentMesh across(other);
        return other->m_pRoot->FindNodeDown(translated, callback, ppContext);
    }
    // A weight equal to the origin's puts the bar on this node's outer edge, so the search climbs
    // with this node as pFrom.
    for (u8 k = 0; k < 3; ++k)
        if (bar[k] == m_iBar[k])
            return m_pParent ? m_pParent->FindNodeUp(bar, this, callback, ppContext) : nullptr;
    u8 children[4];
    // Otherwise the bar lies on the edge between two children, and the search goes down the one it
    // did not come from.
    if (!IsParent() || GetContainChild(bar, children) != 2)
        return nullptr;
    WaterNode* child = GetChild(children[0]);
    if (child == pFrom)
        child = GetChild(children[1]);
    return child == pFrom ? nullptr : child->FindNodeDown(bar, callback, ppContext);
}

// ---- Callbacks ----

void WaterNode::FindPointCB(WaterNode* pNode, const IBar& bar, void** ppContext)
{
    // Writes the point found, or null, into *ppContext. A leaf looks among its inner corners; a
    // parent looks among the middle child's corners, which are its edge midpoints.
    WaterPoint* found = nullptr;
    if (pNode && !pNode->IsParent())
    {
        for (u8 k = 0; k < 3 && !found && pNode->IsChild123(); ++k)
            if (pNode->GetInnerCornerBar(k) == bar)
                found = pNode->GetInnerCorner(k);
    }
    else if (pNode)
    {
        const WaterNode* middle = pNode->GetChild(kMiddle);
        for (u8 k = 0; k < 3 && !found; ++k)
            if (middle->GetCornerBar(k) == bar)
                found = middle->GetCornerRecursive(k);
    }
    *ppContext = found;
}

void WaterNode::InsertPointCB(WaterNode* pNode, const IBar& bar, void** ppContext)
{
    auto* point = static_cast<WaterPoint*>(*ppContext);
    if (!pNode || pNode->IsParent() || !point)
        return;
    // A virtual point exactly one level finer than the leaf fits as one of its inner corners.
    if (point->IsVirtual() && bar.GetLevel() == pNode->GetLevel() + 1)
    {
        pNode->AddInnerCorner(bar, point);
        return;
    }
    // The leaf is too coarse to hold the point: split it, then find or insert the point below.
    if (!pNode->ConstructChildren(0))
        return;
    // After the split, a point already present below is kept. Otherwise the insert goes down again
    // into the new children with the same context.
    void* found = nullptr;
    if (!pNode->FindNodeDown(bar, FindPointCB, &found) || !found)
        pNode->FindNodeDown(bar, InsertPointCB, ppContext);
}

void WaterNode::RemovePointCB(WaterNode* pNode, const IBar& bar, void** ppContext)
{
    if (!VEK_ASSERT(pNode) || !VEK_ASSERT(pNode->IsChild123()))
        return;
    u8 k = 0;
    while (k < 3 && !(pNode->GetInnerCornerBar(k) == bar))
        ++k;
    if (!VEK_ASSERT(k < 3) || !VEK_ASSERT(pNode->GetInnerCorner(k)))
        return;
    WaterPoint* point = pNode->GetInnerCorner(k);
    pNode->m_aSlot[3 + k].m_pPoint = nullptr;
    pNode->SetInnerCount(u8(pNode->IsChild123() - 1));
    if (!VEK_ASSERT(point->GetRef() > 0))
        return;
    // A point still held after this release is removed from the holder found from this node too,
    // so the last release deletes it.
    point->ReleaseRef();
    if (point->GetRef() == 0)
        delete point;
    else
        pNode->FindNodeUp(bar, pNode, RemovePointCB, ppContext);
}

void WaterNode::DevirtualizeCB(WaterNode* pNode, const IBar& bar, void** ppContext)
{
    // Only a leaf that has inner corners is split; parents and plain leaves are left alone.
    if (VEK_ASSERT(pNode) && !pNode->IsParent() && pNode->IsChild123())
        pNode->ConstructChildren(0);
}

void WaterNode::AddInnerCorner(const IBar& bar, WaterPoint* pPoint)
{
    if (!VEK_ASSERT(!IsParent()) || !VEK_ASSERT(pPoint) || !VEK_ASSERT(pPoint->IsVirtual()))
        return;
    u8 k = 0;
    while (k < 3 && !(GetInnerCornerBar(k) == bar))
        ++k;
    if (!VEK_ASSERT(k < 3))
        return;
    // Adding the same point again is ignored.
    if (GetInnerCorner(k))
    {
        VEK_ASSERT(GetInnerCorner(k) == pPoint);
        return;
    }
    if (!VEK_ASSERT(IsChild123() != 3) || !VEK_ASSERT(pPoint->GetRef() < 2))
        return;
    SetInnerCount(u8(IsChild123() + 1));
    m_aSlot[3 + k].m_pPoint = pPoint;
    pPoint->AddRef();
    // The first holder hands the point to the node across. That node's add brings the count to 2
    // and stops the exchange.
    if (pPoint->GetRef() == 1)
    {
        void* context = pPoint;
        FindNodeUp(bar, this, InsertPointCB, &context);
    }
}

// ---- Split and merge ----

WaterPoint* WaterNode::TakeMidpoint(u8 k)
{
    // A midpoint this node already holds counts its hold already, so it returns without another
    // reference.
    WaterPoint* point = GetInnerCorner(k);
    if (point)
        return point;
    const IBar bar = GetInnerCornerBar(k);
    void* found = nullptr;
    FindNodeUp(bar, this, FindPointCB, &found);
    point = static_cast<WaterPoint*>(found);
    if (!point)
    {
        const WaterMesh& mesh = Mesh();
        WaterPoint* const* c = mesh.m_pCorner;
        // The new point's two parents are the corners at the ends of edge k.
        point = new WaterPoint(mesh.m_pPlane, mesh.RestPosition(bar), GetCorner(Mod3(k + 1)), GetCorner(Mod3(k + 2)));
        if (!point)
            return nullptr;
        point->m_vNormal = bar.GenerateVector3(c[0]->m_vNormal, c[1]->m_vNormal, c[2]->m_vNormal).Normalise();
    }
    if (VEK_ASSERT(point->GetRef() < 2))
        point->AddRef();
    return point;
}

bool WaterNode::ConstructChildren(u8 mask)
{
    // The split is refused at kMaxLevel, or when the plane's store lacks room for three new
    // points.
    if (!VEK_ASSERT(!IsParent()) || GetLevel() >= kMaxLevel)
        return false;
    WaterGeometry* store = Mesh().m_pPlane->m_pGeom;
    if (store && !store->HasRoom(kNewPoints))
        return false;
    WaterPoint* m[3];
    for (u8 k = 0; k < 3; ++k)
    {
        m[k] = TakeMidpoint(k);
        // Slots 3-5 are emptied because the child pointers reuse them.
        m_aSlot[3 + k].m_pPoint = nullptr;
    }
    WaterPoint* const c[3] = {GetCorner(0), GetCorner(1), GetCorner(2)};
    const bool inv = IsInverted();
    // Children 0-2 keep the parent's orientation and corner i; the inverted middle child is made
    // of the three midpoints.
    WaterNode* children[4] = {
        new WaterNode(GetChildBar(0), this, inv, c[0], m[2], m[1]),
        new WaterNode(GetChildBar(1), this, inv, m[2], c[1], m[0]),
        new WaterNode(GetChildBar(2), this, inv, m[1], m[0], c[2]),
        new WaterNode(GetChildBar(kMiddle), this, !inv, m[0], m[1], m[2]),
    };
    for (WaterNode* child : children)
        Mesh().AddNode(child);
    Mesh().RemoveNode(this);
    SetInnerCount(0);
    m_Flags |= NODE_PARENT;
    // All child levels start one level below this node.
    SetLevelBytes(u8(GetLevel() + 1));
    for (u8 i = 0; i < 4; ++i)
        m_aSlot[i].m_pNode = children[i];
    m_aSlot[4].m_pNode = nullptr;
    m_aSlot[5].m_pNode = nullptr;
    for (u8 k = 0; k < 3; ++k)
    {
        void* context = m[k];
        const IBar bar = GetInnerCornerBar(k);
        // A point phased in that the node across already holds makes that node split; any
        // other point the node across lacks is handed to it.
        if (mask & (1 << k))
        {
            m[k]->Virtualize(false);
            // A count of 2 means the node across already holds the point, so that node is split
            // rather than handed the point.
            if (m[k]->GetRef() == 2)
            {
                FindNodeUp(bar, this, DevirtualizeCB, &context);
                continue;
            }
        }
        // A count below 2 means the node across lacks the point, so it is inserted there.
        if (m[k]->GetRef() < 2)
            FindNodeUp(bar, this, InsertPointCB, &context);
    }
    return true;
}

void WaterNode::DestroyChildren()
{
    if (!VEK_ASSERT(IsParent()))
        return;
    WaterNode* middle = GetChild(kMiddle);
    // Read before the children are deleted: the outer corners come from the corner children, and
    // the midpoints from the middle child.
    WaterPoint* const c[3] = {GetChild(0)->GetCorner(0), GetChild(1)->GetCorner(1), GetChild(2)->GetCorner(2)};
    WaterPoint* const m[3] = {middle->GetCorner(0), middle->GetCorner(1), middle->GetCorner(2)};
    for (u8 i = 0; i < 4; ++i)
    {
        Mesh().RemoveNode(GetChild(i));
        delete GetChild(i);
    }
    VEK_ASSERT(!IsChild123());
    m_Flags &= u8(~NODE_PARENT);
    VEK_ASSERT(!IsParent());
    // The merged leaf keeps the three midpoints as inner corners with their references unchanged.
    SetInnerCount(3);
    Mesh().AddNode(this);
    SetLevelBytes(GetLevel());
    for (u8 k = 0; k < 3; ++k)
    {
        m_aSlot[k].m_pPoint = c[k];
        m_aSlot[3 + k].m_pPoint = m[k];
    }
}

// A point on the mesh's boundary that the mesh across still holds is handed to that mesh's
// plane before this hold goes; the last hold deletes it.
void WaterNode::ReleaseEdgePoint(WaterPoint* pPoint, u8 edge)
{
    // An edge of 3 or more, such as 255, means the point is not on the boundary.
    if (!pPoint)
        return;
    WaterMesh& mesh = Mesh();
    WaterMesh* other = edge < 3 ? mesh.m_pPlane->GetAdjacentMesh(edge, mesh.m_iMesh) : nullptr;
    // The point's plane moves to the plane across before this hold goes, since that side still
    // holds it.
    if (other && VEK_ASSERT(pPoint->GetRef() > 1))
        pPoint->SetPlane(other->m_pPlane);
    if (!VEK_ASSERT(pPoint->GetRef() > 0))
        return;
    pPoint->ReleaseRef();
    if (pPoint->GetRef() == 0)
        delete pPoint;
}

void WaterNode::Destroy()
{
    // A parent releases its three midpoints through the middle child's corners and then destroys
    // each child. A leaf releases only its inner corners; corners are released at the level where
    // they are midpoints.
    if (IsParent())
    {
        const WaterNode* middle = GetChild(kMiddle);
        for (u8 i = 0; i < 3; ++i)
        {
            const u8 k = Mod3(i + 2);
            const IBar bar = middle->GetCornerBar(k);
            const u8 edge = bar.EdgeIndex();
            if (edge != 255)
                VEK_ASSERT(i == edge);
            ReleaseEdgePoint(middle->GetCornerRecursive(k), edge);
        }
        for (u8 i = 0; i < 4; ++i)
            GetChild(i)->Destroy();
    }
    else
    {
        for (u8 k = 0; k < 3; ++k)
        {
            if (!GetInnerCorner(k))
                continue;
            const u8 edge = GetInnerCornerBar(k).EdgeIndex();
            if (edge != 255)
                VEK_ASSERT(Mod3(k + 1) == edge);
            ReleaseEdgePoint(GetInnerCorner(k), edge);
        }
        Mesh().RemoveNode(this);
    }
    // The node is deleted here, so callers must drop their pointer to it.
    delete this;
}
