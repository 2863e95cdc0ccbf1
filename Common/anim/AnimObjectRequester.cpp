#include "Common/anim/AnimObjectRequester.h"

OverlayAnimRequester::OverlayAnimRequester()
    : m_nAnim(-1), m_fSpeed(1.0f), m_fWeight(1.0f), m_fBlendIn(0.1f), m_fBlendOut(0.1f), m_nPriority(0),
      m_bMirror(0), m_bAdditive(0)
{
}

ProceduralAnimRequester::ProceduralAnimRequester()
    : m_nKind(kKinds), m_fSpeed(1.0f), m_fWeight(1.0f), m_fBlendIn(0.1f), m_fBlendOut(0.1f), m_fDuration(-1.0f),
      m_bMirror(0), m_nRefPoint(0), m_vOffset(Vector3::Zero)
{
}
