// The checks a loaded skeleton passes before anything indexes with what it holds: bones, bone
// sets, points and states. The first fault is reported, naming the skeleton.

#include <cstdarg>
#include <cstdio>

#include "Common/anim/Skeleton.h"
#include "Common/base/Diagnostics.h"

namespace
{
// Reports the fault and gives false.
bool Refuse(const Skeleton& skeleton, const char* pszFormat, ...)
{
    // The fault text is cut to 127 characters and the whole report to 191.
    char acFault[128];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(acFault, sizeof acFault, pszFormat, args);
    va_end(args);
    char acReport[192];
    std::snprintf(acReport, sizeof acReport, "Skeleton '%s' refused: %s", skeleton.GetName(), acFault);
    ErrorDialog(acReport, __FILE__, __LINE__);
    return false;
}

bool Within(int i, int nCount)
{
    return i >= 0 && i < nCount;
}

// A state index that may be negative for none.
bool NoneOrWithin(int i, int nCount)
{
    // Any negative value passes. With 3 states, -5 and 2 pass and 3 fails.
    return i < 0 || i < nCount;
}

bool ValidBones(const Skeleton& s)
{
    const int nBones = s.Bones.Count();
    if (nBones > Skeleton::kMaxBones)
        return Refuse(s, "%d bones, more than %d", nBones, Skeleton::kMaxBones);
    for (int i = 0; i < nBones; ++i)
    {
        const Bone& bone = s.Bones[i];
        // Requiring each parent to sit below its own bone also rules out parent cycles; any
        // negative parent is a root.
        if (bone.Parent >= i)
            return Refuse(s, "bone %d has parent %d, not lower than itself", i, bone.Parent);
        // The mirror must be a real bone; a bone may mirror itself.
        if (!Within(bone.MirrorBone, nBones))
            return Refuse(s, "bone %d mirrors bone %d", i, bone.MirrorBone);
    }
    // A bone set may hold more poses than there are bones, but not fewer.
    for (int i = 0; i < s.BoneSets.Count(); ++i)
        if (s.BoneSets[i].Poses.Count() < nBones)
            return Refuse(s, "bone set %d has %d poses for %d bones", i, s.BoneSets[i].Poses.Count(), nBones);
    for (int i = 0; i < s.MeshSets.Count(); ++i)
        if (!Within(s.MeshSets[i].mBoneSet, s.BoneSets.Count()))
            return Refuse(s, "mesh set %d names bone set %d", i, s.MeshSets[i].mBoneSet);
    return true;
}

bool ValidPoints(const Skeleton& s, const OneAllocArray<AnchorPoint>& points, const char* pszKind)
{
    for (int i = 0; i < points.Count(); ++i)
        if (!Within(points[i].mBone, s.Bones.Count()))
            return Refuse(s, "%s point %d is on bone %d", pszKind, i, points[i].mBone);
    return true;
}

bool ValidState(const Skeleton& s, int i)
{
    const AnimState& state = s.AnimStates[i];
    const int nStates = s.AnimStates.Count();
    if (!NoneOrWithin(state.m_nMirrorState, nStates) || !NoneOrWithin(state.m_nParentState, nStates))
        return Refuse(s, "state %d has mirror %d and parent %d", i, state.m_nMirrorState, state.m_nParentState);
    for (int t = 0; t < state.m_aTransitions.Count(); ++t)
        if (!Within(state.m_aTransitions[t].m_nTargetState, nStates))
            return Refuse(s, "state %d transition %d leads to state %d", i, t, state.m_aTransitions[t].m_nTargetState);
    // Mirror and parent are already known to be in range or negative, so the walk can index
    // freely. Reaching nStates steps means a cycle: with 3 states, 0 to 1 to 0 is refused after 3
    // steps.
    int nParent = state.m_nParentState;
    for (int nSteps = 0; nParent >= 0; ++nSteps, nParent = s.AnimStates[nParent].m_nParentState)
        if (nSteps == nStates)
            return Refuse(s, "state %d has a cycle of parents", i);
    return true;
}

bool ValidStates(const Skeleton& s)
{
    const int nStates = s.AnimStates.Count();
    // Without held settings, default-constructed ones are checked.
    const SkeletonSettings& settings = s.m_pSettings ? *s.m_pSettings : SkeletonSettings();
    // The initial and dynamic states are checked only when the skeleton has states.
    if (nStates > 0 && (!Within(settings.m_nInitialState, nStates) || !Within(settings.m_nDynamicState, nStates)))
        return Refuse(s, "initial state %d and dynamic state %d", settings.m_nInitialState, settings.m_nDynamicState);
    for (int i = 0; i < nStates; ++i)
        if (!ValidState(s, i))
            return false;
    return true;
}
}

bool Skeleton::Validate() const
{
    // Bones are checked first, so the point and look-at checks compare against a bone count that
    // passed.
    if (!ValidBones(*this) || !ValidPoints(*this, AnchorPoints, "anchor") || !ValidPoints(*this, ReferencePoints, "reference"))
        return false;
    if (!Within(nLookAtBone, Bones.Count()))
        return Refuse(*this, "look-at point is on bone %d", nLookAtBone);
    return ValidStates(*this);
}
