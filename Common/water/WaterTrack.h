#pragma once
// WaterTrack: a point fixed on one water mesh by its weights over the mesh's base triangle, so that
// it follows the surface as the effects move it. Floating actors find the water with a ray, fix
// the hit on the mesh it names and then ask for the surface there, now or a little ahead. A track
// holds while its plane's meshes exist.

#include "Common/base/Types.h"
#include "Common/water/IBar.h"

struct WaterTrack
{
    f32 m_afBar[3]; // the weights of the base triangle's corners, summing to 1
    IBar m_iBar;    // the same in units of 1/4096, each truncated
    u8 m_iFace;     // the plane's face of the box
    u8 m_iMesh;     // the mesh within the plane
};
