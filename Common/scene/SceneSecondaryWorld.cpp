// The scene's answer to what secondary physics needs of its owner's world.

#include "Common/anim/AnimObject.h"
#include "Common/geometry/SecondaryController.h"
#include "Common/geometry/SecondaryWorld.h"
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

    // The force fields are those of effector particle emitters, which do not exist yet: no
    // emitter acts on the owner.
    Vector3 ForceField(AnimObject&, const Vector3&) override { return Vector3::Zero; }
};

SceneSecondaryWorld sWorld;
struct Installer
{
    Installer() { SecondaryWorld::Install(&sWorld); }
} sInstaller;
} // namespace
