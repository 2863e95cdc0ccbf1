/*
 * Turns a world position into weights over one mesh's base triangle, and later turns those weights
 * back into a surface point, either now or at a predicted time. GetTrackData fills a track and
 * GetTrackSurface reads it. The controller wrappers first check TestState on the constructed and
 * rendered bits, then choose the plane by face.
 */
#include "Common/water/WaterTrack.h"

#include "Common/base/GeneralLog.h"
#include "Common/scene/Scene.h"
#include "Common/water/WaterController.h"
#include "Common/water/WaterMesh.h"
#include "Common/water/WaterPlane.h"
#include "Common/water/WaterVolumeBox.h"

namespace
{
constexpr f32 kWeightUnit = f32(IBar::kUnit);
// Predicted queries come every frame from every floating actor: their log line is written at most
// once per second of scene time.
constexpr f32 kLogInterval = 1.0f;
// The log throttle state is shared by all predicted queries.
bool s_bLogged = false;
f32 s_fLoggedAt = 0.0f;

void LogPrediction(f32 now, f32 target)
{
    // Scene time falling below the last logged time reopens the window, so a restarted scene logs
    // at once.
    if (s_bLogged && now >= s_fLoggedAt && now < s_fLoggedAt + kLogInterval)
        return;
    s_bLogged = true;
    s_fLoggedAt = now;
    Common::M_Log << "predict time " << target << endl;
}
}

bool WaterPlane::GetTrackData(u8 mesh, const Vector3& pos, WaterTrack& track) const
{
    // An out-of-range mesh index or a failed WSToFBar returns false and leaves the track
    // untouched.
    const WaterMesh* m = mesh < GetNumMesh() ? GetMesh(mesh) : nullptr;
    f32 weights[3];
    if (!m || !m->WSToFBar(pos, weights))
        return false;
    for (int k = 0; k < 3; ++k)
    {
        track.m_afBar[k] = weights[k];
        // Truncated, so a weight of 0.25 becomes 1024 in units of 1/4096.
        track.m_iBar[k] = u16(weights[k] * kWeightUnit);
    }
    track.m_iFace = m_iFace;
    track.m_iMesh = mesh;
    return true;
}

bool WaterPlane::GetTrackSurface(const WaterTrack& track, Vector3& out, f32 predictTime) const
{
    WaterMesh* mesh = track.m_iMesh < GetNumMesh() ? GetMesh(track.m_iMesh) : nullptr;
    if (!mesh)
        return false;
    // The test is written this way so that zero, negative values and NaN all take the current
    // surface.
    if (!(predictTime > 0.0f))
    {
        out = mesh->IBarToActiveSurface(track.m_iBar, track.m_afBar);
        return true;
    }
    const WaterVolumeBox* box = Box();
    // With no box, or a scene that is not a Scene, now is 0 and the target is just predictTime.
    const Scene* scene = box ? dynamic_cast<const Scene*>(box->GetScene().Ptr()) : nullptr;
    const f32 now = scene ? scene->m_fTotalTime : 0.0f;
    const f32 target = now + predictTime;
    LogPrediction(now, target);
    out = mesh->IBarToPredictSurface(track.m_iBar, track.m_afBar, target);
    return true;
}

bool WaterController::GetWaterTrack(const Vector3& pos, u8 face, u8 mesh, WaterTrack& track) const
{
    const WaterPlane* plane = TestState(WC_CONSTRUCTED | WC_RENDERED) ? GetPlane(face) : nullptr;
    return plane && plane->GetTrackData(mesh, pos, track);
}

bool WaterController::GetWaterTrackSurface(const WaterTrack& track, Vector3& out, f32 predictTime) const
{
    const WaterPlane* plane = TestState(WC_CONSTRUCTED | WC_RENDERED) ? GetPlane(track.m_iFace) : nullptr;
    return plane && plane->GetTrackSurface(track, out, predictTime);
}
