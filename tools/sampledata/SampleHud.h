#pragma once
// The life and oxygen gauge's eight materials ("Menu Interface" in the game's names), written by
// the material's own writer with textures drawn here: a round brass plate, the brass the glints
// show, and quarter rings about the gauge square's top left corner, life inside (green, red and
// their pale trails) and oxygen outside (blue and its pale trail).

#include <vector>

#include "tools/packbuilder/PackBuilder.h"

namespace SampleHud
{
// The plate's texture: brass inside a circle filling it, clear outside.
constexpr float kPlateRadius = 0.48f; // of the texture's side
// The rings, as radii over the gauge square's side from its top left corner.
constexpr float kLifeInner = 0.55f, kLifeOuter = 0.8f;
constexpr float kOxygenInner = 0.85f, kOxygenOuter = 0.98f;

// Adds the materials and their textures to the pack's entries; false when one cannot be written.
bool AddResources(std::vector<PackEntry>& materials, std::vector<PackEntry>& textures);
}
