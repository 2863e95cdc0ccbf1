#pragma once
// The render state the screen overlays draw in: no depth test or write and no fog, so nothing the
// scene drew can hide or tint them. The state before is back when the object goes.

#include "Common/render/RendererSupport.h"

class ScreenDrawState
{
public:
    ScreenDrawState();
    ~ScreenDrawState();
    ScreenDrawState(const ScreenDrawState&) = delete;
    ScreenDrawState& operator=(const ScreenDrawState&) = delete;

private:
    static void Set(bool zwrite, RendererSupport::TestFunc ztest, bool fog);

    bool m_bZWrite;
    RendererSupport::TestFunc m_ZTest;
    bool m_bFog;
};
