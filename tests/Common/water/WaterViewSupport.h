#pragma once
// The renderer started on a recording back end (640 x 480), for the water tests that project or
// draw: the camera looks straight down at the water from an eye.

#include "Common/math/MathFunctions.h"
#include "Common/render/Transformer.h"
#include "tests/support/DrawnPrimitives.h"

namespace WaterTest
{
// The renderer on a recording back end, its camera looking straight down (-z) from an eye: the
// camera's own forward axis, -y, turned a quarter back about x.
class Overhead
{
public:
    Overhead() { m_bStarted = m_Drawn.Start(m_BackEnd); }
    ~Overhead() { m_Drawn.Stop(); }

    static void LookDownFrom(const Vector3& eye)
    {
        Matrix3 camera = Matrix3::I;
        Quat down;
        down.FromVectorAngle(Vector3::AxisX, -0.5f * VEK_PI);
        camera.SetRotation(down);
        camera.SetTranslation(eye);
        Transformer::nearDist = 0.05f;
        Transformer::SetView(&camera);
        Transformer::SetPerspProjection();
    }

    bool m_bStarted;
    RecordingRasterBackEnd m_BackEnd;
    DrawnPrimitives m_Drawn;
};
}
