#include "Common/anim/SkeletonBounds.h"

#include "Common/anim/Skeleton.h"

GeometryBoundsLookup::Lookup GeometryBoundsLookup::sm_pfnLookup = nullptr;

GeometryBoundsLookup::Lookup GeometryBoundsLookup::Install(Lookup pfnLookup)
{
    const Lookup pfnPrev = sm_pfnLookup;
    sm_pfnLookup = pfnLookup;
    return pfnPrev;
}

bool GeometryBoundsLookup::Find(const ResourceHandle& hModel, int nBone, AxisAlignedBoundingBox& box)
{
    return sm_pfnLookup && sm_pfnLookup(hModel, nBone, box);
}

namespace
{
// The first descriptor of the set on the bone, or null.
const MeshDescriptor* FirstOnBone(const MeshSet& set, int nBone)
{
    for (int i = 0; i < set.MeshDescriptors.Count(); ++i)
        if (set.MeshDescriptors[i].mBone == nBone)
            return &set.MeshDescriptors[i];
    return nullptr;
}
}

bool Skeleton::FindGeometryBounds(const MeshSet& set, int iLOD, int nBone, AxisAlignedBoundingBox& box) const
{
    if (iLOD < 0 || iLOD >= MeshDescriptor::kLevels)
        return false;
    // Only the first descriptor of a bone is tried, then the search climbs to the parent. A bone
    // outside the table ends it, and so does a parent chain that loops (one visit per bone).
    int nCurrent = nBone;
    for (int nSteps = 0; nCurrent >= 0 && nCurrent < Bones.Count() && nSteps < Bones.Count(); ++nSteps)
    {
        const MeshDescriptor* pDesc = FirstOnBone(set, nCurrent);
        if (pDesc && pDesc->ahGeometryModel[iLOD].IsValid())
        {
            const ResourceHandle hModel = pDesc->ahGeometryModel[iLOD];
            if (GeometryBoundsLookup::Find(hModel, nBone, box))
                return true;
        }
        nCurrent = Bones[nCurrent].Parent;
    }
    return false;
}
