// The player lock-on's markers: a flare light on the chosen entity, and on a chosen point of the
// landscape a projector light and particles, all spinning.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Common/manipulate/PlayerLockonController.h"
#include "Common/math/MathFunctions.h"
#include "Common/particles/ParticleSystemParms.h"
#include "Common/render/Material.h"
#include "Common/render/Transformer.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/scene/Camera.h"
#include "Common/scene/Scene.h"

namespace
{
constexpr u32 kLandMarkerFlags = 0x20220004;   // a projector
constexpr u32 kEntityMarkerFlags = 0x241040;   // a flare
constexpr u8 kEmitterShape = ParticleEmitter::SHAPE_BOX;
// The entity's flare stays this far beyond the camera's near plane.
constexpr f32 kFlareMargin = 0.1f;
// The most of the view's shorter side the entity's flare spans.
constexpr f32 kFlareShareOfView = 0.5f;

Handle<Light> MakeLight(u32 flags)
{
    Handle<Light> light;
    light = BaseObject::Create(CLASS_LIGHT);
    if (light.IsValid())
        light->flags = Flags(flags);
    return light;
}
}

void PlayerLockonController::CreateLandLock()
{
    m_fSpin = 0.0f;
    if (m_hLandMarker.IsNull() && (m_hLandMarker = MakeLight(kLandMarkerFlags)).IsValid())
    {
        m_hLandMarker->projectionMat = G_ResourceDirectory.Add(Material::kClassID, kLandMaterial);
        m_hLandMarker->spotInner = m_hLandMarker->spotOuter = sm_Tuning.m_fProjectorRadius;
        m_hLandMarker->Update();
    }
    if (m_hEntityMarker.IsNull() && (m_hEntityMarker = MakeLight(kEntityMarkerFlags)).IsValid())
    {
        m_hEntityMarker->flareMat = G_ResourceDirectory.Add(Material::kClassID, kEntityMaterial);
        m_hEntityMarker->flareSize = sm_Tuning.m_fFlareRadius;
        m_hEntityMarker->flareAlpha = -1.0f;
        m_hEntityMarker->Update();
    }
    if (m_hEmitter.IsNull())
    {
        m_hEmitter = BaseObject::Create(CLASS_PARTICLE_EMITTER);
        if (m_hEmitter.IsValid())
        {
            m_hEmitter->m_nShape = kEmitterShape;
            m_hEmitter->m_vSize = Vector3(sm_Tuning.m_fParticleBoxScale);
            m_hEmitter->Init(G_ResourceDirectory.Add(ParticleSystemParms::kClassID, kParticles), 1.0f, FLT_MAX, false);
        }
    }
}

void PlayerLockonController::ShowEntityLock()
{
    const Handle<SceneBase> scene = GetScene();
    if (m_bEntityMarkerShown || m_hEntityMarker.IsNull() || m_hTarget.IsNull())
        return;
    m_hEntityMarker->AddToScene(scene, Scene::ObjectRootID(*m_hTarget));
    m_bEntityMarkerShown = 1;
}

void PlayerLockonController::ShowLandLock(u32 rootID)
{
    const Handle<SceneBase> scene = GetScene();
    if (m_hLandMarker.IsValid())
        m_hLandMarker->AddToScene(scene, rootID);
    if (m_hEmitter.IsValid())
    {
        m_hEmitter->AddToScene(scene, rootID);
        if (!m_bLandLock)
            m_hEmitter->Start();
    }
    m_bLandLock = 1;
}

void PlayerLockonController::HideLandLock()
{
    if (m_hLandMarker.IsValid())
        m_hLandMarker->RemoveFromScene(false);
    if (m_hEmitter.IsValid())
        m_hEmitter->Stop(false);
    m_bLandLock = 0;
}

void PlayerLockonController::AnimateLandLock(float dt)
{
    m_fSpin = std::fmod(m_fSpin + VEK_PI / 180.0f * sm_Tuning.m_fRotateSpeed * dt, 2.0f * VEK_PI);
    const Handle<SceneBase> scene = GetScene();
    if (scene.IsNull() || !scene->IsA(CLASSOF(Scene)) || !static_cast<Scene&>(*scene).m_bRenderNext)
        return;
    if (!m_bLandLock)
    {
        const Camera* camera = ActiveCamera();
        if (camera && m_hEntityMarker.IsValid() && m_hTarget.IsValid())
            PlaceEntityMarker(*camera);
        return;
    }
    if (m_hLandMarker.IsValid())
    {
        Quat turned = m_LandPose.Qrot;
        turned.Rotate(X_AXIS, 0.5f * VEK_PI);
        turned.Rotate(Y_AXIS, m_fSpin);
        m_hLandMarker->SetBasePose(Pose(m_LandPose.Pos, turned));
    }
    if (m_hEmitter.IsValid())
        m_hEmitter->SetBasePose(m_LandPose);
}

void PlayerLockonController::PlaceEntityMarker(const Camera& camera)
{
    const AxisAlignedBoundingBox& bounds = m_hTarget->m_Bounds;
    const Vector3 centre = bounds.Center();
    const Vector3 d = camera.m_aMatrices[1].GetTranslation() - centre;
    const f32 l = d.Length();
    // An eye within the near plane of the entity's centre leaves the flare where it is.
    if (!(l > camera.m_fNearPlane + kFlareMargin))
        return;
    const f32 r = std::min(0.5f * (bounds.m_vecMax - bounds.m_vecMin).Length(), l - (kFlareMargin + camera.m_fNearPlane));
    m_hEntityMarker->SetBasePose(Pose(centre + d * (r / l), Quat::I));
    m_hEntityMarker->flareAngle = m_fSpin;
    // The flare's square is its size across. Near the eye (an eye beside the entity puts it at the
    // near plane) it spans no more than its share of the view's shorter side at its distance: at
    // its full size it would cover the whole view.
    const f32 most = 2.0f * kFlareShareOfView * (l - r) * std::tan(0.5f * camera.m_FinalPose.m_fFOV) *
                     std::min(1.0f, 1.0f / Transformer::windowAspect);
    m_hEntityMarker->flareSize = sm_Tuning.m_fFlareRadius * m_hTarget->Scale();
    if (most > 0.0f)
        m_hEntityMarker->flareSize = std::min(m_hEntityMarker->flareSize, most);
}
