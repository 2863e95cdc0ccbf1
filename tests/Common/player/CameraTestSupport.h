#pragma once
// Helpers of the camera update tests: a project with the camera skeleton, a scene holding a
// camera and its target, walls that stop rays and boxes, and answers for the followed actor.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>

#include "Common/actor/Actor.h"
#include "Common/anim/Skeleton.h"
#include "Common/effects/ContainContext.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/player/FollowedActor.h"
#include "Common/render/Transformer.h"
#include "Common/scene/Camera.h"
#include "Common/scene/Scene.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"
#include "tests/Common/object/ObjectTestSupport.h"
#include "tests/Common/scene/SceneWorldSupport.h"

namespace cameratest
{
constexpr f32 kPi = 3.14159265f;

// Positions about 100 units from the origin, in float arithmetic.
inline void ExpectNear(const Vector3& a, const Vector3& b, f32 tolerance = 1e-3f)
{
    mathtest::ExpectNear(a, b, tolerance);
}

inline AxisAlignedBoundingBox Bounds(const Vector3& lo, const Vector3& hi)
{
    return AxisAlignedBoundingBox{lo, hi};
}

// The same rotation (either sign).
inline void ExpectSameRotation(const Quat& a, const Quat& b)
{
    EXPECT_NEAR(std::fabs(a.DotProduct(b)), 1.0f, 1e-5f);
}

// A wall: a box that stops rays (its face toward -y or +y) and answers box queries with the faces
// of its bounds.
class Wall : public BaseObject
{
public:
    static inline const Class StaticClass = TestClass(2971, "Wall", CLASSOF(BaseObject));
    const Class* DynamicClass() const override { return &StaticClass; }

    AxisAlignedBoundingBox CalculateBounds() override { return m_Box; }
    bool Contain(ContainContext& ctx) override { return ContainBounds(ctx); }
    bool Collide(RayCollisionContext& ctx) override
    {
        const Vector3& lo = m_Box.m_vecMin;
        const Vector3& hi = m_Box.m_vecMax;
        bool bHit = false;
        for (const f32 y : {lo.y, hi.y})
        {
            const Vector3 a(lo.x, y, lo.z), b(hi.x, y, lo.z), c(hi.x, y, hi.z), d(lo.x, y, hi.z);
            CollisionFace* face = nullptr;
            // Both windings, so that either side stops the ray.
            for (const auto& t : {std::array{a, b, c}, std::array{a, c, d}, std::array{c, b, a}, std::array{d, c, a}})
                bHit = (ctx.*ctx.m_pfnTriTest)(t[0], t[1], t[2], &face) || bHit;
        }
        return bHit;
    }
    // Moves the wall and lets the scene re-file it.
    void MoveTo(const AxisAlignedBoundingBox& box)
    {
        m_Box = box;
        ForceValidate();
    }

    AxisAlignedBoundingBox m_Box;
};

// Scripted answers of the followed actor.
class FakeActor : public FollowedActor
{
public:
    FakeActor() : m_pPrevious(FollowedActor::Install(this)) {}
    ~FakeActor() override { FollowedActor::Install(m_pPrevious); }

    u32 MovementModeClassID(const Actor&) const override { return m_dwMovementMode; }
    const f32* CurrBlend(Actor&) const override { return m_bBlend ? m_afBlend : nullptr; }
    bool RunningTransition(const Actor&, Transition& out) const override
    {
        if (m_Transition)
            out = *m_Transition;
        return m_Transition.has_value();
    }
    bool GetCameraDir(Actor&, f32, const Vector3&, const Quat& previous, Quat& direction) const override
    {
        m_qPreviousAsked = previous;
        if (m_Direction)
            direction = *m_Direction;
        return m_Direction.has_value();
    }

    u32 m_dwMovementMode = 0;
    bool m_bBlend = true;
    f32 m_afBlend[2] = {0.0f, 0.0f};
    std::optional<Transition> m_Transition;
    std::optional<Quat> m_Direction;
    mutable Quat m_qPreviousAsked = Quat::I;

private:
    const FollowedActor* m_pPrevious;
};

// A scene with a camera in it (on the camera skeleton, when the project has it) and an actor as
// its target, and the camera tuning of the test.
class CameraScene : public testing::Test
{
protected:
    CameraScene()
    {
        m_SavedTuning = Camera::sm_Tuning;
        Camera::sm_Tuning = CameraTuning{0.0f, 0.0f, 100.0f, 0.0f, 1.0e6f};
        m_fSavedAspect = Transformer::windowAspect;
        Transformer::windowAspect = 1.0f;
        m_pSubScene = &m_World.AddSubScene();
        m_pRoot0 = &m_World.AddRoot(*m_pSubScene, Bounds(Vector3(-1000, -1000, -1000), Vector3(1000, 1000, 1000)));
    }
    ~CameraScene() override
    {
        for (Handle<BaseObject>& o : m_objects)
            if (!o->IsDestroyed())
                o->Destroy();
        if (!m_hCamera->IsDestroyed())
            m_hCamera->Destroy();
        Skeletons.Free();
        Camera::sm_Tuning = m_SavedTuning;
        Transformer::windowAspect = m_fSavedAspect;
        EXPECT_TRUE(m_dialogs.Quiet()) << m_dialogs.Texts().front();
    }

    // Skeleton 0: the camera skeleton; skeleton 1 another of two bones.
    static void FillCameraSkeletons()
    {
        ASSERT_TRUE(Skeletons.Resize(2));
        for (Skeleton& s : {std::ref(Skeletons[0]), std::ref(Skeletons[1])})
            ASSERT_TRUE(s.Bones.Allocate(2));
        Skeletons[0].m_dwClassID = Camera::kSkeletonClassID;
    }
    // The camera, made after the project, in the scene and active.
    void MakeCamera()
    {
        m_hCamera = BaseObject::Create(CLASS_CAMERA);
        m_hCamera->AddToScene(m_hScene, 0);
        m_hScene->SetActiveCamera(m_hCamera);
    }
    // An actor at the pose, in the scene.
    Handle<Actor> AddActor(const Pose& pose)
    {
        Handle<Actor> actor;
        actor = BaseObject::Create(CLASS_ACTOR);
        actor->SetTransform(pose, true);
        actor->AddToScene(m_hScene, 0);
        m_objects.push_back(actor);
        return actor;
    }
    // A wall with the bounds, in the scene under the root.
    Wall& AddWall(const AxisAlignedBoundingBox& box, u32 rootID = 0)
    {
        Handle<Wall> wall = BaseObject::Construct<Wall>();
        wall->m_Box = box;
        wall->AddToScene(m_hScene, rootID);
        m_objects.push_back(wall);
        return *wall;
    }
    // The camera's current pose: looking along -y at the point, zoom 100.
    void LookAlongMinusY(const Vector3& point, f32 zoom = 100.0f)
    {
        m_hCamera->m_CurPose = {Pose(point, Quat::I), zoom, 0.0f, 1.5707964f};
        m_hCamera->m_fClippedZoom = zoom;
        m_hCamera->RecomputeMatrices();
    }
    Vector3 Eye() { return m_hCamera->Matrices()[1].GetTranslation(); }

    DialogRecorder m_dialogs;
    World m_World;
    Handle<Scene>& m_hScene = m_World.m_hScene;
    SubScene* m_pSubScene;
    SceneGraphNode* m_pRoot0; // root 0, the whole world
    Handle<Camera> m_hCamera;
    std::vector<Handle<BaseObject>> m_objects;

private:
    CameraTuning m_SavedTuning;
    f32 m_fSavedAspect;
};
}
