// The level of detail of the water meshes. Each frame every drawn mesh walks a few nodes of its
// tree: leaves split where a child edge would look long on screen, neighbouring regions stay
// within 3 levels of each other, and points fade between virtual and real as they are needed, so
// that four children merge back only once all their points have faded out and the surface never
// jumps. The walk spends a budget of nodes per frame and resumes where it stopped.

#include <algorithm>

#include "Common/base/Diagnostics.h"
#include "Common/render/Transformer.h"
#include "Common/water/WaterController.h"
#include "Common/water/WaterMesh.h"
#include "Common/water/WaterNode.h"
#include "Common/water/WaterPlane.h"
#include "Common/water/WaterPoint.h"
#include "Common/water/WaterVolumeBox.h"

namespace
{
constexpr u8 kMiddle = 3;
// A neighbourhood more than this many levels finer than a node refines it.
constexpr u8 kGradation = 3;
// Edge midpoints from this level on never pass the screen test.
constexpr u8 kFinestScreenLevel = 9;
// The split threshold: this share of the view's width, scaled by the bias.
constexpr f32 kSplitShare = 0.1f;
// Nodes a mesh may visit per call, whatever its size.
constexpr int kMinBudget = 2;
constexpr int kMaxBudget = 250;
constexpr int kIdleLevels = 10;

WaterMesh& Mesh()
{
    return *WaterMesh::GetCurrentMesh();
}

void ClearIdleState(WaterMesh& mesh)
{
    std::fill(std::begin(mesh.m_aiIdleChild), std::end(mesh.m_aiIdleChild), u8(0));
    mesh.m_iIdleLevel = 0;
}
}

// ---- The mesh ----

bool WaterMesh::HasNoLod() const
{
    const WaterVolumeBox* box = m_pPlane ? m_pPlane->Box() : nullptr;
    return box && box->m_WaterFlags.TestFlags(WaterVolumeBox::WATERBOX_NO_LOD);
}

void WaterMesh::IdleProcess(f32 fraction)
{
    if (!m_pRoot)
        return;
    const u8 budget = u8(std::clamp(int(f32(m_nNode) * fraction), kMinBudget, kMaxBudget));
    u8 left = budget;
    bool resume = true;
    // The screen tests project world positions.
    Transformer::SetModelPos(nullptr, false, false, false);
    const CurrentMesh current(this);
    m_pRoot->IdleProcess(0, left, resume);
    if (!resume)
        ClearIdleState(*this);
}

// The two weights with the bit of the point's level each move by that step, one up and one down.
Vector3 WaterMesh::IBarToParent(const IBar& bar, int direction) const
{
    const u16 step = u16(IBar::kUnit >> bar.GetLevel());
    int ends[2] = {-1, -1};
    int n = 0;
    for (int k = 0; k < 3; ++k)
        if (bar[k] & step)
        {
            if (n < 2)
                ends[n] = k;
            ++n;
        }
    if (!VEK_ASSERT(n == 2))
        return RestPosition(bar);
    IBar parent = bar;
    parent[ends[0]] = u16(parent[ends[0]] + direction * step);
    parent[ends[1]] = u16(parent[ends[1]] - direction * step);
    VEK_ASSERT(parent.IsUnit());
    return RestPosition(parent);
}

// ---- The screen tests ----

// The segment through the midpoint as long as a child edge, centred on it and along its edge.
bool WaterNode::ExamineBar(const IBar& bar)
{
    const WaterMesh& mesh = Mesh();
    if (mesh.HasNoLod())
        return false;
    const Vector3 p = mesh.RestPosition(bar);
    const Vector3 a = (mesh.IBarToParent(bar, 1) + p) * 0.5f;
    const Vector3 b = (mesh.IBarToParent(bar, -1) + p) * 0.5f;
    Vector2 sa, sb;
    if (!Transformer::ProjectLineToScreen(sa, sb, a, b))
        return false;
    const f32 threshold = WaterController::sm_fLodBias * kSplitShare * f32(Transformer::viewWidth);
    const f32 dx = sa.x - sb.x, dy = sa.y - sb.y;
    if (dx * dx + dy * dy < threshold * threshold)
        return false;
    const f32 w = f32(Transformer::viewWidth), h = f32(Transformer::viewHeight);
    if ((sa.x < 0.0f && sb.x < 0.0f) || (sa.y < 0.0f && sb.y < 0.0f) || (sa.x > w && sb.x > w) || (sa.y > h && sb.y > h))
        return false;
    return bar.GetLevel() < kFinestScreenLevel;
}

void WaterNode::ExaminePotentialCorners()
{
    u8 mask = 0;
    for (u8 k = 0; k < 3; ++k)
        if (ExamineBar(GetInnerCornerBar(k)))
            mask |= u8(1 << k);
    if (mask)
    {
        ConstructChildren(mask);
        return;
    }
    // An inner corner stays only while the node across still needs it: it halves that node's
    // edge, or that node is a plain leaf.
    for (u8 k = 0; k < 3; ++k)
    {
        WaterPoint* point = GetInnerCorner(k);
        if (!point)
            continue;
        if (point->GetRef() > 1)
        {
            const WaterNode* across = FindNodeUp(GetInnerCornerBar(k), this, nullptr, nullptr);
            if (across && (across->IsParent() || !across->IsChild123()))
                continue;
        }
        DropInnerCorner(k);
    }
}

void WaterNode::DropInnerCorner(u8 k)
{
    WaterPoint* point = GetInnerCorner(k);
    if (!VEK_ASSERT(IsChild123()) || !VEK_ASSERT(point))
        return;
    const IBar bar = GetInnerCornerBar(k);
    m_aSlot[3 + k].m_pPoint = nullptr;
    SetInnerCount(u8(IsChild123() - 1));
    const u8 held = point->GetRef();
    if (!VEK_ASSERT(held > 0))
        return;
    point->ReleaseRef();
    if (held == 1)
        delete point;
    else if (held == 2)
        FindNodeUp(bar, this, RemovePointCB, nullptr);
}

bool WaterNode::ExamineCorner(const IBar& bar, WaterPoint* pPoint)
{
    if (bar.Corner() || ExamineBar(bar))
        return true;
    if (pPoint->IsVirtual())
        return false;
    // Where a much finer region lies beside the node the point first belonged to, or beside the
    // node across, the point is needed.
    const WaterNode* first = GetParentRecursive(bar.GetLevel());
    if (first && first->FinestLevel() > first->GetLevel() + kGradation)
        return true;
    const WaterNode* across = FindNodeUp(bar, this, nullptr, nullptr);
    if (!across)
        return false;
    if (across->FinestLevel() > across->GetLevel() + kGradation)
        return true;
    // A box that does not refine itself keeps a boundary point real where the box across would
    // split there.
    WaterMesh& mesh = Mesh();
    if (!mesh.HasNoLod() || !bar.Edge())
        return false;
    const u8 edge = bar.EdgeIndex();
    WaterMesh* other = mesh.m_pPlane->GetAdjacentMesh(edge, mesh.m_iMesh);
    if (!other)
        return false;
    const IBar translated = mesh.IBarTranslation(bar, edge);
    const CurrentMesh acrossMesh(other);
    return ExamineBar(translated);
}

// ---- The walk ----

u8 WaterNode::ChildLevel() const
{
    return *std::max_element(std::begin(m_aiChildLevel), std::end(m_aiChildLevel));
}

u8 WaterNode::FinestLevel() const
{
    return std::max(ChildLevel(), m_iNearLevel);
}

bool WaterNode::CornersVirtual() const
{
    return GetCorner(0)->IsVirtual() && GetCorner(1)->IsVirtual() && GetCorner(2)->IsVirtual();
}

u8 WaterNode::IdleProcess(u8 nearLevel, u8& budget, bool& resume)
{
    WaterMesh& mesh = Mesh();
    m_iNearLevel = nearLevel;
    // Resuming, the walk goes straight down the recorded path to the node it stopped at.
    if (resume && IsParent() && GetLevel() < mesh.m_iIdleLevel)
        return IdleChildren(budget, resume);
    if (resume)
    {
        resume = false;
        ClearIdleState(mesh);
    }
    if (--budget == 0)
    {
        mesh.m_iIdleLevel = GetLevel();
        resume = true;
        return ChildLevel();
    }
    if (FinestLevel() > GetLevel() + kGradation)
        Grade();
    return IsParent() ? IdleChildren(budget, resume) : IdleLeaf();
}

void WaterNode::Grade()
{
    if (!IsParent())
    {
        ConstructChildren(7);
        return;
    }
    for (u8 i = 0; i < 3; ++i)
    {
        GetCornerRecursive(i)->Virtualize(false);
        FindNodeUp(GetCornerBar(i), this, DevirtualizeCB, nullptr);
    }
}

// A leaf may be split by its neighbours' work while it is examined (a point handed across that
// it is too coarse to hold): it then stops and reports its new level.
u8 WaterNode::IdleLeaf()
{
    WaterNode* parent = m_pParent;
    if (parent && !IsChild123() && CornersVirtual())
    {
        const WaterNode* middle = parent->GetChild(kMiddle);
        bool merge = !middle->IsParent() && !middle->IsChild123() && middle->CornersVirtual();
        for (u8 i = 0; merge && i < kMiddle; ++i)
            merge = !parent->GetChild(i)->IsParent() && !parent->GetChild(i)->IsChild123();
        if (merge)
        {
            // This node goes with its siblings.
            parent->DestroyChildren();
            return parent->GetLevel();
        }
    }
    for (u8 i = 0; i < 3 && !IsParent(); ++i)
    {
        const IBar bar = GetCornerBar(i);
        WaterPoint* corner = GetCorner(i);
        if (ExamineCorner(bar, corner))
        {
            corner->Virtualize(false);
            FindNodeUp(bar, this, DevirtualizeCB, nullptr);
        }
        else
            corner->Virtualize(true);
    }
    if (!IsParent())
        ExaminePotentialCorners();
    return ChildLevel();
}

// A child's merge can turn this node back into a leaf: the walk then stops.
u8 WaterNode::IdleChildren(u8& budget, bool& resume)
{
    WaterMesh& mesh = Mesh();
    const u8 level = GetLevel();
    u8* resumeAt = level < kIdleLevels ? &mesh.m_aiIdleChild[level] : nullptr;
    for (u8 i = resumeAt ? *resumeAt : 0; i < 4 && IsParent(); ++i)
    {
        const u8 finest = FinestLevel();
        m_aiChildLevel[i] = GetChild(i)->IdleProcess(u8(finest - 1), budget, resume);
        if (resume)
        {
            if (resumeAt)
                *resumeAt = i;
            break;
        }
    }
    return ChildLevel();
}
