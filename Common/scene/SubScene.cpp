/*
 * Holds a set of scene-graph roots together with one extra portal root, which is kept in the last
 * slot of the root array (slot m_wRootCount, addressed as kPortalRootIdx). It also keeps a
 * transform into its parent scene with its inverse, and a list of portals. After a level is read,
 * a binary tree of SubNodes is built over the root boxes by splitting on a spread plane; ray,
 * contain and object queries walk that tree and then the portal root, or walk every root when
 * there is no tree. Visibility picks the eye's root, and Render draws that root first without
 * portal culling, then each other root through its portals. Serialize picks a state record or a
 * level record by archive flag, and the record layout follows the archive version.
 */
#include "Common/scene/SubScene.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"
#include "Common/effects/ContainContext.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/math/MathFunctions.h"
#include "Common/scene/Camera.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneGraph.h"
#include "Common/scene/SceneGraphRoot.h"
#include "Common/scene/ScenePortal.h"
#include "Common/scene/SceneServiceCalls.h"

VEK_DEFINE_CLASS(SubScene, BaseCommon, CLASS_SUB_SCENE, "SubScene")

SubScene* SubScene::sm_pLoadingSubScene = nullptr;

namespace
{
constexpr u32 kStateRecord = 0x4; // archive flag: only what changes while a level runs
// The scene versions at which the record changed.
constexpr u16 kVersionRootCount = 7;    // above: the root count is stored here
constexpr u16 kVersionTransform = 12;   // above: the transform is stored
constexpr u16 kVersionUnusedWord = 80;  // below (and above 12): one word nothing reads
constexpr u16 kVersionPortalList = 137; // from: the portals are listed here
// The least bytes of a stored root (its top node's counts, box and branch count), a stored
// portal and a portal's state.
constexpr u32 kMinRootBytes = 36;
constexpr u32 kMinPortalBytes = 64;
constexpr u32 kPortalStateBytes = 4;

// The comparison is bytewise, so a matrix equal in value but different in bits (a negative zero,
// for instance) takes the general non-identity path.
bool IsIdentityMatrix(const Matrix3& m)
{
    return std::memcmp(&m, &Matrix3::I, sizeof(Matrix3)) == 0;
}

// Whether the matrix turns by a rotation and one scale s above 0, with 1/s as its reciprocal
// scale, to a thousandth: the sub-scene's inverse is taken as the transposed rotation over s²,
// queries scale their boxes by the reciprocal, and a mirror would turn every face's winding.
bool IsRotationAndScale(const Matrix3& m)
{
    // Example: a pure scale of 2 gives s2 = 4, so ooScale must be about 0.5, since 0.25 × 4 = 1.
    constexpr f32 kTolerance = 1.0e-3f;
    const Vector3 rows[3] = {Vector3(m.m11, m.m12, m.m13), Vector3(m.m21, m.m22, m.m23), Vector3(m.m31, m.m32, m.m33)};
    const f32 s2 = rows[0].DotProduct(rows[0]);
    // The comparisons are negated so that a NaN fails each test instead of passing it.
    if (!(s2 > 0.0f) || !(m.ooScale > 0.0f) || !(std::fabs(m.ooScale * m.ooScale * s2 - 1.0f) <= kTolerance))
        return false;
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j)
        {
            const f32 expected = i == j ? s2 : 0.0f;
            // The tolerance grows with s2 because every dot product of scaled rows grows by s².
            if (!(std::fabs(rows[i].DotProduct(rows[j]) - expected) <= kTolerance * s2))
                return false;
        }
    // The triple product is the determinant; a value of 0 or below means a mirror or a collapsed
    // matrix.
    return rows[0].DotProduct(rows[1].CrossProduct(rows[2])) > 0.0f;
}
}

// ---- Splitter ----

void Splitter::SplitVariance(Vector3 centre, Plane& out)
{
    // Takes the mean squared offset of the item centres from the given centre, per axis, and cuts
    // across the axis with the largest value. Example: spreads (4, 1, 1) give the x axis. Ties and
    // zero items fall to y or z.
    const int count = Count();
    Vector3 sum = Vector3::Zero;
    for (int i = Base(); i < Base() + count; ++i)
    {
        const Vector3 d = Center(i) - centre;
        sum += Vector3(d.x * d.x, d.y * d.y, d.z * d.z);
    }
    sum = sum * (count ? 1.0f / f32(count) : 0.0f);
    Vector3 normal(0.0f, 0.0f, 1.0f);
    if (sum.x > sum.y && sum.x > sum.z)
        normal = Vector3(1.0f, 0.0f, 0.0f);
    else if (sum.y > sum.z)
        normal = Vector3(0.0f, 1.0f, 0.0f);
    // d = −n·centre, so the plane passes through the centre.
    out = Plane(normal.x, normal.y, normal.z, -normal.DotProduct(centre));
}

void Splitter::PlanePartition(const Plane& plane)
{
    // Works from both ends: items whose Classify value is at least mid collect at the front, the
    // rest at the back, and out-of-place pairs are swapped. The front side is [Base, front).
    const int mid = ClassifyMid();
    int front = Base();
    int back = Base() + Count() - 1;
    for (;;)
    {
        while (front <= back && Classify(plane, front) >= mid)
            ++front;
        while (front <= back && Classify(plane, back) < mid)
            --back;
        if (front >= back)
            break;
        Swap(front, back);
        ++front;
        --back;
    }
    const int f = front - Base();
    Set(true, Base(), f);
    Set(false, Base() + f, Count() - f);
}

// Both sides start as empty ranges at base until PlanePartition sets them.
SubScene::SubSceneSplitter::SubSceneSplitter(SubScene& subScene, int* indices, int base, int count)
    : m_rSubScene(subScene), m_pIndices(indices), m_nBase(base), m_nCount(count), m_nFrontStart(base),
      m_nFrontCount(0), m_nBackStart(base), m_nBackCount(0)
{
}

// Indices are permuted in place, so position i names the root whose top-node box is used.
Vector3 SubScene::SubSceneSplitter::Center(int i)
{
    return m_rSubScene.TopNode(m_pIndices[i])->m_Box.Center();
}

int SubScene::SubSceneSplitter::Classify(const Plane& plane, int i)
{
    // Counts how many of the 8 box corners lie on or in front of the plane, giving 0 to 8.
    Vector3 corners[8];
    m_rSubScene.TopNode(m_pIndices[i])->m_Box.GetVertices(corners, nullptr);
    int n = 0;
    for (const Vector3& c : corners)
        n += plane.DistanceToPoint(c) >= 0.0f;
    return n;
}

void SubScene::SubSceneSplitter::Swap(int i, int j)
{
    const int t = m_pIndices[i];
    m_pIndices[i] = m_pIndices[j];
    m_pIndices[j] = t;
}

void SubScene::SubSceneSplitter::Set(bool front, int start, int count)
{
    (front ? m_nFrontStart : m_nBackStart) = start;
    (front ? m_nFrontCount : m_nBackCount) = count;
}

// ---- The root tree ----

SubScene::SubNode::SubNode() : m_Box(EmptyBox()), m_wRootIdx(kNoRootIdx), m_pFront(nullptr), m_pBack(nullptr)
{
}

// Deleting a node frees its whole subtree.
SubScene::SubNode::~SubNode()
{
    delete m_pFront;
    delete m_pBack;
}

// The box test goes through the context's member-function pointer. A leaf hands the ray to its
// root's top node. With ANY_HIT set, a front hit skips the back side.
bool SubScene::SubNode::Collide(SubScene& subScene, RayCollisionContext& ctx)
{
    if (!(ctx.*ctx.m_pfnBoxTest)(m_Box))
        return false;
    if (IsLeaf())
        return subScene.TopNode(m_wRootIdx)->Collide(ctx, true);
    const bool bFront = m_pFront && m_pFront->Collide(subScene, ctx);
    if (bFront && (ctx.m_dwFlags & CollisionContext::ANY_HIT))
        return true;
    const bool bBack = m_pBack && m_pBack->Collide(subScene, ctx);
    return bFront || bBack;
}

bool SubScene::SubNode::Contain(SubScene& subScene, ContainContext& ctx, const OrientedBoundingBox& worldBox,
                                const AxisAlignedBoundingBox& localBounds)
{
    // ctx.m_Box is already in local space here, because SubScene::Contain transforms it first.
    if (!ctx.m_Box.Intersect(m_Box))
        return false;
    if (IsLeaf())
        return subScene.TopNode(m_wRootIdx)->Contain(ctx, worldBox, localBounds);
    const bool bFront = m_pFront && m_pFront->Contain(subScene, ctx, worldBox, localBounds);
    if (bFront && (ctx.m_dwFlags & CollisionContext::ANY_HIT))
        return true;
    const bool bBack = m_pBack && m_pBack->Contain(subScene, ctx, worldBox, localBounds);
    return bFront || bBack;
}

// The query box is in world space, so the node's local box is moved to world space before the
// test. A null box culls nothing. The first valid handle found ends the search.
Handle<BaseTarget> SubScene::SubNode::ContainObjects(SubScene& subScene, const Class* cls,
                                                     SceneLookup::ContainCallback callback, void* data,
                                                     const AxisAlignedBoundingBox* box)
{
    if (box)
    {
        AxisAlignedBoundingBox world;
        world.Set(m_Box, subScene.Transform());
        if (!world.Intersect(*box))
            return Handle<BaseTarget>();
    }
    if (IsLeaf())
        return subScene.TopNode(m_wRootIdx)->ContainObjects(cls, callback, data, box);
    for (SubNode* child : {m_pFront, m_pBack})
        if (child)
            if (Handle<BaseTarget> found = child->ContainObjects(subScene, cls, callback, data, box); found.IsValid())
                return found;
    return Handle<BaseTarget>();
}

// The tree holds only real roots, not the portal root. It is rebuilt from scratch, and with no
// roots or a failed allocation it stays null, so queries walk the roots instead.
void SubScene::BuildRootTree()
{
    delete m_pRootTree;
    m_pRootTree = nullptr;
    auto* indices = static_cast<int*>(S_Mem::Alloc((unsigned long)(m_wRootCount * sizeof(int)), false));
    if (!indices)
        return;
    for (int i = 0; i < m_wRootCount; ++i)
        indices[i] = i;
    m_pRootTree = BuildRootTree_Recurse(indices, 0, m_wRootCount);
    S_Mem::Free(indices);
}

// Each node's box is the union of its roots' boxes. One root makes a leaf, two make two leaves,
// and more go to BuildSplit.
SubScene::SubNode* SubScene::BuildRootTree_Recurse(int* indices, int start, int count)
{
    if (count <= 0)
        return nullptr;
    auto* node = new SubNode;
    if (!node)
        return nullptr;
    for (int i = start; i < start + count; ++i)
        node->m_Box.Add(TopNode(indices[i])->m_Box);
    if (count == 1)
        node->m_wRootIdx = u16(indices[start]);
    else if (count == 2)
    {
        node->m_pFront = BuildRootTree_Recurse(indices, start, 1);
        node->m_pBack = BuildRootTree_Recurse(indices, start + 1, 1);
    }
    else
        BuildSplit(*node, indices, start, count);
    return node;
}

// Three or more roots: split through the box centre across the axis of largest spread; when the
// plane leaves one side empty, split the range in halves instead.
void SubScene::BuildSplit(SubNode& node, int* indices, int start, int count)
{
    SubSceneSplitter splitter(*this, indices, start, count);
    Plane plane;
    splitter.SplitVariance(node.m_Box.Center(), plane);
    splitter.PlanePartition(plane);
    // A plane that puts every root on one side would recurse forever, so the range is halved
    // instead. Example: 5 roots split into 2 and 3.
    if (splitter.m_nFrontCount == 0 || splitter.m_nBackCount == 0)
    {
        node.m_pFront = BuildRootTree_Recurse(indices, start, count / 2);
        node.m_pBack = BuildRootTree_Recurse(indices, start + count / 2, count - count / 2);
        return;
    }
    node.m_pFront = BuildRootTree_Recurse(indices, splitter.m_nFrontStart, splitter.m_nFrontCount);
    node.m_pBack = BuildRootTree_Recurse(indices, splitter.m_nBackStart, splitter.m_nBackCount);
}

// ---- Construction and roots ----

SubScene::SubScene()
    : m_dwFlags(IDENTITY), m_Transform(Matrix3::I), m_wSceneIdx(0), m_wRootCount(0), m_ppRoots(nullptr),
      m_InverseTransform(Matrix3::I), m_wEyeRootIdx(kNoRootIdx), m_dwVisibilityPass(0), m_pRootTree(nullptr)
{
}

// Roots go first while the parent handle is still set; portals are released through DeleteThis.
SubScene::~SubScene()
{
    DeleteRoots();
    m_hParent.SetHandle(nullptr);
    delete m_pRootTree;
    for (int i = 0; i < m_aPortals.Count(); ++i)
        if (m_aPortals[i])
            m_aPortals[i]->DeleteThis();
    m_aPortals.Free();
    m_hProxy.SetHandle(nullptr);
}

// The root's objects leave first, while the sub-scene is whole (they tell the scene as they go).
void SubScene::DeleteRoot(int i)
{
    if (SceneGraphNode* top = m_ppRoots[i] ? m_ppRoots[i]->m_pNode : nullptr)
        top->ClearObjects();
    delete m_ppRoots[i];
    m_ppRoots[i] = nullptr;
}

void SubScene::DeleteRoots()
{
    if (m_ppRoots)
    {
        ClearObjects();
        // The bound is inclusive so the portal root in the last slot is deleted too. All objects
        // are cleared before any root is deleted.
        for (int i = 0; i <= m_wRootCount; ++i)
            DeleteRoot(i);
    }
    S_Mem::Free(m_ppRoots);
    m_ppRoots = nullptr;
    m_wRootCount = 0;
}

void SubScene::Init(Handle<Scene> scene)
{
    SetParent(scene);
}

Handle<Scene> SubScene::Parent() const
{
    return m_hParent;
}

void SubScene::SetParent(Handle<Scene> scene)
{
    m_hParent = scene;
}

// The array always has n + 1 slots, with the portal root last, and that root survives resizing.
bool SubScene::AllocRoots(int n)
{
    // n must be in 0..0xFFFD. Asking for the current count succeeds and changes nothing.
    if (n < 0 || n > 0xFFFD || (m_ppRoots && n == m_wRootCount))
        return n >= 0 && n <= 0xFFFD;
    SceneGraphRoot* portalRoot = nullptr;
    if (m_ppRoots)
    {
        // Shrinking deletes roots n and above before the realloc. The portal root is taken from
        // the old last slot.
        for (int i = n; i < m_wRootCount; ++i)
            DeleteRoot(i);
        portalRoot = m_ppRoots[m_wRootCount];
    }
    else
    {
        // The first allocation makes the portal root, with the portal index in its root ID.
        portalRoot = static_cast<SceneGraphRoot*>(Scene::CreateObject(CLASS_SCENE_GRAPH_ROOT));
        if (!portalRoot || !portalRoot->m_pNode)
        {
            delete portalRoot;
            return false;
        }
        portalRoot->m_pNode->SetRootID(MakeRootID(m_wSceneIdx, kPortalRootIdx));
        portalRoot->m_pNode->SetSubScene(this);
    }
    const int oldCount = m_ppRoots ? m_wRootCount : 0;
    auto** grown =
        static_cast<SceneGraphRoot**>(S_Mem::Realloc(m_ppRoots, (unsigned long)((n + 1) * sizeof(SceneGraphRoot*))));
    if (!grown)
    {
        // Keep a consistent array: what is left of it, with the portal root last.
        if (!m_ppRoots)
            delete portalRoot;
        else
        {
            // If the realloc fails, the count becomes the smaller of n and the old count. Example:
            // shrinking 5 to 3 already deleted roots 3 and 4, so the count becomes 3 and the
            // portal root moves to slot 3.
            m_wRootCount = u16(n < oldCount ? n : oldCount);
            m_ppRoots[m_wRootCount] = portalRoot;
        }
        return false;
    }
    // New slots stay null until NewRoot fills them.
    for (int i = oldCount; i < n; ++i)
        grown[i] = nullptr;
    grown[n] = portalRoot;
    m_ppRoots = grown;
    m_wRootCount = u16(n);
    return true;
}

// A new root i bound to this sub-scene.
bool SubScene::NewRoot(int i)
{
    // The new root is made before the old one is deleted, so a failure leaves slot i as it was.
    // Slot i must already exist from AllocRoots.
    auto* root = static_cast<SceneGraphRoot*>(Scene::CreateObject(CLASS_SCENE_GRAPH_ROOT));
    if (!root || !root->m_pNode)
    {
        delete root;
        return false;
    }
    DeleteRoot(i);
    m_ppRoots[i] = root;
    root->m_pNode->SetRootID(MakeRootID(m_wSceneIdx, u32(i)));
    root->m_pNode->SetSubScene(this);
    return true;
}

SceneGraphRoot* SubScene::GetRoot(int i) const
{
    if (!m_ppRoots)
        return nullptr;
    // kPortalRootIdx maps to the last slot; any other index out of range gives null.
    if (i == kPortalRootIdx)
        return m_ppRoots[m_wRootCount];
    return i >= 0 && i < m_wRootCount ? m_ppRoots[i] : nullptr;
}

SceneGraphNode* SubScene::TopNode(int i) const
{
    // Index m_wRootCount also means the portal root, so loops up to and including m_wRootCount
    // reach it.
    const SceneGraphRoot* root = GetRoot(i == m_wRootCount ? int(kPortalRootIdx) : i);
    return root ? root->m_pNode : nullptr;
}

// ---- Visibility, rendering, audibility ----

SceneGraphNode* SubScene::FindEye(const Vector3& p, u16 rootIdx)
{
    // No root or the portal root starts at root 0, as does an index out of range. INNER_EYE
    // records whether the start is a root other than 0.
    u16 idx = rootIdx == kNoRootIdx || rootIdx == kPortalRootIdx ? 0 : rootIdx;
    if (idx >= m_wRootCount)
        idx = 0;
    if (idx)
        m_dwFlags |= INNER_EYE;
    else
        m_dwFlags &= ~u32(INNER_EYE);
    // The point is moved into local space. If no node holds it, root 0's top node is used.
    const Vector3 local = IsIdentity() ? p : m_InverseTransform.TransformPoint(p);
    SceneGraphNode* top = TopNode(idx);
    SceneGraphNode* found = top ? top->ContainPoint(local) : nullptr;
    return found ? found : TopNode(0);
}

void SubScene::Visibility(SceneGraphNode* eyeNode, u32 proxyRootID)
{
    // Without roots there is no eye root, and Render then draws nothing.
    if (m_wRootCount == 0)
    {
        m_wEyeRootIdx = kNoRootIdx;
        return;
    }
    SceneServiceCalls::SetModelPos(Transform());
    // An eye inside this sub-scene is traversed from its own node and forced visible.
    // sm_bInnerEyeCurrent is set only for that traversal.
    if (eyeNode && eyeNode->SceneIdx() == m_wSceneIdx)
    {
        const bool bInner = eyeNode->RootIdx() != 0;
        m_dwFlags = bInner ? m_dwFlags | INNER_EYE : m_dwFlags & ~u32(INNER_EYE);
        Scene::sm_bInnerEyeCurrent = bInner;
        eyeNode->Visibility(nullptr, 0x3F);
        if (!eyeNode->IsVisible())
            eyeNode->ForceVisible();
        Scene::sm_bInnerEyeCurrent = false;
        m_wEyeRootIdx = eyeNode->RootIdx();
    }
    else
    {
        // The proxy root ID carries the scene index in its top 16 bits and the root index below.
        // Example: 0x00030002 in sub-scene 3 starts at root 2; another scene index starts at root
        // 0.
        const u16 rootIdx = proxyRootID >> 16 == m_wSceneIdx ? u16(proxyRootID) : 0;
        SceneGraphNode* start = FindEye(EyePoint(), rootIdx);
        if (start)
        {
            start->Visibility(nullptr, 0x3F);
            m_wEyeRootIdx = start->RootIdx();
        }
    }
    // The portal root is stamped visible on every pass.
    if (SceneGraphNode* portalTop = TopNode(kPortalRootIdx))
        portalTop->m_dwVisStamp = SceneGraphStateNode::sm_dwVisibleState;
}

// The centre of the active camera's bounds; the origin without a camera.
Vector3 SubScene::EyePoint() const
{
    Scene* scene = m_hParent.Ptr();
    const Handle<Camera> camera = scene ? scene->GetActiveCamera() : Handle<Camera>();
    return camera.IsValid() ? camera->m_Bounds.Center() : Vector3::Zero;
}

// The eye's root is drawn first and without portal culling; an eye on a portal (in the portal
// root) makes the portal root the eye's root. Every other root is drawn through the portals the
// scene activates for it.
void SubScene::Render()
{
    if (m_wEyeRootIdx == kNoRootIdx || !m_ppRoots)
        return;
    SceneServiceCalls::SetModelPos(Transform());
    // The portal root index is mapped to its slot.
    const int eye = m_wEyeRootIdx == kPortalRootIdx ? m_wRootCount : m_wEyeRootIdx;
    Scene::sm_bRootPortaling = false;
    if (SceneGraphRoot* root = eye <= m_wRootCount ? m_ppRoots[eye] : nullptr)
        root->Render();
    Scene::sm_bRootPortaling = true;
    for (int i = 0; i <= m_wRootCount; ++i)
    {
        if (i == eye || !m_ppRoots[i])
            continue;
        // The portal root's ID uses kPortalRootIdx, not its slot number.
        Scene::ActivateRootPortals(MakeRootID(m_wSceneIdx, i == m_wRootCount ? u32(kPortalRootIdx) : u32(i)));
        m_ppRoots[i]->Render();
    }
}

void SubScene::Audibility(const Vector3& listener)
{
    if (m_ppRoots)
        for (int i = 0; i <= m_wRootCount; ++i)
            if (m_ppRoots[i])
                m_ppRoots[i]->Audibility(listener);
}

// ---- Queries ----

// Every root from the portal root's list of tops: rootIdx's root first (when it is a real root),
// then every other one up to and including the portal root.
template <class Fn>
bool SubScene::WalkRoots(int rootIdx, bool bStopAtHit, Fn fn)
{
    // Example: rootIdx 2 with 4 roots visits 2, 0, 1, 3 and then the portal root at 4. The u16
    // cast makes a negative index fall out of range, so no root is taken first.
    const int first = u16(rootIdx) < m_wRootCount ? u16(rootIdx) : -1;
    bool bHit = false;
    for (int k = -1; k <= m_wRootCount; ++k)
    {
        const int i = k < 0 ? first : k;
        if (i < 0 || (k >= 0 && i == first))
            continue;
        SceneGraphNode* top = TopNode(i);
        if (top && fn(*top))
        {
            if (bStopAtHit)
                return true;
            bHit = true;
        }
    }
    return bHit;
}

bool SubScene::Collide(RayCollisionContext& ctx, int rootIdx)
{
    if (!m_ppRoots)
        return false;
    // When Transform gives a matrix, the ray is moved into local space for the walk and put back
    // after it.
    const Matrix3* m = Transform();
    if (m)
        ctx.InverseTransform(*m, m_InverseTransform);
    const bool bStop = (ctx.m_dwFlags & CollisionContext::ANY_HIT) != 0;
    bool bHit = false;
    if (!m_pRootTree)
        bHit = WalkRoots(rootIdx, bStop, [&](SceneGraphNode& top) { return top.Collide(ctx, true); });
    else
    {
        bHit = m_pRootTree->Collide(*this, ctx);
        if (!(bHit && bStop))
            bHit = TopNode(kPortalRootIdx)->Collide(ctx, true) || bHit;
    }
    if (m)
    {
        // Restores the world ray and clears the object-space state so the caller sees world space
        // again.
        ctx.m_Ray = ctx.m_WorldRay;
        ctx.SetupContext(false);
        ctx.m_dwState &= ~u32(RayCollisionContext::IN_OBJECT_SPACE);
    }
    return bHit;
}

bool SubScene::Contain(ContainContext& ctx, int rootIdx)
{
    if (!m_ppRoots)
        return false;
    // The world box is kept for the nodes and for restoring ctx.m_Box at the end. localBounds is
    // the axis box of the local oriented box.
    const OrientedBoundingBox worldBox = ctx.m_Box;
    if (!IsIdentity())
        ctx.m_Box.m.PreMultiply(m_InverseTransform);
    AxisAlignedBoundingBox localBounds;
    localBounds.Set(ctx.m_Box);
    const bool bStop = (ctx.m_dwFlags & CollisionContext::ANY_HIT) != 0;
    bool bHit = false;
    if (!m_pRootTree)
        bHit = WalkRoots(rootIdx, bStop,
                         [&](SceneGraphNode& top) { return top.Contain(ctx, worldBox, localBounds); });
    else
    {
        bHit = m_pRootTree->Contain(*this, ctx, worldBox, localBounds);
        if (!(bHit && bStop))
            bHit = TopNode(kPortalRootIdx)->Contain(ctx, worldBox, localBounds) || bHit;
    }
    ctx.m_Box = worldBox;
    return bHit;
}

Handle<BaseTarget> SubScene::ContainObjects(const Class* cls, SceneLookup::ContainCallback callback, void* data,
                                            const AxisAlignedBoundingBox* box)
{
    if (!m_ppRoots)
        return Handle<BaseTarget>();
    if (m_pRootTree)
        if (Handle<BaseTarget> found = m_pRootTree->ContainObjects(*this, cls, callback, data, box); found.IsValid())
            return found;
    // With a tree, only the portal root is left to search; without one, every root and the portal
    // root are searched.
    for (int i = m_pRootTree ? m_wRootCount : 0; i <= m_wRootCount; ++i)
        if (SceneGraphNode* top = TopNode(i))
            if (Handle<BaseTarget> found = top->ContainObjects(cls, callback, data, box); found.IsValid())
                return found;
    return Handle<BaseTarget>();
}

// ---- Filing and moving ----

void SubScene::AddObject(Handle<BaseObject> obj, SceneNode* hint, u32 rootID, const AxisAlignedBoundingBox& bounds)
{
    // The low 16 bits of rootID name the root.
    u16 idx = u16(rootID) == kNoRootIdx ? 0 : u16(rootID);
    // The first object creates root 0 when there are no roots.
    if (m_wRootCount == 0)
    {
        if (!AllocRoots(1) || !NewRoot(0))
            return;
        m_ppRoots[0]->Init(this);
        idx = 0;
    }
    // An index out of range files into root 0; the portal root keeps its own index.
    if (idx != kPortalRootIdx && idx >= m_wRootCount)
        idx = 0;
    SceneGraphNode* top = TopNode(idx);
    // The hint is used only when it lies in this sub-scene and in the same root.
    const bool bHint = hint && hint->SceneIdx() == m_wSceneIdx && hint->RootIdx() == idx;
    // When the node refuses the object, it is filed directly in the top node's data.
    if (!(bHint ? hint : top)->AddObject(nullptr, obj, bounds))
        top->SceneGraphData::AddObject(obj, top);
}

void SubScene::ClearObjects()
{
    if (m_ppRoots)
        for (int i = 0; i <= m_wRootCount; ++i)
            if (SceneGraphNode* top = TopNode(i))
                top->ClearObjects();
}

void SubScene::SetTransformMatrices(const Matrix3* m)
{
    // A null or identity matrix sets IDENTITY and resets both matrices. Otherwise the inverse is
    // taken with InvertOrthogonal.
    if (!m || IsIdentityMatrix(*m))
    {
        m_dwFlags |= IDENTITY;
        m_Transform = Matrix3::I;
        m_InverseTransform = Matrix3::I;
        return;
    }
    m_dwFlags &= ~u32(IDENTITY);
    m_Transform = *m;
    m_InverseTransform.InvertOrthogonal(*m);
}

void SubScene::SetTransform(const Matrix3* m)
{
    // Sub-scene 0 keeps its matrices, but its roots are still told of the move. A non-null m is
    // taken as given, without the identity test.
    if (m_wSceneIdx != 0)
    {
        if (m)
        {
            m_dwFlags &= ~u32(IDENTITY);
            m_Transform = *m;
            m_InverseTransform.InvertOrthogonal(*m);
        }
        else
            SetTransformMatrices(nullptr);
    }
    if (m_ppRoots)
        for (int i = 0; i <= m_wRootCount; ++i)
            if (m_ppRoots[i])
                m_ppRoots[i]->SubSceneMoved(m);
}

void SubScene::GetBounds(AxisAlignedBoundingBox& out) const
{
    AxisAlignedBoundingBox local = EmptyBox();
    // Only real roots count toward the bounds; the union is then moved into world space and stays
    // empty when no roots have top nodes.
    for (int i = 0; i < m_wRootCount; ++i)
        if (const SceneGraphNode* top = TopNode(i))
            local.Add(top->m_Box);
    out.Set(local, Transform());
}

float SubScene::MaxFarDist(const Plane& plane, int corner) const
{
    AxisAlignedBoundingBox box;
    GetBounds(box);
    // Gives the signed distance from the plane to the chosen corner of the world bounds.
    return plane.DistanceToPoint(box.GetVertex(corner, nullptr));
}

// ---- Portals ----

void SubScene::AddPortal(ScenePortal* portal)
{
    // A portal already in the list is ignored, and a failed append drops the portal.
    if (GetPortalIdx(portal) >= 0)
        return;
    if (ScenePortal** slot = m_aPortals.Append())
        *slot = portal;
}

ScenePortal* SubScene::GetPortal(int i) const
{
    // The unsigned compare also rejects negative indices.
    return u32(i) < u32(m_aPortals.Count()) ? m_aPortals[i] : nullptr;
}

int SubScene::GetPortalIdx(const ScenePortal* portal) const
{
    for (int i = 0; i < m_aPortals.Count(); ++i)
        if (m_aPortals[i] == portal)
            return i;
    return -1;
}

ScenePortal* SubScene::FindPortal(int index) const
{
    // Matches by the portal's stored index, not by its list position.
    for (int i = 0; i < m_aPortals.Count(); ++i)
        if (m_aPortals[i] && m_aPortals[i]->m_dwIndex == u32(index))
            return m_aPortals[i];
    return nullptr;
}

void SubScene::EnumeratePortals(int& counter)
{
    // Only real roots are numbered, and the counter carries on across them.
    for (int i = 0; i < m_wRootCount; ++i)
        if (SceneGraphNode* top = TopNode(i))
            top->EnumeratePortals(counter);
}

// ---- Proxy ----

bool SubScene::SetProxy(Handle<BaseObject> proxy)
{
    // Sub-scene 0 takes no proxy. Replacing a different proxy raises an assertion but still
    // replaces it.
    if (m_wSceneIdx == 0)
        return false;
    if (m_hProxy.IsValid() && !(m_hProxy == proxy))
        AssertDialog("m_hProxy.IsNull () || m_hProxy == hProxy", __FILE__, __LINE__);
    m_hProxy = proxy;
    return true;
}

void SubScene::ClearProxy(Handle<BaseObject> proxy)
{
    if (m_wSceneIdx != 0 && m_hProxy == proxy)
        m_hProxy.SetHandle(nullptr);
}

u32 SubScene::ProxyRootID() const
{
    // 0 when there is no proxy.
    return m_hProxy.IsValid() ? u32(m_hProxy->SceneRootID()) : 0;
}

// ---- Records ----

void SubScene::Serialize(Archive& ar)
{
    // The previous loading sub-scene is restored afterwards, so nested serialization sees the
    // innermost one and the outer one is restored when it ends.
    SubScene* const previous = sm_pLoadingSubScene;
    sm_pLoadingSubScene = this;
    if (ar.m_Flags.TestFlags(kStateRecord))
        SerializeState(ar);
    else if (ar.IsWriting())
        WriteLevel(ar);
    else
        ReadLevel(ar);
    sm_pLoadingSubScene = previous;
}

bool SubScene::WriteLevel(Archive& ar)
{
    // The write order is root count, portal count, portals, then roots, which is the order
    // ReadLevel reads from kVersionPortalList on. No transform is written here.
    ar.Serialize(m_wRootCount);
    u32 count = u32(m_aPortals.Count());
    ar.Serialize(count);
    for (int i = 0; i < m_aPortals.Count(); ++i)
        m_aPortals[i]->Serialize(ar);
    for (int i = 0; i < m_wRootCount; ++i)
        m_ppRoots[i]->SerializeInternal(ar);
    return !ar.IsFailed();
}

void SubScene::SerializeTransform(Archive& ar)
{
    // Reads into a copy, so a rejected matrix never reaches m_Transform. A write only stores the
    // matrix.
    Matrix3 m = m_Transform;
    m.Serialize(ar);
    if (!ar.IsLoading() || ar.IsFailed())
        return;
    // Every view, query and portal of the sub-scene passes through the transform: one that is not
    // a number or lies beyond any level's reach can only be damage.
    if (!InReach(m))
    {
        ErrorDialog("Bad sub-scene transform (not finite or too far out) in scene archive", __FILE__, __LINE__);
        ar.FailWith("the transform of sub-scene " + std::to_string(m_wSceneIdx) + " is not finite or too far out");
        return;
    }
    if (!IsRotationAndScale(m))
    {
        ErrorDialog("Bad sub-scene transform (not a rotation and scale) in scene archive", __FILE__, __LINE__);
        ar.FailWith("the transform of sub-scene " + std::to_string(m_wSceneIdx) +
                    " is not a rotation with one scale above 0 that its reciprocal scale matches");
        return;
    }
    // Goes through SetTransformMatrices, so an identity matrix sets IDENTITY.
    SetTransformMatrices(&m);
}

// Old records keep the transform and a word nothing reads.
void SubScene::SerializeOldFields(Archive& ar, bool bState)
{
    const u16 version = ar.Version();
    // The transform is read for versions 13 to 136 in a level record, and above 12 in a state
    // record. The unused word is read for versions 13 to 79.
    if (version > kVersionTransform && (bState || version < kVersionPortalList))
        SerializeTransform(ar);
    if (version > kVersionTransform && version < kVersionUnusedWord)
    {
        u32 unused = 0;
        ar.Serialize(unused);
    }
}

bool SubScene::ReadLevel(Archive& ar)
{
    const u16 version = ar.Version();
    // Versions 7 and below store no count and keep the current one.
    u16 count = m_wRootCount;
    if (version > kVersionRootCount)
        ar.Serialize(count);
    // The count is checked against kMinRootBytes per root before any root is touched.
    if (!ar.CheckCount(count, kMinRootBytes))
        return false;
    // A record with no roots still gets root 0, but no root records are read and no tree is built.
    const bool bEmpty = count == 0;
    DeleteRoots();
    if (!AllocRoots(bEmpty ? 1 : count))
    {
        ar.Fail();
        return false;
    }
    for (int i = 0; i < m_wRootCount; ++i)
        if (!NewRoot(i))
        {
            ar.Fail();
            return false;
        }
    SerializeOldFields(ar, false);
    if (version >= kVersionPortalList && !ReadPortals(ar))
        return false;
    if (bEmpty)
        return !ar.IsFailed();
    for (int i = 0; i < m_wRootCount && !ar.IsFailed(); ++i)
        m_ppRoots[i]->SerializeInternal(ar);
    if (ar.IsFailed())
        return false;
    // The tree needs every root's box, so it is built only after all roots are read.
    BuildRootTree();
    return true;
}

bool SubScene::ReadPortals(Archive& ar)
{
    u32 count = 0;
    ar.Serialize(count);
    if (!ar.CheckCount(count, kMinPortalBytes))
        return false;
    for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
    {
        // The portal is appended before it is read, so after a failed read the list still owns it
        // and the destructor releases it.
        auto* portal = static_cast<ScenePortal*>(Scene::CreateObject(CLASS_SCENE_PORTAL));
        ScenePortal** slot = portal ? m_aPortals.Append() : nullptr;
        if (!slot)
        {
            delete portal;
            ar.Fail();
            return false;
        }
        *slot = portal;
        portal->Serialize(ar);
    }
    return !ar.IsFailed();
}

// The state read over a level: the saved portal states go to the level's portals in order; a
// saved list longer than the level's is read to its end and the surplus dropped.
bool SubScene::SerializeState(Archive& ar)
{
    // A write always stores the transform; a read follows the version rules in SerializeOldFields.
    if (ar.IsWriting())
        SerializeTransform(ar);
    else
        SerializeOldFields(ar, true);
    if (ar.IsWriting() || ar.Version() >= kVersionPortalList)
        SerializePortalStates(ar);
    for (int i = 0; i < m_wRootCount && !ar.IsFailed(); ++i)
        m_ppRoots[i]->SerializeInternal(ar);
    return !ar.IsFailed();
}

bool SubScene::SerializePortalStates(Archive& ar)
{
    u32 count = u32(m_aPortals.Count());
    ar.Serialize(count);
    if (!ar.CheckCount(count, kPortalStateBytes))
        return false;
    for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
    {
        // Example: 5 saved states over 3 portals load the first 3 and read 2 surplus words. With
        // fewer saved states than portals, the remaining portals keep their state.
        if (i < u32(m_aPortals.Count()))
            m_aPortals[int(i)]->Serialize(ar);
        else
        {
            u32 surplus = 0;
            ar.Serialize(surplus);
        }
    }
    return !ar.IsFailed();
}
