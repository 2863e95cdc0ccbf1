// The scene's frame loop: a frame's time run in fixed micro-steps with the remainder carried
// over, the once-a-frame work after them, the animation lists, the proximity points and the
// screen contribution of a box.

#include "Common/base/GeneralLog.h"
#include "Common/base/Timer.h"
#include "Common/effects/SceneSound.h"
#include "Common/input/InputDemo.h"
#include "Common/input/InputManager.h"
#include "Common/render/Lighter.h"
#include "Common/render/MaterialManager.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"
#include "Common/scene/Camera.h"
#include "Common/scene/Entity.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneGeometryGraphRoot.h"
#include "Common/scene/SceneOverlay.h"

#include <cmath>
#include <cstdio>

namespace
{
// Animate measures a frame's time, caps it at m_fMaximumInterval and scales it by the playback
// speed; during frame capture it uses one capture interval instead, and a cut-scene sync sample
// can override it with the sound's play position. RunMicrosteps then spends that time in fixed
// micro-steps, carrying the leftover fraction in m_fTimeRemainder, or in the step lengths of a
// playing input demo. Each micro-step advances the clocks and input, animates the first list and
// the camera, sets up the camera and visibility, and then animates the standard list.
// AnimateSingle runs once after the steps, and proximity points follow the centres of their
// objects' bounds.
constexpr f32 kFarthest = 3.4028235e38f;
constexpr f32 kMinLodBias = 0.5f;
constexpr f32 kMaxLodBias = 2.0f;


// Adapts one level-of-detail bias by the factor; 0 stays 0.
void AdaptBias(f32& bias, f32 factor)
{
    if (bias == 0.0f)
        return;
    bias *= factor;
    // Example: a bias of 1.9 times a factor of 1.1 gives 2.09, which is clamped to 2.0.
    bias = bias < kMinLodBias ? kMinLodBias : (bias > kMaxLodBias ? kMaxLodBias : bias);
}

// ContainObjects callback that appends every AnimObject whose matrices are not valid to the array
// passed as list; it returns an empty handle for every object.
Handle<BaseTarget> CollectStale(Handle<BaseTarget> obj, const AxisAlignedBoundingBox*, void* list)
{
    Handle<AnimObject> anim;
    anim = obj;
    if (anim.IsValid() && !anim->mGeneralFlags.TestFlags(AnimObject::GF_MATRICES_VALID))
        *static_cast<ReAllocArray<Handle<AnimObject>>*>(list)->Append() = anim;
    return Handle<BaseTarget>();
}
}

void Scene::Animate()
{
    sceneControlTimer.Start();
    m_fDeltaTime = f32(Timer::ElapsedTime());
    if (sm_bAVIactive)
    {
        // Frame capture: each frame stores the last image and runs exactly one capture interval.
        static int s_nFrame = 0;
        char name[64];
        AVIFileName(s_nFrame++, name);
        RendererSupport::RastSaveScreenShot(name);
        // Busy-waits until real time reaches the capture interval, then ignores the measured time
        // so each captured frame covers exactly one interval scaled by the playback speed.
        while (m_fDeltaTime < sm_fAVIinterval)
            m_fDeltaTime += f32(Timer::ElapsedTime());
        m_fDeltaTime = sm_fAVIinterval * m_fPlaybackSpeed;
    }
    else
    {
        // Example: a maximum of 0.1, a measured 0.25 and a speed of 0.5 give 0.05.
        m_fDeltaTime = (m_fDeltaTime < m_fMaximumInterval ? m_fDeltaTime : m_fMaximumInterval) * m_fPlaybackSpeed;
        FollowSyncSample();
    }
    // A zero or negative time, for example while paused or when a sync sample has not moved on,
    // only refreshes the camera and visibility; no step runs and neither does AnimateSingle.
    if (m_fDeltaTime <= 0.0f)
    {
        SetupCamera(true);
        TimedVisibility();
    }
    else
    {
        m_bRenderNext = 0;
        UpdateProximityPoints();
        if (RunMicrosteps())
            AnimateSingle(m_fDeltaTime);
    }
    sceneControlTimer.Stop();
}

void Scene::FollowSyncSample()
{
    f32 position;
    if (!m_hSyncSample.IsValid() || !m_hSyncSample->PlayPosition(position))
        return;
    if (position >= 0.0f)
    {
        // Example: a position of 2.0, a base of 1.9 and 0.05 already elapsed give 0.05. The
        // remainder is cleared so that the sound alone drives the clock, and a negative position
        // ends the sync.
        const f32 dt = position + m_fSyncBase - m_fSyncElapsed;
        m_fDeltaTime = dt > 0.0f ? dt : 0.0f;
        m_fTimeRemainder = 0.0f;
        return;
    }
    Common::M_Log << "Finished Syncing Time to Cutscene sample" << endl;
    m_hSyncSample = Handle<SceneSound>();
}

bool Scene::RunMicrosteps()
{
    const InputDemo* demo = InputManager::sm_pDemo;
    if (demo && demo->IsPlaying())
    {
        // The recorded step lengths drive the steps until the frame's time is used up.
        f32 rest = m_fDeltaTime;
        // InputManager::Animate writes the recorded step length into t, and a step of zero or less
        // ends the loop. m_bRenderNext is set once the remaining time is no more than the step.
        for (f32 t = 0.0f; t < rest;)
        {
            InputManager::Animate(m_fTotalTime, t, true);
            if (t <= 0.0f)
                break;
            rest -= t;
            if (rest <= t)
                m_bRenderNext = 1;
            AnimateMicrostep(t, true, false);
        }
        return true;
    }
    // Example: a delta of 0.025, a remainder of 0.004 and an interval of 0.01 give n = 2.9, so two
    // steps run and 0.009 carries over. Only the final step sets m_bRenderNext, and when there is
    // a single step it is also the first.
    const f32 total = m_fDeltaTime + m_fTimeRemainder;
    const f32 n = total / m_fMicrostepInterval;
    if (n >= 1.0f)
    {
        const f32 k = std::floor(n);
        m_fTimeRemainder = m_fMicrostepInterval * (n - k);
        const int steps = int(k);
        for (int i = 0; i < steps - 1; ++i)
            AnimateMicrostep(m_fMicrostepInterval, i == 0, true);
        m_bRenderNext = 1;
        AnimateMicrostep(m_fMicrostepInterval, steps == 1, true);
        return true;
    }
    // Less than one interval at normal or faster speed: all the time carries over and nothing
    // steps this frame.
    if (m_fPlaybackSpeed >= 1.0f)
    {
        m_fTimeRemainder = total;
        return false;
    }
    // Slow motion: the scaled frame time as one step.
    m_bRenderNext = 1;
    AnimateMicrostep(m_fDeltaTime, true, true);
    m_fTimeRemainder = 0.0f;
    return true;
}

void Scene::TimedVisibility()
{
    // Stops the scene timer around Visibility so that its cost is not counted as scene control.
    sceneControlTimer.Stop();
    Visibility();
    sceneControlTimer.Start();
}

void Scene::AnimateMicrostep(float dt, bool firstStep, bool fixedStep)
{
    if (dt <= 0.0f)
    {
        SetupCamera(true);
        TimedVisibility();
        return;
    }
    // Demo steps skip InputManager::Animate here because RunMicrosteps has already called it for
    // them.
    sm_bInAnimatePhase = true;
    ++ObjectTimers::nMicroStep;
    m_bCameraValid = 0;
    ++m_dwAnimateID;
    m_fTotalTime += dt;
    m_fSyncElapsed += dt;
    if (fixedStep)
    {
        f32 step = dt;
        InputManager::Animate(m_fTotalTime, step, firstStep);
    }
    m_FirstList.PreAnimate();
    m_StandardList.PreAnimate();

    const Handle<Scene> self(this);
    const Handle<Camera> camera = m_hCamera;
    if (camera.IsValid())
        camera->mFlags.SetFlags(UPDATE_PENDING);
    mFlags.SetFlags(UPDATE_PENDING);
    Update(dt);

    m_bFirstListAnimate = true;
    m_FirstList.Animate(self, true, dt);
    if (camera.IsValid())
        camera->Update(dt);
    m_bFirstListAnimate = false;

    SetupCamera(true);
    TimedVisibility();
    // The camera is marked valid only after setup and visibility, so the standard list animates
    // with the camera of this step.
    m_bCameraValid = 1;

    m_StandardList.Animate(self, false, dt);
    AnimateExtras(dt, firstStep);
    if (m_pfnProcessInput)
        m_pfnProcessInput();
    sm_bInAnimatePhase = false;
}

void Scene::AnimateSingle(float dt)
{
    Lighter::Animate(dt);
    MaterialManager::Animate(dt);
    SceneOverlay::Animate(dt);
    ValidateStaleObjects();
    AdaptLodBiases(dt);
}

void Scene::ValidateStaleObjects()
{
    // Collected first and validated after the walk: validation may re-file objects.
    ReAllocArray<Handle<AnimObject>> stale;
    ContainObjects(CLASSOF(AnimObject), CollectStale, &stale, nullptr);
    for (int i = 0; i < stale.Count(); ++i)
        stale[i]->Validate();
}

void Scene::AdaptLodBiases(float dt)
{
    // x is the frame length measured in desired frames; between 0.9 and 1.0 nothing changes.
    // Example: x = 2 gives a factor of 1.01 and x = 0.5 gives 0.995, so the biases rise while
    // frames are slow.
    const f32 x = dt * sm_fDesiredFrameRate;
    if (x >= 0.9f && x <= 1.0f)
        return;
    const f32 factor = 0.01f * (99.0f + x);
    AdaptBias(Entity::sm_fLodBias, factor);
    AdaptBias(SceneGeometryGraphRoot::sm_fLodBias, factor);
}

void Scene::ActivateAnimatingObject(Handle<BaseObject> obj)
{
    // Clearing LEAVE_ANIM_LIST cancels a pending removal; an object already in a list is not added
    // again.
    obj->mFlags.ClearFlags(LEAVE_ANIM_LIST);
    if (obj->mFlags.TestFlag(IN_ANIM_LIST))
        return;
    (obj->StandardAnimationList() ? m_StandardList : m_FirstList).AddObject(obj);
}

void Scene::ReloadObject(Handle<BaseObject> obj, u32 rootID)
{
    obj->m_Bounds = obj->CalculateBounds();
    SGAddBaseObject(obj, rootID);
    // An object that was due to leave has both flags cleared, so it is not reactivated below.
    if (obj->mFlags.TestFlag(LEAVE_ANIM_LIST))
        obj->mFlags.ClearFlags(LEAVE_ANIM_LIST | IN_ANIM_LIST);
    if (obj->mFlags.TestFlag(IN_ANIM_LIST))
    {
        // An object still linked into a list leaves it first, so that activation cannot link it
        // twice (a list that would loop).
        for (ObjectAnimList* list : {&m_FirstList, &m_StandardList})
            if (list->Contains(obj))
                list->RemoveObject(obj);
        obj->mFlags.ClearFlags(IN_ANIM_LIST);
        obj->Activate();
    }
}

void Scene::UpdateProximityPoints()
{
    // Walks backwards because RemoveProximityAt moves the last entry into slot i, and that entry
    // has already been visited.
    for (int i = m_aProximals.Count() - 1; i >= 0; --i)
    {
        ProximityPoint& point = m_aProximals[i];
        if (point.m_hObject.IsValid() && !point.m_hObject->IsDestroyed())
            point.m_vPosition = point.m_hObject->m_Bounds.Center();
        else
            RemoveProximityAt(i);
    }
}

void Scene::RemoveProximityAt(int i)
{
    // Removal swaps in the last entry, so the order of the points is not kept.
    const int last = m_aProximals.Count() - 1;
    if (i != last)
        m_aProximals[i] = m_aProximals[last];
    m_aProximals.Resize(last);
}

void Scene::AddProximityPoint(Handle<BaseObject> obj)
{
    // A duplicate object is ignored, and if Append returns null nothing is added.
    for (int i = 0; i < m_aProximals.Count(); ++i)
        if (m_aProximals[i].m_hObject == obj)
            return;
    if (ProximityPoint* point = m_aProximals.Append())
    {
        point->m_hObject = obj;
        point->m_vPosition = Vector3::Zero;
    }
}

void Scene::RemoveProximityPoint(Handle<BaseObject> obj)
{
    for (int i = 0; i < m_aProximals.Count(); ++i)
    {
        if (m_aProximals[i].m_hObject == obj)
        {
            RemoveProximityAt(i);
            return;
        }
    }
}

u8 Scene::Proximity(const Vector3& point)
{
    f32 nearest = kFarthest;
    for (int i = 0; i < m_aProximals.Count(); ++i)
    {
        const Vector3 d = point - m_aProximals[i].m_vPosition;
        const f32 d2 = d.DotProduct(d);
        if (d2 < nearest)
            nearest = d2;
    }
    // Compares squared distances with squared ranges. With no points the nearest distance stays
    // kFarthest, and with no ranges the farthest band is returned.
    if (!sm_pProximityRanges)
        return kFarthestProximity;
    u8 band = 0;
    while (band < kFarthestProximity && nearest >= sm_pProximityRanges[band] * sm_pProximityRanges[band])
        ++band;
    return band;
}

float Scene::Contribution(const AxisAlignedBoundingBox& box)
{
    // h is the half-extent and c the centre; z and wc come from the third and fourth rows of
    // world2screen applied to the centre.
    const Vector3 h = (box.m_vecMax - box.m_vecMin) * 0.5f;
    const Vector3 c = box.m_vecMin + h;
    const Matrix4& w = Transformer::world2screen;
    const f32 z = w.m31 * c.x + w.m32 * c.y + w.m33 * c.z + w.m34;
    const f32 wc = w.m41 * c.x + w.m42 * c.y + w.m43 * c.z + w.m44;
    const f32 s =
        Transformer::viewWidth_over_viewWidthWorld * (wc - z * Transformer::one_minus_nearDist_over_farDist) / wc;
    // Squares the scale times the half-diagonal length and normalises it by the view size.
    return s * s * h.DotProduct(h) * Transformer::viewWidthHeightRecip;
}

void Scene::SyncTime(Handle<SceneSound> sample, float time)
{
    m_hSyncSample = sample;
    m_fSyncElapsed = 0.0f;
    // Elapsed time restarts at zero, so the first frame's time becomes position + time -
    // correction.
    m_fSyncBase = time - sm_fSampleCorrection;
    Common::M_Log << "Syncing Time to Cutscene sample" << endl;
}

void Scene::AVIFileName(int frame, char* buffer)
{
    // Writes the frame number padded to five digits; Animate passes a 64-byte buffer.
    std::sprintf(buffer, "../avi/tes%05d.tga", frame);
}
