// The materials the lighter projects, loaded by name when the scene system starts: "light.mat",
// the pool a positional light with a range casts (bright at the centre, fading to black at the
// rim); "lockondyn.mat", the ring laid under a locked-on target; "caustic.mat", the rippling
// light of water, which tiles since it scrolls across the surfaces it falls on; and the player's
// lock-on markers, loaded when the lock-on starts: "target.mat", the ring its projector lays on
// the point of land aimed at, and "targetentity.mat", the blended glow of its flare on the entity
// aimed at. The projected ones add their light to what they fall on (their black adds nothing)
// and, but for the caustics, fall once, their textures clamped at the edges.

#include <cmath>
#include <numbers>

#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr float kHalf = SampleLevel::kTextureSize * 0.5f;

// Distance of the texel's centre from the texture's centre, 1 at the middle of an edge.
float Radius(int x, int y)
{
    const float dx = (float(x) + 0.5f - kHalf) / kHalf;
    const float dy = (float(y) + 0.5f - kHalf) / kHalf;
    return std::sqrt(dx * dx + dy * dy);
}

SampleLevel::Texel Grey(float level)
{
    const float clamped = level < 0.0f ? 0.0f : (level > 1.0f ? 1.0f : level);
    const std::uint8_t v = std::uint8_t(std::lround(clamped * 255.0f));
    return {v, v, v};
}

SampleLevel::Texel PoolTexel(int x, int y)
{
    const float r = Radius(x, y);
    return Grey(1.0f - r * r);
}

SampleLevel::Texel RingTexel(int x, int y)
{
    const float r = Radius(x, y);
    return Grey(1.0f - std::fabs(r - 0.8f) / 0.12f);
}

// A white glow whose alpha fades from the middle to nothing at the rim.
SampleLevel::Texel GlowTexel(int x, int y)
{
    const float r = Radius(x, y);
    const float a = r < 1.0f ? 1.0f - r * r : 0.0f;
    return {0xFF, 0xFF, 0xFF, std::uint8_t(std::lround(a * 255.0f))};
}

// Two crossing waves whose crests meet in bright lines; whole periods across the texture tile it.
SampleLevel::Texel CausticTexel(int x, int y)
{
    constexpr float k = 2.0f * std::numbers::pi_v<float> / SampleLevel::kTextureSize;
    const float a = std::sin(k * 2.0f * float(x) + 1.5f * std::sin(k * float(y)));
    const float b = std::sin(k * 3.0f * float(y) + 1.5f * std::sin(k * 2.0f * float(x)));
    const float crest = 1.0f - std::fabs(a + b) * 0.5f;
    return Grey(crest * crest * crest);
}

using SampleLevel::Projected;
constexpr SampleLevel::Look kLighterLooks[] = {
    {"light.mat", "light.s3t", PoolTexel, 0, -1.0f, Projected::kLight},
    {"lockondyn.mat", "lockondyn.s3t", RingTexel, 0, -1.0f, Projected::kLight},
    {"caustic.mat", "caustic.s3t", CausticTexel, 0, -1.0f, Projected::kTiling},
    {"target.mat", "target.s3t", RingTexel, 0, -1.0f, Projected::kLight},
    {"targetentity.mat", "targetentity.s3t", GlowTexel, SampleLevel::kBlended},
};
}

bool SampleLevel::AddLighterMaterials(std::vector<PackEntry>& materials, std::vector<PackEntry>& textures)
{
    for (const Look& look : kLighterLooks)
        if (!AddLook(look, materials, textures))
            return false;
    return true;
}
