/*
 * Implements the local and world conversions of the link tuples. Points use the link's full
 * transform, directions use only its rotation, and poses compose the link matrix with the local
 * pose. The world-to-local direction uses the link's orthogonal inverse, so it holds only for
 * links made of rotation and translation.
 */
#include "Common/actor/Tuple.h"

#include "Common/base/Archive.h"

void Tuple::SetTransform(Matrix3* pLink, bool bToWorld)
{
    m_pLink = pLink;
    if (bToWorld)
        Transform();
    else
        InverseTransform();
}

void TupleVector3::Serialize(Archive& ar)
{
    m_vLocal.Serialize(ar);
    m_vWorld.Serialize(ar);
}

void TupleVector3::Transform()
{
    m_vWorld = m_pLink ? m_pLink->TransformPoint(m_vLocal) : m_vLocal;
}

void TupleVector3::InverseTransform()
{
    m_vLocal = m_pLink ? m_pLink->VectorTransformByOrthogonalInverse(m_vWorld) : m_vWorld;
}

void TupleVector3::SetWorld(const Vector3& v)
{
    m_vWorld = v;
    InverseTransform();
}

void TupleDirVector3::Transform()
{
    // TransformVector leaves out the link's translation, so a direction is only turned.
    m_vWorld = m_pLink ? m_pLink->TransformVector(m_vLocal) : m_vLocal;
}

void TupleDirVector3::InverseTransform()
{
    if (!m_pLink)
    {
        m_vLocal = m_vWorld;
        return;
    }
    Matrix3 inverse;
    inverse.InvertOrthogonal(*m_pLink);
    m_vLocal = inverse.TransformVector(m_vWorld);
}

void TuplePose::Serialize(Archive& ar)
{
    m_Local.Pos.Serialize(ar);
    m_Local.Qrot.Serialize(ar);
    m_World.Pos.Serialize(ar);
    m_World.Qrot.Serialize(ar);
}

void TuplePose::Transform()
{
    // The quaternion is normalised in place before composing, so the composed pose gets a unit
    // rotation.
    m_Local.Qrot.Normalise();
    if (!m_pLink)
    {
        m_World = m_Local;
        return;
    }
    Matrix3 m = *m_pLink;
    // Applying the local translation and then the local rotation to a copy of the link yields the
    // local pose carried by the link, which is read back as the world pose.
    m.Translate(m_Local.Pos);
    m.Rotate(m_Local.Qrot);
    m_World = m.GetTransform();
}

void TuplePose::InverseTransform()
{
    m_World.Qrot.Normalise();
    if (!m_pLink)
    {
        m_Local = m_World;
        return;
    }
    Matrix3 m;
    // The same composition, made with the inverted link, gives the world pose relative to the
    // link.
    m.InvertOrthogonal(*m_pLink);
    m.Translate(m_World.Pos);
    m.Rotate(m_World.Qrot);
    m_Local = m.GetTransform();
}

void TuplePose::SetWorld(const Pose& p)
{
    m_World = p;
    InverseTransform();
}
