/*
 * Gives poses a text form by writing the position through the Vector3 stream operator and then the
 * four quaternion components.
 */
#include "Common/math/Pose.h"

#include "Common/base/LogStream.h"

OutputStream& operator<<(OutputStream& stream, const Pose& pose)
{
    const Quat& q = pose.Qrot;
    return stream << pose.Pos << ' ' << q.x << ' ' << q.y << ' ' << q.z << ' ' << q.w;
}
