#pragma once
// The nodes below a geometry root that split its geometry: SceneGeometryGraphNode (4004) splits
// space in two, SceneGeometrySortNode (4005) splits it by material state (child i is drawn and
// tested with state i) and ScenePrimitiveNode (4006) names the run of faces that its whole
// subtree covers. Each stores its box as insets of its parent's box; the walks expand the boxes
// on the way down. The geometry they draw and test is SceneNode::sm_pCurrentGeometry, set by the
// root or instance that starts the walk.

#include "Common/math/ParentBoxSplitter.h"
#include "Common/scene/SceneGeometry.h"
#include "Common/scene/SceneGraphBranch.h"
#include "Common/scene/SceneNode.h"

class CollisionContext;
class CompressedMaterialStateArray;

// The walks shared by the geometry nodes, their roots and instances.
class SceneGeometryWalk
{
public:
    // The query ends at its first hit.
    static bool AnyHit(const CollisionContext& ctx);
    // No portal and no occluder is active: view culling alone decides.
    static bool SimpleMode();
    // Draws both branches: whole (Render) when nothing is to be culled, else inside bounds.
    static void RenderBranches(SceneBinaryBranch& branches, u32 rootID, u32 planeMask, DualModeBounds& bounds);
    // The ray and box queries of both branches; the first hit ends them when any will do.
    static bool CollideBranches(SceneBinaryBranch& branches, RayCollisionContext& ctx, AxisAlignedBoundingBox& box);
    static bool ContainBranches(SceneBinaryBranch& branches, ContainContext& ctx,
                                const AxisAlignedBoundingBox& queryBounds, AxisAlignedBoundingBox& box,
                                const Matrix3* toWorld);
};

// The common frame of the three kinds: the box, culling and the choice between drawing the
// subtree whole and walking it.
class SceneGeometryNode : public SceneNode
{
    VEK_DECLARE_ABSTRACT_CLASS(SceneGeometryNode)

    void DeleteNode() override { delete this; }
    void RenderGeometry(u32 rootID, u32 planeMask, DualModeBounds& parentBounds) override;
    bool CollideGeometry(RayCollisionContext& ctx, AxisAlignedBoundingBox& parentBox) override;
    bool ContainGeometry(ContainContext& ctx, const AxisAlignedBoundingBox& queryBounds,
                         AxisAlignedBoundingBox& parentBox, const Matrix3* toWorld) override;

    ParentBoxSplitter m_Box{0, 0}; // as large as the parent until read

protected:
    // The node's part once its bounds survived culling; simple tells the mode.
    virtual void RenderInside(u32 rootID, u32 planeMask, DualModeBounds& bounds, bool simple) = 0;
    virtual bool CollideInside(RayCollisionContext& ctx, AxisAlignedBoundingBox& box) = 0;
    virtual bool ContainInside(ContainContext& ctx, const AxisAlignedBoundingBox& queryBounds,
                               AxisAlignedBoundingBox& box, const Matrix3* toWorld) = 0;
};

class SceneGeometryGraphNode : public SceneGeometryNode
{
    VEK_DECLARE_CLASS(SceneGeometryGraphNode)

    // The insets, then the branches.
    void Serialize(Archive& ar) override;
    void Render() override;

    SceneBinaryBranch m_Branches;

protected:
    void RenderInside(u32 rootID, u32 planeMask, DualModeBounds& bounds, bool simple) override;
    bool CollideInside(RayCollisionContext& ctx, AxisAlignedBoundingBox& box) override;
    bool ContainInside(ContainContext& ctx, const AxisAlignedBoundingBox& queryBounds, AxisAlignedBoundingBox& box,
                       const Matrix3* toWorld) override;
};

class SceneGeometrySortNode : public SceneGeometryNode
{
    VEK_DECLARE_CLASS(SceneGeometrySortNode)

    SceneGeometrySortNode();
    ~SceneGeometrySortNode() override;

    // The material states (before version 24 a counted list of states), the insets, then the
    // children; a child without a state of its own is refused.
    void Serialize(Archive& ar) override;
    void Render() override;
    // Makes state i the current one; enabled in the renderer for drawing, with packed colours
    // where the geometry has them and specular lighting is off.
    void MakeCurrent(int i, bool enable) const;

    SceneNaryBranch m_Children;
    CompressedMaterialStateArray* m_pStates; // owned

protected:
    void RenderInside(u32 rootID, u32 planeMask, DualModeBounds& bounds, bool simple) override;
    bool CollideInside(RayCollisionContext& ctx, AxisAlignedBoundingBox& box) override;
    bool ContainInside(ContainContext& ctx, const AxisAlignedBoundingBox& queryBounds, AxisAlignedBoundingBox& box,
                       const Matrix3* toWorld) override;

private:
    bool ReadOldStates(Archive& ar);
    template <class Query>
    bool QueryChildren(const CollisionContext& ctx, Query query);
};

class ScenePrimitiveNode : public SceneGeometryNode
{
    VEK_DECLARE_CLASS(ScenePrimitiveNode)

    // The primitive (through the current geometry), the insets, then the branches.
    void Serialize(Archive& ar) override;
    // Draws the node's run, which covers its whole subtree.
    void Render() override;

    SceneBinaryBranch m_Branches;
    ScenePrimitive m_Primitive;

protected:
    void RenderInside(u32 rootID, u32 planeMask, DualModeBounds& bounds, bool simple) override;
    bool CollideInside(RayCollisionContext& ctx, AxisAlignedBoundingBox& box) override;
    bool ContainInside(ContainContext& ctx, const AxisAlignedBoundingBox& queryBounds, AxisAlignedBoundingBox& box,
                       const Matrix3* toWorld) override;

private:
    bool HasBranches() const { return m_Branches.m_pBranch[0] || m_Branches.m_pBranch[1]; }
    // A leaf crossing planes of the mask: culled by the clip frustum, drawn clipped or whole.
    void RenderLeaf(u32 planeMask, DualModeBounds& bounds);
};
