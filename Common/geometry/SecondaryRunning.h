#pragma once
// What the secondary-physics element rules read of the controller whose step or reset is running
// (SecondaryController::sm_pCurController, which must be set while they run): its data, the
// owner's matrix stack, the simulation state and the owner's uniform scale.

#include "Common/base/Types.h"

class Matrix3;
class SecondaryData;
class SecondaryState;
class Vector3;

namespace SecondaryRunning
{
SecondaryData& Data();
// Matrix i of the owner's matrix stack for this step.
const Matrix3& Matrix(u8 i);
// Where a particle's rest position lies in the current matrix stack.
Vector3 RestPosition(u16 particle);
// The state being simulated; null when the controller has none.
SecondaryState* State();
f32 Scale();
} // namespace SecondaryRunning
