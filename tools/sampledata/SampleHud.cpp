/*
 * Draws the life and oxygen gauge's textures texel by texel and pairs each with its material. The
 * plate and brass texels are opaque only within kPlateRadius of the pivot. The ring texels are
 * opaque only between two radii measured from the texture's top left corner, each ring in its own
 * colour. Every look is blended, and AddResources passes them in table order to
 * SampleLevel::AddLook.
 */
#include "tools/sampledata/SampleHud.h"

#include <cmath>

#include "tools/sampledata/SampleLevel.h"

namespace
{
using SampleLevel::Texel;
// Texel coordinates are divided by this, so distances come out as fractions of the 64-texel side.
constexpr float kSide = float(SampleLevel::kTextureSize);

// The distance of texel (x, y)'s centre from the texture's top left corner, in sides.
float FromCorner(int x, int y)
{
    // Measured from texel centres: texel (12, 0) lies at about 0.196, just inside the life ring's
    // inner radius of 0.2.
    return std::hypot((float(x) + 0.5f) / kSide, (float(y) + 0.5f) / kSide);
}

Texel Ring(int x, int y, float inner, float outer, Texel colour)
{
    const float r = FromCorner(x, y);
    // The colour stays outside the ring; only alpha hides it. Both radii are inclusive.
    colour.a = r >= inner && r <= outer ? 0xFF : 0x00;
    return colour;
}

// The distance of texel (x, y)'s centre from the gauge's corner on the plate, in the plate's sides.
float FromPivot(int x, int y)
{
    return std::hypot((float(x) + 0.5f) / kSide - SampleHud::kPivotU, (float(y) + 0.5f) / kSide - SampleHud::kPivotV);
}

Texel Plate(int x, int y)
{
    const float r = FromPivot(x, y);
    // Outside the disc the texel is clear black; the last 0.04 of the radius is the darker rim.
    if (r > SampleHud::kPlateRadius)
        return {0, 0, 0, 0};
    // A darker rim about a lighter face.
    return r > SampleHud::kPlateRadius - 0.04f ? Texel{0x60, 0x48, 0x18} : Texel{0xB0, 0x88, 0x38};
}

// The glints light the plate's brass and nothing beside it.
Texel Brass(int x, int y)
{
    return FromPivot(x, y) > SampleHud::kPlateRadius ? Texel{0, 0, 0, 0} : Texel{0xF0, 0xD0, 0x80};
}

Texel Life(int x, int y)
{
    return Ring(x, y, SampleHud::kLifeInner, SampleHud::kLifeOuter, {0xD0, 0x18, 0x10});
}
Texel LifeGreen(int x, int y)
{
    return Ring(x, y, SampleHud::kLifeInner, SampleHud::kLifeOuter, {0x20, 0xC0, 0x30});
}
Texel LifeWom(int x, int y)
{
    return Ring(x, y, SampleHud::kLifeInner, SampleHud::kLifeOuter, {0xF8, 0xB0, 0xA8});
}
Texel LifeGreenWom(int x, int y)
{
    return Ring(x, y, SampleHud::kLifeInner, SampleHud::kLifeOuter, {0xC0, 0xF8, 0xC0});
}
Texel Oxygen(int x, int y)
{
    return Ring(x, y, SampleHud::kOxygenInner, SampleHud::kOxygenOuter, {0x20, 0x60, 0xE0});
}
Texel OxygenWom(int x, int y)
{
    return Ring(x, y, SampleHud::kOxygenInner, SampleHud::kOxygenOuter, {0xB8, 0xD0, 0xF8});
}

using SampleLevel::kBlended;
const SampleLevel::Look kLooks[] = {
    {"healthbarbase.mat", "healthbarbase.s3t", Plate, kBlended},
    {"brassonly.mat", "brassonly.s3t", Brass, kBlended},
    {"lifebar.mat", "lifebar.s3t", Life, kBlended},
    {"lifebargreen.mat", "lifebargreen.s3t", LifeGreen, kBlended},
    {"lifebargreenwom.mat", "lifebargreenwom.s3t", LifeGreenWom, kBlended},
    {"oxygenbar.mat", "oxygenbar.s3t", Oxygen, kBlended},
    {"lifebarwom.mat", "lifebarwom.s3t", LifeWom, kBlended},
    {"oxygenbarwom.mat", "oxygenbarwom.s3t", OxygenWom, kBlended},
};
}

bool SampleHud::AddResources(std::vector<PackEntry>& materials, std::vector<PackEntry>& textures)
{
    // Stops at the first failure, but entries already appended stay in the vectors.
    for (const SampleLevel::Look& look : kLooks)
        if (!SampleLevel::AddLook(look, materials, textures))
            return false;
    return true;
}
