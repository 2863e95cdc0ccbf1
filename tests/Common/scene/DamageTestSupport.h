#pragma once
// A small fight for the damage tests, in a scene of one sub-scene and one root.
//
// Skeleton 0, the fighter: bone 0 the body (group 0) at the origin, bone 1 the left fist
// (group 1) one unit along +x, bone 2 the right fist (group 2) one unit along -x, bone 3 the left
// knuckles (group 1) half a unit past bone 1. Bones 1 and 2 mirror each other. Each bone carries a
// model of a 0.2 cube's bounds on it, so the left fist's group box spans x 0.9 to 1.6 around a
// fighter at the origin. Its animation 0 holds the damage events a test gives it.
//
// Skeleton 1, the dummy: bones 0 to 2 (groups 0 to 2) all at its origin, and one model on bone 0:
// a small square in the plane x = 0 of two faces, in mesh set 0 bound to bone 0 alone, in mesh
// set 1 with corners on bones 0 and 1.

#include <vector>

#include "Common/anim/Animation.h"
#include "Common/effects/CollisionEffects.h"
#include "Common/effects/ContainContext.h"
#include "Common/effects/MaterialEffect.h"
#include "Common/object/VarController.h"
#include "Common/object/VarTypes.h"
#include "Common/scene/Damage.h"
#include "tests/Common/scene/EntityTestSupport.h"
#include "tests/Common/scene/SceneWorldSupport.h"

namespace damagetest
{
constexpr int kFighter = 0;
constexpr int kDummy = 1;
constexpr f32 kFistReach = 1.25f; // x of the centre of a fighter's left-fist box

// A contact-effects table that keeps every context it is handed and gives each contact a state.
class TestEffects : public CollisionEffects
{
public:
    TestEffects() { ++sm_nLive; }
    ~TestEffects() override { --sm_nLive; }
    static inline int sm_nLive = 0;
};

class RecordingEffectTable : public MaterialEffect
{
public:
    static inline const Class StaticClass = TestClass(2951, "RecordingEffectTable", CLASSOF(MaterialEffect));
    const Class* DynamicClass() const override { return &StaticClass; }

    CollisionEffects* RunCollision(MaterialEffectContext& ctx, CollisionEffects* pRunning) override
    {
        m_aRuns.push_back(ctx);
        m_apHanded.push_back(pRunning);
        return pRunning ? pRunning : new TestEffects;
    }

    std::vector<MaterialEffectContext> m_aRuns;
    std::vector<CollisionEffects*> m_apHanded; // the running state each run was handed
};

// Level geometry inside a box: answers a query meeting the box with one triangle of no object,
// as polygon geometry does.
class Wall : public BaseObject
{
public:
    static inline const Class StaticClass = TestClass(2952, "Wall", CLASSOF(BaseObject));
    const Class* DynamicClass() const override { return &StaticClass; }

    AxisAlignedBoundingBox CalculateBounds() override { return m_Box; }
    bool Contain(ContainContext& ctx) override
    {
        if (!ctx.m_Box.Intersect(m_Box))
            return false;
        CollisionFace* f = ctx.m_aFaces.Append();
        f->m_nKind = CollisionFace::KIND_POLYGON;
        f->m_aVertex[0] = m_Box.m_vecMin;
        f->m_aVertex[1] = m_Box.m_vecMax;
        f->m_aVertex[2] = m_Box.Center();
        f->m_MaterialState = m_Materials;
        return true;
    }

    AxisAlignedBoundingBox m_Box{};
    MaterialState m_Materials;
};

// A model with the bounds of a cube of half size h on the bone, and one face inside it.
inline RecordingModel* CubeModel(s16 nBone, f32 h)
{
    RecordingModel* p = BuildModel({{-h, -h, -h}, {h, h, h}, {h, -h, 0}}, {{0, 1, 2}}, {TestMaterial(true)}, {1});
    p->GeometryBounds[0].m_dwBone = u32(nBone);
    return p;
}

// The dummy's square: corners 0 to 3 at y, z = (-s, -s), (s, -s), (s, s), (-s, s); faces 0 1 2
// and 0 2 3.
inline RecordingModel* SquareModel(const std::vector<u8>& anVertexBone)
{
    constexpr f32 s = 0.05f;
    RecordingModel* p = BuildModel({{0, -s, -s}, {0, s, -s}, {0, s, s}, {0, -s, s}}, {{0, 1, 2}, {0, 2, 3}},
                                   {TestMaterial(true)}, {2});
    p->VertexBones.Allocate(int(anVertexBone.size()));
    for (size_t i = 0; i < anVertexBone.size(); ++i)
        p->VertexBones[int(i)] = anVertexBone[i];
    return p;
}

inline void ShowAtEveryLevel(MeshDescriptor& desc, RecordingModel* pModel)
{
    for (ResourceHandle& h : desc.ahGeometryModel)
        h = ResourceHandle(pModel);
}

inline BoneGroup MakeBoneGroup(u16 nEffect, s16 nParentBone)
{
    BoneGroup group;
    group.m_MaterialEffect = nEffect;
    group.m_nParentBone = nParentBone;
    return group;
}

inline void FillBones(Skeleton& s, const std::vector<Bone>& bones, const std::vector<Vector3>& offsets)
{
    s.Bones.Allocate(int(bones.size()));
    s.BoneSets.Allocate(1);
    s.BoneSets[0].Poses.Allocate(int(bones.size()));
    for (size_t i = 0; i < bones.size(); ++i)
    {
        s.Bones[int(i)] = bones[i];
        s.BoneSets[0].Poses[int(i)] = Pose(offsets[i], Quat::I);
    }
    s.m_aBoneGroup.Allocate(3);
    for (s16 g = 0; g < 3; ++g)
        s.m_aBoneGroup[g] = MakeBoneGroup(u16(g), g);
}

// A damage event of the fighter's animation.
struct Strike
{
    f32 m_fStart = 1.0f;
    f32 m_fEnd = 2.0f;
    f32 m_fAmount = 10.0f;
    s16 m_nBoneGroup = 1;
    u8 m_nStrike = 0;
    u16 m_nSkeleton = DamageEvent::kNoSkeleton;
    s16 m_nBone = -1;
    u32 m_dwKind = 0x105;
    u32 m_dwReducedKind = 0x7;
    u16 m_wSides = DamageEvent::SideA;
};

class DamageWorld
{
public:
    DamageWorld()
    {
        m_World.AddRoot(m_World.AddSubScene(), Box3(-50, -50, -50, 50, 50, 50));
        Skeletons.Resize(2);
        Skeleton& f = Skeletons[kFighter];
        FillBones(f,
                  {Bone{0, -1, -1, -1, 0, 0, Flags16(0), 0}, Bone{1, 0, -1, -1, 2, 1, Flags16(0), 1},
                   Bone{2, 0, -1, -1, 1, 1, Flags16(0), 2}, Bone{3, 1, -1, -1, 3, 2, Flags16(0), 1}},
                  {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0.5f, 0, 0)});
        f.MeshSets.Allocate(1);
        f.MeshSets[0].MeshDescriptors.Allocate(4);
        for (s16 b = 0; b < 4; ++b)
        {
            f.MeshSets[0].MeshDescriptors[b].mBone = b;
            ShowAtEveryLevel(f.MeshSets[0].MeshDescriptors[b], CubeModel(b, 0.1f));
        }
        Skeleton& d = Skeletons[kDummy];
        FillBones(d,
                  {Bone{0, -1, -1, -1, 0, 0, Flags16(0), 0}, Bone{1, 0, -1, -1, 1, 1, Flags16(0), 1},
                   Bone{2, 0, -1, -1, 2, 1, Flags16(0), 2}},
                  {Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 0)});
        // Mesh set 1: the square's first and last corners on bone 0, the others on bone 1.
        d.MeshSets.Allocate(2);
        for (int m = 0; m < 2; ++m)
        {
            d.MeshSets[m].MeshDescriptors.Allocate(1);
            ShowAtEveryLevel(d.MeshSets[m].MeshDescriptors[0], SquareModel(m ? std::vector<u8>{0, 1, 1, 0} : std::vector<u8>{}));
        }
        for (Skeleton* s : {&f, &d})
        {
            // Damage sets 0 and 1: factor 1 in and out; effect set 0: effect classes 10 + group.
            s->m_aDamageSet.Allocate(2);
            s->m_aDamageSet[0].m_aGroupDamage.Allocate(3);
            s->m_aDamageSet[1].m_aGroupDamage.Allocate(3);
            s->m_aMaterialEffectSet.Allocate(1);
            s->m_aMaterialEffectSet[0].m_aEffect.Allocate(3);
            for (int g = 0; g < 3; ++g)
                s->m_aMaterialEffectSet[0].m_aEffect[g] = 10 + g;
        }
        m_pTable->m_Flags.SetFlags(Resource::Dynamic);
        m_hSavedTable = MaterialEffect::sm_hMaterialEffect;
        MaterialEffect::sm_hMaterialEffect = ResourceHandle(m_pTable);
    }
    ~DamageWorld()
    {
        for (Handle<Entity>& h : m_aEntities)
            h->Destroy();
        m_aEntities.clear();
        MaterialEffect::sm_hMaterialEffect = m_hSavedTable;
        Skeletons.Free();
    }

    // The fighter's animations (one unless asked), each with these damage events in the order
    // given.
    void Animate(const std::vector<Strike>& strikes, int nAnimations = 1)
    {
        Skeletons[kFighter].Animations.Allocate(nAnimations);
        for (int n = 0; n < nAnimations; ++n)
            Skeletons[kFighter].Animations[n] = ResourceHandle(MakeAnimation(strikes));
    }
    static Animation* MakeAnimation(const std::vector<Strike>& strikes)
    {
        auto* a = new Animation;
        a->m_Flags.SetFlags(Resource::Dynamic);
        a->mDuration = 3.0f;
        a->m_apEvent.Allocate(int(strikes.size()));
        for (size_t i = 0; i < strikes.size(); ++i)
        {
            const Strike& s = strikes[i];
            auto* e = new DamageEvent;
            e->m_fTime = s.m_fStart;
            e->m_fEndTime = s.m_fEnd;
            e->m_fAmount = s.m_fAmount;
            e->m_nBoneGroup = s.m_nBoneGroup;
            e->m_nExtra = s.m_nStrike;
            e->m_nSkeleton = s.m_nSkeleton;
            e->m_nBone = s.m_nBone;
            e->m_dwValue1 = s.m_dwKind;
            e->m_dwValue2 = s.m_dwReducedKind;
            e->m_SideFlags = Flags16(s.m_wSides);
            a->m_apEvent[int(i)] = e;
        }
        return a;
    }

    // An entity of the class and skeleton at x along the x axis, in the scene, with damage set 0
    // and effect set 0.
    Handle<Entity> Place(u32 dwClass, int nSkeleton, f32 x)
    {
        Handle<Entity> h;
        h = BaseObject::Create(dwClass);
        return Place(h, nSkeleton, x);
    }
    Handle<Entity> Place(Handle<Entity> h, int nSkeleton, f32 x)
    {
        h->mSkel = u16(nSkeleton);
        h->m_nDamageSet = 0;
        h->m_iMaterialEffectSet = 0;
        h->SetTransform(Pose(Vector3(x, 0, 0), Quat::I), false);
        h->AddToScene(m_World.m_hScene, 0);
        m_aEntities.push_back(h);
        return h;
    }
    Handle<Entity> Fighter(f32 x = 0.0f) { return Place(CLASS_ENTITY, kFighter, x); }
    // A dummy at the fighter's left-fist reach (plus dx), with the health variables given
    // (negative: absent).
    Handle<Entity> Dummy(f32 fHealth = 100.0f, f32 fMax = -1.0f, f32 dx = 0.0f)
    {
        Handle<Entity> h = Place(CLASS_ENTITY, kDummy, kFistReach + dx);
        GiveVars(*h, {{0, fHealth}, {18, fMax}});
        return h;
    }
    Wall& AddWall(const AxisAlignedBoundingBox& box)
    {
        Handle<Wall> h = BaseObject::Construct<Wall>();
        h->m_Box = box;
        h->AddToScene(m_World.m_hScene, 0);
        m_World.m_objects.push_back(h);
        return *h;
    }

    // Float variables of the object; negative values are left out.
    static void GiveVars(ControlledObject& o, std::initializer_list<std::pair<s16, f32>> vars)
    {
        Handle<BaseController> made = BaseController::Create(CLASS_VAR_CONTROLLER);
        auto* c = static_cast<VarController*>(made.Ptr());
        c->Init(Handle<ControlledObject>(&o));
        int n = 0;
        for (const auto& v : vars)
            n += v.second >= 0.0f ? 1 : 0;
        c->m_aVars.Allocate(n);
        int i = 0;
        for (const auto& v : vars)
            if (v.second >= 0.0f)
                c->m_aVars[i++] = {v.first, new VarFloat(v.second)};
    }
    static f32 Var(ControlledObject& o, int id)
    {
        f32 f = -1.0f;
        o.GetVarFloat(id, f);
        return f;
    }
    // The fighter's major animation (0 unless given) at time t, then its damage step.
    static void Step(Entity& e, f32 t, u16 flags = 0, s16 nAnim = 0)
    {
        e.mMajorAnim = AnimContext{t, nAnim, Flags16(flags)};
        e.ProcessDamageEvents();
    }
    static int Count(const Damage* p)
    {
        int n = 0;
        for (; p; p = p->m_pNext)
            ++n;
        return n;
    }
    static int Count(const DamageID* p)
    {
        int n = 0;
        for (; p; p = p->m_pNext)
            ++n;
        return n;
    }

    World m_World;
    RecordingEffectTable* m_pTable = new RecordingEffectTable;
    ResourceHandle m_hSavedTable;
    std::vector<Handle<Entity>> m_aEntities;
};
}
