#pragma once
// Link tuples: a value kept twice, in the space of a link matrix (local) and in the world, so
// that points and poses held by actor events and anchors follow the platform or object the actor
// stands on. The link matrix belongs to someone else (the actor's link transform); a tuple only
// points to it, and a tuple without a link keeps both values equal. The link is not stored: after
// loading, the owner gives the tuple its link again.

#include "Common/math/Matrix.h"
#include "Common/math/Pose.h"

class Archive;

class Tuple
{
public:
    virtual ~Tuple() = default;

    // The two values, local first.
    virtual void Serialize(Archive& ar) = 0;
    // Local to world: the world value follows the link.
    virtual void Transform() = 0;
    // World to local: the local value is re-derived from the world value.
    virtual void InverseTransform() = 0;

    // Takes the link, then with bToWorld moves the world value with it (the local value stays),
    // otherwise re-derives the local value (the world value stays).
    void SetTransform(Matrix3* pLink, bool bToWorld);

    Matrix3* m_pLink = nullptr; // not owned; null: world space
};

class TupleVector3 : public Tuple
{
public:
    TupleVector3() = default;
    explicit TupleVector3(const Vector3& vWorld) : m_vLocal(vWorld), m_vWorld(vWorld) {}

    void Serialize(Archive& ar) override;
    void Transform() override;
    void InverseTransform() override;
    // Sets the world value and re-derives the local one.
    void SetWorld(const Vector3& v);

    Vector3 m_vLocal = Vector3::Zero;
    Vector3 m_vWorld = Vector3::Zero;
};

// A direction: the link's translation does not apply.
class TupleDirVector3 : public TupleVector3
{
public:
    using TupleVector3::TupleVector3;

    void Transform() override;
    void InverseTransform() override;
};

class TuplePose : public Tuple
{
public:
    void Serialize(Archive& ar) override;
    void Transform() override;
    void InverseTransform() override;
    // Sets the world value and re-derives the local one.
    void SetWorld(const Pose& p);

    Pose m_Local = Pose::I;
    Pose m_World = Pose::I;
};
