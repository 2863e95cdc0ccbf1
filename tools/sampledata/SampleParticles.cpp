// The sample level's sparks: a brazier of sparks on the floor of room 1, left of the character
// and in the camera's view from the start. An emitter whose volume is the upper half of a short
// cylinder carries one particle system of "spark.prt" (in "Graphics\Particles"): one stage that
// emits continuously, a few sparks at a time, into a narrow cone upward; each spark a billboard
// square facing the camera, showing one of the sixteen cells of its texture, chosen at random,
// in one warm colour that fades as it ages, pulled down by a light gravity and bouncing off the
// brazier's plane. The sparks' material
// "spark.mat" blends its texture "spark.s3t", whose 4 x 4 cells hold round sparks of different
// sizes. Parameters, material and the level's record are written by their own Serialize.

#include <cfloat>
#include <cmath>

#include "Common/base/DataPaths.h"
#include "Common/particles/ParticleEmitter.h"
#include "Common/particles/ParticleSystem.h"
#include "Common/particles/ParticleSystemParms.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/scene/Scene.h"
#include "tools/sampledata/ArchiveBytes.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
using namespace SampleLevel::Sparks;

constexpr u32 kRoom1 = 1;                 // sub-scene 0, root 1
constexpr u32 kSparksTag = 0x53505253;    // "SPRS"
constexpr int kCellTexels = SampleLevel::kTextureSize / kCells;

// A round spark in each cell, its radius growing from cell to cell, white at its heart.
SampleLevel::Texel SparkTexel(int x, int y)
{
    const int cell = (y / kCellTexels) * kCells + x / kCellTexels;
    const f32 dx = f32(x % kCellTexels) - 0.5f * f32(kCellTexels - 1);
    const f32 dy = f32(y % kCellTexels) - 0.5f * f32(kCellTexels - 1);
    const f32 radius = 2.5f + 0.3f * f32(cell);
    const f32 r = std::sqrt(dx * dx + dy * dy) / radius;
    if (r > 1.0f)
        return {0, 0, 0, 0};
    const auto level = [r](f32 centre, f32 rim) { return std::uint8_t(centre + (rim - centre) * r); };
    return {level(255.0f, 255.0f), level(250.0f, 170.0f), level(220.0f, 60.0f), 0xFF};
}

const SampleLevel::Look kSparkLook = {kMaterial, kTexture, SparkTexel, SampleLevel::kBlended};

std::string ParmsFile()
{
    ParticleSystemParms parms;
    if (!parms.ResizeStages(1))
        return {};
    parms.m_nMaxParticles = kPool;
    parms.m_fFadeOutTime = 0.5f;
    parms.m_fRampUpTime = 1.0f; // a trickle at first rather than the whole pool at once
    parms.m_fGravity = 300.0f;  // hot sparks: they float up a while before they fall
    ParticleStageParms& spark = parms.m_paStages[0];
    spark.m_fEmitGapMin = 0.05f;
    spark.m_fEmitGapMax = 0.1f;
    spark.m_fLifeMin = 0.8f;
    spark.m_fLifeMax = 1.6f;
    spark.m_fSpeedMin = 150.0f;
    spark.m_fSpeedMax = 240.0f;
    spark.m_fSprayCosInner = 1.0f;
    spark.m_fSprayCosOuter = 0.85f;
    spark.m_fRotationMin = 0.0f;
    spark.m_fRotationMax = 6.2831855f;
    spark.m_fSpinMin = -2.0f;
    spark.m_fSpinMax = 2.0f;
    spark.m_fSizeMin = 10.0f;
    spark.m_fSizeMax = 16.0f;
    spark.m_fSizeStart = 1.0f;
    spark.m_fSizeEnd = 0.3f;
    spark.m_nCells = kCells;
    spark.m_hMaterial = G_ResourceDirectory.Add(Material::kClassID, kMaterial);
    spark.m_paColorAges = new ColorAge[1]{{Vector4(1.0f, 0.8f, 0.3f, 1.0f), 0.0f}};
    spark.m_nColorAges = 1;
    spark.m_RenderFlags.m_dwFlags = ParticleStageParms::RF_FACE_CAMERA | ParticleStageParms::RF_SQUARE |
                                    ParticleStageParms::RF_AGE_ALPHA | ParticleStageParms::RF_RANDOM_CELL;
    // They bounce, losing most of their speed, off the brazier's plane (its emitter's ground).
    spark.m_MotionFlags.m_dwFlags = ParticleStageParms::MF_GRAVITY | ParticleStageParms::MF_COLLIDE |
                                    ParticleStageParms::MF_COLLIDE_GROUND | ParticleStageParms::MF_REFLECT;
    spark.m_fBounce = 0.4f;
    return SampleData::ArchiveBytes([&](Archive& ar) { parms.Serialize(ar); }, 0);
}
}

void SampleLevel::AddSparks(Builder& level)
{
    Handle<ParticleEmitter> emitter;
    emitter = BaseObject::Create(CLASS_PARTICLE_EMITTER);
    if (emitter.IsNull())
        return;
    SetIdentity(*emitter, kSparksTag, 0);
    emitter->m_vSize = kSize;
    emitter->m_nShape = kShape;
    emitter->m_EmitFlags.m_dwFlags = kEmitFlags;
    emitter->SetTransform(Pose(kPosition, Quat::I), false);
    emitter->AddToScene(level.m_hScene, kRoom1);
    emitter->Init(G_ResourceDirectory.Add(ParticleSystemParms::kClassID, kParms), 1.0f, FLT_MAX, false);
    const Handle<ParticleSystem> system = emitter->NextSystem({});
    if (system.IsValid())
        SetIdentity(*system, kSparksTag, 1);
    // On the animation lists: the level starts its systems as it places it.
    emitter->BaseObject::Activate();
}

bool SampleLevel::AddParticleResources(std::vector<PackRoot>& roots, std::vector<PackEntry>& materials,
                                       std::vector<PackEntry>& textures)
{
    const std::string parms = ParmsFile();
    if (parms.empty() || !AddLook(kSparkLook, materials, textures))
        return false;
    roots.push_back({DataPaths::szParticleRelativePath, {{kParms, parms}}});
    return true;
}
