// What lights and the Lighter ask of the scene they are placed in: the light chains of the
// scene-graph roots and the flare and shadow rays. The renderer stands below the scene, so the
// scene installs these when the program starts.

#include "Common/effects/RayCollisionContext.h"
#include "Common/render/Light.h"
#include "Common/render/Lighter.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneGraphRoot.h"

namespace
{
constexpr u32 kAnyRoot = 0xFFFFFFFF;
// Query flags of the shadow rays: stop at the first hit (0x1), skip animated objects unless
// marked (0x40000); a light's own rays and the per-vertex rays differ in 0x200.
constexpr u32 kShadowRayFlags = 0x40081;
constexpr u32 kVertexShadowRayFlags = 0x40281;

Scene* SceneOf(const Handle<SceneBase>& scene)
{
    return scene.IsValid() && scene->IsA(CLASSOF(Scene)) ? static_cast<Scene*>(scene.Ptr()) : nullptr;
}

SceneGraphRoot* RootOf(Light& light, u32 rootID)
{
    Scene* scene = SceneOf(light.GetScene());
    return scene ? scene->GetRoot(rootID) : nullptr;
}

// A ray through every root of the scene, objects included.
bool Blocked(const Scene* scene, const Vector3& start, const Vector3& ray, u32 flags)
{
    if (!scene)
        return false;
    RayCollisionContext ctx;
    ctx.m_Ray.Start = start;
    ctx.m_Ray.Delta = ray;
    ctx.m_dwFlags = flags;
    ctx.SetupContext(true);
    ctx.CollideAllObjects();
    return scene->CollideRoot(ctx, kAnyRoot, false);
}

class SceneLightLinks : public LightSceneLinks
{
public:
    void AddToRoot(Light& light) const override
    {
        if (SceneGraphRoot* root = RootOf(light, u32(light.SceneRootID())))
            root->AddLight(Handle<Light>(&light));
    }

    void DelFromRoot(Light& light, u32 rootID) const override
    {
        if (SceneGraphRoot* root = RootOf(light, rootID))
            root->DelLight(Handle<Light>(&light));
    }

    bool FlareBlocked(Light& light, const Vector3& to) const override
    {
        Scene* scene = SceneOf(light.GetScene());
        if (!scene)
            return false;
        RayCollisionContext ctx;
        ctx.m_Ray.Start = light.Position();
        ctx.m_Ray.Delta = to - ctx.m_Ray.Start;
        ctx.SetupContext(true);
        ctx.m_dwFlags |= CollisionContext::ANY_HIT;
        ctx.CollideAllObjects();
        return scene->Collide(ctx, Handle<BaseObject>(&light));
    }

    bool ShadowBlocked(Light& light, const Vector3& start, const Vector3& ray) const override
    {
        return Blocked(SceneOf(light.GetScene()), start, ray, kShadowRayFlags);
    }
};

bool VertexShadowRay(const Vector3& start, const Vector3& ray)
{
    return Blocked(SceneOf(Lighter::LightSetupScene()), start, ray, kVertexShadowRayFlags);
}

const SceneLightLinks s_Links;

struct Installer
{
    Installer()
    {
        LightSceneLinks::Install(&s_Links);
        Lighter::sm_pfnShadowRay = VertexShadowRay;
    }
};
const Installer s_Installer;
}
