#pragma once
// What the camera's tests in the scene library share: objects made through the object factory,
// pi, and the tolerance of positions about 100 units from the origin in float arithmetic.

#include "Common/object/BaseObject.h"
#include "tests/Common/math/MathTestSupport.h"

namespace camerascenetest
{
constexpr f32 kPi = 3.14159265f;
constexpr double kNear = 1e-4;

template <class T>
Handle<T> Make(u32 classID)
{
    Handle<T> h;
    h = BaseObject::Create(classID);
    return h;
}
}

using mathtest::ExpectNear;
