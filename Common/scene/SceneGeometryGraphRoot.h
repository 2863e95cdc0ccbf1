#pragma once
// The leaves of the scene graph that hold level geometry. A SceneGeometryGraphRoot (4002) owns
// one geometry and the tree of geometry nodes that splits it; a SceneInstance (4003) draws
// another root's geometry again with its own transform and lighting. Both choose the geometry's
// level of detail from their size on screen, set the renderer up and hand the walk to the nodes,
// and carry the ray and box queries below the leaf, in the instance's own space for instances.
// Kept in the scene library with the nodes they walk.

#include "Common/math/Matrix.h"
#include "Common/scene/SceneGeometry.h"
#include "Common/scene/SceneGraphBranch.h"
#include "Common/scene/SceneNode.h"

class SceneInstance;

class SceneGeometryGraphRoot : public SceneGraphLeaf
{
    VEK_DECLARE_CLASS(SceneGeometryGraphRoot)

    SceneGeometryGraphRoot();
    ~SceneGeometryGraphRoot() override;

    void DeleteNode() override { delete this; }
    // Referencable; the geometry kind (class ID less 4000) and the geometry's record, its
    // primitive, the local box and the branches. A kind that cannot be made fails the read.
    void Serialize(Archive& ar) override;
    void Render() override;
    bool Collide(RayCollisionContext& ctx, bool alreadyInside) override;
    bool Contain(ContainContext& ctx, const OrientedBoundingBox& worldBox,
                 const AxisAlignedBoundingBox& localBounds) override;
    BaseCommon* GetGeometry() override { return m_pGeometry; }

    // The vertex budget of the polygon geometry at the size box has on screen: 0 when too small
    // to draw, the full count when large or without a level-of-detail table.
    u32 CalcLod(const AxisAlignedBoundingBox& box, SceneInstance* instance);
    // Whether a draw of the geometry at box goes ahead; sets the polygon vertex limit.
    bool ChooseLod(const AxisAlignedBoundingBox& box, SceneInstance* instance);

    SceneBinaryBranch m_Branches;
    SceneGeometry* m_pGeometry; // owned
    ScenePrimitive m_Primitive;

    // The level-of-detail bias of all level geometry (the scene adapts it to the frame time).
    static f32 sm_fLodBias;
    // Statistics: geometries and vertices asked for, drawn, and left out.
    static u32 sm_nLodObj;
    static u32 sm_nLodVert;
    static u32 sm_nLodObjPost;
    static u32 sm_nLodVertPost;
    static u32 sm_nLodVertCull;

private:
    u32 CountDrawn(u32 vertices, u32 full);
    // Deletes the geometry, and forgets it as the current geometry when it is.
    void FreeGeometry();
};

class SceneInstance : public SceneGraphLeaf
{
    VEK_DECLARE_CLASS(SceneInstance)

    SceneInstance();
    // Frees the instance's lighting.
    ~SceneInstance() override;

    void DeleteNode() override { delete this; }
    // The transform, a reference to the instanced root (refused when it names anything else),
    // from version 11 the geometry class and its lighting record, then the instance box.
    void Serialize(Archive& ar) override;
    void Render() override;
    bool Collide(RayCollisionContext& ctx, bool alreadyInside) override;
    bool Contain(ContainContext& ctx, const OrientedBoundingBox& worldBox,
                 const AxisAlignedBoundingBox& localBounds) override;
    BaseCommon* GetGeometry() override { return m_pRoot ? m_pRoot->m_pGeometry : nullptr; }

    // Instance space to world space: the transform after the sub-scene's.
    Matrix3 WorldTransform() const;

    Matrix3 m_Transform;             // instance space to sub-scene space
    SceneGeometryGraphRoot* m_pRoot; // not owned
    SceneGeometryLighting m_Lighting;
    u32 m_dwGeometryClass;           // the kind the lighting belongs to
};
