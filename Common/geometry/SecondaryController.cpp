/*
 * Sets up, binds and tears down a secondary-physics controller, and supplies what its step reads:
 * the owner as an animated object, the owner's scale, scene frame, centre and force field, and the
 * bone-matrix stack. Create must succeed before any step runs. It binds the data, makes one
 * particle state and marks a reset as due. Begin and End bracket a running step by setting the
 * static sm_pCurController. While that mark is set, GetScale returns the scale cached at Begin,
 * and only one controller may run at a time.
 */
#include "Common/geometry/SecondaryController.h"

#include <cfloat>

#include "Common/anim/AnimObject.h"
#include "Common/base/Diagnostics.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/geometry/SecondaryData.h"
#include "Common/geometry/SecondaryState.h"
#include "Common/geometry/SecondaryWorld.h"

VEK_DEFINE_CLASS(SecondaryController, BaseController, CLASS_SECONDARY_CONTROLLER, "SecondaryController")

SecondaryController* SecondaryController::sm_pCurController = nullptr;
bool SecondaryController::sm_bDebugRender = false;

namespace
{
// An actor's simple movement: the mesh set and the general flag that switch it on.
constexpr u16 kSimpleMeshSet = 6;
constexpr u32 kSimpleMovementFlag = 0x1000;

// An inverted box, with min at +FLT_MAX and max at -FLT_MAX, so the first point added becomes both
// corners; it stands for no particles.
AxisAlignedBoundingBox EmptyBounds()
{
    return {Vector3(FLT_MAX, FLT_MAX, FLT_MAX), Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX)};
}
} // namespace

SecondaryController::SecondaryController() : m_Bounds(EmptyBounds())
{
}

SecondaryController::~SecondaryController()
{
    // Safe when Create never ran, since the count is then 0 and the array pointer null.
    DestroyState();
}

void SecondaryController::Serialize(Archive&)
{
    AssertDialog("SecondaryController is never stored", __FILE__, __LINE__);
}

bool SecondaryController::Create(SecondaryData* pData)
{
    // Each refusal leaves any earlier binding as it was, because m_pData and the model handle
    // change only after all three checks pass.
    if (!pData || !pData->m_pGeometryModel)
    {
        AssertDialog("m_pGeometryModel", __FILE__, __LINE__);
        return false;
    }
    if (!pData->TestFlags(SecondaryData::SECONDARY_MESH))
    {
        AssertDialog("TestFlags(SECONDARY_MESH)", __FILE__, __LINE__);
        return false;
    }
    // Explicit Euler over one state is the only scheme; data naming another could not be reset
    // or drawn, so it is refused here rather than stepped without a state.
    if (pData->TestFlags(SecondaryData::SECONDARY_SCHEME))
    {
        AssertDialog("unknown integration scheme", __FILE__, __LINE__);
        return false;
    }
    m_pData = pData;
    m_hGeometryModel.SetHandle(pData->m_pGeometryModel);
    m_flags.SetFlags(CONTROLLER_MESH);
    // Drops the state of any earlier binding before making one sized to this data's particle
    // count.
    DestroyState();
    CreateState();
    // Only marks the reset as due; nothing is reset here.
    m_flags.SetFlags(CONTROLLER_RESET);
    // Starts the idle count at creation, so a controller never asked for vertices still ages.
    m_nLastFrame = SceneFrame();
    return true;
}

void SecondaryController::CreateState()
{
    // One state only; DestroyState walks m_nStateCount entries, so the count and the array must
    // agree.
    m_nStateCount = 1;
    m_pState = new SecondaryState*[m_nStateCount];
    m_pState[0] = new SecondaryState(m_pData->m_nParticleCount);
}

void SecondaryController::DestroyState()
{
    for (u8 i = 0; i < m_nStateCount; ++i)
        delete m_pState[i];
    delete[] m_pState;
    m_pState = nullptr;
    m_nStateCount = 0;
}

ResourceHandle SecondaryController::GetGeometryModel() const
{
    if (!m_pData || !m_pData->m_pGeometryModel)
    {
        AssertDialog("m_pGeometryModel", __FILE__, __LINE__);
        return ResourceHandle();
    }
    if (!m_pData->TestFlags(SecondaryData::SECONDARY_MESH))
    {
        AssertDialog("TestFlags(SECONDARY_MESH)", __FILE__, __LINE__);
        return ResourceHandle();
    }
    return ResourceHandle(m_pData->m_pGeometryModel);
}

void SecondaryController::NotifyWarp(bool)
{
    m_flags.SetFlags(CONTROLLER_RESET);
    // Emptied so the owner no longer merges a box around the particles at the old place; the next
    // step or reset rebuilds it.
    m_Bounds = EmptyBounds();
}

void SecondaryController::Destroy()
{
    // The model is released before the base class detaches the owner.
    m_hGeometryModel.SetHandle(nullptr);
    BaseController::Destroy();
}

AnimObject* SecondaryController::GetEntity() const
{
    ControlledObject* pOwner = m_hOwner.Ptr();
    // Null for an unattached controller or an owner of another class; the static_cast is reached
    // only after IsA confirms the type.
    if (!pOwner || !pOwner->IsA(CLASSOF(AnimObject)))
        return nullptr;
    return static_cast<AnimObject*>(pOwner);
}

f32 SecondaryController::GetScale() const
{
    // During this controller's own step, the scale cached by Begin is returned, so per-particle
    // callers skip the owner lookup.
    if (sm_pCurController == this)
        return m_fStepScale;
    const AnimObject* pOwner = GetEntity();
    return pOwner ? pOwner->Scale() : 1.0f;
}

bool SecondaryController::IsDisabled() const
{
    const AnimObject* pOwner = GetEntity();
    // Non-actor owners, and a missing actor class, are never disabled.
    const Class* pActor = Class::Find(CLASS_ACTOR);
    if (!pOwner || !pActor || !pOwner->IsA(pActor))
        return false;
    return pOwner->mMeshSet == kSimpleMeshSet || pOwner->mGeneralFlags.TestFlags(kSimpleMovementFlag);
}

void SecondaryController::CalcBounds()
{
    m_Bounds = EmptyBounds();
    const SecondaryState* pState = GetState();
    // No state or zero particles leaves the box empty.
    if (!pState || !pState->m_nSize)
        return;
    // Both corners start at particle 0 and the box then grows; for example, particles (0,0,0) and
    // (2,-1,3) give min (0,-1,0) and max (2,0,3).
    m_Bounds = {pState->m_pPosition[0], pState->m_pPosition[0]};
    for (u16 i = 1; i < pState->m_nSize; ++i)
        m_Bounds.AddSlow(pState->m_pPosition[i]);
}

Vector3 SecondaryController::CalcGlobalForces(const Vector3& centre)
{
    AnimObject* pOwner = GetEntity();
    SecondaryWorld* pWorld = SecondaryWorld::Get();
    // Zero when there is no animated owner or no world.
    m_vGlobalForce = pOwner && pWorld ? pWorld->ForceField(*pOwner, centre) : Vector3::Zero;
    return m_vGlobalForce;
}

u32 SecondaryController::SceneFrame() const
{
    const AnimObject* pOwner = GetEntity();
    SecondaryWorld* pWorld = SecondaryWorld::Get();
    // Frame 0 when there is no animated owner or no world.
    return pOwner && pWorld ? pWorld->Frame(*pOwner) : 0;
}

Vector3 SecondaryController::OwnerCentre() const
{
    const AnimObject* pOwner = GetEntity();
    return pOwner ? pOwner->m_Bounds.Center() : Vector3::Zero;
}

bool SecondaryController::Begin()
{
    // A nested Begin is refused and leaves the running mark alone. End clears the mark
    // unconditionally, so End must pair only with a Begin that returned true.
    if (sm_pCurController)
    {
        AssertDialog("!GetCurController()", __FILE__, __LINE__);
        return false;
    }
    // Read before the mark is set, so GetScale asks the owner instead of returning the previously
    // cached value.
    m_fStepScale = GetScale();
    sm_pCurController = this;
    return true;
}

void SecondaryController::End()
{
    if (sm_pCurController != this)
        AssertDialog("GetCurController() == this", __FILE__, __LINE__);
    sm_pCurController = nullptr;
}

void SecondaryController::SetMatStack(const Matrix3* pMatStack, int nCount)
{
    m_pMatStack = pMatStack;
    // A null stack forces the count to 0, so GetMatrix then gives the identity for every index.
    m_nMatCount = pMatStack ? nCount : 0;
}

const Matrix3& SecondaryController::GetMatrix(u8 i) const
{
    // Any index at or past the count gets the identity, including every index when there is no
    // stack.
    return i < m_nMatCount ? m_pMatStack[i] : Matrix3::I;
}
