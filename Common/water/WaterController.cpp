/*
 * Drives one water box's planes through their life. Render marks the box active and seen, builds
 * its planes and its neighbours', and queues it with the water set. IdleProcess, run from Animate,
 * counts frames since the last Render and frees meshes, then planes, while the box stays unseen.
 * Deactivate and Destroy keep the water set's active count in step with WC_ACTIVE, and the static
 * iCountDown lets one Animate call per pass over the active controllers run the simulation.
 */
#include "Common/water/WaterController.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/scene/Scene.h"
#include "Common/scene/VolumeBoxMorph.h"
#include "Common/scene/WaterSet.h"
#include "Common/water/WaterGeometry.h"
#include "Common/water/WaterPlane.h"
#include "Common/water/WaterVolumeBox.h"

VEK_DEFINE_CLASS(WaterController, BaseController, CLASS_WATER_CONTROLLER, "WaterController")

u16 WaterController::iCountDown = 0;
bool WaterController::sm_bDebugRender = false;
f32 WaterController::sm_fLodBias = 1.0f;

namespace
{
// Levels from this version store no water controller.
constexpr u16 kNoControllerVersion = 34;
// Below this version a controller record carries its water box.
constexpr u16 kBoxInControllerVersion = 25;
// The idle allowance handed to the planes' level-of-detail upkeep.
constexpr f32 kIdleAllowance = 0.05f;
// Corner and centre points a new plane may make.
constexpr u32 kPlanePoints = 5;
// The morph passes, in order; pass 0 runs for primary entries only.
constexpr u8 kMorphPasses = 4;
}

WaterController::WaterController()
    : m_State(0), m_apPlane{}, m_pWaterSet(nullptr), m_dwLastRenderFrame(0), m_pNext(nullptr)
{
}

WaterController::~WaterController() = default;

WaterVolumeBox* WaterController::Box() const
{
    return m_hOwner.IsValid() ? dynamic_cast<WaterVolumeBox*>(m_hOwner.Ptr()) : nullptr;
}

Scene* WaterController::OwnerScene() const
{
    return dynamic_cast<Scene*>(GetScene().Ptr());
}

void WaterController::Serialize(Archive& ar)
{
    if (ar.Version() >= kNoControllerVersion)
        WarningDialog("WaterController::Serialize - shouldn't be called!", __FILE__, __LINE__);
    BaseController::Serialize(ar);
    if (ar.Version() >= kBoxInControllerVersion || ar.IsFailed())
        return;
    // Any box from an earlier read is destroyed first; a failed creation fails the archive, and
    // the new box gets its faces before the old record is read into it.
    if (m_hLegacyBox.IsValid())
        m_hLegacyBox->Destroy();
    m_hLegacyBox = BaseObject::Create(CLASS_WATER_VOLUME_BOX);
    if (m_hLegacyBox.IsNull())
        return ar.Fail();
    m_hLegacyBox->CreateNewFaces();
    m_hLegacyBox->Serialize(ar);
}

void WaterController::Destroy()
{
    DestroyAllPlanes();
    if (IsActive())
    {
        ClearState(WC_ACTIVE);
        if (m_pWaterSet && m_pWaterSet->m_nActive)
            --m_pWaterSet->m_nActive;
    }
    if (m_hLegacyBox.IsValid())
        m_hLegacyBox->Destroy();
    m_hLegacyBox.SetHandle(nullptr);
    BaseController::Destroy();
}

void WaterController::NewScene()
{
    Scene* scene = OwnerScene();
    m_pWaterSet = scene ? GetCurWaterSet(Handle<Scene>(scene)) : nullptr;
    // Starting the unseen count at the current frame keeps IdleProcess from counting from frame 0
    // and freeing a newly joined box at once.
    m_dwLastRenderFrame = scene ? scene->m_nFrame : 0;
}

void WaterController::Deactivate()
{
    // The box is told to leave the animation list on every call, even when already inactive; the
    // water set's count drops only on the change from active to inactive.
    if (WaterVolumeBox* box = Box())
        box->mFlags.SetFlags(ControlledObject::LEAVE_ANIM_LIST);
    if (!IsActive())
        return;
    ClearState(WC_ACTIVE);
    if (m_pWaterSet && m_pWaterSet->m_nActive)
        --m_pWaterSet->m_nActive;
}

// The surface advances once per frame, on the frame's last micro-step, however many boxes are
// active: the countdown runs over the active controllers of each pass.
void WaterController::Animate(float)
{
    if (!IsActive())
    {
        Deactivate();
        return;
    }
    // With 3 active controllers, the first call of a pass sets the countdown to 3 and lowers it to
    // 2, the second lowers it to 1, and the third reaches 0 and simulates if the scene renders
    // next. With no water set the countdown stays 0 and nothing simulates.
    if (iCountDown == 0 && m_pWaterSet)
        iCountDown = m_pWaterSet->m_nActive;
    IdleProcess();
    if (iCountDown == 0 || --iCountDown != 0)
        return;
    Scene* scene = OwnerScene();
    if (scene && scene->m_bRenderNext && m_pWaterSet && m_pWaterSet->m_pGeom)
        m_pWaterSet->m_pGeom->Simulate(scene->m_fTotalTime);
}

void WaterController::IdleProcess()
{
    const Scene* scene = OwnerScene();
    const u32 unseen = scene ? scene->m_nFrame - m_dwLastRenderFrame : 0;
    // unseen is unsigned. At 51 frames the meshes are freed; the planes go at the first multiple
    // of 50 above 100, that is 150, else again at 200 and so on until nothing blocks them.
    if (unseen > kMeshFrames)
    {
        if (IsRendered())
            StartRendering(false);
        if (IsConstructed() && unseen > kPlaneFrames && unseen % kMeshFrames == 0 && IsSafeToDestroyAllPlanes())
        {
            DestroyAllPlanes();
            Deactivate();
        }
    }
    if (!IsConstructed())
        return;
    for (WaterPlane* plane : m_apPlane)
        if (plane)
            plane->IdleProcess(kIdleAllowance);
}

void WaterController::Render(unsigned long clipFlags)
{
    if (!IsActive())
    {
        SetState(WC_ACTIVE);
        if (WaterVolumeBox* box = Box())
            box->Activate();
        if (m_pWaterSet)
            ++m_pWaterSet->m_nActive;
    }
    if (!IsRendered())
        StartRendering(true);
    if (m_pWaterSet)
        m_pWaterSet->RenderDefer(this);
    SetState(WC_CLIPPED, clipFlags != 0);
    if (const Scene* scene = OwnerScene())
        m_dwLastRenderFrame = scene->m_nFrame;
}

void WaterController::StartRendering(bool on)
{
    if (IsRendered() == on)
        return;
    if (on)
    {
        // The controller's own planes, then the neighbours', are built before any plane starts its
        // meshes.
        if (!IsConstructed())
            ConstructAllPlanes();
        ConstructPlanesOnAdjacentBoxes();
    }
    for (WaterPlane* plane : m_apPlane)
        if (plane)
            plane->StartRendering(on);
    SetState(WC_RENDERED, on);
}

// Faces without render data (boxes stored before their faces had any) get no plane; nor does a
// face when the point store has no room left for a plane's points.
void WaterController::ConstructAllPlanes()
{
    WaterVolumeBox* box = Box();
    // Returning here leaves WC_CONSTRUCTED clear, so a box lacking a water set or geometry tries
    // again on the next StartRendering; once the loop runs, the flag is set even when no face got
    // a plane.
    if (IsConstructed() || !box || !m_pWaterSet || !m_pWaterSet->m_pGeom)
        return;
    const u8 type = box->m_WaterFlags.TestFlags(WaterVolumeBox::WATERBOX_PLANE4) ? WaterPlane::PLANE_4 : WaterPlane::PLANE_2;
    for (int face = 0; face < kFaces; ++face)
    {
        if (!box->HasWaterFace(face) || !box->FaceInfo(face) || !m_pWaterSet->m_pGeom->HasRoom(kPlanePoints))
            continue;
        m_apPlane[face] = WaterPlane::CreateWaterPlane(type);
        if (m_apPlane[face])
            m_apPlane[face]->Create(Handle<WaterVolumeBox>(box), u8(face));
    }
    SetState(WC_CONSTRUCTED);
}

void WaterController::ConstructPlanesOnAdjacentBoxes()
{
    const WaterVolumeBox* box = Box();
    for (int i = 0; box && i < box->AdjacentCount(); ++i)
    {
        WaterController* controller = box->AdjacentController(i);
        if (controller && !controller->IsConstructed())
            controller->ConstructAllPlanes();
    }
}

bool WaterController::IsSafeToDestroyAllPlanes() const
{
    // A drawn neighbour or a plane with a nonzero morph count blocks destruction; a detached
    // controller checks only its own planes.
    const WaterVolumeBox* box = Box();
    for (int i = 0; box && i < box->AdjacentCount(); ++i)
    {
        const WaterController* controller = box->AdjacentController(i);
        if (controller && controller->IsRendered())
            return false;
    }
    for (const WaterPlane* plane : m_apPlane)
        if (plane && plane->m_iMorph)
            return false;
    return true;
}

void WaterController::DestroyAllPlanes()
{
    // Each plane is cleaned up before it is deleted; both flags are cleared so the next
    // StartRendering(true) builds the planes again.
    if (IsConstructed())
        for (WaterPlane*& plane : m_apPlane)
        {
            if (!plane)
                continue;
            plane->Cleanup();
            delete plane;
            plane = nullptr;
        }
    ClearState(WC_CONSTRUCTED | WC_RENDERED);
}

bool WaterController::Collide(RayCollisionContext& ctx)
{
    if (!TestState(WC_CONSTRUCTED | WC_RENDERED))
        return false;
    // An ANY_HIT query ends at the first plane hit; otherwise every plane is tested.
    const bool firstHit = (ctx.m_dwFlags & CollisionContext::ANY_HIT) != 0;
    bool hit = false;
    for (WaterPlane* plane : m_apPlane)
    {
        if (!plane || !plane->Collide(ctx))
            continue;
        if (firstHit)
            return true;
        hit = true;
    }
    return hit;
}

void WaterController::Morph(VolumeBoxMorph* pMorph)
{
    // Each pass walks the whole list before the next starts, so every plane finishes pass k before
    // any plane begins pass k + 1.
    for (u8 pass = 0; pass < kMorphPasses; ++pass)
        for (MorphWaterPlane* entry = pMorph->m_pWaterPlanes; entry; entry = entry->m_pNext)
        {
            const bool primary = (entry->m_dwFlags & MorphWaterPlane::MORPH_PRIMARY) != 0;
            if (entry->m_pPlane && (pass != 0 || primary))
                entry->m_pPlane->Morph(pass, primary);
        }
}

void WaterController::EndMorph(VolumeBoxMorph* pMorph)
{
    // Each entry is unlinked from the head before it is deleted, leaving the list empty; the
    // plane's morph count drops only from above zero, and at zero IsSafeToDestroyAllPlanes no
    // longer holds the plane back.
    while (MorphWaterPlane* entry = pMorph->m_pWaterPlanes)
    {
        pMorph->m_pWaterPlanes = entry->m_pNext;
        if (entry->m_pPlane && entry->m_pPlane->m_iMorph)
            --entry->m_pPlane->m_iMorph;
        delete entry;
    }
}
