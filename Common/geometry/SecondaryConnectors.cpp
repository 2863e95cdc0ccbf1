/*
 * Footings are the points that secondary physics reads: particles, mesh vertices, offsets in a
 * matrix, or fixed world points. Targeted footings ease their position toward a target each
 * micro-step. Connectors attach to a particle and form chains by index through the running data.
 * Each link passes force, velocity and position on to the next, while an anchor replaces the
 * position with its footing's. Each record's kind is serialized before its fields, and
 * IndicesValid checks the indices against the data's counts before the physics runs.
 */
#include "Common/geometry/SecondaryConnectors.h"

#include "Common/base/Archive.h"
#include "Common/base/GeneralLog.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/geometry/SecondaryData.h"
#include "Common/geometry/SecondaryRunning.h"
#include "Common/geometry/SecondaryState.h"
#include "Common/math/Matrix.h"

SecondaryFooting* SecondaryFooting::CreateSecondaryFooting(u8 kind)
{
    SecondaryFooting* pFooting =
        NewSecondaryElement<SecondaryFooting, SecondaryFootingParticleStatic, SecondaryFootingParticleDynamic,
                            SecondaryFootingVert, SecondaryFootingLocal, SecondaryFootingWorld>(kind);
    // Only the kind bits are set; unlike collision shapes, footings get no extra flags.
    if (pFooting)
        pFooting->m_dwFlags = kind;
    return pFooting;
}

bool SecondaryFooting::SerializeWithKind(Archive& ar, SecondaryFooting*& pFooting)
{
    // When saving, the kind comes from the existing footing; when loading, the read byte replaces
    // the initial 0.
    u8 kind = pFooting ? pFooting->GetKind() : 0;
    ar.Serialize(kind);
    if (ar.IsLoading())
    {
        // The old footing is released before it is replaced; an undefined kind leaves the slot
        // null and refuses the record.
        delete pFooting;
        pFooting = CreateSecondaryFooting(kind);
        if (!pFooting)
            return SecondaryRefuse(ar, "Secondary physics: undefined footing kind");
    }
    pFooting->Serialize(ar);
    return !ar.IsFailed();
}

void SecondaryFooting::Serialize(Archive& ar)
{
    SerializeSecondaryKindFlags(ar, *this, KIND_MASK, "Secondary physics: a footing record names another kind");
}

void SecondaryFootingTargeted::NotifyMicroStart(float t)
{
    // Covers the fraction t of the remaining way. For example, at t = 0.25 a footing at 0 with
    // target 8 moves to 2.
    m_vPosition += (m_vTarget - m_vPosition) * t;
}

void SecondaryFootingTargeted::NotifyReset()
{
    // The sim-start step runs first; then the position snaps to the target, so no easing remains.
    NotifySimStart();
    m_vPosition = m_vTarget;
}

template <class Base>
void SecondaryFootingOnParticle<Base>::NotifyResequenceParticle(u16 from, u16 to, bool bSwap)
{
    // Keeps the particle index pointing at the same particle after a renumbering or swap.
    RenameSecondaryIndex(m_iParticle, from, to, bSwap);
}

template <class Base>
void SecondaryFootingOnParticle<Base>::Serialize(Archive& ar)
{
    SecondaryFooting::Serialize(ar);
    ar.Serialize(m_iParticle);
}

template <class Base>
bool SecondaryFootingOnParticle<Base>::IndicesValid(const SecondaryData& data) const
{
    return m_iParticle < data.m_nParticleCount;
}

// The members are defined only in this file, so the two bases in use are instantiated here.
template class SecondaryFootingOnParticle<SecondaryFooting>;
template class SecondaryFootingOnParticle<SecondaryFootingTargeted>;

Vector3 SecondaryFootingParticleStatic::Target() const
{
    // A static footing eases toward the particle's rest position.
    return SecondaryRunning::RestPosition(m_iParticle);
}

void SecondaryFootingParticleDynamic::NotifyMicroStart(float)
{
    // Takes the particle's simulated position of the running state directly, ignoring t.
    m_vPosition = SecondaryRunning::State()->m_pPosition[m_iParticle];
}

void SecondaryFootingVert::Serialize(Archive& ar)
{
    SecondaryFooting::Serialize(ar);
    ar.Serialize(m_iVert);
}

bool SecondaryFootingVert::IndicesValid(const SecondaryData& data) const
{
    // The vertex must lie within the data's vertex count and under
    // GeometryModel::kMaxDeformedVertices.
    return m_iVert < data.m_nVertCount && m_iVert < GeometryModel::kMaxDeformedVertices;
}

// The vertex as the last prepared instance left it: a model's vertex positions of this frame are
// made after its physics has stepped, so the step follows the vertices of the last draw.
Vector3 SecondaryFootingVert::Target() const
{
    return GeometryModel::VertexBuffer[m_iVert];
}

void SecondaryFootingLocal::Serialize(Archive& ar)
{
    SecondaryFooting::Serialize(ar);
    ar.Serialize(m_iMatrix);
    m_vOffset.Serialize(ar);
}

bool SecondaryFootingLocal::IndicesValid(const SecondaryData&) const
{
    // Only the matrix limit is checked; the data's counts play no part.
    return m_iMatrix < SecondaryData::kMaxMatrices;
}

Vector3 SecondaryFootingLocal::Target() const
{
    // The offset is taken in the space of the running controller's matrix.
    return SecondaryRunning::Matrix(m_iMatrix).TransformPoint(m_vOffset);
}

void SecondaryFootingWorld::Serialize(Archive& ar)
{
    SecondaryFooting::Serialize(ar);
    // A world footing stores its position as is, with no target to ease toward.
    m_vPosition.Serialize(ar);
}

SecondaryConnector* SecondaryConnector::Create(u8 kind)
{
    SecondaryConnector* pConnector =
        NewSecondaryElement<SecondaryConnector, SecondaryConnectorAnchor, SecondaryConnectorForce>(kind);
    if (pConnector)
        pConnector->m_dwFlags = kind;
    return pConnector;
}

void SecondaryConnector::NotifyResequenceParticle(u16 from, u16 to, bool bSwap)
{
    RenameSecondaryIndex(m_iParticle, from, to, bSwap);
}

SecondaryConnector* SecondaryConnector::Next() const
{
    // CONNECTOR_INVALID_INDEX ends the chain; the next link is looked up in the running data, so
    // chains resolve only during a step.
    return m_iNext == CONNECTOR_INVALID_INDEX ? nullptr : SecondaryRunning::Data().GetConnector(m_iNext);
}

// The base link changes nothing and hands the value on; the last link returns it as it came.
Vector3 SecondaryConnector::UpdateForce(const Vector3& f)
{
    SecondaryConnector* pNext = Next();
    return pNext ? pNext->UpdateForce(f) : f;
}

Vector3 SecondaryConnector::UpdateVelocity(const Vector3& v)
{
    SecondaryConnector* pNext = Next();
    return pNext ? pNext->UpdateVelocity(v) : v;
}

Vector3 SecondaryConnector::UpdatePosition(const Vector3& p)
{
    SecondaryConnector* pNext = Next();
    return pNext ? pNext->UpdatePosition(p) : p;
}

bool SecondaryConnector::Serialize(Archive& ar)
{
    if (!SerializeSecondaryKindFlags(ar, *this, KIND_MASK, "Secondary physics: a connector record names another kind"))
        return false;
    // The particle and next-link indices follow the kind flags.
    ar.Serialize(m_iParticle);
    ar.Serialize(m_iNext);
    return !ar.IsFailed();
}

bool SecondaryConnector::IndicesValid(const SecondaryData& data) const
{
    // The next link must be either the end marker or a connector inside the data.
    return m_iParticle < data.m_nParticleCount &&
           (m_iNext == CONNECTOR_INVALID_INDEX || m_iNext < data.m_nConnectorCount);
}

SecondaryConnectorAnchor::~SecondaryConnectorAnchor()
{
    // The anchor owns its footing.
    delete m_pFooting;
}

u32 SecondaryConnectorAnchor::GetSizeof(bool bDeep) const
{
    // A deep count adds the owned footing's size.
    return sizeof(*this) + (bDeep && m_pFooting ? m_pFooting->GetSizeof(bDeep) : 0);
}

void SecondaryConnectorAnchor::NotifySimStart()
{
    m_pFooting->NotifySimStart();
}

void SecondaryConnectorAnchor::NotifyMicroStart(float t)
{
    m_pFooting->NotifyMicroStart(t);
}

void SecondaryConnectorAnchor::NotifyReset()
{
    m_pFooting->NotifyReset();
}

void SecondaryConnectorAnchor::NotifyResequenceParticle(u16 from, u16 to, bool bSwap)
{
    SecondaryConnector::NotifyResequenceParticle(from, to, bSwap);
    m_pFooting->NotifyResequenceParticle(from, to, bSwap);
}

Vector3 SecondaryConnectorAnchor::UpdatePosition(const Vector3&)
{
    // The incoming position is ignored and the chain stops here, so links after an anchor never
    // change the position.
    return m_pFooting->GetPosition();
}

bool SecondaryConnectorAnchor::Serialize(Archive& ar)
{
    // The footing's record follows the connector's fields, and it is not read if the connector
    // part was refused.
    return SecondaryConnector::Serialize(ar) && SecondaryFooting::SerializeWithKind(ar, m_pFooting);
}

bool SecondaryConnectorAnchor::IndicesValid(const SecondaryData& data) const
{
    // The anchor is valid only when both its connector indices and its footing's indices are
    // valid.
    return SecondaryConnector::IndicesValid(data) && m_pFooting->IndicesValid(data);
}

bool SecondaryConnectorForce::Serialize(Archive& ar)
{
    Common::M_Log << "WARNING - SecondaryConnectorForce::Serialize NOT IMPLEMENTED!\n";
    AssertDialog("SecondaryConnectorForce::Serialize NOT IMPLEMENTED", __FILE__, __LINE__);
    return SecondaryConnector::Serialize(ar);
}
