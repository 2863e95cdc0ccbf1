/*
 * Saves the renderer's depth-write, depth-test and fog settings, turns them off for overlay
 * drawing, and puts the saved settings back when the object is destroyed.
 */
#include "Common/ui/ScreenDrawState.h"

ScreenDrawState::ScreenDrawState()
    : m_bZWrite(RendererSupport::zwrite), m_ZTest(RendererSupport::ztest), m_bFog(RendererSupport::fogOn)
{
    // The member initialisers have already captured the current settings, so this call can
    // overwrite them.
    Set(false, RendererSupport::TestFunc_Always, false);
}

ScreenDrawState::~ScreenDrawState()
{
    Set(m_bZWrite, m_ZTest, m_bFog);
}

void ScreenDrawState::Set(bool zwrite, RendererSupport::TestFunc ztest, bool fog)
{
    RendererSupport::ChangeState(RendererSupport::zwrite, zwrite, RendererSupport::RastSetZWrite);
    RendererSupport::ChangeState(RendererSupport::ztest, ztest, RendererSupport::RastSetZTest);
    RendererSupport::ChangeState(RendererSupport::fogOn, fog, RendererSupport::RastSetFog);
}
