#pragma once
// SceneGeometryGraphRoot: the root node of a piece of level geometry (class 4002). For now only
// its level-of-detail bias, which the scene adapts to the frame time; the node itself comes with
// the level geometry.

#include "Common/base/Types.h"

class SceneGeometryGraphRoot
{
public:
    // The level-of-detail bias of all level geometry.
    static f32 sm_fLodBias;
};
