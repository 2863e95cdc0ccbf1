/*
 * Allocates a capture's identity poses and writes or reads them as a present byte, a pose count,
 * then each pose's position and rotation; reading replaces the old capture.
 */
#include "Common/actor/ActorCapturedPose.h"

#include <new>

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"

namespace
{
// The bytes one stored pose takes, against which CheckCount tests a loaded count before anything
// is allocated.
constexpr u32 kPoseBytes = 7 * sizeof(f32);
}

bool ActorCapturedPose::AllocatePoses(int n)
{
    if (!VEK_ASSERT(!m_pPoses && !m_nBones) || n < 0)
        return false;
    if (n == 0)
        return true;
    m_pPoses = new (std::nothrow) Pose[n];
    m_nBones = m_pPoses ? n : 0;
    for (int i = 0; i < m_nBones; ++i)
        m_pPoses[i] = Pose::I;
    return m_pPoses != nullptr;
}

void ActorCapturedPose::SerializePtr(ActorCapturedPose*& pPose, Archive& ar)
{
    u8 bPresent = pPose != nullptr;
    ar.Serialize(bPresent);
    u32 count = pPose ? u32(pPose->m_nBones) : 0u;
    if (bPresent)
        ar.Serialize(count);
    if (ar.IsLoading())
    {
        // Loading always drops the old capture, so an absent or failed record leaves null.
        delete pPose;
        pPose = nullptr;
        if (!bPresent || !ar.CheckCount(count, kPoseBytes))
            return;
        pPose = new ActorCapturedPose;
        // A count past the int range fails rather than turning negative.
        if (count > 0x7FFFFFFF || !pPose->AllocatePoses(int(count)))
        {
            delete pPose;
            pPose = nullptr;
            return ar.Fail();
        }
    }
    for (int i = 0; pPose && i < pPose->m_nBones; ++i)
    {
        pPose->m_pPoses[i].Pos.Serialize(ar);
        pPose->m_pPoses[i].Qrot.Serialize(ar);
    }
}
