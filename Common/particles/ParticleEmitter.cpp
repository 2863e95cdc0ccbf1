/*
 * An emitter object owns its particle systems as controllers and gives them a place, a size, an
 * intensity and, optionally, a force. NextSystem walks the controller chain for particle systems,
 * and Init, Setup, Start, Stop, Animate, Render and the bounds all go over that chain in order.
 * Each update binds the emitter to the skeleton of its class, composites the size and intensity
 * from its animation, passes the intensity to the systems and moves the force's wander and
 * strength. A drawn model that carries a mesh-shaped emitter spawns particles from its mesh
 * through LateSpawn, and Serialize reads every stored record form, then rejects values out of
 * range.
 */
#include "Common/particles/ParticleEmitter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>

#include "Common/anim/DOFcompositor.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/geometry/GeometryModelContext.h"
#include "Common/math/MathFunctions.h"
#include "Common/math/OrientedBoundingBox.h"
#include "Common/object/Inventory.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarTypes.h"
#include "Common/particles/ParticleRandom.h"
#include "Common/particles/ParticleSystem.h"
#include "Common/particles/ParticleSystemParms.h"
#include "Common/resource/VarResource.h"

VEK_DEFINE_CLASS(ParticleEmitter, AnimObject, CLASS_PARTICLE_EMITTER, "ParticleEmitter")

namespace
{
// The level versions from which the record takes each form.
constexpr u16 kVersionEmitterRecord = 36; // before: an old bare particle-system object
constexpr u16 kVersionAnimRecord = 57;    // the animated object's record
constexpr u16 kVersionForceKind = 74;     // force kind and shape as bytes (before: the shape as a u16)
constexpr u16 kVersionForceFields = 171;  // the force fields (before: a stored handle)

// A size component must exceed this to count as an axis in DetectShape.
constexpr f32 kAxisThreshold = 0.01f;

Matrix3 PoseMatrix(const Pose& pose)
{
    // Rotation and translation only, with no scale, built on the identity.
    Matrix3 m = Matrix3::I;
    m.SetRotation(pose.Qrot);
    m.SetTranslation(pose.Pos);
    return m;
}
}

ParticleEmitter::ParticleEmitter()
    : m_EmitFlags(0), m_nShape(SHAPE_BOX), m_nForceKind(0), m_nForceType(0), m_vSize(1.0f, 1.0f, 1.0f),
      m_fBaseScale(1.0f), m_fTopScale(1.0f), m_vLastEmitPos(Vector3::Zero), m_fIntensity(1.0f), m_fForceMin(0.0f),
      m_fForceMax(0.0f), m_fWanderTime(1.0f), m_fWanderZMax(1.0f), m_fWanderZMin(1.0f), m_fAxialFalloff(1.0f),
      m_fRadialFalloff(1.0f), m_fForce(0.0f), m_fForceRate(0.0f), m_mUnbound(Matrix3::I)
{
    m_Wander.Init();
    const int skeleton = Skeletons.FindSkeletonWithClassID(CLASS_PARTICLE_EMITTER);
    // Without a skeleton of the emitter's class, the emitter starts unbound; BindSkeleton looks
    // again on each update.
    if (skeleton >= 0)
        mSkel = u16(skeleton);
    else
        m_EmitFlags.SetFlags(EMIT_UNBOUND);
}

ParticleEmitter::~ParticleEmitter() = default;

Handle<ParticleSystem> ParticleEmitter::NextSystem(const Handle<ParticleSystem>& start) const
{
    // An invalid start begins at the first controller; otherwise the search begins after start, so
    // the loops go NextSystem({}) and then NextSystem(s) until an invalid handle.
    const Handle<BaseController> from = start.IsValid() ? start->GetNext() : GetFirstController();
    Handle<ParticleSystem> system;
    if (from.IsValid())
        system = GetController(CLASS_PARTICLE_SYSTEM, from);
    return system;
}

// ---------------------------------------------------------------------------------------------
// Systems

void ParticleEmitter::Init(const ResourceHandle& parms, f32 f, f32 stopTime, bool bDestroyWhenFinished)
{
    Handle<ParticleSystem> system;
    system = BaseController::Create(CLASS_PARTICLE_SYSTEM);
    if (system.IsNull())
        return;
    system->SetParms(parms);
    system->m_fSpare = f;
    system->m_fStopTime = stopTime;
    system->SetOwner(Handle<ControlledObject>(this), BaseController::kDefaultPriority);
    // The flag is always set or cleared explicitly, so a created system never keeps a default
    // value for it.
    if (bDestroyWhenFinished)
        system->m_Flags.SetFlags(ParticleSystem::PS_DESTROY_OWNER);
    else
        system->m_Flags.ClearFlags(ParticleSystem::PS_DESTROY_OWNER);
}

void ParticleEmitter::Setup(const ResourceHandle& parms)
{
    // An emitter started again and again by its animation runs its finished system again rather
    // than adding one system (and one pool) each time.
    Handle<ParticleSystem> finished;
    // The search stops at the first finished system with the same parms.
    for (Handle<ParticleSystem> s = NextSystem({}); s.IsValid() && finished.IsNull(); s = NextSystem(s))
        if (s->Parms() == parms && s->IsFinished())
            finished = s;
    if (finished.IsValid())
    {
        // The reused system gets the same values Init gives a new one here: a spare of 1, no stop
        // time and no owner destruction.
        finished->m_fSpare = 1.0f;
        finished->m_fStopTime = FLT_MAX;
        finished->m_Flags.ClearFlags(ParticleSystem::PS_DESTROY_OWNER);
    }
    else
        Init(parms, 1.0f, FLT_MAX, false);
    Start();
}

void ParticleEmitter::StartSystems()
{
    for (Handle<ParticleSystem> s = NextSystem({}); s.IsValid(); s = NextSystem(s))
        s->Start();
}

void ParticleEmitter::Start()
{
    // The object is activated before its systems are started; Activate takes this same path.
    BaseObject::Activate();
    StartSystems();
}

void ParticleEmitter::Activate()
{
    Start();
}

void ParticleEmitter::Stop(bool bDestroy)
{
    for (Handle<ParticleSystem> s = NextSystem({}); s.IsValid(); s = NextSystem(s))
    {
        // Without bDestroy the systems' flags are left as they are.
        if (bDestroy)
            s->m_Flags.SetFlags(ParticleSystem::PS_DESTROY_OWNER);
        s->Stop();
    }
}

bool ParticleEmitter::MessageProc(const VarMessage& msg, Var*& result)
{
    const Handle<ControlledObject> self(this);
    switch (u32(msg.m_nID))
    {
    case MSG_INIT:
        // The arguments are, in order: the parms resource, the spare value, the stop time and the
        // destroy flag.
        Init(VarResource(self, msg, 0).m_hResource, VarFloat(self, msg, 1).m_fFloat, VarFloat(self, msg, 2).m_fFloat,
             VarBool(self, msg, 3).m_bBool != 0);
        return true;
    case MSG_START:
        Start();
        return true;
    case MSG_STOP:
        Stop(VarBool(self, msg).m_bBool != 0);
        return true;
    default:
        return AnimObject::MessageProc(msg, result);
    }
}

// ---------------------------------------------------------------------------------------------
// Update and drawing

bool ParticleEmitter::BindSkeleton()
{
    if (m_EmitFlags.TestFlag(EMIT_UNBOUND) && Skeletons.Count() > 0)
    {
        const int skeleton = Skeletons.FindSkeletonWithClassID(CLASS_PARTICLE_EMITTER);
        if (skeleton >= 0)
        {
            m_EmitFlags.ClearFlags(EMIT_UNBOUND);
            // The bones are made anew for this skeleton the next time they are asked for.
            mSkel = u16(skeleton);
            mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
        }
    }
    // True only when mSkel names a valid skeleton of the emitter's class; Animate does nothing
    // otherwise.
    return Skeletons.Valid(mSkel) && Skeletons[mSkel].m_dwClassID == CLASS_PARTICLE_EMITTER;
}

void ParticleEmitter::Animate(float dt)
{
    if (!BindSkeleton())
        return;
    AnimObject::Animate(dt);
    // The intensity is reset to 1 before each composite, so each update's value starts from 1.
    m_fIntensity = 1.0f;
    DOFdescriptor targets[2] = {{&m_vSize, 0, DOFKind::kVector}, {&m_fIntensity, 0, DOFKind::kAlpha}};
    DOFcompositor dof{Flags(0), targets, 2, 0.0f, 1.0f};
    CompositeDOF(dof);
    // The intensity goes to the systems up to the first one that shows particles.
    for (Handle<ParticleSystem> s = NextSystem({}); s.IsValid(); s = NextSystem(s))
    {
        s->m_fAlphaScale = m_fIntensity;
        if (!s->m_Flags.TestFlags(ParticleSystem::PS_EMPTY))
            break;
    }
    // Only an emitter with a force kind moves a force.
    if (m_nForceKind != 0)
        AnimateForce(dt);
}

void ParticleEmitter::AnimateForce(float dt)
{
    m_fForce += m_fForceRate * dt;
    m_Wander.Animate(dt, m_fWanderTime, ParticleSystem::sm_Rand, m_fWanderZMin, m_fWanderZMax, &RootMatrix());
    // Each update moves the strength by dt times its distance from the last target drawn.
    const f32 target = ParticleRandom::Range(ParticleSystem::sm_Rand, m_fForceMin, m_fForceMax);
    // For example, with a force of 2 and a target of 5 the rate becomes 3, and a next update of dt
    // 0.1 adds 0.3.
    m_fForceRate = target - m_fForce;
}

void ParticleEmitter::Render()
{
    for (Handle<ParticleSystem> s = NextSystem({}); s.IsValid(); s = NextSystem(s))
        s->Render();
    BaseObject::Render();
}

const Matrix3& ParticleEmitter::RootMatrix()
{
    if (!m_EmitFlags.TestFlag(EMIT_UNBOUND))
        if (const Matrix3* matrices = Matrices())
            return matrices[0];
    // The fallback matrix is rebuilt from the base pose on each call and kept in m_mUnbound, so
    // the returned reference stays valid after the call.
    m_mUnbound = PoseMatrix(m_BasePose);
    return m_mUnbound;
}

void ParticleEmitter::CalculateMatrices()
{
    Matrix3* matrices = MatrixStorage();
    if (!matrices)
        return;
    const Skeleton& skeleton = Skeletons[mSkel];
    const int nBones = MatrixCount();
    CopyReferencePoses(skeleton, GetBoneSet(), entityPoses, nBones);
    // The root is skipped in the bone DOFs when GF_ROOT_SKIPPED is set.
    const int nFirst = mGeneralFlags.TestFlags(GF_ROOT_SKIPPED) ? 1 : 0;
    DOFcompositor dof{Flags(0), entityDOFs, FillBoneDOFs(skeleton, entityPoses, nFirst, nBones, entityDOFs), 0.0f,
                      0.0f};
    CompositeDOF(dof);
    Matrix3 root = PoseMatrix(m_BasePose);
    const Animation* animation = m_EmitFlags.TestFlag(EMIT_UNBOUND) ? nullptr : MajorAnimation();
    // The major animation's scale applies only to a bound emitter.
    root.Scale(animation ? animation->mScale : 1.0f);
    ChainMatrices(skeleton, root, entityPoses, nFirst);
    // The root's scale is removed after chaining, so RootMatrix hands out an unscaled matrix.
    matrices[0].RemoveScale();
}

AxisAlignedBoundingBox ParticleEmitter::CalculateBounds()
{
    // A force emitter's bounds are its force volume, not its systems' bounds.
    if (m_nForceKind != 0)
        return ForceBounds();
    AxisAlignedBoundingBox box = EmptyBox();
    for (Handle<ParticleSystem> s = NextSystem({}); s.IsValid(); s = NextSystem(s))
        // A system without particles has no bounds of its own yet.
        if (!s->m_Flags.TestFlags(ParticleSystem::PS_EMPTY))
            box.Add(s->m_Bounds);
    for (int axis = 0; axis < 3; ++axis)
        if (box.m_vecMin[axis] > box.m_vecMax[axis])
            return AxisAlignedBoundingBox{m_BasePose.Pos, m_BasePose.Pos};
    return box;
}

AxisAlignedBoundingBox ParticleEmitter::ForceBounds()
{
    // The larger taper scale widens x and y only; z keeps the plain 100-times size the emission
    // volume uses.
    const f32 taper = m_fBaseScale > m_fTopScale ? m_fBaseScale : m_fTopScale;
    OrientedBoundingBox volume;
    volume.m = RootMatrix();
    volume.size = Vector3(100.0f * taper * m_vSize.x, 100.0f * taper * m_vSize.y, 100.0f * m_vSize.z);
    AxisAlignedBoundingBox box;
    box.Set(volume);
    return box;
}

u32 ParticleEmitter::DetectShape() const
{
    u32 axes = 0;
    int n = 0;
    for (const auto& [value, bit] : {std::pair{m_vSize.x, DIM_X}, {m_vSize.y, DIM_Y}, {m_vSize.z, DIM_Z}})
        if (value > kAxisThreshold)
        {
            axes |= bit;
            ++n;
        }
    static constexpr u32 kKinds[4] = {DIM_POINT, DIM_LINE, DIM_PLANE, DIM_VOLUME};
    // n counts the wide axes and picks the kind, which is combined with their bits; for example, a
    // size of (1, 0, 0.5) gives DIM_X | DIM_Z | DIM_PLANE.
    return n == 0 ? u32(DIM_POINT) : (axes | kKinds[n]);
}

// ---------------------------------------------------------------------------------------------
// Spawning from a drawn model

void ParticleEmitter::LateSpawn(MeshGeometry& mesh)
{
    AnimObject* owner = mesh.pContext ? mesh.pContext->pOwner : nullptr;
    if (!owner)
        return;
    // The path runs from the mesh's drawing owner, to its inventory parent controller, to that
    // controller's child emitter; a missing link at any step ends the call.
    const Handle<BaseController> parent = owner->GetController(CLASS_INVENTORY_PARENT_CONTROLLER);
    if (parent.IsNull() || !parent->IsA(CLASSOF(InventoryParentLink)))
        return;
    Handle<ParticleEmitter> emitter;
    emitter = static_cast<const InventoryParentLink&>(*parent).GetChild();
    if (emitter.IsNull() || emitter->DynamicClass()->m_dwID != CLASS_PARTICLE_EMITTER)
        return;
    // Only a mesh-shaped emitter that is still linked as a child spawns here.
    if ((emitter->m_nShape != SHAPE_MESH && emitter->m_nShape != SHAPE_MESH_HEIR) ||
        emitter->GetControllerIsA(CLASSOF(InventoryChildLink)).IsNull())
        return;
    for (Handle<ParticleSystem> s = emitter->NextSystem({}); s.IsValid(); s = emitter->NextSystem(s))
    {
        ParticleStage::SpawnContext context;
        // One spawn for each system, from this mesh, without updating the bounds; the heir flag
        // follows the emitter's shape.
        context.m_bUpdateBounds = 0;
        context.m_hEmitter = emitter;
        context.m_bHeir = emitter->m_nShape == SHAPE_MESH_HEIR;
        context.m_pMesh = &mesh;
        s->Spawn(s->m_Bounds, context);
    }
}

// ---------------------------------------------------------------------------------------------
// Record

void ParticleEmitter::Serialize(Archive& ar)
{
    SerializeRecord(ar);
    // Only a load that has not already failed is checked; a value out of range reports an error
    // and fails the archive.
    if (ar.IsLoading() && !ar.IsFailed() && !ValuesInRange())
    {
        ErrorDialog("Bad value (not finite or too far out) in ParticleEmitter::Serialize()", __FILE__, __LINE__);
        ar.FailWith("a value of " + IdentityText() + " is not finite or too far out");
    }
}

bool ParticleEmitter::ValuesInRange() const
{
    // The volume reaches 100 times its size, scaled by the taper.
    const bool bPlaced =
        InReach(m_BasePose) && InReach(m_vSize * 100.0f) && InReach(m_fBaseScale) && InReach(m_fTopScale);
    // The force's values are used as they stand (a falloff above 0.9999 means no fade): only a
    // value that is not a number at all is out of range.
    const f32 afForce[] = {m_fForceMin,   m_fForceMax,     m_fWanderTime,    m_fWanderZMax,
                           m_fWanderZMin, m_fAxialFalloff, m_fRadialFalloff, m_fForce};
    // Every force value must be finite, as well as the placement values being within reach.
    return bPlaced && std::all_of(std::begin(afForce), std::end(afForce), [](f32 f) { return std::isfinite(f); });
}

void ParticleEmitter::SerializeRecord(Archive& ar)
{
    const u16 v = ar.Version();
    if (ar.IsLoading() && v < kVersionEmitterRecord)
    {
        // An old level's bare particle system: the system and a pose, nothing of an emitter.
        u32 dropped = 0;
        // The record's leading u32 is read and dropped.
        ar.Serialize(dropped);
        Handle<ParticleSystem> system;
        system = BaseController::Create(CLASS_PARTICLE_SYSTEM);
        if (system.IsNull())
        {
            ar.Fail();
            return;
        }
        Pose pose = Pose::I;
        // The system reads its own part of the old record and fills the pose, which then becomes
        // the emitter's base pose.
        system->SerializeSkip(ar, *this, pose);
        system->SetOwner(Handle<ControlledObject>(this), BaseController::kDefaultPriority);
        SetBasePose(pose);
        m_nShape = SHAPE_BOX;
        m_nForceKind = 0;
        return;
    }
    if (v >= kVersionAnimRecord)
        AnimObject::Serialize(ar);
    else
    {
        BaseObject::Serialize(ar);
        m_BasePose.Pos.Serialize(ar);
        m_BasePose.Qrot.Serialize(ar);
    }
    m_vSize.Serialize(ar);
    m_EmitFlags.Serialize(ar);
    if (ar.IsLoading())
        m_EmitFlags.ClearFlags(EMIT_LAST_POS_VALID);
    if (v >= kVersionForceKind)
    {
        ar.Serialize(m_nForceKind);
        ar.Serialize(m_nShape);
    }
    else
    {
        u16 shape = m_nShape;
        ar.Serialize(shape);
        // The older u16 shape keeps only its low byte.
        m_nShape = u8(shape & 0xFF);
        m_nForceKind = 0;
    }
    if (v < kVersionForceFields)
    {
        // A record older than the force fields holds a handle in their place, which is skipped;
        // the force fields keep the values they already had.
        ar.SkipHandle();
        return;
    }
    ar.Serialize(m_nForceType);
    // This order is the record's layout; reordering the list would misread every stored record.
    for (f32* f : {&m_fBaseScale, &m_fTopScale, &m_fForceMin, &m_fForceMax, &m_fWanderTime, &m_fWanderZMax,
                   &m_fWanderZMin, &m_fAxialFalloff, &m_fRadialFalloff, &m_fForce})
        ar.Serialize(*f);
}
