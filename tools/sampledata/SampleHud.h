#pragma once
// The life and oxygen gauge's eight materials ("Menu Interface" in the game's names), written by
// the material's own writer with textures drawn here: a brass plate, a disc about the gauge
// square's top left corner, the same brass where the glints show, and quarter rings about that
// corner, life inside (green, red and their pale trails) and oxygen outside (blue and its pale
// trail). The gauge keeps to the left of the title box the menus open beside it (its left edge at
// 56 pixels for the longest ring entry name, "Subtitles off").

#include <vector>

#include "tools/packbuilder/PackBuilder.h"

namespace SampleHud
{
// The gauge square's top left corner (the rings' centre) on the plate, which spans 128 pixels from
// the screen's corner: the square stands 12 pixels across and 12.5 down.
constexpr float kPivotU = 12.0f / 128.0f, kPivotV = 12.5f / 128.0f;
// The plate's texture: brass inside a disc about that corner, clear outside.
constexpr float kPlateRadius = 0.33f; // of the plate's side: 42 pixels
// The rings, as radii over the gauge square's side (64 pixels) from its top left corner.
constexpr float kLifeInner = 0.2f, kLifeOuter = 0.46f;
constexpr float kOxygenInner = 0.5f, kOxygenOuter = 0.62f;

// Adds the materials and their textures to the pack's entries; false when one cannot be written.
bool AddResources(std::vector<PackEntry>& materials, std::vector<PackEntry>& textures);
}
