/*
 * Implements the reading, drawing and ray and box queries of the three node kinds under a geometry
 * root. A root or instance calls RenderGeometry, CollideGeometry or ContainGeometry on a node. The
 * shared frame expands the node's stored insets into bounds, culls or tests them, and then calls
 * the kind's Inside method. Graph nodes pass the walk to both branches through SceneGeometryWalk,
 * and sort nodes make state i current before child i. Primitive nodes draw or test their run of
 * SceneNode::sm_pCurrentGeometry, or walk their branches. The walks depend on that current
 * geometry, on the current material state and on Scene's portal and occluder statics.
 */
#include "Common/scene/SceneGeometryNodes.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/effects/ContainContext.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/render/CompressedMaterialStateArray.h"
#include "Common/render/Transformer.h"
#include "Common/scene/GeometryRecordSupport.h"
#include "Common/scene/Scene.h"

VEK_DEFINE_ABSTRACT_CLASS(SceneGeometryNode, SceneNode, "SceneGeometryNode")
VEK_DEFINE_CLASS(SceneGeometryGraphNode, SceneGeometryNode, 4004, "SceneGeometryGraphNode")
VEK_DEFINE_CLASS(SceneGeometrySortNode, SceneGeometryNode, 4005, "SceneGeometrySortNode")
VEK_DEFINE_CLASS(ScenePrimitiveNode, SceneGeometryNode, 4006, "ScenePrimitiveNode")

namespace
{
// Older archives store a sort node's states as a counted list of MaterialState records, which
// ReadOldStates converts.
constexpr u16 kCompressedStatesVersion = 24; // from it sort nodes store a compressed array

}

// ---- The shared walks ----

bool SceneGeometryWalk::AnyHit(const CollisionContext& ctx)
{
    return (ctx.m_dwFlags & CollisionContext::ANY_HIT) != 0;
}

bool SceneGeometryWalk::SimpleMode()
{
    return Scene::portalsOff && Scene::aOccluders.Count() == 0;
}

void SceneGeometryWalk::RenderBranches(SceneBinaryBranch& branches, u32 rootID, u32 planeMask, DualModeBounds& bounds)
{
    // Drawing the subtree whole skips every box test below, so it happens only when no frustum
    // plane is left to test and neither occluders nor portals need the bounds.
    const bool whole = planeMask == 0 && SimpleMode();
    for (SceneNode* child : branches.m_pBranch)
    {
        if (!child)
            continue;
        if (whole)
            child->Render();
        else
            child->RenderGeometry(rootID, planeMask, bounds);
    }
}

bool SceneGeometryWalk::CollideBranches(SceneBinaryBranch& branches, RayCollisionContext& ctx,
                                        AxisAlignedBoundingBox& box)
{
    bool hit = false;
    for (SceneNode* child : branches.m_pBranch)
        if (child && child->CollideGeometry(ctx, box))
        {
            // An any-hit query stops at the first hit; otherwise both branches are still tested.
            if (SceneGeometryWalk::AnyHit(ctx))
                return true;
            hit = true;
        }
    return hit;
}

bool SceneGeometryWalk::ContainBranches(SceneBinaryBranch& branches, ContainContext& ctx,
                                        const AxisAlignedBoundingBox& queryBounds, AxisAlignedBoundingBox& box,
                                        const Matrix3* toWorld)
{
    bool hit = false;
    for (SceneNode* child : branches.m_pBranch)
        if (child && child->ContainGeometry(ctx, queryBounds, box, toWorld))
        {
            if (SceneGeometryWalk::AnyHit(ctx))
                return true;
            hit = true;
        }
    return hit;
}

// ---- The common frame ----

void SceneGeometryNode::RenderGeometry(u32 rootID, u32 planeMask, DualModeBounds& parentBounds)
{
    DualModeBounds bounds;
    // The node stores its box as insets of the parent's bounds, so the bounds exist only while the
    // walk comes down from the root.
    m_Box.SplitParentBounds(parentBounds, bounds);
    if (planeMask)
    {
        unsigned long remaining = 0;
        // The call returns true when the bounds lie outside the frustum. Otherwise remaining gets
        // only the planes the bounds still cross, so children test fewer planes, and a mask of 0
        // means wholly inside.
        if (Transformer::viewFrustum.ViewCullBounds(bounds, &remaining, planeMask))
            return;
        planeMask = u32(remaining);
    }
    const bool simple = SceneGeometryWalk::SimpleMode();
    // Occluder and portal culls run only when some occluder or portal is active.
    if (!simple && (Scene::OccluderCull(rootID, bounds) || Scene::PortalCull(bounds)))
        return;
    RenderInside(rootID, planeMask, bounds, simple);
}

bool SceneGeometryNode::CollideGeometry(RayCollisionContext& ctx, AxisAlignedBoundingBox& parentBox)
{
    AxisAlignedBoundingBox box;
    m_Box.SplitParentBounds(parentBox, box);
    // The context picks its box test through a member pointer; a miss skips the whole subtree.
    return (ctx.*ctx.m_pfnBoxTest)(box) && CollideInside(ctx, box);
}

bool SceneGeometryNode::ContainGeometry(ContainContext& ctx, const AxisAlignedBoundingBox& queryBounds,
                                        AxisAlignedBoundingBox& parentBox, const Matrix3* toWorld)
{
    AxisAlignedBoundingBox box;
    m_Box.SplitParentBounds(parentBox, box);
    return queryBounds.Intersect(box) && ContainInside(ctx, queryBounds, box, toWorld);
}

// ---- SceneGeometryGraphNode ----

void SceneGeometryGraphNode::Serialize(Archive& ar)
{
    m_Box.Serialize(ar);
    // The branches are read only after the insets were read without failure.
    if (!ar.IsFailed())
        m_Branches.SerializeBranches(ar, this);
}

void SceneGeometryGraphNode::Render()
{
    for (SceneNode* child : m_Branches.m_pBranch)
        if (child)
            child->Render();
}

void SceneGeometryGraphNode::RenderInside(u32 rootID, u32 planeMask, DualModeBounds& bounds, bool)
{
    SceneGeometryWalk::RenderBranches(m_Branches, rootID, planeMask, bounds);
}

bool SceneGeometryGraphNode::CollideInside(RayCollisionContext& ctx, AxisAlignedBoundingBox& box)
{
    return SceneGeometryWalk::CollideBranches(m_Branches, ctx, box);
}

bool SceneGeometryGraphNode::ContainInside(ContainContext& ctx, const AxisAlignedBoundingBox& queryBounds,
                                           AxisAlignedBoundingBox& box, const Matrix3* toWorld)
{
    return SceneGeometryWalk::ContainBranches(m_Branches, ctx, queryBounds, box, toWorld);
}

// ---- SceneGeometrySortNode ----

SceneGeometrySortNode::SceneGeometrySortNode() : m_pStates(nullptr)
{
}

SceneGeometrySortNode::~SceneGeometrySortNode()
{
    delete m_pStates;
}

void SceneGeometrySortNode::Serialize(Archive& ar)
{
    // Writing always uses the compressed form; only old loads take the list path.
    if (ar.IsLoading() && ar.Version() < kCompressedStatesVersion)
    {
        if (!ReadOldStates(ar))
            return;
    }
    else
    {
        // A node without states gets an empty array here, so writing stores one and loading fills
        // a new one.
        if (!m_pStates)
            m_pStates = new CompressedMaterialStateArray;
        m_pStates->Serialize(ar);
    }
    m_Box.Serialize(ar);
    if (ar.IsFailed() || !m_Children.SerializeBranches(ar, this))
        return;
    // MakeCurrent reads state i for child i, so a loaded child index without a state is refused.
    if (ar.IsLoading() && m_Children.m_nBranches > m_pStates->StateCount())
        RefuseRecord(ar, "Sort node with more children than material states");
}

bool SceneGeometrySortNode::ReadOldStates(Archive& ar)
{
    u32 count = 0;
    ar.Serialize(count);
    // The count is checked against the archive at four bytes per state before anything is
    // allocated.
    if (!ar.CheckCount(count, sizeof(u32)))
        return false;
    // States are addressed by u16 in MakeCurrent, so an index above 0xFFFF could not be reached.
    if (count > 0xFFFF)
        return RefuseRecord(ar, "Too many material states in a sort node");
    MaterialState* states = count ? new MaterialState[count] : nullptr;
    for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
        states[i].Serialize(ar, false, nullptr, 0);
    delete m_pStates;
    // On a failed read an empty array replaces the partly read states, and false stops Serialize.
    m_pStates = ar.IsFailed() ? new CompressedMaterialStateArray : new CompressedMaterialStateArray(states, int(count));
    delete[] states;
    return !ar.IsFailed();
}

void SceneGeometrySortNode::MakeCurrent(int i, bool enable) const
{
    // Without an array, state i is a default MaterialState.
    MaterialState state;
    if (m_pStates)
        m_pStates->Get(u16(i), state);
    // The state is recorded even when it is not enabled, because the queries read it to decide
    // collidability.
    SceneNode::sm_CurrentMaterialState = state;
    if (!enable)
        return;
    Transformer::EnableMaterialState(state, true);
    // Packed colours are turned on only when specular lighting is off and the current geometry has
    // them.
    if (!(Transformer::renderState & Transformer::RS_Specular) && sm_pCurrentGeometry &&
        sm_pCurrentGeometry->PackedColors())
        Transformer::renderState |= Transformer::RS_PackedColours;
}

void SceneGeometrySortNode::Render()
{
    for (int i = 0; i < m_Children.m_nBranches; ++i)
    {
        MakeCurrent(i, true);
        if (SceneNode* child = m_Children.m_ppBranch[i])
            child->Render();
    }
}

void SceneGeometrySortNode::RenderInside(u32 rootID, u32 planeMask, DualModeBounds& bounds, bool simple)
{
    for (int i = 0; i < m_Children.m_nBranches; ++i)
    {
        // The state is made current before the null check, so the renderer keeps the state of the
        // last index even when that child is missing.
        MakeCurrent(i, true);
        SceneNode* child = m_Children.m_ppBranch[i];
        if (!child)
            continue;
        // As in RenderBranches, the child is drawn whole only when no plane is left and simple
        // mode holds.
        if (simple && planeMask == 0)
            child->Render();
        else
            child->RenderGeometry(rootID, planeMask, bounds);
    }
}

// Each child whose material state the query may hit, with that state current.
template <class Query>
bool SceneGeometrySortNode::QueryChildren(const CollisionContext& ctx, Query query)
{
    bool hit = false;
    for (int i = 0; i < m_Children.m_nBranches; ++i)
    {
        SceneNode* child = m_Children.m_ppBranch[i];
        if (!child)
            continue;
        // Queries pass false: they need only the recorded state, and the renderer stays untouched.
        MakeCurrent(i, false);
        // A child whose state the context rejects is skipped without a box test.
        if (ctx.IsCollidable(sm_CurrentMaterialState) && query(*child))
        {
            if (SceneGeometryWalk::AnyHit(ctx))
                return true;
            hit = true;
        }
    }
    return hit;
}

bool SceneGeometrySortNode::CollideInside(RayCollisionContext& ctx, AxisAlignedBoundingBox& box)
{
    return QueryChildren(ctx, [&](SceneNode& child) { return child.CollideGeometry(ctx, box); });
}

bool SceneGeometrySortNode::ContainInside(ContainContext& ctx, const AxisAlignedBoundingBox& queryBounds,
                                          AxisAlignedBoundingBox& box, const Matrix3* toWorld)
{
    return QueryChildren(ctx, [&](SceneNode& child) { return child.ContainGeometry(ctx, queryBounds, box, toWorld); });
}

// ---- ScenePrimitiveNode ----

void ScenePrimitiveNode::Serialize(Archive& ar)
{
    // The primitive's record is read through the geometry, so the root must make its geometry
    // current before its nodes are read.
    if (!sm_pCurrentGeometry)
    {
        RefuseRecord(ar, "Primitive node outside a geometry root");
        return;
    }
    sm_pCurrentGeometry->SerializePrimitive(ar, m_Primitive);
    m_Box.Serialize(ar);
    if (!ar.IsFailed())
        m_Branches.SerializeBranches(ar, this);
}

void ScenePrimitiveNode::Render()
{
    if (sm_pCurrentGeometry)
        sm_pCurrentGeometry->RenderPrimitive(m_Primitive);
}

void ScenePrimitiveNode::RenderLeaf(u32 planeMask, DualModeBounds& bounds)
{
    unsigned long clip = 0;
    // A leaf is checked against the clip frustum, whose crossed planes decide clipping.
    if (Transformer::clipFrustum.ViewCullBounds(bounds, &clip, planeMask))
        return;
    if (!sm_pCurrentGeometry)
        return;
    // A nonzero clip mask sends the run to be clipped against those planes; zero draws it
    // unclipped.
    if (clip)
        sm_pCurrentGeometry->RenderPrimitiveClipped(m_Primitive, u32(clip));
    else
        sm_pCurrentGeometry->RenderPrimitive(m_Primitive);
}

void ScenePrimitiveNode::RenderInside(u32 rootID, u32 planeMask, DualModeBounds& bounds, bool simple)
{
    // With no planes left, the node's run covers its subtree and is drawn at once, unless
    // occluders or portals are active and branches allow finer culling. With planes left, branches
    // are walked, and a leaf is clipped.
    if (planeMask == 0 && (simple || !HasBranches()))
        Render();
    else if (HasBranches())
        SceneGeometryWalk::RenderBranches(m_Branches, rootID, planeMask, bounds);
    else
        RenderLeaf(planeMask, bounds);
}

bool ScenePrimitiveNode::CollideInside(RayCollisionContext& ctx, AxisAlignedBoundingBox& box)
{
    if (HasBranches())
        return SceneGeometryWalk::CollideBranches(m_Branches, ctx, box);
    // A leaf tests its own run; a node with branches lets them test their smaller runs.
    return sm_pCurrentGeometry && sm_pCurrentGeometry->Collide(ctx, m_Primitive);
}

bool ScenePrimitiveNode::ContainInside(ContainContext& ctx, const AxisAlignedBoundingBox& queryBounds,
                                       AxisAlignedBoundingBox& box, const Matrix3* toWorld)
{
    if (HasBranches())
        return SceneGeometryWalk::ContainBranches(m_Branches, ctx, queryBounds, box, toWorld);
    return sm_pCurrentGeometry && sm_pCurrentGeometry->Contain(ctx, m_Primitive, toWorld);
}
