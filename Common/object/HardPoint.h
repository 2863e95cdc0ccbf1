#pragma once
// HardPoint (object class 1011): a named pose placed in a level for scripts to point at; a time
// bar can move an object onto one. It has no extent.

#include "Common/object/PositionalObjects.h"

class HardPoint : public PR_Object
{
    VEK_DECLARE_CLASS(HardPoint)

    // The single point at its position.
    AxisAlignedBoundingBox CalculateBounds() override { return {m_Pose.Pos, m_Pose.Pos}; }
};
