// A particle's colour as it ages: the stage's colour keys, faded by distance from the camera and
// by speed.

#include <cmath>

#include "Common/math/Color.h"
#include "Common/particles/Particle.h"
#include "Common/particles/ParticleSystemParms.h"
#include "Common/render/Transformer.h"

namespace
{
// What a stage without colour keys draws.
const ColorAge kOpaqueWhite{Vector4(1.0f, 1.0f, 1.0f, 1.0f), 0.0f};

f32 Clamped01(f32 f)
{
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

f32 Lerp(f32 a, f32 b, f32 u)
{
    return a + u * (b - a);
}
}

void ParticleStageParms::CalcColor(const Particle& p, float t, float alphaScale, Vector4& out) const
{
    const u32 look = m_RenderFlags.m_dwFlags;
    // Fade between the near and the far view depth (none when they are one depth).
    if ((look & RF_DEPTH_FADE) && m_fFadeFar != m_fFadeNear)
    {
        const Matrix4& m = Transformer::world2screen;
        const f32 w = m.m41 * p.m_vPos.x + m.m42 * p.m_vPos.y + m.m43 * p.m_vPos.z + m.m44;
        alphaScale *= 1.0f - Clamped01((w - m_fFadeNear) / (m_fFadeFar - m_fFadeNear));
    }
    const ColorAge* keys = m_nColorAges ? m_paColorAges : &kOpaqueWhite;
    const int n = m_nColorAges ? int(m_nColorAges) : 1;
    const bool bColour = (look & RF_AGE_COLOUR) != 0;
    const bool bAlpha = (look & RF_AGE_ALPHA) != 0;
    const Vector4& first = keys[0].m_vColor;
    if ((!bColour && !bAlpha) || n == 1)
        out = first;
    else
    {
        int i = 0;
        while (i < n && !(keys[i].m_fAge > t))
            ++i;
        if (i == 0 || i == n)
        {
            const Vector4& key = keys[i == n ? n - 1 : i].m_vColor;
            out = bColour ? key : first;
            out.w = bAlpha ? key.w : first.w;
        }
        else
        {
            // Between two keys: the animated channels blend, the others keep the first key's.
            const ColorAge& a = keys[i - 1];
            const ColorAge& b = keys[i];
            const f32 u = (t - a.m_fAge) / (b.m_fAge - a.m_fAge);
            out = first;
            if (bColour)
                out = Vector4(Lerp(a.m_vColor.x, b.m_vColor.x, u), Lerp(a.m_vColor.y, b.m_vColor.y, u),
                              Lerp(a.m_vColor.z, b.m_vColor.z, u), first.w);
            if (bAlpha)
                out.w = Lerp(a.m_vColor.w, b.m_vColor.w, u);
        }
    }
    out.w *= alphaScale;
    // Fade by speed between its two bounds (none when they are one speed).
    if ((look & RF_SPEED_ALPHA) && m_fSpeedAlphaMax != m_fSpeedAlphaMin)
        out.w *= (p.m_vVel.Length() - m_fSpeedAlphaMin) / (m_fSpeedAlphaMax - m_fSpeedAlphaMin);
    StdColor::Clamp(out);
}
