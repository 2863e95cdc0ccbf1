#include "Common/scene/SceneGeometryGraphRoot.h"

f32 SceneGeometryGraphRoot::sm_fLodBias = 1.0f;
