/*
 * Answers each query from the controller given by SecondaryController::GetCurController. That
 * pointer is dereferenced unchecked, so these functions may only run while a controller is
 * current.
 */
#include "Common/geometry/SecondaryRunning.h"

#include "Common/geometry/SecondaryController.h"
#include "Common/geometry/SecondaryData.h"
#include "Common/geometry/SecondaryState.h"
#include "Common/math/Matrix.h"

namespace SecondaryRunning
{
static SecondaryController& Current()
{
    return *SecondaryController::GetCurController();
}

SecondaryData& Data()
{
    return *Current().GetData();
}

const Matrix3& Matrix(u8 i)
{
    return Current().GetMatrix(i);
}

Vector3 RestPosition(u16 particle)
{
    const SecondaryParticle& p = *Data().GetParticle(particle);
    // The rest position is stored in the space of the particle's matrix, so it is carried into the
    // current stack's space.
    return Matrix(p.m_iMatrix).TransformPoint(p.m_vRest);
}

SecondaryState* State()
{
    return Current().GetState();
}

f32 Scale()
{
    return Current().GetScale();
}
} // namespace SecondaryRunning
