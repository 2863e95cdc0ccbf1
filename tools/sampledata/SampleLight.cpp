// The sample level's light: a warm point light with a range, under the ceiling of room 1, toward
// its doorway, listed in that room's light chain, and the level's ambient light. The rooms' geometry
// carries its light in its vertex colours, so the lights light the objects: the point light those
// placed in room 1, the ambient light every object, also on its sides turned away from the point
// light and in room 0, which has no light of its own.

#include "Common/render/Light.h"
#include "Common/scene/Scene.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
const Vector3 kPosition(300.0f, 0.0f, 380.0f);
const Vector3 kColour(0.998f, 0.85f, 0.6f);
const Vector3 kAmbient(0.55f, 0.55f, 0.55f);
constexpr f32 kRangeStart = 600.0f;
constexpr f32 kRangeEnd = 2000.0f;
constexpr u32 kRoom1 = 1; // sub-scene 0, root 1
}

void SampleLevel::AddLight(Builder& level)
{
    level.m_hScene->m_AmbientColor = kAmbient;
    Handle<Light> light;
    light = BaseObject::Create(CLASS_LIGHT);
    if (light.IsNull())
        return;
    SetIdentity(*light, 0x4C495453, 0); // "LITS"
    light->flags.m_dwFlags = Light::Positional | Light::Range;
    light->colour = kColour;
    light->rangeStart = kRangeStart;
    light->rangeEnd = kRangeEnd;
    light->Update();
    light->SetTransform(Pose(kPosition, Quat(0.0f, 0.0f, 0.0f, 1.0f)), false);
    light->AddToScene(level.m_hScene, kRoom1);
}
