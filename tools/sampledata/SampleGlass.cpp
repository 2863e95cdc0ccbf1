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
const Vector4 kTint(0.45f, 0.8f, 0.75f, 0.5f);
}

void SampleLevel::AddGlass(Builder& level)
{
    using namespace Glass;
    SceneGraphNode* room = level.m_apRoom[0];
    room->SetBranch(1, MakePane(kX, kY0, kY1, kZ0, kZ1, kTint, kGlass), room);
}
