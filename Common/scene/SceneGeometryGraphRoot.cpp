/*
 * Geometry roots own one geometry, its face run, a local box and the branch nodes below, which
 * they read, draw through SceneGeometryWalk and test against ray and box queries. Instances draw a
 * root's geometry under their own transform and optionally their own lighting set, which is
 * swapped in for the draw and put back afterwards. Each draw first chooses a level of detail,
 * which sets PolyGeometry::sm_nMaxVert, then projects and walks the nodes. Draws and queries set
 * the shared current geometry and root ID before walking branches.
 */
#include "Common/scene/SceneGeometryGraphRoot.h"

#include <cmath>

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/effects/ContainContext.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/render/Lighter.h"
#include "Common/render/Transformer.h"
#include "Common/scene/GeometryRecordSupport.h"
#include "Common/scene/PolyGeometry.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneGeometryNodes.h"
#include "Common/scene/SubScene.h"

VEK_DEFINE_CLASS(SceneGeometryGraphRoot, SceneGraphLeaf, 4002, "SceneGeometryGraphRoot")
VEK_DEFINE_CLASS(SceneInstance, SceneGraphLeaf, 4003, "SceneInstance")

f32 SceneGeometryGraphRoot::sm_fLodBias = 1.0f;
// Level-of-detail statistics: roots considered and their full vertex counts, then roots drawn,
// vertices drawn and vertices dropped. Nothing here resets them.
u32 SceneGeometryGraphRoot::sm_nLodObj = 0;
u32 SceneGeometryGraphRoot::sm_nLodVert = 0;
u32 SceneGeometryGraphRoot::sm_nLodObjPost = 0;
u32 SceneGeometryGraphRoot::sm_nLodVertPost = 0;
u32 SceneGeometryGraphRoot::sm_nLodVertCull = 0;

namespace
{
// The archive stores a geometry class ID less this base, so a polygon geometry (4008) is stored as
// 8.
constexpr u32 kClassBase = 4000;
constexpr u16 kInstanceLightingVersion = 10; // above it instances carry their own lighting
constexpr u32 kQuerySkipGeometry = 0x4;      // rays and boxes pass the geometry leaves by
// The covered screen fractions below which nothing is drawn and above which all is, at bias 1.
constexpr f32 kLodLowSide = 0.02f;
// At bias 1 the thresholds on the coverage measure are 0.25 × 0.02² = 0.0001 and 0.25 × 0.15² =
// 0.005625.
constexpr f32 kLodHighSide = 0.15f;

// Reference binder for an instance's root: any target that is not a geometry root binds as null.
void* BindRoot(void* target)
{
    auto* common = static_cast<BaseCommon*>(target);
    return common->IsA(CLASSOF(SceneGeometryGraphRoot)) ? static_cast<SceneGeometryGraphRoot*>(common) : nullptr;
}

bool IsPoly(const SceneGeometry* geometry)
{
    // A missing geometry counts as not polygonal.
    return geometry && geometry->DynamicClass()->m_dwID == SceneGeometry::CLASS_SCENE_GEOMETRY_POLY;
}

// The renderer's model transform, lighting and light map for the leaf's geometry, and the shadows
// of its scene falling on the box (local to the model transform) moved into the world.
void SetupRenderer(const SceneGraphStateNode& leaf, const Matrix3* model, const AxisAlignedBoundingBox& box)
{
    Transformer::SetModelPos(model, false, false, false);
    Lighter::LightSetup(model, nullptr, false, nullptr);
    Transformer::LightMapEnable();
    Scene* scene = leaf.GetScene();
    if (!scene)
        return;
    AxisAlignedBoundingBox world = box;
    if (model)
        world.Set(box, model);
    // Shadows are asked for in world space, so the box is moved by the model transform when there
    // is one.
    scene->EnableShadows(world, Handle<BaseTarget>());
}

// The portals the leaf was seen through limit what its nodes draw.
void UsePortalBits(const SceneGraphLeaf& leaf)
{
    const BitVector* bits = leaf.m_pPortalBits;
    if (Scene::currentPortals && bits)
        Scene::currentPortals->Copy(bits);
    // Portals are off when the leaf has no bits or none of its bits is set.
    Scene::portalsOff = !bits || bits->NextOn(-1) < 0;
}

void AdvanceRenderID()
{
    // The counter skips 0 when it wraps.
    if (++Scene::sm_nRenderID == 0)
        Scene::sm_nRenderID = 1;
}

// Projects the geometry for the draw and walks the root's nodes inside bounds.
void DrawNodes(SceneGraphLeaf& leaf, SceneGeometryGraphRoot& root, const Matrix3* model, DualModeBounds& bounds)
{
    UsePortalBits(leaf);
    // Projects without the full flag, so the vertex limit chosen by ChooseLod applies; ChooseLod
    // must run first.
    root.m_pGeometry->Project(model, false);
    AdvanceRenderID();
    SceneNode::sm_pCurrentGeometry = root.m_pGeometry;
    SceneGeometryWalk::RenderBranches(root.m_Branches, leaf.RootID(), leaf.m_wPlaneMask, bounds);
}

void FacesToWorld(ContainContext& ctx, int first, const Matrix3& m)
{
    // Only faces appended after first are moved from model into world space; earlier faces are
    // left as they were.
    for (int i = first; i < ctx.m_aFaces.Count(); ++i)
        for (Vector3& corner : ctx.m_aFaces[i].m_aVertex)
            corner = m.TransformPoint(corner);
}

void RestoreWorldRay(RayCollisionContext& ctx)
{
    // Puts the ray back in world space and clears the object-space state.
    ctx.m_Ray = ctx.m_WorldRay;
    ctx.SetupContext(false);
    ctx.m_dwState &= ~u32(RayCollisionContext::IN_OBJECT_SPACE);
}
}

// ---- SceneGeometryGraphRoot ----

SceneGeometryGraphRoot::SceneGeometryGraphRoot() : m_pGeometry(nullptr)
{
}

SceneGeometryGraphRoot::~SceneGeometryGraphRoot()
{
    FreeGeometry();
}

// The geometry is deleted here, so the shared current-geometry pointer is cleared first if it
// points at it.
void SceneGeometryGraphRoot::FreeGeometry()
{
    // The last draw or query may have left the geometry current; a node read later must not reach it.
    if (sm_pCurrentGeometry == m_pGeometry)
        sm_pCurrentGeometry = nullptr;
    delete m_pGeometry;
    m_pGeometry = nullptr;
}

void SceneGeometryGraphRoot::Serialize(Archive& ar)
{
    // Registered so that instances can bind to this root by reference.
    ar.RegisterReferenced(static_cast<BaseCommon*>(this));
    // A root without geometry writes kind 0, which is then refused below.
    u32 kind = m_pGeometry ? m_pGeometry->DynamicClass()->m_dwID - kClassBase : 0;
    ar.Serialize(kind);
    if (ar.IsLoading() && !ar.IsFailed())
    {
        FreeGeometry();
        // The range test keeps kind plus base from wrapping past the largest u32.
        m_pGeometry = kind < 0xFFFFFFFF - kClassBase ? SceneGeometry::CreateType(kind + kClassBase) : nullptr;
    }
    if (!m_pGeometry)
    {
        RefuseRecord(ar, "Scene geometry of an unknown class in archive");
        return;
    }
    m_pGeometry->Serialize(ar);
    if (ar.IsFailed())
        return;
    m_pGeometry->SerializePrimitive(ar, m_Primitive);
    // Nodes below read their primitive records through the current geometry, so it is set to this
    // root's geometry. The outer value is restored afterwards, so a root read inside another
    // root's branches leaves the pointer as it found it.
    SceneGeometry* outer = sm_pCurrentGeometry;
    sm_pCurrentGeometry = m_pGeometry;
    m_LocalBox.Serialize(ar);
    if (!ar.IsFailed())
        m_Branches.SerializeBranches(ar, this);
    sm_pCurrentGeometry = outer;
}

// Records a drawn root and returns the vertex count unchanged.
u32 SceneGeometryGraphRoot::CountDrawn(u32 vertices, u32 full)
{
    ++sm_nLodObjPost;
    sm_nLodVertPost += vertices;
    sm_nLodVertCull += full - vertices;
    return vertices;
}

// Returns the vertex budget, where 0 means nothing is drawn. The box's half-diagonal is scaled at
// its centre's depth, and the squared result over the view area gives the coverage a. Between the
// two thresholds the fraction t rises from 0 to 1: with a = 0.0028 at bias 1, t = 0.0027 /
// 0.005525 ≈ 0.489, and its square root is ≈ 0.699.
u32 SceneGeometryGraphRoot::CalcLod(const AxisAlignedBoundingBox& box, SceneInstance*)
{
    if (!IsPoly(m_pGeometry))
    {
        AssertDialog("m_pGeometry->GetClassID() == CLASS_SCENE_GEOMETRY_POLY", __FILE__, __LINE__);
        return 0;
    }
    const auto* poly = static_cast<const PolyGeometry*>(m_pGeometry);
    const u32 full = poly->m_nVerts;
    ++sm_nLodObj;
    sm_nLodVert += full;
    if (!poly->HasLod() || sm_fLodBias == 0.0f)
        return CountDrawn(full, full);
    const Vector3 h = (box.m_vecMax - box.m_vecMin) * 0.5f;
    const Vector3 c = box.m_vecMin + h;
    // Sets this root's transform so that model2screen maps its local box.
    Transformer::SetModelPos(Transform(), false, false, false);
    const Matrix4& m = Transformer::model2screen;
    const f32 w = m.m41 * c.x + m.m42 * c.y + m.m43 * c.z + m.m44;
    const f32 z = m.m31 * c.x + m.m32 * c.y + m.m33 * c.z + m.m34;
    const f32 s = Transformer::viewWidth_over_viewWidthWorld * (w - z * Transformer::one_minus_nearDist_over_farDist) / w;
    const f32 a = s * s * h.DotProduct(h) / (f32(Transformer::viewWidth) * f32(Transformer::viewHeight));
    // A box about the eye or an empty view measures nothing: it is drawn whole.
    if (!std::isfinite(a))
        return CountDrawn(full, full);
    const f32 lo = sm_fLodBias * 0.25f * kLodLowSide * kLodLowSide;
    const f32 hi = sm_fLodBias * 0.25f * kLodHighSide * kLodHighSide;
    if (a < lo)
        return 0;
    if (a > hi)
        return CountDrawn(full, full);
    f32 t = (a - lo) / (hi - lo);
    // The square root raises small fractions: t = 0.25 becomes 0.5.
    if (t > 0.0f)
        t = std::sqrt(t);
    return CountDrawn(poly->LodVertices(t), full);
}

bool SceneGeometryGraphRoot::ChooseLod(const AxisAlignedBoundingBox& box, SceneInstance* instance)
{
    if (!IsPoly(m_pGeometry))
        return m_pGeometry != nullptr;
    // Fewer than three vertices draws nothing. A geometry that is not polygonal is drawn whenever
    // it exists and leaves the vertex limit untouched.
    PolyGeometry::sm_nMaxVert = s32(CalcLod(box, instance));
    return PolyGeometry::sm_nMaxVert >= 3;
}

void SceneGeometryGraphRoot::Render()
{
    if (!IsVisible() || !ChooseLod(m_LocalBox, nullptr))
        return;
    const Matrix3* model = Transform();
    SetupRenderer(*this, model, m_LocalBox);
    DualModeBounds bounds;
    SubSceneBounds(m_LocalBox, bounds);
    DrawNodes(*this, *this, model, bounds);
    Scene::ActivateRootPortals(RootID());
}

bool SceneGeometryGraphRoot::Collide(RayCollisionContext& ctx, bool alreadyInside)
{
    if ((ctx.m_dwFlags & kQuerySkipGeometry) || !m_pGeometry)
        return false;
    // The box test goes through the member-function pointer the context chose; alreadyInside skips
    // it.
    if (!alreadyInside && !(ctx.*ctx.m_pfnBoxTest)(m_LocalBox))
        return false;
    sm_dwCurrentRootID = RootID();
    sm_pCurrentGeometry = m_pGeometry;
    // The walk is given a copy, so m_LocalBox is not touched by it.
    AxisAlignedBoundingBox box = m_LocalBox;
    return SceneGeometryWalk::CollideBranches(m_Branches, ctx, box);
}

bool SceneGeometryGraphRoot::Contain(ContainContext& ctx, const OrientedBoundingBox&,
                                     const AxisAlignedBoundingBox& localBounds)
{
    if ((ctx.m_dwFlags & kQuerySkipGeometry) || !m_pGeometry || !localBounds.Intersect(m_LocalBox))
        return false;
    sm_dwCurrentRootID = RootID();
    sm_pCurrentGeometry = m_pGeometry;
    // Faces this walk adds are counted from here.
    const int first = ctx.m_aFaces.Count();
    const Matrix3* model = Transform();
    AxisAlignedBoundingBox box = m_LocalBox;
    const bool hit = SceneGeometryWalk::ContainBranches(m_Branches, ctx, localBounds, box, model);
    // Faces move to world space only on a hit when AnyHit is false, and only when there is a model
    // transform.
    if (hit && !SceneGeometryWalk::AnyHit(ctx) && model)
        FacesToWorld(ctx, first, *model);
    return hit;
}

// ---- SceneInstance ----

SceneInstance::SceneInstance() : m_Transform(Matrix3::I), m_pRoot(nullptr), m_dwGeometryClass(0)
{
}

SceneInstance::~SceneInstance()
{
    // The lighting set is freed by the geometry kind it was read as.
    SceneGeometry::FreeLighting(m_dwGeometryClass, m_Lighting, Handle<Scene>(GetScene()));
}

void SceneInstance::Serialize(Archive& ar)
{
    m_Transform.Serialize(ar);
    if (ar.IsWriting())
        ar.WriteReference(m_pRoot ? static_cast<BaseCommon*>(m_pRoot) : nullptr);
    else
        ar.ReadReference(&m_pRoot, &BindRoot);
    if (ar.Version() > kInstanceLightingVersion)
    {
        // An instance made without lighting stores an empty polygon set.
        u32 kind = ar.IsWriting() && !m_dwGeometryClass ? u32(SceneGeometry::CLASS_SCENE_GEOMETRY_POLY) : m_dwGeometryClass;
        ar.Serialize(kind);
        if (ar.IsLoading())
        {
            // The old set is freed with its old kind before the new kind is taken.
            SceneGeometry::FreeLighting(m_dwGeometryClass, m_Lighting, Handle<Scene>());
            m_dwGeometryClass = kind;
        }
        if (kind != SceneGeometry::CLASS_SCENE_GEOMETRY_POLY && kind != SceneGeometry::CLASS_SCENE_GEOMETRY_PATCH)
        {
            RefuseRecord(ar, "Instance lighting of a geometry class that cannot be read");
            return;
        }
        SceneGeometry::SerializeLighting(kind, ar, m_Lighting);
    }
    m_LocalBox.Serialize(ar);
}

Matrix3 SceneInstance::WorldTransform() const
{
    // The instance's transform combined with its sub-scene's transform, when there is one.
    Matrix3 m = m_Transform;
    if (const Matrix3* sub = Transform())
        m.PreMultiply(*sub);
    return m;
}

void SceneInstance::Render()
{
    // The root chooses its level of detail from the instance's own box.
    if (!IsVisible() || !m_pRoot || !m_pRoot->ChooseLod(m_LocalBox, this))
        return;
    SceneGeometry* geometry = m_pRoot->m_pGeometry;
    const Matrix3 m = WorldTransform();
    SetupRenderer(*this, &m, m_pRoot->m_LocalBox);
    // A set that does not cover the mesh leaves the geometry's own lighting in place.
    const bool own = IsPoly(geometry) && static_cast<PolyGeometry*>(geometry)->LightingFits(m_Lighting);
    SceneGeometryLighting saved;
    // The geometry's current lighting pointers are saved and restored after the draw, whether or
    // not the instance's set was used.
    geometry->GetLighting(saved);
    if (own)
        geometry->SetLighting(m_Lighting);
    // Node draws can reach the instance transform and its inverse, which are reset once the nodes
    // are drawn.
    sm_pCurrentTransform = &m;
    sm_CurrentInverseTransform.InvertOrthogonal(m);
    DualModeBounds local, bounds;
    local.Set(m_pRoot->m_LocalBox.m_vecMin, m_pRoot->m_LocalBox.m_vecMax);
    // The root's local box is moved into world bounds for the walk.
    local.TransformBounds(m, bounds);
    DrawNodes(*this, *m_pRoot, &m, bounds);
    sm_pCurrentTransform = nullptr;
    sm_CurrentInverseTransform = Matrix3::I;
    geometry->SetLighting(saved);
    Scene::ActivateRootPortals(RootID());
}

bool SceneInstance::Collide(RayCollisionContext& ctx, bool alreadyInside)
{
    if ((ctx.m_dwFlags & kQuerySkipGeometry) || !GetGeometry())
        return false;
    if (!alreadyInside && !(ctx.*ctx.m_pfnBoxTest)(m_LocalBox))
        return false;
    const Matrix3* sub = Transform();
    // Under a sub-scene the ray is first returned to world space and then moved into the
    // instance's local space. Afterwards it is put back in world space and, under a sub-scene,
    // into that sub-scene's space again.
    if (sub)
        RestoreWorldRay(ctx);
    const Matrix3 m = WorldTransform();
    Matrix3 inverse;
    inverse.InvertOrthogonal(m);
    ctx.InverseTransform(m, inverse);
    bool hit = false;
    // A second test, in the instance's local space, against the root's box.
    if (alreadyInside || (ctx.*ctx.m_pfnBoxTest)(m_pRoot->m_LocalBox))
    {
        sm_dwCurrentRootID = RootID();
        sm_pCurrentGeometry = m_pRoot->m_pGeometry;
        AxisAlignedBoundingBox box = m_pRoot->m_LocalBox;
        hit = SceneGeometryWalk::CollideBranches(m_pRoot->m_Branches, ctx, box);
    }
    RestoreWorldRay(ctx);
    if (sub)
        ctx.InverseTransform(*sub, m_pSubScene->m_InverseTransform);
    return hit;
}

bool SceneInstance::Contain(ContainContext& ctx, const OrientedBoundingBox& worldBox,
                            const AxisAlignedBoundingBox& localBounds)
{
    if ((ctx.m_dwFlags & kQuerySkipGeometry) || !GetGeometry() || !localBounds.Intersect(m_LocalBox))
        return false;
    // The context box is replaced for the walk and restored before returning.
    const OrientedBoundingBox saved = ctx.m_Box;
    const Matrix3 m = WorldTransform();
    Matrix3 inverse;
    inverse.InvertOrthogonal(m);
    ctx.m_Box = worldBox;
    // The world query box is scaled by m.ooScale, moved by the inverse transform and stripped of
    // scale, which gives it in the root's local space.
    ctx.m_Box.size = ctx.m_Box.size * m.ooScale;
    ctx.m_Box.m.PreMultiply(inverse);
    ctx.m_Box.m.RemoveScale();
    AxisAlignedBoundingBox bounds;
    // Axis-aligned bounds of that local box, used for the test against the root's box.
    bounds.Set(ctx.m_Box);
    bool hit = false;
    if (bounds.Intersect(m_pRoot->m_LocalBox))
    {
        sm_dwCurrentRootID = RootID();
        sm_pCurrentGeometry = m_pRoot->m_pGeometry;
        const int first = ctx.m_aFaces.Count();
        AxisAlignedBoundingBox box = m_pRoot->m_LocalBox;
        hit = SceneGeometryWalk::ContainBranches(m_pRoot->m_Branches, ctx, bounds, box, &m);
        // Hit faces are moved into world space by the instance's transform, under the same AnyHit
        // rule as for roots.
        if (hit && !SceneGeometryWalk::AnyHit(ctx))
            FacesToWorld(ctx, first, m);
    }
    ctx.m_Box = saved;
    return hit;
}
