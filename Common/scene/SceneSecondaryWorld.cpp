// The scene's answer to what secondary physics needs of its owner's world.

#include "Common/anim/AnimObject.h"
#include "Common/geometry/SecondaryController.h"
#include "Common/geometry/SecondaryWorld.h"
#include "Common/scene/ForceSources.h"
#include "Common/scene/Scene.h"

namespace
{
Scene* OwnerScene(const AnimObject& owner)
{
    return dynamic_cast<Scene*>(owner.GetScene().Ptr());
}

class SceneSecondaryWorld : public SecondaryWorld
{
public:
    u32 Frame(const AnimObject& owner) override
    {
        const Scene* scene = OwnerScene(owner);
        return scene ? scene->m_nFrame : 0;
    }

    // Outside a scene: the shortest step.
    f32 SettleStep(const AnimObject& owner) override
    {
        const Scene* scene = OwnerScene(owner);
        return scene ? scene->m_fMicrostepInterval * scene->m_fPlaybackSpeed : SecondaryController::MIN_TIMESTEP;
    }

    // The force and displacement of the particle emitters' force fields around the owner, of
    // the water's types while it is under water or at the surface, else of the air's.
    Vector3 ForceField(AnimObject& owner, const Vector3& centre) override
    {
        Handle<Scene> scene;
        scene = owner.GetScene();
        ForceSources::Gather(scene, owner.m_Bounds);
        const bool bWater = owner.IsUnderwater() || owner.IsSurfaceWater();
        const u32 mask = bWater ? ForceSources::sm_Masks.m_dwWater : ForceSources::sm_Masks.m_dwAir;
        Vector3 force = Vector3::Zero, displacement = Vector3::Zero;
        ForceSources::Total(mask, centre, 1.0f, true, force, displacement);
        return force + displacement;
    }
};

SceneSecondaryWorld sWorld;
struct Installer
{
    Installer() { SecondaryWorld::Install(&sWorld); }
} sInstaller;
} // namespace
