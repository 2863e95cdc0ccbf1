#pragma once
// A ray or segment: it runs from Start to Start + Delta; positions along it are fractions of
// Delta.

#include "Common/math/Vector.h"

class Ray
{
public:
    Vector3 Start;
    Vector3 Delta;
};
