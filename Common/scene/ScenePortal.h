#pragma once
// Scene frusta: planar quadrilaterals stored with their plane. A portal is an opening between two
// regions of the scene graph that the visibility walk looks through; when it is small on screen it
// closes and is drawn as a textured, coloured quad from the side the eye is on. An occluder hides
// what lies behind it from eyes outside its own range of roots. Both sit in the scene graph and
// are turned into culling frusta by the scene's visibility pass.

#include <string>

#include "Common/math/Frustum.h"
#include "Common/math/Vector.h"
#include "Common/object/BaseCommon.h"
#include "Common/resource/Resource.h"

class ContainContext;
class RayCollisionContext;
class SceneGraphStateNode;
class SceneNode;

class SceneFrustum : public BaseCommon
{
    VEK_DECLARE_ABSTRACT_CLASS(SceneFrustum)

    SceneFrustum();

    // Deletes the object.
    virtual void DeleteThis() { delete this; }
    virtual bool Serializeable(Archive& ar) { return true; }
    // The plane and the corners. Reading refuses a record whose numbers are not finite or out of
    // reach, or whose corners are not a flat quad on its plane (IsFlatQuad).
    void Serialize(Archive& ar) override;
    // Whether the corners make a convex quad on the plane, wound counter-clockwise about its unit
    // normal (the normal of the plane through the first three corners), to the rounding of the
    // numbers. The visibility walk tells the eye's side by the plane and frames its view through
    // the corners; objects cross where the quad's triangles lie: all must agree.
    bool IsFlatQuad() const;
    // "Portal at (x, y, z)": the class and the centre of the corners, for the line refusing a level.
    std::string IdentityText() const;
    // The quad as the scene's culling code takes it: plane and corners, moved by m when given.
    Frustum GetFrustum(const Matrix3* m) const;
    // The box of the corners (moved by m when given).
    AxisAlignedBoundingBox CornerBox(const Matrix3* m) const;

    Vector4 m_vPlane; // unit normal and distance; a point p is in front when n.p + w >= 0
    Vector3 m_avCorners[4]; // sub-scene space, in winding order
    u32 m_dwPass; // the visibility pass that last made the frustum active
};

class ScenePortal : public SceneFrustum
{
    VEK_DECLARE_CLASS(ScenePortal)

    enum : u32
    {
        PORTAL_ON = 0x1,     // takes part in the walk
        EYE_IN_FRONT = 0x2,  // the eye was in front of the plane at the last test
        PASS_BEHIND = 0x4,   // the walk may pass into the first node when the eye is behind
        PASS_IN_FRONT = 0x8, // the walk may pass into the second node when the eye is in front
    };

    // The drawing of one side of the closed portal.
    struct RenderData
    {
        RenderData();
        void Serialize(Archive& ar);

        ResourceHandle m_hMaterial;
        Vector2 m_avUV[4];
        Vector3 m_avColour[4];
    };

    ScenePortal();

    // Level record: registered for references, plane, corners, the flags (before version 137),
    // the closed quad's drawing, and the two nodes as references. State record (archive flag 4):
    // the flags.
    void Serialize(Archive& ar) override;
    // The level of detail from the portal's size on screen; true when it is to be looked through.
    bool CalculateLOD(const Matrix3* m);
    // Draws the closed quad as far as the portal is closed.
    virtual void RenderLOD(const Matrix3* m);
    // The portal as two triangles in box and ray queries.
    bool Contain(ContainContext& ctx);
    bool Collide(RayCollisionContext& ctx);
    // Whether the walk can look through it: on, with a direction open.
    bool Walkable() const;
    // Records on which side of the plane the point lies (EYE_IN_FRONT).
    void SetEyeSide(const Vector3& eye);
    // The node on the far side for an eye in front (second) or behind (first), when that way is open.
    SceneNode* FarNode(bool eyeInFront) const;
    // The first node when the visibility pass reached it, else the second when it did; null when
    // neither was reached (objects on the portal are then not drawn).
    SceneGraphStateNode* VisibleNode() const;

    u32 m_dwFlags;
    f32 m_fLodNear;
    f32 m_fLodFar;
    f32 m_fLod; // below 0 open, 0 up to 1 fading, 1 and above closed
    RenderData m_aRenderData[2]; // side 0 drawn when the eye is behind, side 1 in front
    u32 m_dwVisStamp;
    SceneNode* m_pNode[2]; // the first and second node, not owned
    u32 m_dwIndex; // the portal's bit in the visibility pass's sets

    static constexpr f32 kOldLodNear = 0.8f;
    static constexpr f32 kOldLodFar = 0.9f;

private:
    void SerializeLevel(Archive& ar);
    void UpgradeFlags(u16 version);
    void SerializeLod(Archive& ar);
    // Binds the node references at the end of the chunk; fails the archive on a reference to
    // anything but a scene node.
    static void CheckNodes(void* portal);
};

class SceneOccluder : public SceneFrustum
{
    VEK_DECLARE_CLASS(SceneOccluder)

    SceneOccluder();
    // Registered for references, plane, corners, the root range.
    void Serialize(Archive& ar) override;
    // An eye in the root lies in the occluder's own range and is not hidden by it.
    bool InRange(u32 eyeRootID) const;

    u32 m_dwRootLow;  // the lowest root ID of the range
    u32 m_dwRootHigh; // the highest
};
