// The desired direction of 64 actors steered by the stick, in an upright mode (yaw turned at the
// controller map's rate) and a freeform mode (pitch and yaw from two maps), through
// Actor::UpdateDesiredDirection, against a plain oracle kept here that follows the rules as
// written: the map's turn rate from the stick's angle by its dead bands and widths, the yaw (and
// pitch, relative to the body and clamped) moved by rate times step. Both must give the same
// directions for every actor before timing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Common/actor/MovementMode.h"
#include "Common/anim/Skeleton.h"
#include "Common/math/MathFunctions.h"
#include "tests/support/ActorFixture.h"

using namespace actorfixture;

namespace
{
constexpr int kActors = 64;
constexpr f32 kStep = 1.0f / 30.0f;
constexpr f32 kPitchLimit = 1.3962634f; // 80 degrees, the freeform mode's
constexpr f32 kCenter = 0.0f, kWidth = 0.25f, kDead = 0.02f, kMax = 2.0f, kInner = 0.5f;

// The turn rate of the bench's map for a live stick, from the rules.
f32 OracleTurn(f32 angle, f32 magnitude)
{
    f32 d = std::fmod(angle - kCenter + 1.0f, 1.0f);
    if (d > 0.5f)
        d -= 1.0f;
    const f32 m = std::fabs(d);
    if (m < kDead || m > 0.5f - kDead)
        return 0.0f;
    const f32 r = m < kWidth ? (m - kDead) / (kWidth - kDead) : (0.5f - kDead - m) / (0.5f - kDead - kWidth);
    return (d < 0.0f ? -r : r) * kMax * (kInner + (1.0f - kInner) * magnitude);
}

Quat AxisTurn(AXIS axis, f32 a)
{
    Quat q = Quat::I;
    q.Rotate(axis, a);
    return q;
}

Quat OracleUpright(const Quat& qDesired, const InputState& in)
{
    const f32 yaw = qDesired.GetEuler(Z_AXIS) + OracleTurn(in.m_fAngle, in.m_fMagnitude) * in.m_fTime;
    return AxisTurn(Z_AXIS, NormaliseAngle(yaw));
}

// Pitch and yaw of the wanted direction seen from the body, each moved by the map's rate.
Quat OracleFreeform(const Quat& qBody, const Quat& qWanted, const InputState& in)
{
    Quat r = qBody.GetConjugate() * qWanted;
    f32 yaw = r.GetEuler(Z_AXIS);
    r.PreRotate(Z_AXIS, -yaw);
    f32 pitch = r.GetEuler(X_AXIS);
    const f32 rate = OracleTurn(in.m_fAngle, in.m_fMagnitude);
    if (rate != 0.0f)
    {
        pitch = NormaliseAngle(pitch + rate * in.m_fTime);
        yaw = NormaliseAngle(yaw + rate * in.m_fTime);
    }
    return qBody * AxisTurn(Z_AXIS, yaw) * AxisTurn(X_AXIS, std::clamp(pitch, -kPitchLimit, kPitchLimit));
}

// State 1 upright, state 2 freeform, both steered by map 0; the actors in one of them, each with
// its own stick and body yaw.
struct Crowd
{
    explicit Crowd(int iState)
    {
        ActorSkeletonBuilder b;
        b.AddAnimation(AnimDesc{});
        for (int i = 0; i < 3; ++i)
            b.AddState(StateDesc(0));
        if (!b.Build())
            std::abort();
        Skeleton& s = Skeletons[0];
        if (!s.m_aControllerMaps.Allocate(1))
            std::abort();
        ControllerMap& map = s.m_aControllerMaps[0];
        map.m_fTurnCenter = kCenter;
        map.m_fTurnWidth = kWidth;
        map.m_fTurnDead = kDead;
        map.m_fTurnMax = kMax;
        map.m_fTurnInner = kInner;
        s.m_pMMInfo = new MMInfo;
        auto* upright = new MovementModeUpright;
        upright->m_iControllerMap = 0;
        auto* freeform = new MovementModeFreeform;
        freeform->m_iPitchMap = 0;
        freeform->m_iYawMap = 0;
        s.AnimStates[1].m_pMovementMode = upright;
        s.AnimStates[2].m_pMovementMode = freeform;
        for (int i = 0; i < kActors; ++i)
        {
            m_aActors.push_back(MakeActor(0, iState));
            m_aActors.back()->m_BasePose.Qrot = AxisTurn(Z_AXIS, 0.1f * f32(i));
            m_aActors.back()->CalculateMatrices();
            InputState in;
            in.m_fTime = kStep;
            in.m_Down.ClearFlags(INPUT_DEAD_STICK);
            in.m_fAngle = f32(i) / kActors;
            in.m_fMagnitude = 0.25f + 0.75f * f32(i % 4) / 3.0f;
            m_aInputs.push_back(in);
            m_aDesired.push_back(AxisTurn(Z_AXIS, -0.05f * f32(i)));
        }
    }
    ~Crowd()
    {
        for (auto& a : m_aActors)
            a->Destroy();
        Skeletons.Free();
    }

    std::vector<Handle<FixtureActor>> m_aActors;
    std::vector<InputState> m_aInputs;
    std::vector<Quat> m_aDesired;
};

bool Near(const Quat& a, const Quat& b)
{
    const f32 dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return std::fabs(std::fabs(dot) - 1.0f) < 1e-5f;
}

// The directions of one step by the actors and by the oracle agree.
void CheckAgainstOracle(int iState)
{
    Crowd crowd(iState);
    for (int i = 0; i < kActors; ++i)
    {
        Actor& actor = *crowd.m_aActors[size_t(i)];
        Quat q = crowd.m_aDesired[size_t(i)];
        actor.m_qDirection = q;
        const InputState& in = crowd.m_aInputs[size_t(i)];
        const Quat expected = iState == 1 ? OracleUpright(q, in) : OracleFreeform(actor.RootPose().Qrot, q, in);
        actor.UpdateDesiredDirection(crowd.m_aInputs[size_t(i)], q);
        if (!Near(q, expected))
        {
            std::fprintf(stderr, "state %d actor %d: the desired direction differs from the oracle's\n", iState, i);
            std::abort();
        }
    }
}

void Run(benchmark::State& st, int iState, bool bOracle)
{
    CheckAgainstOracle(iState);
    Crowd crowd(iState);
    for (auto _ : st)
        for (int i = 0; i < kActors; ++i)
        {
            Actor& actor = *crowd.m_aActors[size_t(i)];
            Quat& q = crowd.m_aDesired[size_t(i)];
            InputState& in = crowd.m_aInputs[size_t(i)];
            if (!bOracle)
                actor.UpdateDesiredDirection(in, q);
            else
                q = iState == 1 ? OracleUpright(q, in) : OracleFreeform(actor.RootPose().Qrot, actor.m_qDirection, in);
            benchmark::DoNotOptimize(q);
        }
    st.SetItemsProcessed(st.iterations() * kActors);
}

void BM_UprightActors(benchmark::State& st) { Run(st, 1, false); }
void BM_UprightOracle(benchmark::State& st) { Run(st, 1, true); }
void BM_FreeformActors(benchmark::State& st) { Run(st, 2, false); }
void BM_FreeformOracle(benchmark::State& st) { Run(st, 2, true); }
BENCHMARK(BM_UprightActors);
BENCHMARK(BM_UprightOracle);
BENCHMARK(BM_FreeformActors);
BENCHMARK(BM_FreeformOracle);
} // namespace

BENCHMARK_MAIN();
