#pragma once
// Footings and connectors of secondary physics. A footing is a point the simulation follows: a
// particle's rest place on its bone, a particle itself, a vertex of the model, a point on a bone
// or a fixed world point. A connector binds a particle to something: connectors chain through
// m_iNext, and a chain that reaches an anchor holds the particle on the anchor's footing. The
// rules run inside a controller step and read the running controller's data, matrices and state.

#include "Common/base/Flags.h"
#include "Common/math/Vector.h"

class Archive;
class SecondaryData;

class SecondaryFooting : public Flags8
{
public:
    enum Kind : u8
    {
        PARTICLE_STATIC = 0,  // the rest place of a particle on its bone
        PARTICLE_DYNAMIC = 1, // a particle's simulated position
        VERT = 2,             // a model vertex
        LOCAL = 3,            // a point on a bone
        WORLD = 4,            // a fixed world point
        KIND_COUNT = 5,
    };
    static constexpr u8 KIND_MASK = 0x07;

    // An empty footing of a defined kind with its flag byte set to the kind; null for any other.
    static SecondaryFooting* CreateSecondaryFooting(u8 kind);
    // A footing record after its kind byte, both ways: the kind byte, then the footing. Reading
    // makes the footing (pFooting null before); an undefined kind is refused (reported, the
    // archive failed, false).
    static bool SerializeWithKind(Archive& ar, SecondaryFooting*& pFooting);

    virtual const Vector3& GetPosition() const = 0;
    virtual u32 GetSizeof(bool bDeep) const = 0;
    virtual void NotifySimStart() {}
    // Moves the position the fraction t of the way to the target.
    virtual void NotifyMicroStart(float /*t*/) {}
    virtual void NotifyReset() {}
    virtual void NotifyResequenceParticle(u16 /*from*/, u16 /*to*/, bool /*bSwap*/) {}
    virtual bool FindParticle(u16 /*particle*/) const { return false; }
    virtual void Serialize(Archive& ar);
    virtual ~SecondaryFooting() = default;
    // The indices the footing stores lie inside data's arrays.
    virtual bool IndicesValid(const SecondaryData& /*data*/) const { return true; }

    u8 GetKind() const { return TestFlags(KIND_MASK); }
};

// Kinds with a target that the position approaches in each micro-step and takes on a reset.
class SecondaryFootingTargeted : public SecondaryFooting
{
public:
    const Vector3& GetPosition() const override { return m_vPosition; }
    void NotifySimStart() override { m_vTarget = Target(); }
    void NotifyMicroStart(float t) override;
    void NotifyReset() override;

    Vector3 m_vPosition = Vector3::Zero;
    Vector3 m_vTarget = Vector3::Zero;

protected:
    virtual Vector3 Target() const = 0;
};

// The kinds standing on a particle.
template <class Base>
class SecondaryFootingOnParticle : public Base
{
public:
    void NotifyResequenceParticle(u16 from, u16 to, bool bSwap) override;
    bool FindParticle(u16 particle) const override { return particle == m_iParticle; }
    void Serialize(Archive& ar) override;
    bool IndicesValid(const SecondaryData& data) const override;

    u16 m_iParticle = 0xFFFF;
};

// The rest place of a particle on its bone.
class SecondaryFootingParticleStatic : public SecondaryFootingOnParticle<SecondaryFootingTargeted>
{
public:
    u32 GetSizeof(bool) const override { return sizeof(*this); }

protected:
    Vector3 Target() const override;
};

// A particle's simulated position, taken at each micro-step.
class SecondaryFootingParticleDynamic : public SecondaryFootingOnParticle<SecondaryFooting>
{
public:
    const Vector3& GetPosition() const override { return m_vPosition; }
    u32 GetSizeof(bool) const override { return sizeof(*this); }
    void NotifyMicroStart(float t) override;
    void NotifyReset() override { NotifyMicroStart(0.0f); }

    Vector3 m_vPosition = Vector3::Zero;
};

// Follows a vertex of the last prepared model instance (the shared deformed-vertex buffer).
class SecondaryFootingVert : public SecondaryFootingTargeted
{
public:
    u32 GetSizeof(bool) const override { return sizeof(*this); }
    void Serialize(Archive& ar) override;
    bool IndicesValid(const SecondaryData& data) const override;

    u16 m_iVert = 0;

protected:
    Vector3 Target() const override;
};

class SecondaryFootingLocal : public SecondaryFootingTargeted
{
public:
    u32 GetSizeof(bool) const override { return sizeof(*this); }
    void Serialize(Archive& ar) override;
    bool IndicesValid(const SecondaryData& data) const override;

    u8 m_iMatrix = 0;
    Vector3 m_vOffset = Vector3::Zero; // in the space of matrix m_iMatrix

protected:
    Vector3 Target() const override;
};

class SecondaryFootingWorld : public SecondaryFooting
{
public:
    const Vector3& GetPosition() const override { return m_vPosition; }
    u32 GetSizeof(bool) const override { return sizeof(*this); }
    void Serialize(Archive& ar) override;

    Vector3 m_vPosition = Vector3::Zero;
};

class SecondaryConnector : public Flags8
{
public:
    enum Kind : u8
    {
        ANCHOR = 0,
        FORCE = 1,
        KIND_COUNT = 2,
    };
    static constexpr u8 KIND_MASK = 0x0F;
    static constexpr u8 CONNECTOR_INVALID_INDEX = 0xFF;

    // An empty connector of a defined kind (particle and next invalid); null for any other kind.
    static SecondaryConnector* Create(u8 kind);

    virtual ~SecondaryConnector() = default;
    virtual void NotifyResequenceParticle(u16 from, u16 to, bool bSwap);
    virtual int GetPriority() const { return 127; }
    virtual u32 GetSizeof(bool bDeep) const = 0;
    virtual void NotifySimStart() {}
    virtual void NotifyMicroStart(float /*t*/) {}
    virtual void NotifyReset() {}
    virtual Vector3 ResetPosition(const Vector3& p) { return UpdatePosition(p); }
    // Each hands the value down the chain; the end of the chain returns it unchanged.
    virtual Vector3 UpdateForce(const Vector3& f);
    virtual Vector3 UpdateVelocity(const Vector3& v);
    virtual Vector3 UpdatePosition(const Vector3& p);
    virtual bool IsFixed() const = 0;
    // The record after the kind byte; false when refused (reported, the archive failed).
    virtual bool Serialize(Archive& ar);
    // The particle, the next connector and any footing lie inside data's arrays.
    virtual bool IndicesValid(const SecondaryData& data) const;

    u8 GetKind() const { return TestFlags(KIND_MASK); }
    u16 GetParticle() const { return m_iParticle; }
    u8 GetNext() const { return m_iNext; }

    u16 m_iParticle = 0xFFFF;
    u8 m_iNext = CONNECTOR_INVALID_INDEX;

private:
    // The next connector of the chain in the running controller's data, or null.
    SecondaryConnector* Next() const;
};

// Holds its particle on its footing with no velocity.
class SecondaryConnectorAnchor : public SecondaryConnector
{
public:
    ~SecondaryConnectorAnchor() override;
    int GetPriority() const override { return 1; }
    u32 GetSizeof(bool bDeep) const override;
    void NotifySimStart() override;
    void NotifyMicroStart(float t) override;
    void NotifyReset() override;
    void NotifyResequenceParticle(u16 from, u16 to, bool bSwap) override;
    Vector3 UpdateVelocity(const Vector3&) override { return Vector3::Zero; }
    Vector3 UpdatePosition(const Vector3&) override;
    bool IsFixed() const override { return true; }
    bool Serialize(Archive& ar) override;
    bool IndicesValid(const SecondaryData& data) const override;

    SecondaryFooting* m_pFooting = nullptr; // owned
};

// Force connectors are not implemented: reading one reports it and keeps its particle and next index.
class SecondaryConnectorForce : public SecondaryConnector
{
public:
    u32 GetSizeof(bool) const override { return sizeof(*this); }
    bool IsFixed() const override { return false; }
    bool Serialize(Archive& ar) override;
};
