#include "Common/scene/ScenePortal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Common/base/Archive.h"
#include "Common/effects/ContainContext.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/render/MaterialState.h"
#include "Common/scene/GeometryRecordSupport.h"
#include "Common/scene/SceneNode.h"
#include "Common/scene/SceneServiceCalls.h"

VEK_DEFINE_ABSTRACT_CLASS(SceneFrustum, BaseCommon, "Frustum")
VEK_DEFINE_CLASS(ScenePortal, SceneFrustum, CLASS_SCENE_PORTAL, "Portal")
VEK_DEFINE_CLASS(SceneOccluder, SceneFrustum, CLASS_SCENE_OCCLUDER, "Occluder")

namespace
{
constexpr u32 kStateRecord = 0x4; // archive flag: only what changes while a level runs
// The scene versions at which the records changed.
constexpr u16 kVersionReferencedPortals = 6; // above: portals are referenced
constexpr u16 kVersionDirections = 22;       // below: bit 0 meant both directions
constexpr u16 kVersionOnBit = 23;            // below: an open direction implies the portal is on
constexpr u16 kVersionOccluderRange = 79;    // from: occluders keep their root range
constexpr u16 kVersionPortalDrawing = 92;    // from: the closed quad's drawing is stored
constexpr u16 kVersionStateFlags = 137;      // from: the flags are in the state record
constexpr f32 kFullChannel = 0.998f;
// A frustum's shape: the slack of its normal's squared length and of its corners off its plane,
// and the share of the numbers' size their rounding may add to the latter.
constexpr f32 kShapeTolerance = 1.0e-3f;
constexpr f32 kRounding = 1.0e-5f;

// A reference that must name a scene-graph node.
void* BindNode(void* target)
{
    auto* common = static_cast<BaseCommon*>(target);
    return common->IsA(CLASSOF(SceneGraphStateNode)) ? static_cast<SceneNode*>(common) : nullptr;
}

// Old records keep a list of words that nothing reads any more.
void SkipWords(Archive& ar)
{
    u32 n = 0;
    ar.Serialize(n);
    if (!ar.CheckCount(n, 4))
        return;
    for (u32 i = 0; i < n; ++i)
    {
        u32 word = 0;
        ar.Serialize(word);
    }
}
}

// ---- SceneFrustum ----

SceneFrustum::SceneFrustum() : m_vPlane(0.0f, 0.0f, 0.0f, 0.0f), m_dwPass(0)
{
    for (Vector3& c : m_avCorners)
        c = Vector3::Zero;
}

void SceneFrustum::Serialize(Archive& ar)
{
    ar.Serialize(&m_vPlane, 4, 4);
    ar.Serialize(m_avCorners, 4, 12);
    if (CheckCoordinates(ar, &m_vPlane.x, 4) && CheckCoordinates(ar, &m_avCorners[0].x, 12) && ar.IsLoading() &&
        !IsFlatQuad())
    {
        ErrorDialog("Portal or occluder that is not a flat quad on its plane in scene archive", __FILE__, __LINE__);
        ar.FailWith("the corners of " + IdentityText() +
                    " are not a convex quad on its plane, wound about its normal");
    }
}

bool SceneFrustum::IsFlatQuad() const
{
    const Vector3 n(m_vPlane.x, m_vPlane.y, m_vPlane.z);
    if (!(std::fabs(n.DotProduct(n) - 1.0f) <= kShapeTolerance))
        return false;
    // How far a corner may stand off the plane: the rounding of numbers of its size.
    f32 size = std::fabs(m_vPlane.w);
    for (const Vector3& c : m_avCorners)
        size = std::max({size, std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)});
    const f32 off = kShapeTolerance + kRounding * size;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3& a = m_avCorners[i];
        const Vector3& b = m_avCorners[(i + 1) & 3];
        const Vector3& c = m_avCorners[(i + 2) & 3];
        if (!(std::fabs(n.DotProduct(a) + m_vPlane.w) <= off) || !((b - a).CrossProduct(c - b).DotProduct(n) > 0.0f))
            return false;
    }
    return true;
}

std::string SceneFrustum::IdentityText() const
{
    const Vector3 centre = (m_avCorners[0] + m_avCorners[1] + m_avCorners[2] + m_avCorners[3]) * 0.25f;
    char text[96];
    std::snprintf(text, sizeof text, " at (%g, %g, %g)", double(centre.x), double(centre.y), double(centre.z));
    return DynamicClass()->m_pszName + std::string(text);
}

Frustum SceneFrustum::GetFrustum(const Matrix3* m) const
{
    Frustum f;
    f.plane = Plane(m_vPlane.x, m_vPlane.y, m_vPlane.z, m_vPlane.w);
    for (int i = 0; i < 4; ++i)
        f.pts[i] = m_avCorners[i];
    if (m)
        f.Transform(*m);
    return f;
}

AxisAlignedBoundingBox SceneFrustum::CornerBox(const Matrix3* m) const
{
    Vector3 pts[4];
    for (int i = 0; i < 4; ++i)
        pts[i] = m ? m->TransformPoint(m_avCorners[i]) : m_avCorners[i];
    AxisAlignedBoundingBox box;
    box.Set(pts, 4);
    return box;
}

// ---- ScenePortal ----

ScenePortal::RenderData::RenderData()
{
    for (int i = 0; i < 4; ++i)
    {
        m_avUV[i] = Vector2(0.0f, 0.0f);
        m_avColour[i] = Vector3::Zero;
    }
}

void ScenePortal::RenderData::Serialize(Archive& ar)
{
    m_hMaterial.SerializeInClassTree(ar, CLASS_MATERIAL);
    ar.Serialize(m_avUV, 4, 8);
    ar.Serialize(m_avColour, 4, 12);
}

ScenePortal::ScenePortal()
    : m_dwFlags(0), m_fLodNear(0.0f), m_fLodFar(0.0f), m_fLod(0.0f), m_dwVisStamp(0), m_pNode{nullptr, nullptr},
      m_dwIndex(0)
{
}

void ScenePortal::Serialize(Archive& ar)
{
    if (ar.m_Flags.TestFlags(kStateRecord))
        ar.Serialize(m_dwFlags);
    else
        SerializeLevel(ar);
}

void ScenePortal::SerializeLevel(Archive& ar)
{
    const u16 version = ar.Version();
    if (version > kVersionReferencedPortals)
        ar.RegisterReferenced(static_cast<BaseCommon*>(this));
    SceneFrustum::Serialize(ar);
    if (version < kVersionStateFlags)
        ar.Serialize(m_dwFlags);
    if (ar.IsLoading())
        UpgradeFlags(version);
    SerializeLod(ar);
    for (SceneNode*& node : m_pNode)
    {
        if (ar.IsWriting())
            ar.WriteReference(static_cast<BaseCommon*>(node));
        else
            ar.ReadReference(&node, &BindNode);
    }
}

void ScenePortal::UpgradeFlags(u16 version)
{
    if (version < kVersionDirections && (m_dwFlags & PORTAL_ON))
        m_dwFlags = (m_dwFlags | PASS_BEHIND | PASS_IN_FRONT) & ~u32(PORTAL_ON);
    if (version < kVersionOnBit && (m_dwFlags & (PASS_BEHIND | PASS_IN_FRONT)))
        m_dwFlags |= PORTAL_ON;
}

void ScenePortal::SerializeLod(Archive& ar)
{
    if (ar.Version() >= kVersionPortalDrawing)
    {
        ar.Serialize(m_fLodNear);
        ar.Serialize(m_fLodFar);
        // The level is (lod - LOD near) / (LOD far - LOD near): a LOD near that is not finite or
        // beyond reach rounds every level to 1 (the portal never opens), a LOD far that is no
        // number gives no level, and a ramp of no length divides by 0. A LOD far on either side
        // of LOD near, however far, gives a level.
        if (ar.IsLoading() && !ar.IsFailed() &&
            !(InReach(m_fLodNear) && !std::isnan(m_fLodFar) && m_fLodNear != m_fLodFar))
        {
            ErrorDialog("Bad portal level-of-detail ramp in scene archive", __FILE__, __LINE__);
            ar.FailWith("the level-of-detail ramp of " + IdentityText() +
                        " is not a number, starts too far out or has no length");
            return;
        }
        m_aRenderData[0].Serialize(ar);
        m_aRenderData[1].Serialize(ar);
        return;
    }
    if (ar.IsWriting())
    {
        u32 none = 0;
        ar.Serialize(none);
        return;
    }
    SkipWords(ar);
    m_fLodNear = kOldLodNear;
    m_fLodFar = kOldLodFar;
    for (RenderData& side : m_aRenderData)
        for (int i = 0; i < 4; ++i)
        {
            side.m_avUV[i] = Vector2(0.0f, 0.0f);
            side.m_avColour[i] = Vector3(kFullChannel, kFullChannel, kFullChannel);
        }
}

bool ScenePortal::Walkable() const
{
    return (m_dwFlags & PORTAL_ON) && (m_dwFlags & (PASS_BEHIND | PASS_IN_FRONT));
}

void ScenePortal::SetEyeSide(const Vector3& eye)
{
    if (m_vPlane.x * eye.x + m_vPlane.y * eye.y + m_vPlane.z * eye.z + m_vPlane.w >= 0.0f)
        m_dwFlags |= EYE_IN_FRONT;
    else
        m_dwFlags &= ~u32(EYE_IN_FRONT);
}

SceneNode* ScenePortal::FarNode(bool eyeInFront) const
{
    if (eyeInFront)
        return (m_dwFlags & PASS_IN_FRONT) ? m_pNode[1] : nullptr;
    return (m_dwFlags & PASS_BEHIND) ? m_pNode[0] : nullptr;
}

SceneGraphStateNode* ScenePortal::VisibleNode() const
{
    for (SceneNode* node : m_pNode)
        if (node && node->IsA(CLASSOF(SceneGraphStateNode)) && static_cast<SceneGraphStateNode*>(node)->IsVisible())
            return static_cast<SceneGraphStateNode*>(node);
    return nullptr;
}

// The portal's bounding sphere seen from the eye: the larger its angle against the field of view,
// the lower the level; the level runs from 0 at LOD near to 1 at LOD far.
bool ScenePortal::CalculateLOD(const Matrix3* m)
{
    Vector3 centre = (m_avCorners[0] + m_avCorners[1] + m_avCorners[2] + m_avCorners[3]) * 0.25f;
    f32 r2 = 0.0f;
    for (const Vector3& c : m_avCorners)
    {
        const Vector3 d = c - centre;
        r2 = d.DotProduct(d) > r2 ? d.DotProduct(d) : r2;
    }
    if (m)
        centre = m->TransformPoint(centre);
    const Vector3 toEye = centre - SceneServiceCalls::ViewPos();
    const f32 angle = std::atan2(std::sqrt(r2), std::sqrt(toEye.DotProduct(toEye)));
    const f32 lod = 1.0f - angle / SceneServiceCalls::FovX();
    m_fLod = (lod - m_fLodNear) / (m_fLodFar - m_fLodNear);
    return m_fLod < 1.0f;
}

void ScenePortal::RenderLOD(const Matrix3* m)
{
    if (m_dwVisStamp != SceneGraphStateNode::sm_dwVisibleState || m_fLod < 0.0f)
        return;
    const RenderData& side = m_aRenderData[(m_dwFlags & EYE_IN_FRONT) ? 1 : 0];
    const bool bFading = m_fLod < 1.0f;
    const f32 alpha = bFading ? kFullChannel * m_fLod : kFullChannel;
    SceneServiceCalls::RenderModelQuad(side.m_hMaterial, bFading, alpha, m, m_avCorners, side.m_avUV,
                                       side.m_avColour);
}

namespace
{
// The quad as two triangles: (0, 1, 2) and (0, 2, 3).
constexpr int kTriangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
}

bool ScenePortal::Contain(ContainContext& ctx)
{
    bool bHit = false;
    for (const auto& t : kTriangles)
    {
        const Vector3 &a = m_avCorners[t[0]], &b = m_avCorners[t[1]], &c = m_avCorners[t[2]];
        if (!ctx.m_Box.Intersect(a, b, c))
            continue;
        if (ctx.m_dwFlags & CollisionContext::ANY_HIT)
            return true;
        bHit = true;
        CollisionFace* face = ctx.m_aFaces.Append();
        if (!face)
            continue;
        face->m_nKind = CollisionFace::KIND_PORTAL;
        face->m_aVertex[0] = a;
        face->m_aVertex[1] = b;
        face->m_aVertex[2] = c;
        face->m_pPortal = this;
    }
    return bHit;
}

bool ScenePortal::Collide(RayCollisionContext& ctx)
{
    bool bHit = false;
    for (const auto& t : kTriangles)
    {
        const Vector3 &a = m_avCorners[t[0]], &b = m_avCorners[t[1]], &c = m_avCorners[t[2]];
        CollisionFace* face = nullptr;
        if (!(ctx.*ctx.m_pfnTriTest)(a, b, c, &face) && !(ctx.*ctx.m_pfnTriTest)(a, c, b, &face))
            continue;
        if (face)
        {
            face->m_nKind |= CollisionFace::KIND_PORTAL;
            face->m_pPortal = this;
        }
        if (ctx.m_dwFlags & CollisionContext::ANY_HIT)
            return true;
        bHit = true;
    }
    return bHit;
}

// ---- SceneOccluder ----

SceneOccluder::SceneOccluder() : m_dwRootLow(kNoRootID), m_dwRootHigh(kNoRootID)
{
}

void SceneOccluder::Serialize(Archive& ar)
{
    const u16 version = ar.Version();
    ar.RegisterReferenced(static_cast<BaseCommon*>(this));
    SceneFrustum::Serialize(ar);
    if (version < kVersionPortalDrawing)
    {
        u32 unused = 0;
        ar.Serialize(unused);
    }
    if (version >= kVersionOccluderRange)
    {
        ar.Serialize(m_dwRootLow);
        ar.Serialize(m_dwRootHigh);
    }
    else if (ar.IsLoading())
        m_dwRootLow = m_dwRootHigh = kNoRootID;
}

bool SceneOccluder::InRange(u32 eyeRootID) const
{
    if (m_dwRootLow == kNoRootID || eyeRootID >> 16 != m_dwRootLow >> 16)
        return false;
    const u16 eye = u16(eyeRootID);
    return eye >= u16(m_dwRootLow) && eye <= u16(m_dwRootHigh);
}
