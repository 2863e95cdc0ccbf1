#pragma once
// Camera animations turn their rotations a half turn about the world Z axis and store the zoom
// negated; these carry a rotation between that convention and the camera's.

#include "Common/math/Quat.h"

namespace CameraAnimConvention
{
// (x, y, z, w) := (-y, x, w, -z): a rotation read from a camera animation, for the camera.
inline Quat FromAnimation(const Quat& q)
{
    return Quat(-q.y, q.x, q.w, -q.z);
}
inline Quat ToAnimation(const Quat& q)
{
    return Quat(q.y, -q.x, -q.w, q.z);
}
}
