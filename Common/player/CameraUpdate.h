#pragma once
// The camera's per-step update, installed as every camera's driver when the program starts: the
// mode's step, the blend between the pose captured when the mode changed and the current pose,
// the two matrices with the controllers' say over the roll, the follow camera's clipping against
// the world and the camera's place in the scene graph.

#include "Common/scene/Camera.h"

class CameraUpdate : public CameraDriver
{
public:
    // The fly camera first; then, for a camera on the camera skeleton: whether the scene renders
    // after this step, the roll rule of the target's movement mode, the mode's step, the blend,
    // the matrices and, following, the clipped zoom growing back.
    void Animate(Camera& camera, f32 dt) const override;
    // The final pose (blended while a blend runs; level when the roll rule holds), matrix 0 the
    // look-at frame and matrix 1 the eye frame behind it, turned by the roll the controllers
    // leave; the follow mode's eye kept in front of the world on steps that render; the bounds
    // at the eye and the camera filed where its main target is.
    void CalculateMatrices(Camera& camera) const override;
    // Shortens the clipped zoom so that the eye stays in front of the world between it and the
    // look-at point, and puts the eye there.
    static void ClipToWorld(Camera& camera);
    // The final pose of a blend by b from captured to current: the midpoint between look-at
    // point and eye moves in a line, the rotation and roll turn the short way.
    static CameraPose BlendPoses(const CameraPose& captured, const CameraPose& current, f32 b);
};
