#pragma once
// The full-screen effect drawn over everything else (fades among them). For now it keeps the
// current effect; its progress and drawing come with the user interface.

#include "Common/resource/Resource.h"
#include "Common/base/Types.h"
#include "Common/math/Vector.h"

struct ScreenEffect
{
    u32 m_dwFlags;       // 0: no effect
    f32 m_afParam[4];
    f32 m_fProgress;     // 0 to 1
    f32 m_fDuration;     // seconds
    Vector3 m_vColour;
    ResourceHandle m_hTexture; // null: the colour alone
};

class ScreenEffecter
{
public:
    // Makes effect the current screen effect.
    static void SetEffect(ScreenEffect& effect);

    static ScreenEffect sm_Effect;
};
