#pragma once
// The per-bone boxes of the geometry models a skeleton's mesh sets show. The models and their
// bounds lists belong to the scene library above the skeletons; it installs the lookup at
// start-up, and Skeleton::FindGeometryBounds asks through it.

#include "Common/math/Bounds.h"
#include "Common/resource/Resource.h"

class GeometryBoundsLookup
{
public:
    // The box, in the bone's space, that the model's bounds list gives for the bone; false when
    // the model cannot be had or lists no box for the bone.
    typedef bool (*Lookup)(const ResourceHandle& hModel, int nBone, AxisAlignedBoundingBox& box);

    // Installs the lookup; the one it replaces.
    static Lookup Install(Lookup pfnLookup);
    // Through the installed lookup; false (box untouched) when none is installed.
    static bool Find(const ResourceHandle& hModel, int nBone, AxisAlignedBoundingBox& box);

private:
    static Lookup sm_pfnLookup;
};
