#pragma once
// Collision shapes of secondary physics: spheres, capsules (a cylinder with hemispherical ends)
// and discs of a plane, placed by their footings. A shape finds the particles near it, pushes
// them out (expulsion, with COLLISION_EXPEL) and repels those in a band around it (repulsion).
// Radius and margin scale with the owner; a plane's disc radius does not. The rules run inside
// a controller step and read the running controller's scale.

#include "Common/base/Flags.h"
#include "Common/math/Vector.h"
#include "Common/object/Name.h"

class Archive;
class SecondaryData;
class SecondaryFooting;

class SecondaryCollision : public Flags8, public Name
{
public:
    enum Kind : u8
    {
        SPHERE = 0,
        CYLINDER = 1,
        PLANE = 2,
        KIND_COUNT = 3,
    };
    static constexpr u8 KIND_MASK = 0x0F;
    static constexpr u8 COLLISION_EXPEL = 0x40; // pushes particles out
    static constexpr int kMaxFootings = 2;

    // An empty shape of a defined kind with its defaults (COLLISION_EXPEL set, no footings); null
    // for any other kind.
    static SecondaryCollision* Create(u8 kind);

    SecondaryCollision(const SecondaryCollision&) = delete;
    SecondaryCollision& operator=(const SecondaryCollision&) = delete;
    // Deletes the footings.
    virtual ~SecondaryCollision();
    virtual u32 GetSizeof(bool bDeep) const;
    // The displacement that moves a particle at pos out of the shape; true on a hit.
    virtual bool CalcExpulsion(const Vector3& pos, Vector3& out);
    // The force on a particle at pos inside the repulsion band; true on a hit.
    virtual bool CalcRepulsion(const Vector3& pos, Vector3& out);
    // Whether pos lies inside the shape or its band.
    virtual bool Contain(const Vector3& pos);
    virtual void NotifySimStart();
    virtual void NotifyMicroStart(float t);
    virtual void NotifyReset();
    virtual void NotifyResequenceParticle(u16 from, u16 to, bool bSwap);
    // Whether pos lies within range of the shape: on a hit, dist is how far it lies from the
    // surface point found and dir the unit direction to push along.
    virtual bool CalcTrajectory(const Vector3& pos, f32 range, f32& dist, Vector3& dir) = 0;
    SecondaryFooting* GetFooting(u8 i) const { return m_pFooting[i]; }
    void SetFooting(u8 i, SecondaryFooting* pFooting) { m_pFooting[i] = pFooting; }
    // True with the index of the first footing that holds the particle.
    bool FindParticleFootingIndex(u16 particle, u8& index) const;
    virtual u8 GetNumFooting() const = 0;
    // The record after the kind byte; false when refused (reported, the archive failed).
    virtual bool Serialize(Archive& ar);
    // Every footing is present and its indices lie inside data's arrays.
    bool IndicesValid(const SecondaryData& data) const;

    u8 GetKind() const { return TestFlags(KIND_MASK); }

    f32 m_fStrength = 20.0f; // repulsion strength
    f32 m_fRadius = 10.0f;
    f32 m_fMargin = 5.0f;    // thickness of the repulsion band
    SecondaryFooting* m_pFooting[kMaxFootings] = {nullptr, nullptr}; // owned, GetNumFooting used

protected:
    SecondaryCollision();
    // Scaled radius, scaled margin and the expulsion's extra push into the band.
    f32 Radius() const;
    f32 Margin() const;
    f32 ExpulsionExtra() const;
    // As the sphere around c: a point exactly at c is pushed along the shape's last direction of
    // this step, else +Z.
    bool SphereTrajectory(const Vector3& c, const Vector3& pos, f32 range, f32& dist, Vector3& dir);

    Vector3 m_vLastDirection = Vector3::Zero; // the last push direction of the running step
};

class SecondaryCollisionSphere : public SecondaryCollision
{
public:
    bool CalcTrajectory(const Vector3& pos, f32 range, f32& dist, Vector3& dir) override;
    u8 GetNumFooting() const override { return 1; }
};

// A capsule around the segment from footing 0 to footing 1.
class SecondaryCollisionCylinder : public SecondaryCollision
{
public:
    bool CalcTrajectory(const Vector3& pos, f32 range, f32& dist, Vector3& dir) override;
    u8 GetNumFooting() const override { return 2; }
};

// A disc of radius m_fRadius around footing 0 facing footing 1; it pushes along its normal.
class SecondaryCollisionPlane : public SecondaryCollision
{
public:
    u32 GetSizeof(bool bDeep) const override;
    bool CalcExpulsion(const Vector3& pos, Vector3& out) override;
    bool CalcRepulsion(const Vector3& pos, Vector3& out) override;
    bool Contain(const Vector3& pos) override;
    void NotifyMicroStart(float t) override;
    bool CalcTrajectory(const Vector3& pos, f32 range, f32& dist, Vector3& dir) override;
    u8 GetNumFooting() const override { return 2; }

    bool m_bValid = false;
    Vector3 m_vNormal = Vector3::Zero;
    f32 m_fDistance = 0.0f;
};
