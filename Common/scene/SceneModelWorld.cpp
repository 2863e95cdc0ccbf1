// The scene's answer to what drawing a model needs of its owner's world.

#include "Common/geometry/GeometryModelWorld.h"
#include "Common/scene/EmitterHooks.h"
#include "Common/scene/Entity.h"
#include "Common/scene/Scene.h"
#include "Common/scene/ShadowVolume.h"

namespace
{
class SceneModelWorld : public GeometryModelWorld
{
public:
    // Owners that are scene entities placed in the scene graph receive the projected shadows of
    // their scene, their own excepted, while objects receive shadows at all.
    void ReceiveShadows(AnimObject& owner) override
    {
        auto* entity = dynamic_cast<Entity*>(&owner);
        if (!g_bShadowsOnEntities || !entity || !entity->m_pSceneGraphNode)
            return;
        if (auto* scene = dynamic_cast<Scene*>(entity->GetScene().Ptr()))
            scene->EnableShadows(entity->m_Bounds, Handle<BaseTarget>(entity));
    }
    // A particle emitter the owner carries may spawn from the mesh just drawn.
    void LateSpawn(MeshGeometry& mesh) override { EmitterHooks::LateSpawn(mesh); }
};

SceneModelWorld sWorld;
struct Installer
{
    Installer()
    {
        GeometryModelWorld::Install(&sWorld);
        // An owner's own answer: actors are under water in their underwater states.
        GeometryModelWorld::InstallUnderwaterTest([](const AnimObject& owner) { return owner.IsUnderwater(); });
    }
} sInstaller;
} // namespace
