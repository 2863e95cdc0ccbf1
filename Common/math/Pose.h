#pragma once
// A rigid frame as a position and a rotation.

#include "Common/math/Quat.h"
#include "Common/math/Vector.h"

class OutputStream;

class Pose
{
public:
    Vector3 Pos;
    Quat Qrot;

    Pose() = default;
    constexpr Pose(const Vector3& pos, const Quat& rot) : Pos(pos), Qrot(rot) {}

    static const Pose I;
};

inline constexpr Pose Pose::I{Vector3::Zero, Quat::I};

// Text form: the position's x y z, then the rotation's x y z w, separated by single blanks.
OutputStream& operator<<(OutputStream& stream, const Pose& pose);
