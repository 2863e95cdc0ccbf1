// The sample level's sparks: the game run as `vek --level sample.gcx --fixed-step=0.1` runs it,
// in this process and in a child process (the game runs once a process); the level's emitter
// starts its system as the level is placed, and the system bears the same sparks at the same
// times in both runs, each born inside the emitter's volume and none flying beyond its reach. And the data set's parameters,
// material and texture as the game reads them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <tuple>

#include "Common/particles/BoundPosContext.h"
#include "Common/particles/ParticleEmitter.h"
#include "Common/particles/ParticleSystem.h"
#include "Common/particles/ParticleSystemParms.h"
#include "Common/render/Material.h"
#include "Common/render/Texture.h"
#include "Common/resource/ResourceSystem.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/ChildRun.h"
#include "tests/support/SampleDataTest.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
namespace Sparks = SampleLevel::Sparks;

Handle<BaseTarget> FindEmitter(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void* pFound)
{
    static_cast<Handle<ParticleEmitter>*>(pFound)->operator=(target);
    return target;
}

// One spark as a step sees it: when it was born and where it is.
typedef std::tuple<f32, f32, f32, f32> Spark;

struct SparkRun
{
    std::vector<std::vector<Spark>> m_aSteps; // the live sparks after each step
    int m_nNewborn = 0;                       // sparks seen in the step of their birth
    int m_nOutside = 0;                       // of them, those born outside the volume
    int m_nAway = 0;                          // sparks seen beyond the reach the frames' tests allow
    bool m_bFound = false;
    int m_nSystems = 0;
};

SparkRun RunTheLevel()
{
    SparkRun run;
    ActorTraceRunner runner;
    runner.m_onStep = [&](Scene& scene) {
        Handle<ParticleEmitter> emitter;
        scene.ContainObjects(CLASSOF(ParticleEmitter), &FindEmitter, &emitter, nullptr);
        if (emitter.IsNull())
            return;
        run.m_bFound = true;
        run.m_nSystems = 0;
        for (Handle<ParticleSystem> s = emitter->NextSystem({}); s.IsValid(); s = emitter->NextSystem(s))
            ++run.m_nSystems;
        const Handle<ParticleSystem> system = emitter->NextSystem({});
        if (system.IsNull() || !system->m_paParticles)
            return;
        BoundPosContext volume;
        volume.Init(emitter, Vector3::Zero);
        std::vector<Spark>& sparks = run.m_aSteps.emplace_back();
        for (int k = 0; k < system->m_nParticleCount; ++k)
        {
            const Particle& p = system->m_paParticles[k];
            if (!p.IsAlive())
                continue;
            sparks.emplace_back(p.m_fBirth, p.m_vPos.x, p.m_vPos.y, p.m_vPos.z);
            const Vector3 d = p.m_vPos - Sparks::kPosition;
            run.m_nAway += std::fabs(d.x) > Sparks::kReach.x || std::fabs(d.y) > Sparks::kReach.y ||
                           std::fabs(d.z) > Sparks::kReach.z;
            if (p.m_fBirth != system->m_fTime)
                continue;
            ++run.m_nNewborn;
            Vector3 local, norm;
            run.m_nOutside += volume.LimitNormalize(p.m_vPos, local, norm) ? 0 : 1;
        }
    };
    EXPECT_TRUE(runner.Run({"--level", "sample.gcx", "--fixed-step=0.1", "--frames", "20"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    return run;
}

// The sparks of each step, one line a step: "<birth> <x> <y> <z> " for each spark, exact.
std::vector<std::string> SparkLines(const SparkRun& run)
{
    std::vector<std::string> lines;
    char field[64];
    for (const std::vector<Spark>& step : run.m_aSteps)
    {
        std::string line;
        for (const auto& [t, x, y, z] : step)
        {
            std::snprintf(field, sizeof field, "%a %a %a %a ", double(t), double(x), double(y), double(z));
            line += field;
        }
        lines.push_back(line);
    }
    return lines;
}

}

TEST(SampleLevelParticles, TheSparksAreTheSameInEveryRunAndBornInTheirVolume)
{
    const std::vector<std::string> child = LinesOfAChildRun("SampleSparks.child", [](std::vector<std::string>& lines) {
        const SparkRun run = RunTheLevel();
        lines = SparkLines(run);
        return run.m_bFound;
    });
    const SparkRun first = RunTheLevel();
    ASSERT_TRUE(first.m_bFound) << "the level holds its emitter";
    EXPECT_EQ(first.m_nSystems, 1);
    ASSERT_FALSE(first.m_aSteps.empty());
    EXPECT_EQ(first.m_aSteps.back().size(), size_t(Sparks::kPool)) << "the pool filled as the ramp-up ends";
    EXPECT_GT(first.m_nNewborn, 0);
    EXPECT_EQ(first.m_nOutside, 0);
    EXPECT_EQ(first.m_nAway, 0);
    EXPECT_TRUE(SparkLines(first) == child) << "the same sparks in both runs (" << child.size() << " steps in the child)";
}

using SampleParticleData = SampleDataTest;

// "spark.prt": one continuous stage of billboards facing the camera, a random cell of a texture of
// four by four, one colour key, gravity; its material blends its texture.
TEST_F(SampleParticleData, TheSparksParametersMaterialAndTexture)
{
    const ResourceHandle hParms = G_ResourceDirectory.Add(ParticleSystemParms::kClassID, Sparks::kParms);
    const ResourcePtr<ParticleSystemParms> parms(hParms);
    ASSERT_TRUE(parms);
    EXPECT_EQ(parms->m_nMaxParticles, Sparks::kPool);
    ASSERT_EQ(parms->m_nStages, 1);
    const ParticleStageParms& spark = parms->m_paStages[0];
    EXPECT_EQ(spark.m_nBurstMin + spark.m_nBurstMax, 0) << "continuous";
    EXPECT_EQ(spark.m_RenderFlags.m_dwFlags & 0x2320177u, u32(ParticleStageParms::RF_FACE_CAMERA | ParticleStageParms::RF_SQUARE));
    EXPECT_EQ(spark.m_nCells, Sparks::kCells);
    EXPECT_EQ(spark.m_nColorAges, 1);
    EXPECT_TRUE(spark.m_MotionFlags.TestFlags(ParticleStageParms::MF_GRAVITY));
    const ResourcePtr<Material> material(spark.m_hMaterial);
    ASSERT_TRUE(material);
    EXPECT_STREQ(spark.m_hMaterial->m_pszName, Sparks::kMaterial);
    const ResourcePtr<Texture> texture(material->m_hTexture);
    ASSERT_TRUE(texture);
    EXPECT_STREQ(material->m_hTexture->m_pszName, Sparks::kTexture);
}
