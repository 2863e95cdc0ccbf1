// The simulation step of SecondaryController: force fields, follow compensation, forces, explicit
// Euler integration and the level-ordered relaxation of collisions and springs, plus the reset
// that puts the particles at rest and lets them settle.

#include <algorithm>

#include "Common/anim/AnimObject.h"
#include "Common/base/Diagnostics.h"
#include "Common/geometry/SecondaryCollision.h"
#include "Common/geometry/SecondaryConnectors.h"
#include "Common/geometry/SecondaryController.h"
#include "Common/geometry/SecondaryData.h"
#include "Common/geometry/SecondaryElements.h"
#include "Common/geometry/SecondarySprings.h"
#include "Common/geometry/SecondaryState.h"
#include "Common/geometry/SecondaryWorld.h"
#include "Common/math/PhysicalConstants.h"

namespace
{
// Collision shapes from this index on act on every colliding particle: the exclusion mask has 8 bits.
constexpr u8 kExcludableShapes = 8;

// Shapes below index 8 are skipped when the particle's exclusion bit of that index is set; e.g.
// m_iIgnoreCollision 0x05 excludes shapes 0 and 2, while shape 9 always acts.
bool ShapeActsOn(const SecondaryParticle& particle, u8 k)
{
    return k >= kExcludableShapes || !(particle.m_iIgnoreCollision & (1u << k));
}

f32 Clamp(f32 f, f32 limit)
{
    return std::clamp(f, -limit, limit);
}
} // namespace

void SecondaryController::PostAnimate(float dt)
{
    // RealReset and vertex generation refresh m_nLastFrame; after more than kMaxIdleFrames frames
    // without either, the controller destroys itself instead of stepping.
    if (SceneFrame() - m_nLastFrame > kMaxIdleFrames)
    {
        Destroy();
        return;
    }
    AnimObject* pOwner = GetEntity();
    // Unbound, or an owner without bones: nothing to place the particles by.
    if (IsDisabled() || !pOwner || !m_pData || !pOwner->Matrices())
        return;
    // The owner's matrices are set before any reset or step, so both work on this frame's pose.
    SetMatStack(pOwner->Matrices(), pOwner->MatrixCount());
    if (m_flags.TestFlags(CONTROLLER_RESET))
        RealReset();
    if (m_fTimeAccum != 0.0f)
    {
        dt += m_fTimeAccum;
        m_fTimeAccum = 0.0f;
    }
    if (!Begin())
        return;
    // A dt below MIN_TIMESTEP is carried to the next call instead of stepped, since IntegrateEuler
    // rejects it; e.g. two calls of 0.6 MIN_TIMESTEP store the first and step 1.2 MIN_TIMESTEP on
    // the second.
    if (dt < MIN_TIMESTEP)
        m_fTimeAccum = dt;
    else
        Step(dt);
    // Bounds are recomputed even when the time was only carried.
    CalcBounds();
    End();
}

void SecondaryController::Step(f32 dt)
{
    const Vector3 centre = OwnerCentre();
    CalcGlobalForces(centre);
    m_pData->NotifySimStart();
    // With both times equal, the first term of the fraction in CalcCompensation is 0, so only the
    // lag limit decides how far particles follow.
    CalcCompensation(dt, dt, centre);
    m_pData->NotifyMicroStart(1.0f);
    // Forces are read at the compensated positions and left in m_pAccum for the integration.
    ResolveForce(GetState());
    IntegrateEuler(dt);
}

void SecondaryController::RealReset()
{
    AnimObject* pOwner = GetEntity();
    if (!pOwner || !m_pData || !Begin())
        return;
    // Clearing the flag before the settle steps keeps the nested PostAnimate calls from resetting
    // again.
    m_flags.ClearFlags(CONTROLLER_RESET);
    if (!m_pState)
        CreateState();
    SecondaryState* pState = GetState();
    pState->Reset();
    m_nLastFrame = SceneFrame();
    m_vPrevCenter = OwnerCentre();
    m_fTimeAccum = 0.0f;
    m_pData->NotifyReset();
    End();

    if (!Begin())
        return;
    m_pData->NotifySimStart();
    m_pData->NotifyMicroStart(1.0f);
    // A factor of 0 lets the constraints move the zeroed particles into place without changing
    // their velocities.
    ResolveConstraints(pState, 0.0f);
    End();

    SecondaryWorld* pWorld = SecondaryWorld::Get();
    // Without a world, each settle step uses MIN_TIMESTEP, the smallest dt that PostAnimate still
    // steps instead of carrying.
    const f32 settle = pWorld ? pWorld->SettleStep(*pOwner) : MIN_TIMESTEP;
    for (int i = 0; i < kSettleSteps; ++i)
        PostAnimate(settle);
    // The settle steps leave motion in the velocities; zeroing them starts the particles at rest
    // in the settled shape.
    for (u16 i = 0; i < pState->m_nSize; ++i)
        pState->m_pVelocity[i] = Vector3::Zero;
}

void SecondaryController::CalcCompensation(f32 dt1, f32 dt2, const Vector3& centre)
{
    const Vector3 d = centre - m_vPrevCenter;
    // With no movement it returns early, which also keeps fLength away from zero in the division
    // below.
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f)
        return;
    const f32 fLength = d.Length();
    // The lag allowed is the smaller of the follow speed times dt and the unfollowed share of the
    // move; e.g. a move of 2, a follow fraction of 0.75 and a speed limit of 1 per step give
    // min(1, 0.5) = 0.5, so f = 0.75 and free particles shift by 1.5.
    const f32 fAllowed = std::min(dt1 * m_pData->m_fMaxFollowSpeed, fLength * (1.0f - m_pData->m_fFollowFraction));
    const f32 f = std::max(1.0f - dt2 / dt1, (fLength - fAllowed) / fLength);
    SecondaryState* pState = GetState();
    for (u16 i = 0; i < pState->m_nSize; ++i)
        if (!m_pData->m_pParticle[i]->IsFixed())
            pState->m_pPosition[i] += d * f;
    m_vPrevCenter = centre;
}

void SecondaryController::ResolveForce(SecondaryState* pState)
{
    for (u16 i = 0; i < pState->m_nSize; ++i)
    {
        const SecondaryParticle& particle = *m_pData->m_pParticle[i];
        if (particle.IsFixed())
            continue;
        const SecondaryMesh& mesh = *m_pData->m_pMesh[particle.m_iMesh];
        Vector3& F = pState->m_pAccum[i];
        // Fixed particles are skipped before this, so their buffer entries are not rewritten.
        F = Vector3::Zero;
        if (mesh.m_fMass != 0.0f)
            F += PhysicalConstants::Gravity * (mesh.m_fMass * mesh.m_fGravityFactor);
        if (mesh.m_fForceFactor != 0.0f)
            F += m_vGlobalForce * mesh.m_fForceFactor;
        // Non-colliding particles keep gravity and the global force but feel no shape repulsion.
        if (!particle.TestFlags(SecondaryParticle::PARTICLE_COLLIDE))
            continue;
        for (u8 k = 0; k < m_pData->m_nCollisionCount; ++k)
        {
            SecondaryCollision& shape = *m_pData->m_pCollision[k];
            Vector3 out;
            if (ShapeActsOn(particle, k) && shape.m_fStrength > 0.0f &&
                shape.CalcRepulsion(pState->m_pPosition[i], out))
                F += out;
        }
    }
    // Springs run after every particle's buffer is zeroed, because a spring adds into the buffers
    // of the particles it holds.
    for (u16 s = 0; s < m_pData->m_nSpringCount; ++s)
    {
        SecondarySpring& spring = *m_pData->m_pSpring[s];
        if (!spring.IsFixed() && m_pData->m_pSpringType[spring.GetTypeIndex()]->IsForce())
            spring.ResolveForce(pState);
    }
}

void SecondaryController::IntegrateEuler(f32 dt)
{
    if (!VEK_ASSERT(dt >= MIN_TIMESTEP))
        return;
    SecondaryState* pState = GetState();
    for (u16 i = 0; i < pState->m_nSize; ++i)
    {
        const SecondaryParticle& particle = *m_pData->m_pParticle[i];
        const SecondaryMesh& mesh = *m_pData->m_pMesh[particle.m_iMesh];
        SecondaryConnector* pConnector = particle.TestFlags(SecondaryParticle::PARTICLE_CONNECTED)
                                             ? m_pData->m_pConnector[particle.m_iConnector]
                                             : nullptr;
        // A massless mesh has no inertia to integrate: its particles keep their velocity.
        if (!particle.IsFixed() && mesh.m_fMass != 0.0f)
        {
            // Damping scales the old velocity, then force over mass adds; e.g. v 10, damping 0.1,
            // force 2, mass 0.5 and dt 0.5 give 9 + 2 = 11.
            Vector3 v = pState->m_pVelocity[i] * (1.0f - mesh.m_fDamping) + pState->m_pAccum[i] * (dt / mesh.m_fMass);
            if (pConnector)
                v = pConnector->UpdateVelocity(v);
            // Each axis is clamped separately to kMaxSpeed.
            pState->m_pVelocity[i] = Vector3(Clamp(v.x, kMaxSpeed), Clamp(v.y, kMaxSpeed), Clamp(v.z, kMaxSpeed));
        }
        // Every particle, fixed ones too, moves by its stored velocity and then passes its
        // connector.
        Vector3 p = pState->m_pPosition[i] + pState->m_pVelocity[i] * dt;
        if (pConnector)
            p = pConnector->UpdatePosition(p);
        pState->m_pPosition[i] = p;
    }
    // Dividing the constraint corrections by dt turns them into velocity.
    ResolveConstraints(pState, 1.0f / dt);
}

void SecondaryController::ResolveConstraints(SecondaryState* pState, f32 k)
{
    // Positions are saved before any correction, so the velocity change below measures every move
    // the constraints made.
    for (u16 i = 0; i < pState->m_nSize; ++i)
        if (!m_pData->m_pParticle[i]->IsFixed())
            pState->m_pSaved[i] = pState->m_pPosition[i];
    EXPTResolveCollisionConstraints(pState);
    EXPTResolveConnectorConstraints(pState);
    // Collisions run again after the springs, which can push particles back into shapes.
    EXPTResolveCollisionConstraints(pState);
    for (u16 i = 0; i < pState->m_nSize; ++i)
        if (!m_pData->m_pParticle[i]->IsFixed())
            pState->m_pVelocity[i] += (pState->m_pPosition[i] - pState->m_pSaved[i]) * k;
}

void SecondaryController::EXPTResolveCollisionConstraints(SecondaryState* pState)
{
    for (u16 i = 0; i < pState->m_nSize; ++i)
    {
        const SecondaryParticle& particle = *m_pData->m_pParticle[i];
        if (particle.IsFixed() || !particle.TestFlags(SecondaryParticle::PARTICLE_COLLIDE))
            continue;
        for (u8 k = 0; k < m_pData->m_nCollisionCount; ++k)
        {
            SecondaryCollision& shape = *m_pData->m_pCollision[k];
            Vector3 out;
            // Only shapes flagged COLLISION_EXPEL push particles out here; repulsion belongs to
            // the force pass.
            if (ShapeActsOn(particle, k) && shape.TestFlags(SecondaryCollision::COLLISION_EXPEL) &&
                shape.CalcExpulsion(pState->m_pPosition[i], out))
                pState->m_pPosition[i] += out;
        }
    }
}

// Relaxes the springs of one level and of every level above it together.
bool SecondaryController::RelaxLevels(SecondaryState* pState, const SecondaryMesh& mesh, int level)
{
    bool bOk = true;
    for (int l = level; l <= mesh.m_nLevelCount; ++l)
    {
        // The end of a level's spring range is clamped to the spring count, so a level table past
        // the end reads no spring beyond it.
        const u16 end = std::min(mesh.LevelBegin(l + 1), m_pData->m_nSpringCount);
        for (u16 s = mesh.LevelBegin(l); s < end; ++s)
            bOk = m_pData->m_pSpring[s]->EXPTResolveConstraint(pState, level) && bOk;
        // The level itself already holds: the levels above wait for the next level's turn.
        if (l == level && bOk)
            return true;
    }
    return bOk;
}

void SecondaryController::EXPTResolveConnectorConstraints(SecondaryState* pState)
{
    // At least one pass runs even when m_nIterations is 0; each level repeats up to that many
    // passes, stopping once RelaxLevels reports that the springs hold.
    const int passes = std::max<int>(1, m_pData->m_nIterations);
    for (u8 m = 0; m < m_pData->m_nMeshCount; ++m)
    {
        const SecondaryMesh& mesh = *m_pData->m_pMesh[m];
        for (int level = 1; level <= mesh.m_nLevelCount; ++level)
            for (int pass = 0; pass < passes; ++pass)
                if (RelaxLevels(pState, mesh, level))
                    break;
    }
}
