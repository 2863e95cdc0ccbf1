// The drop shadows' material: a round blob, dark and opaque at the centre and thinning out to
// nothing at the rim, blended over the ground by its alpha and the vertex colours' alpha. The
// texture's alpha holds one bit per texel, so the rim's thinning is an ordered dither, which the
// texture filtering smooths.

#include <cmath>

#include "tools/sampledata/SampleLevel.h"

namespace
{
// Share of the radius that stays fully covered before the rim thins out.
constexpr float kCore = 0.55f;

// The 4 x 4 ordered-dither thresholds, in sixteenths.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

SampleLevel::Texel BlobTexel(int x, int y)
{
    constexpr float half = SampleLevel::kTextureSize * 0.5f;
    const float dx = (float(x) + 0.5f - half) / half;
    const float dy = (float(y) + 0.5f - half) / half;
    const float r = std::sqrt(dx * dx + dy * dy);
    float cover = r <= kCore ? 1.0f : (1.0f - r) / (1.0f - kCore);
    cover = cover < 0.0f ? 0.0f : cover;
    const bool opaque = cover * 16.0f > float(kBayer[y & 3][x & 3]) + 0.5f;
    // White: the vertex colours alone set the shadow's shade.
    return {0xFF, 0xFF, 0xFF, std::uint8_t(opaque ? 0xFF : 0x00)};
}

constexpr SampleLevel::Look kDropShadow = {"dropshadow.mat", "dropshadow.s3t", BlobTexel, SampleLevel::kBlended};
}

bool SampleLevel::AddDropShadow(std::vector<PackEntry>& materials, std::vector<PackEntry>& textures)
{
    return AddLook(kDropShadow, materials, textures);
}
