#pragma once
// A secondary-physics controller on a one-bone animated owner, for the tests and benchmarks: the
// owner's root bone sits at its base position and its bounds centre where the caller puts it, and
// a world of the caller's choosing answers the frame counter, the settling step and the force field.

#include "Common/anim/AnimObject.h"
#include "Common/anim/Skeleton.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/geometry/SecondaryController.h"
#include "Common/geometry/SecondaryState.h"
#include "Common/geometry/SecondaryWorld.h"
#include "tests/Common/geometry/SecondaryTestSupport.h"

namespace sctest
{
// The descriptor of a class of the rig (not registered); the rig needs no test framework.
constexpr Class RigClass(u32 id, const char* name, const Class* base)
{
    return Class{id, name, "test class", 0, base, nullptr, nullptr, nullptr};
}

// The owner: any animated object.
class Wearer : public AnimObject
{
public:
    static inline const Class StaticClass = RigClass(2954, "Wearer", CLASSOF(AnimObject));
    const Class* DynamicClass() const override { return &StaticClass; }
};

class ClothModel : public GeometryModel
{
public:
    static inline const Class StaticClass = RigClass(2955, "ClothModel", CLASSOF(GeometryModel));
    const Class* DynamicClass() const override { return &StaticClass; }
};

class TestWorld : public SecondaryWorld
{
public:
    u32 Frame(const AnimObject&) override { return m_nFrame; }
    f32 SettleStep(const AnimObject&) override { return m_fSettle; }
    Vector3 ForceField(AnimObject&, const Vector3&) override { return m_vForce; }

    u32 m_nFrame = 0;
    f32 m_fSettle = 0.01f;
    Vector3 m_vForce = Vector3::Zero;
};

// Particle flags, short.
constexpr u8 kFixed = SecondaryParticle::PARTICLE_FIXED;
constexpr u8 kCollide = SecondaryParticle::PARTICLE_COLLIDE;
constexpr u8 kConnected = SecondaryParticle::PARTICLE_CONNECTED;
constexpr u8 kNone = SecondaryConnector::CONNECTOR_INVALID_INDEX;

class SecondaryRig
{
public:
    SecondaryRig()
    {
        m_pOldWorld = SecondaryWorld::Install(&m_World);
        Skeletons.Resize(1);
        Skeleton& s = Skeletons[0];
        s.Bones.Allocate(1);
        s.Bones[0] = Bone{0, -1, -1, -1, -1, 0, Flags16(0), -1};
        s.BoneSets.Allocate(1);
        s.BoneSets[0].Poses.Allocate(1);
        s.BoneSets[0].Poses[0] = Pose::I;
        m_hOwner->mSkel = 0;
        m_pModel = new ClothModel;
        m_pModel->m_Flags.SetFlags(Resource::Dynamic);
        m_hModel = ResourceHandle(m_pModel);
        MoveOwner(Vector3::Zero);
    }
    ~SecondaryRig()
    {
        m_hController = Handle<SecondaryController>();
        m_hOwner->Destroy();
        Skeletons.Free();
        SecondaryWorld::Install(m_pOldWorld);
        SecondaryController::sm_pCurController = nullptr;
    }
    SecondaryRig(const SecondaryRig&) = delete;
    SecondaryRig& operator=(const SecondaryRig&) = delete;

    // Reads the block for a model of nVerts vertices and binds a new controller on the owner to
    // it; false when either refuses.
    bool BindBlock(const SecondaryBlockBytes& block, int nVerts = 0)
    {
        if (!ReadSecondaryBlock(block.Build(), m_Data, nVerts))
            return false;
        m_Data.m_pGeometryModel = m_pModel;
        m_hController = BaseController::Construct<SecondaryController>();
        m_hController->SetOwner(Handle<ControlledObject>(m_hOwner.Ptr()), BaseController::kDefaultPriority);
        return m_hController->Create(&m_Data);
    }
    // The root bone and the bounds centre at p.
    void MoveOwner(const Vector3& p)
    {
        m_hOwner->SetBasePosition(p);
        m_hOwner->m_Bounds = {p, p};
    }
    // Resets at the owner's current place, as the first update does.
    void Reset()
    {
        m_hController->SetMatStack(m_hOwner->Matrices(), m_hOwner->MatrixCount());
        m_hController->RealReset();
    }

    SecondaryState& State() const { return *m_hController->GetState(); }
    Vector3& P(int i) const { return State().m_pPosition[i]; }
    Vector3& V(int i) const { return State().m_pVelocity[i]; }

    TestWorld m_World;
    SecondaryWorld* m_pOldWorld = nullptr;
    Handle<Wearer> m_hOwner = BaseObject::Construct<Wearer>();
    ClothModel* m_pModel = nullptr;
    ResourceHandle m_hModel;
    SecondaryData m_Data;
    Handle<SecondaryController> m_hController;
};

// A mesh record of the defaults over a block of particles.
inline SecondaryBlockBytes& PlainMesh(SecondaryBlockBytes& b, u16 flags, u16 first, u16 count, f32 mass = 0.005f)
{
    return b.Mesh(flags, first, count, 1, 1, {}, mass);
}
} // namespace sctest
