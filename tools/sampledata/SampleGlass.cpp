// The sample level's glass: a pane of blue-green tinted glass, half transparent, standing on the
// floor of room 0 before its far end wall, facing the doorway: seen through the doorway from room
// 1 and ahead as the character runs into room 0, out of the way of the character and of the
// follow camera's line of sight as the README's run takes them. Its material is blended, so its
// faces are drawn deferred, sorted by depth after the opaque geometry.

#include "Common/scene/SceneGeometryGraphRoot.h"
#include "Common/scene/SceneGraph.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr f32 kX = 100.0f - SampleLevel::kRoomLength; // a metre before the end wall
constexpr f32 kY0 = -300.0f;
constexpr f32 kY1 = 300.0f;
constexpr f32 kZ0 = 0.0f;
constexpr f32 kZ1 = 250.0f;
const Vector4 kTint(0.45f, 0.8f, 0.75f, 0.5f);
}

void SampleLevel::AddGlass(Builder& level)
{
    SceneGraphNode* room = level.m_apRoom[0];
    room->SetBranch(1, MakePane(kX, kY0, kY1, kZ0, kZ1, kTint, kGlass), room);
}
