// The sample level's glass: a pane of blue-green tinted glass, half transparent, standing on the
// floor of room 0 across the camera's view of the doorway. Its material is blended, so its faces
// are drawn deferred, sorted by depth after the opaque geometry.

#include "Common/scene/SceneGeometryGraphRoot.h"
#include "Common/scene/SceneGraph.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr f32 kX = -120.0f; // between the camera and the doorway
constexpr f32 kY0 = -80.0f;
constexpr f32 kY1 = 20.0f;
constexpr f32 kZ0 = 0.0f;
constexpr f32 kZ1 = 150.0f;
const Vector4 kTint(0.45f, 0.8f, 0.75f, 0.5f);
}

void SampleLevel::AddGlass(Builder& level)
{
    SceneGraphNode* room = level.m_apRoom[0];
    room->SetBranch(1, MakePane(kX, kY0, kY1, kZ0, kZ1, kTint, kGlass), room);
}
