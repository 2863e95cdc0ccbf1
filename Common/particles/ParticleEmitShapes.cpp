// The emission shapes: where each new particle is born. EmitInit chooses the shape of an
// emission from the emitter's volume shape, size, flags and carrier, and prepares what the shape
// reads; the shape then gives one world position per call, drawing from the context's generator
// in a fixed order.

#include <cmath>
#include <new>

#include "Common/anim/Skeleton.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/object/Inventory.h"
#include "Common/geometry/GeometryModelContext.h"
#include "Common/particles/ParticleEmitter.h"
#include "Common/particles/ParticleRandom.h"
#include "Common/particles/ParticleStage.h"
#include "Common/particles/ParticleSystemParms.h"
#include "Common/scene/Entity.h"
#include "Common/scene/Scene.h"
#include "Common/scene/VolumeBox.h"
#include "Common/scene/VolumeBoxGroup.h"

namespace
{
using Shape = ParticleStage::EmitFn;

// A ray-placed point stops this fraction of the way to the surface it hits.
constexpr f32 kShortOfHit = 0.999f;

// An index below n: the raw draw scaled by n.
u32 IndexBelow(RandomNumberGenerator& rng, u32 n)
{
    // Multiplies the 32-bit draw by n and keeps the top 32 bits, so the result is floor(draw × n /
    // 2^32), which is below n for any n above 0 and is 0 for n of 0. For example, a draw of
    // 0x80000000 with n of 6 gives 3.
    return u32((u64(rng.GenerateUInt32()) * n) >> 32);
}

f32 Unit(RandomNumberGenerator& rng)
{
    return f32(rng.GenerateDouble());
}

// The offset of a bone from its parent in the bone set the object's mesh set uses; zero when the
// set has none for it.
Vector3 BoneOffset(const Skeleton& skeleton, const AnimObject& object, int bone)
{
    const int set = object.GetBoneSet();
    // Both the bone set and the bone are checked against the skeleton's counts, so a bad index
    // yields a zero offset rather than a read past either array.
    if (set < 0 || set >= skeleton.BoneSets.Count() || bone < 0 || bone >= skeleton.BoneSets[set].Poses.Count())
        return Vector3::Zero;
    return skeleton.BoneSets[set].Poses[bone].Pos;
}

// The shape of the emitter's own volume from its size and flags (the emitter carried by nothing
// that shapes it).
Shape ShapeOfVolume(const ParticleEmitter& emitter, const Matrix3& m, ParticleStage::EmitContext& ctx,
                    const ParticleStageParms& sp)
{
    // The code carries the kind (point, line, plane or volume) in its DIM_KIND bits, together with
    // the axes that exceed the size threshold; the exact value picks among the axes below.
    const u32 code = emitter.DetectShape();
    Matrix3 M = m;
    // M's columns, scaled to 100 times the emitter's size, serve as the shape's half-extents; t
    // comes from the unscaled m.
    M.NUScale(emitter.m_vSize * 100.0f);
    const Vector3 t = m.GetTranslation();
    const Vector3 ax = M.GetColumn(0), ay = M.GetColumn(1), az = M.GetColumn(2);
    switch (code & ParticleEmitter::DIM_KIND)
    {
    case ParticleEmitter::DIM_POINT:
        ctx.m_vA = t;
        return &ParticleStage::EmitPos_Point;
    case ParticleEmitter::DIM_LINE:
    {
        // The line runs through t along the one wide axis, from t - a to t + a, so its full length
        // is twice that column.
        const Vector3 a = code == 33 ? ax : (code == 34 ? ay : az);
        ctx.m_vA = t - a;
        ctx.m_vB = t + a;
        return &ParticleStage::EmitPos_Line;
    }
    case ParticleEmitter::DIM_PLANE:
    {
        // One of the flat codes, for a cylinder emitter, emits on a disc in M's frame at z 0
        // rather than on a rectangle.
        if (code == 67 && emitter.m_nShape == ParticleEmitter::SHAPE_CYLINDER)
        {
            ctx.m_mShape = M;
            ctx.m_fZMin = 0.0f;
            return &ParticleStage::EmitPos_Disc;
        }
        const Vector3 a = code == 67 ? ax : (code == 70 ? ay : az);
        const Vector3 b = code == 67 ? ay : (code == 70 ? az : ax);
        // The corner is t - a - b, so m_vB - m_vA is 2a and m_vC is 2b, and EmitPos_Plane covers
        // the whole 2a by 2b rectangle centred on t.
        ctx.m_vA = t - a - b;
        ctx.m_vB = ctx.m_vA + a * 2.0f;
        ctx.m_vC = b * 2.0f;
        return &ParticleStage::EmitPos_Plane;
    }
    case ParticleEmitter::DIM_VOLUME:
        break;
    default:
        return nullptr;
    }
    ctx.m_mShape = M;
    const bool bSurface = emitter.m_EmitFlags.TestFlag(ParticleEmitter::EMIT_SURFACE);
    const bool bUpper = emitter.m_EmitFlags.TestFlag(ParticleEmitter::EMIT_UPPER);
    const bool bRays = sp.m_MotionFlags.TestFlags(ParticleStageParms::MF_RAY_PLACED) != 0;
    // With EMIT_UPPER the z draws of the box, cylinder and sphere shapes run from 0 to 1, the
    // upper half; otherwise they run from -1 to 1.
    ctx.m_fZMin = bUpper ? 0.0f : -1.0f;
    switch (emitter.m_nShape)
    {
    case ParticleEmitter::SHAPE_BOX:
        if (!bSurface)
            return &ParticleStage::EmitPos_Box;
        return bUpper ? &ParticleStage::EmitPos_BoxTopSurface : &ParticleStage::EmitPos_BoxSurface;
    case ParticleEmitter::SHAPE_CYLINDER:
        if (!bSurface)
            return &ParticleStage::EmitPos_Cylinder;
        if (!bUpper)
            return &ParticleStage::EmitPos_CylinderSurface;
        ctx.m_fZMin = 1.0f; // the top cap
        return &ParticleStage::EmitPos_Disc;
    case ParticleEmitter::SHAPE_SPHERE:
        if (bSurface)
            return bRays ? &ParticleStage::EmitPos_SphereSurfaceCollide : &ParticleStage::EmitPos_SphereSurface;
        return bRays ? &ParticleStage::EmitPos_SphereCollide : &ParticleStage::EmitPos_Sphere;
    case ParticleEmitter::SHAPE_MESH:
    case ParticleEmitter::SHAPE_MESH_HEIR:
    case ParticleEmitter::SHAPE_BONE_LINE_HEIR:
        // Mesh and bone shapes reach this point only when no carrier shapes them, and then they
        // emit from the translation alone.
        ctx.m_vA = t;
        return &ParticleStage::EmitPos_Point;
    default:
        return nullptr;
    }
}

// The bone lines of a carrier's bone and of every bone below it.
Shape BoneLines(Handle<Entity> carrier, int bone, ParticleStage::EmitContext& ctx)
{
    Vector3 a, b;
    // A carrier whose bones cannot be built has no lines below its position.
    if (!carrier->Matrices() || bone < 0 || bone >= carrier->MatrixCount())
        return ParticleStage::EmitInit_Bounds(carrier, bone, ctx.m_vA, ctx.m_vB);
    const Skeleton& skeleton = Skeletons[carrier->GetSkeletonIdx()];
    // One line slot for each bone of the skeleton bounds the recursion in EmitInit_BoundsHeir; the
    // array belongs to the context and is freed by its destructor. A failed allocation gives no
    // shape.
    ctx.m_paLines = new (std::nothrow) ParticleStage::EmitBoundsLine[skeleton.Bones.Count()];
    if (!ctx.m_paLines)
        return nullptr;
    ctx.m_nLineSpace = skeleton.Bones.Count();
    ParticleStage::EmitInit_Bounds(carrier, bone, a, b);
    // The first line is the carrier's own bone; its children and their siblings then follow in
    // depth-first order, each adding its length to m_fTotalLength.
    ctx.m_paLines[0] = {a, b, (b - a).Length()};
    ctx.m_nLines = 1;
    ctx.m_fTotalLength = ctx.m_paLines[0].m_fLength;
    ParticleStage::EmitInit_BoundsHeir(skeleton, carrier, skeleton.Bones[bone].Child, ctx);
    return &ParticleStage::EmitPos_BoundsHeir;
}

// The shapes of an emitter carried by another object: along the carrier's bones, or in the
// boxes of a carrying volume-box group. False (shape untouched) for a carrier that does not
// shape the emission.
bool ShapeOfCarrier(const ParticleEmitter& emitter, ParticleStage::EmitContext& ctx, Shape& shape)
{
    const u8 nShape = emitter.m_nShape;
    // Only the shape values from SHAPE_MESH through SHAPE_BONE_LINE_HEIR can be shaped by a
    // carrier.
    if (nShape < ParticleEmitter::SHAPE_MESH || nShape > ParticleEmitter::SHAPE_BONE_LINE_HEIR)
        return false;
    // The carrier is the parent named by the emitter's InventoryChildLink controller.
    const Handle<BaseController> link = emitter.GetControllerIsA(CLASSOF(InventoryChildLink));
    if (link.IsNull())
        return false;
    const auto& child = static_cast<const InventoryChildLink&>(*link);
    const Handle<ControlledObject> carrier = child.GetParent();
    if (carrier.IsNull())
        return false;
    const u32 carrierClass = carrier->DynamicClass()->m_dwID;
    if (carrierClass == CLASS_ENTITY || carrierClass == CLASS_ACTOR)
    {
        Handle<Entity> entity;
        entity = carrier;
        if (nShape == ParticleEmitter::SHAPE_BONE_LINE)
            shape = ParticleStage::EmitInit_Bounds(entity, child.ParentBone(), ctx.m_vA, ctx.m_vB);
        else if (nShape == ParticleEmitter::SHAPE_BONE_LINE_HEIR)
            shape = BoneLines(entity, child.ParentBone(), ctx);
        else
            shape = nullptr; // the meshes are emitted from while the carrier is drawn
        // True even when the shape is null, so EmitInit does not fall back on the emitter's own
        // volume for a mesh carried by an entity.
        return true;
    }
    if (carrierClass != CLASS_VOLUME_BOX_GROUP)
        return false;
    ctx.m_hGroup = carrier;
    // The single-box shapes always use box 0 (m_nBox 0), while the others draw a box per point
    // from all BoxCount boxes (m_nBox -1).
    const bool bOne = nShape == ParticleEmitter::SHAPE_MESH || nShape == ParticleEmitter::SHAPE_BONE_LINE;
    ctx.m_nBox = bOne ? 0 : -1;
    ctx.m_nBoxes = bOne ? 0u : u32(ctx.m_hGroup->BoxCount());
    shape = &ParticleStage::EmitPos_VBox;
    return true;
}
}

ParticleStage::EmitContext::EmitContext() = default;

ParticleStage::EmitContext::~EmitContext()
{
    // The line array comes only from BoneLines; delete[] on a null pointer does nothing, so a
    // context that never built lines is destroyed the same way.
    delete[] m_paLines;
}

ParticleStage::EmitFn ParticleStage::EmitInit(Handle<ParticleEmitter> emitter, const Matrix3& m, EmitContext& ctx,
                                             const ParticleStageParms* parms)
{
    const Vector3 t = m.GetTranslation();
    // The motion is the emitter's travel since its last emission, and only when a last position is
    // known and the stage spreads along the path. It is computed before the position is recorded
    // for the next call; the first call after a load gives zero.
    const bool bMoved = emitter->m_EmitFlags.TestFlag(ParticleEmitter::EMIT_LAST_POS_VALID) &&
                        parms->m_MotionFlags.TestFlags(ParticleStageParms::MF_SPREAD_ALONG_PATH);
    ctx.m_vMotion = bMoved ? t - emitter->m_vLastEmitPos : Vector3::Zero;
    emitter->m_EmitFlags.SetFlags(ParticleEmitter::EMIT_LAST_POS_VALID);
    emitter->m_vLastEmitPos = t;
    ctx.m_BoundPos.Init(emitter, ctx.m_vMotion);
    ctx.m_fBaseScale = emitter->m_fBaseScale;
    ctx.m_fTopScale = emitter->m_fTopScale;
    ctx.m_vA = t; // where a shape without a place of its own emits
    EmitFn shape = nullptr;
    // A carrier's shape takes precedence; the emitter's own volume is used only when
    // ShapeOfCarrier declines.
    if (ShapeOfCarrier(*emitter, ctx, shape))
        return shape;
    return ShapeOfVolume(*emitter, m, ctx, *parms);
}

ParticleStage::EmitFn ParticleStage::EmitInit_Bounds(Handle<Entity> carrier, int bone, Vector3& a, Vector3& b)
{
    const Matrix3* matrices = carrier->Matrices();
    // Without built matrices, or with a bone outside them, both ends are the carrier's position
    // and the shape is a point.
    if (!matrices || bone < 0 || bone >= carrier->MatrixCount())
    {
        a = b = carrier->Transform().Pos;
        return &ParticleStage::EmitPos_Point;
    }
    const Skeleton& skeleton = Skeletons[carrier->GetSkeletonIdx()];
    const Bone& rBone = skeleton.Bones[bone];
    const Matrix3& mBone = matrices[bone];
    a = mBone.GetTranslation();
    const int child = rBone.Child;
    // A bone with exactly one child (the child has no sibling) spans from its origin to the
    // child's offset, placed by the bone's matrix.
    if (child >= 0 && child < skeleton.Bones.Count() && skeleton.Bones[child].Sibling < 0)
    {
        b = mBone.TransformPoint(BoneOffset(skeleton, *carrier, child));
        return &ParticleStage::EmitPos_Line;
    }
    if (rBone.Parent < 0)
    {
        // A root bone with none or several children emits at its origin; b, one unit up z, matters
        // only to callers that use it as a line end, such as the bone-line list.
        b = a + Vector3(0.0f, 0.0f, 1.0f);
        return &ParticleStage::EmitPos_Point;
    }
    // Along the bone's own offset, to the end of the geometry it carries.
    const Vector3 offset = BoneOffset(skeleton, *carrier, bone);
    AxisAlignedBoundingBox box = carrier->m_Bounds;
    const int set = carrier->mMeshSet;
    // The carrier's own bounds stand in when the mesh set has no entry in the skeleton.
    if (set < skeleton.MeshSets.Count())
        skeleton.FindGeometryBounds(skeleton.MeshSets[set], carrier->m_iMeshLOD, bone, box);
    const f32 x = std::fabs(offset.x), y = std::fabs(offset.y), z = std::fabs(offset.z);
    // The dominant axis of the offset is chosen, with ties going to y over x and to z over both.
    // For example, an offset of (0.2, -3, 1) picks y, and since y is negative the line ends at the
    // box's minimum y.
    int axis = x > y ? 0 : 1;
    if (z >= (x > y ? x : y))
        axis = 2;
    Vector3 end = Vector3::Zero;
    end[axis] = offset[axis] > 0.0f ? box.m_vecMax[axis] : box.m_vecMin[axis];
    b = mBone.TransformPoint(end);
    return &ParticleStage::EmitPos_Line;
}

void ParticleStage::EmitInit_BoundsHeir(const Skeleton& skeleton, Handle<Entity> carrier, int bone, EmitContext& ctx)
{
    // The recursion stops at a bone index outside the skeleton or when the line slots are full, so
    // it adds at most one line for each bone.
    if (bone < 0 || bone >= skeleton.Bones.Count() || ctx.m_nLines >= ctx.m_nLineSpace)
        return;
    EmitBoundsLine& line = ctx.m_paLines[ctx.m_nLines];
    EmitInit_Bounds(carrier, bone, line.m_vStart, line.m_vEnd);
    line.m_fLength = (line.m_vEnd - line.m_vStart).Length();
    ctx.m_fTotalLength += line.m_fLength;
    ++ctx.m_nLines;
    EmitInit_BoundsHeir(skeleton, carrier, skeleton.Bones[bone].Child, ctx);
    EmitInit_BoundsHeir(skeleton, carrier, skeleton.Bones[bone].Sibling, ctx);
}

// Splits the unit cube of three draws into five tetrahedra: four corner ones, each chosen when its
// reflected draws sum below 1, and the central one otherwise. It returns the row (0 to 4) that
// EmitPos_VBox uses with anTetra, and the four weights always sum to 1. For example, (0.2, 0.3,
// 0.4) gives row 0 with weights 0.2, 0.3, 0.4 and 0.1.
int ParticleStage::VolumeBoxWeights(f32 r1, f32 r2, f32 r3, f32 weights[4])
{
    const f32 draws[4][3] = {
        {r1, r2, r3},
        {r1, 1.0f - r2, 1.0f - r3},
        {1.0f - r1, r2, 1.0f - r3},
        {1.0f - r1, 1.0f - r2, r3},
    };
    for (int row = 0; row < 4; ++row)
    {
        const f32* w = draws[row];
        if (w[0] + w[1] + w[2] < 1.0f)
        {
            weights[0] = w[0];
            weights[1] = w[1];
            weights[2] = w[2];
            weights[3] = 1.0f - w[0] - w[1] - w[2];
            return row;
        }
    }
    // The central region of the cube of draws is the tetrahedron of the corners (1, 0, 0),
    // (0, 1, 0), (0, 0, 1) and (1, 1, 1); the draw's weights of those corners give the point of
    // the central tetrahedron.
    const f32 d = (r1 + r2 + r3 - 1.0f) * 0.5f;
    weights[0] = r1 - d;
    weights[1] = r2 - d;
    weights[2] = r3 - d;
    weights[3] = d;
    return 4;
}

// ---------------------------------------------------------------------------------------------
// The shapes

f32 ParticleStage::Taper(const EmitContext& ctx, f32 z)
{
    // The scale runs linearly from the base scale at z -1 to the top scale at z 1; with a base of
    // 1 and a top of 0.5, z 0 gives 0.75.
    return ctx.m_fBaseScale + (ctx.m_fTopScale - ctx.m_fBaseScale) * (1.0f + z) * 0.5f;
}

Vector3 ParticleStage::EmitPos_Point(EmitContext& ctx)
{
    return ctx.m_vA;
}

Vector3 ParticleStage::EmitPos_Line(EmitContext& ctx)
{
    const f32 r = Unit(*ctx.m_pRand);
    return ctx.m_vA + (ctx.m_vB - ctx.m_vA) * r;
}

Vector3 ParticleStage::EmitPos_Plane(EmitContext& ctx)
{
    const f32 r1 = Unit(*ctx.m_pRand);
    const f32 r2 = Unit(*ctx.m_pRand);
    // r1 is drawn before r2, and that order is part of the result: swapping the draws moves every
    // point made from a given generator state.
    return ctx.m_vA + (ctx.m_vB - ctx.m_vA) * r2 + ctx.m_vC * r1;
}

Vector3 ParticleStage::EmitPos_Disc(EmitContext& ctx)
{
    const Vector2 c = ctx.m_pRand->MakeVector2();
    const f32 r = Unit(*ctx.m_pRand);
    return Placed(ctx, Vector3(c.x * r, c.y * r, ctx.m_fZMin));
}

Vector3 ParticleStage::EmitPos_Box(EmitContext& ctx)
{
    RandomNumberGenerator& rng = *ctx.m_pRand;
    // z is drawn first because the half-width at that height, given by Taper, bounds the y and x
    // draws that follow.
    const f32 z = ParticleRandom::Range(rng, ctx.m_fZMin, 1.0f);
    const f32 w = Taper(ctx, z);
    const f32 y = -w + 2.0f * w * rng.Float();
    const f32 x = -w + 2.0f * w * rng.Float();
    return Placed(ctx, Vector3(x, y, z));
}

Vector3 ParticleStage::EmitPos_BoxSurface(EmitContext& ctx)
{
    RandomNumberGenerator& rng = *ctx.m_pRand;
    const f32 p = -1.0f + 2.0f * Unit(rng);
    const f32 q = -1.0f + 2.0f * Unit(rng);
    // Both face coordinates are drawn before the face, which is one of six chosen by IndexBelow.
    switch (IndexBelow(rng, 6))
    {
    case 0:
        return Placed(ctx, Vector3(-1.0f, p, q));
    case 1:
        return Placed(ctx, Vector3(1.0f, p, q));
    case 2:
        return Placed(ctx, Vector3(p, -1.0f, q));
    case 3:
        return Placed(ctx, Vector3(p, 1.0f, q));
    case 4:
        return Placed(ctx, Vector3(p, q, -1.0f));
    default:
        return Placed(ctx, Vector3(p, q, 1.0f));
    }
}

Vector3 ParticleStage::EmitPos_BoxTopSurface(EmitContext& ctx)
{
    const f32 y = -1.0f + 2.0f * ctx.m_pRand->Float();
    const f32 x = -1.0f + 2.0f * ctx.m_pRand->Float();
    return Placed(ctx, Vector3(x, y, 1.0f));
}

Vector3 ParticleStage::EmitPos_Cylinder(EmitContext& ctx)
{
    RandomNumberGenerator& rng = *ctx.m_pRand;
    const Vector2 c = rng.MakeVector2();
    const f32 z = ParticleRandom::Range(rng, ctx.m_fZMin, 1.0f);
    // The radius is the tapered width at the drawn height, times a third draw.
    const f32 r = Taper(ctx, z) * Unit(rng);
    return Placed(ctx, Vector3(c.x * r, c.y * r, z));
}

Vector3 ParticleStage::EmitPos_CylinderSurface(EmitContext& ctx)
{
    const Vector2 c = ctx.m_pRand->MakeVector2();
    // The side's height always spans -1 to 1, whatever m_fZMin holds.
    const f32 z = -1.0f + 2.0f * Unit(*ctx.m_pRand);
    return Placed(ctx, Vector3(c.x, c.y, z));
}

Vector3 ParticleStage::EmitPos_Sphere(EmitContext& ctx)
{
    const Vector3 d = ctx.m_pRand->MakeVector3(ctx.m_fZMin, 1.0f);
    const f32 r = Unit(*ctx.m_pRand);
    return Placed(ctx, d * r);
}

Vector3 ParticleStage::EmitPos_SphereSurface(EmitContext& ctx)
{
    return Placed(ctx, ctx.m_pRand->MakeVector3(ctx.m_fZMin, 1.0f));
}

Vector3 ParticleStage::RayPlaced(EmitContext& ctx, bool bSurface)
{
    Vector3 start = ctx.m_vA;
    // Up to kRayTries times, a point is drawn in or on the sphere and a ray is cast from it to the
    // opposite point -d; the first hit gives a point just short of the surface. Without a valid
    // scene every try misses, and the result is the last point drawn (m_vA when there are no
    // tries).
    for (int tries = 0; tries < kRayTries; ++tries)
    {
        const Vector3 d = ctx.m_pRand->MakeVector3(ctx.m_fZMin, 1.0f);
        start = Placed(ctx, bSurface ? d : d * Unit(*ctx.m_pRand));
        const Vector3 end = Placed(ctx, -d);
        RayCollisionContext ray;
        ray.m_Ray.Start = start;
        ray.m_Ray.Delta = end - start;
        ray.CollideAllObjects();
        ray.SetupContext(true);
        if (ctx.m_hScene.IsValid() && ctx.m_hScene->CollideRoot(ray, ctx.m_nRootID, false))
            return start + ray.m_Ray.Delta * (kShortOfHit * ray.m_fHitT);
    }
    // Nothing to land on within the sphere: the last point drawn in it.
    return start;
}

Vector3 ParticleStage::EmitPos_SphereCollide(EmitContext& ctx)
{
    return RayPlaced(ctx, false);
}

Vector3 ParticleStage::EmitPos_SphereSurfaceCollide(EmitContext& ctx)
{
    return RayPlaced(ctx, true);
}

Vector3 ParticleStage::EmitPos_VBox(EmitContext& ctx)
{
    RandomNumberGenerator& rng = *ctx.m_pRand;
    // A fixed box, or one drawn from the m_nBoxes boxes of the group.
    const int index = ctx.m_nBox >= 0 ? ctx.m_nBox : int(IndexBelow(rng, ctx.m_nBoxes));
    // The three draws come before the box lookup, so the generator advances by the same amount
    // whether or not the box exists.
    const f32 r1 = Unit(rng), r2 = Unit(rng), r3 = Unit(rng);
    const Handle<VolumeBox> box = ctx.m_hGroup.IsValid() ? ctx.m_hGroup->GetBox(index) : Handle<VolumeBox>();
    if (box.IsNull())
        return ctx.m_vA;
    f32 weights[4];
    const int row = VolumeBoxWeights(r1, r2, r3, weights);
    Vector3 at = Vector3::Zero;
    for (int k = 0; k < 4; ++k)
    {
        // anTetra maps the row's four weights to box corners; a corner whose point lies outside
        // the group gives the emitter's position instead.
        const s32 point = box->m_anCorner[anTetra[row][k]];
        if (point < 0 || point >= ctx.m_hGroup->PointCount())
            return ctx.m_vA;
        at += ctx.m_hGroup->PointPosition(point) * weights[k];
    }
    return at;
}

Vector3 ParticleStage::EmitPos_Mesh(EmitContext& ctx)
{
    const MeshGeometry* mesh = ctx.m_pMesh;
    const GeometryModelContext* drawn = mesh ? mesh->pContext : nullptr;
    if (!drawn || !mesh->pVerts || drawn->lodvertices <= 0)
        return ctx.m_vA;
    // A random vertex among the drawn LOD's vertices; vertices already in world space, or without
    // matrices, are returned as they are, and the others are placed by the bone matrix the mesh is
    // drawn with.
    const Vector3& vertex = mesh->pVerts[IndexBelow(*ctx.m_pRand, u32(drawn->lodvertices))];
    if (drawn->bWorldVerts || !drawn->pMatrices)
        return vertex;
    return drawn->pMatrices[drawn->boneindex].TransformPoint(vertex);
}

Vector3 ParticleStage::EmitPos_MeshHeir(EmitContext& ctx)
{
    return ctx.m_vA;
}

Vector3 ParticleStage::EmitPos_BoundsHeir(EmitContext& ctx)
{
    if (ctx.m_nLines <= 0)
        return ctx.m_vA;
    f32 s = ctx.m_fTotalLength * Unit(*ctx.m_pRand) - 0.1f;
    int i = 0;
    while (s > ctx.m_paLines[i].m_fLength && i + 1 < ctx.m_nLines)
        s -= ctx.m_paLines[i++].m_fLength;
    const EmitBoundsLine& line = ctx.m_paLines[i];
    // A zero-length line gives its start point, avoiding a division by zero.
    const f32 along = line.m_fLength > 0.0f ? s / line.m_fLength : 0.0f;
    return line.m_vStart + (line.m_vEnd - line.m_vStart) * along;
}
