/*
 * Serializes a box face as a target and finds its centre from the corner positions of its box's
 * group. The face reaches its points only through its box, so a face without a box, or whose box
 * has no group, has nothing to measure.
 */
#include "Common/scene/VolumeFace.h"

#include "Common/base/Archive.h"
#include "Common/base/LogStream.h"
#include "Common/scene/VolumeBox.h"
#include "Common/scene/VolumeBoxGroup.h"

VEK_DEFINE_CLASS(VolumeFace, BaseTarget, 1020, "VolumeFace")

namespace
{
// Face records carry a further u16 before this scene version.
constexpr u16 kNoExtraWordVersion = 63;
}

VolumeFace::VolumeFace() : m_Flags(DEFAULT_FLAGS), m_nFace(0) {}

VolumeFace::~VolumeFace() = default;

void VolumeFace::Init(Handle<VolumeBox> hBox, u8 face)
{
    m_hBox = hBox;
    m_nFace = face;
}

void VolumeFace::Serialize(Archive& ar)
{
    BaseTarget::Serialize(ar);
    m_Flags.Serialize(ar);
    // Older records carry one more u16, which is read and thrown away so that what follows in the
    // stream lines up.
    if (ar.IsLoading() && ar.Version() < kNoExtraWordVersion)
    {
        u16 dropped = 0;
        ar.Serialize(dropped);
    }
}

void VolumeFace::Dump(OutputStream& os)
{
    BaseTarget::Dump(os);
    os << "Face: " << int(m_nFace) << " Flags: " << (unsigned long)m_Flags.m_dwFlags << endl;
}

void VolumeFace::Destroy()
{
    m_hBox.SetHandle(nullptr);
    BaseTarget::Destroy();
}

Vector3& VolumeFace::GetPosition()
{
    static Vector3 s_vCentre;
    s_vCentre = Vector3::Zero;
    // Without a box, without a group, or with a face number out of range, the shared vector comes
    // back as zero.
    if (m_hBox.IsNull() || m_hBox->m_hGroup.IsNull() || m_nFace >= VolumeBox::kFaces)
        return s_vCentre;
    int corners[4];
    m_hBox->GetFaceCorners(m_nFace, corners);
    const VolumeBoxGroup& group = *m_hBox->m_hGroup;
    for (const int point : corners)
        if (group.m_Points.Valid(point))
            s_vCentre = s_vCentre + group.TransformedPointPosition(point);
    // Averages the four corners: corners (0,0,0), (2,0,0), (0,2,0) and (2,2,0) give (1,1,0).
    s_vCentre = s_vCentre * 0.25f;
    return s_vCentre;
}
