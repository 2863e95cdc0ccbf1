// The sample level's slope: a long ridge on the floor of room 1 north of the character's start.
// Each side rises steeply enough for the sample character to slide on it (its slide state keeps
// sliding while its contact leans) and flattens toward the top, so that a slide carried over the
// top follows the faces closely. Its material is slick (low friction) and pale, and it is part of
// room 1's geometry, drawn and hit as the floor is.

#include <cmath>

#include "tools/sampledata/SampleLevel.h"

Vector3 SampleLevel::Slope::ProfilePoint(int i)
{
    const f32 rise = kRamp * std::tan(kRampAngle);
    const f32 crest = kCrest * std::tan(kCrestAngle);
    const f32 ss[kProfilePoints] = {0.0f, kRamp, kRamp + kCrest, kRamp + 2.0f * kCrest, 2.0f * (kRamp + kCrest)};
    const f32 zs[kProfilePoints] = {0.0f, rise, rise + crest, rise, 0.0f};
    return Vector3(ss[i], 0.0f, zs[i]);
}

Vector3 SampleLevel::Slope::Place(f32 s, f32 w, f32 z)
{
    const f32 c = std::cos(kAxisAngle), n = std::sin(kAxisAngle);
    return Vector3(kFoot.x + s * c - w * n, kFoot.y + s * n + w * c, z);
}

f32 SampleLevel::Slope::HeightAt(const Vector3& p)
{
    const f32 c = std::cos(kAxisAngle), n = std::sin(kAxisAngle);
    const f32 dx = p.x - kFoot.x, dy = p.y - kFoot.y;
    const f32 s = dx * c + dy * n;
    const f32 w = dy * c - dx * n;
    if (std::fabs(w) > kHalfWidth)
        return 0.0f;
    for (int i = 0; i + 1 < kProfilePoints; ++i)
    {
        const Vector3 a = ProfilePoint(i), b = ProfilePoint(i + 1);
        if (a.x <= s && s <= b.x)
            return a.z + (b.z - a.z) * (s - a.x) / (b.x - a.x);
    }
    return 0.0f;
}

std::vector<SampleLevel::Quad> SampleLevel::Slope::Quads()
{
    const f32 w0 = -kHalfWidth;
    const f32 w1 = kHalfWidth;
    std::vector<Quad> quads;
    for (int i = 0; i + 1 < kProfilePoints; ++i)
    {
        const Vector3 a = ProfilePoint(i);
        const Vector3 b = ProfilePoint(i + 1);
        // The top face, up; the south side (w0), facing away from the axis; the north side (w1)
        // likewise. Where the profile stands on the floor a side is a triangle: its floor corner
        // once.
        quads.push_back({Place(a.x, w0, a.z), Place(b.x, w0, b.z), Place(b.x, w1, b.z), Place(a.x, w1, a.z)});
        const Vector3 south[4] = {Place(a.x, w0, 0.0f), Place(b.x, w0, 0.0f), Place(b.x, w0, b.z), Place(a.x, w0, a.z)};
        const Vector3 north[4] = {Place(b.x, w1, 0.0f), Place(a.x, w1, 0.0f), Place(a.x, w1, a.z), Place(b.x, w1, b.z)};
        for (const Vector3* side : {south, north})
        {
            if (side[3].z == 0.0f)
                quads.push_back({side[0], side[1], side[2], side[0]});
            else if (side[2].z == 0.0f)
                quads.push_back({side[0], side[1], side[3], side[0]});
            else
                quads.push_back({side[0], side[1], side[2], side[3]});
        }
    }
    return quads;
}
