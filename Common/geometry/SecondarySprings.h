#pragma once
// Springs of secondary physics and the types they share. A spring type is a kind (its flag bits
// 0-3) with a stiffness; a spring names its type in its flag bits 0-6 and takes the type's kind:
// spanning springs pull two particles towards a scaled rest length, converging springs pull one
// particle to its rest place on its bone, separating springs limit the stretch between two
// particles by moving them. The rules run inside a controller step and read the running
// controller's data, matrices and scale.

#include "Common/base/Flags.h"
#include "Common/object/Name.h"

class Archive;
class SecondaryState;

class SecondarySpringType : public Flags8, public Name
{
public:
    enum Kind : u8
    {
        SPANNING = 0,
        CONVERGING = 1,
        SEPARATING = 2,
        KIND_COUNT = 3,
    };
    static constexpr u8 KIND_MASK = 0x0F;

    // An empty type of a defined kind with its defaults and its flag byte set to the kind; null
    // for any other kind.
    static SecondarySpringType* Create(u8 kind);
    // The particle indices a spring of the kind holds.
    static int GetNumParticle(int kind) { return kind == CONVERGING ? 1 : 2; }

    virtual ~SecondarySpringType() = default;
    // Forces add to the state's force buffer; constraints move positions.
    virtual bool IsForce() const = 0;
    virtual bool IsConstraint() const = 0;
    virtual void Serialize(Archive& ar);
    virtual u32 GetSizeof(bool bDeep) const = 0;

    u8 GetKind() const { return TestFlags(KIND_MASK); }

    f32 m_fStiffness = 1.0f;
};

// Spanning and converging types also carry a coefficient the simulation does not use.
class SecondarySpringTypeForce : public SecondarySpringType
{
public:
    bool IsForce() const override { return true; }
    bool IsConstraint() const override { return false; }
    void Serialize(Archive& ar) override;

    f32 m_fCoefficient = 0.0f;
};

class SecondarySpringTypeSpanning : public SecondarySpringTypeForce
{
public:
    void Serialize(Archive& ar) override;
    u32 GetSizeof(bool) const override { return sizeof(*this); }
};

class SecondarySpringTypeConverging : public SecondarySpringTypeForce
{
public:
    u32 GetSizeof(bool) const override { return sizeof(*this); }
};

class SecondarySpringTypeSeparating : public SecondarySpringType
{
public:
    bool IsForce() const override { return false; }
    bool IsConstraint() const override { return true; }
    u32 GetSizeof(bool) const override { return sizeof(*this); }
};

class SecondarySpring : public Flags8
{
public:
    static constexpr u8 TYPE_MASK = 0x7F;

    // An empty spring of the class a type kind takes, its flag byte naming iType; null for an
    // undefined kind.
    static SecondarySpring* Create(u8 kind, u8 iType);

    virtual ~SecondarySpring() = default;
    // Adds the spring's force to the state's force buffer; true when it added one.
    virtual bool ResolveForce(SecondaryState* pState);
    // The accumulating form of a constraint (weighted positions into the scratch buffers).
    virtual bool ResolveConstraint(SecondaryState* pState);
    // Level-ordered relaxation: corrects the positions; true when the spring already holds.
    virtual bool EXPTResolveConstraint(SecondaryState* pState, int level);
    virtual void Serialize(Archive& ar) = 0;
    virtual u32 GetSizeof(bool bDeep) const = 0;
    // A force spring whose particles are all fixed is skipped.
    virtual bool IsFixed() const { return false; }
    virtual void SetIndex(u16 particle, int slot) = 0;
    virtual u16 GetIndex(int slot) const = 0;
    // True with the slot when the spring holds the particle (slot 0 tested first).
    virtual bool FindIndex(u16 particle, int& slot) const = 0;

    u8 GetTypeIndex() const { return TestFlags(TYPE_MASK); }
    // The spring-type kind the class serves.
    virtual u8 Kind() const = 0;

protected:
    // The stiffness of the spring's type in the running controller's data.
    f32 Stiffness() const;
};

// Springs between two particles (slot 0 and slot 1) with a rest length.
class SecondarySpringTwoEnds : public SecondarySpring
{
public:
    void Serialize(Archive& ar) override;
    bool IsFixed() const override;
    void SetIndex(u16 particle, int slot) override { m_iParticle[slot] = particle; }
    u16 GetIndex(int slot) const override { return m_iParticle[slot]; }
    bool FindIndex(u16 particle, int& slot) const override;

    u16 m_iParticle[2] = {0xFFFF, 0xFFFF};
    f32 m_fRestLength = 0.0f;
};

class SecondarySpringSpanning : public SecondarySpringTwoEnds
{
public:
    bool ResolveForce(SecondaryState* pState) override;
    u32 GetSizeof(bool) const override { return sizeof(*this); }
    u8 Kind() const override { return SecondarySpringType::SPANNING; }
    f32 GetRestLen() const { return m_fRestLength; }
};

class SecondarySpringSeparating : public SecondarySpringTwoEnds
{
public:
    bool ResolveConstraint(SecondaryState* pState) override;
    bool EXPTResolveConstraint(SecondaryState* pState, int level) override;
    u32 GetSizeof(bool) const override { return sizeof(*this); }
    u8 Kind() const override { return SecondarySpringType::SEPARATING; }
};

class SecondarySpringConverging : public SecondarySpring
{
public:
    bool ResolveForce(SecondaryState* pState) override;
    void Serialize(Archive& ar) override;
    u32 GetSizeof(bool) const override { return sizeof(*this); }
    u8 Kind() const override { return SecondarySpringType::CONVERGING; }
    bool IsFixed() const override;
    void SetIndex(u16 particle, int) override { m_iParticle = particle; }
    u16 GetIndex(int) const override { return m_iParticle; }
    bool FindIndex(u16 particle, int& slot) const override;

    u16 m_iParticle = 0xFFFF;
};
