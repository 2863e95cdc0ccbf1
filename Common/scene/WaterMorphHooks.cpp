/*
 * Sends a morph's step and end notices through two static function pointers that InstallMorphHooks
 * sets. A null pointer makes its notice do nothing.
 */
#include "Common/scene/WaterMorphHooks.h"

WaterMorphHooks::MorphHook WaterMorphHooks::sm_pfnMorph = nullptr;
WaterMorphHooks::MorphHook WaterMorphHooks::sm_pfnEndMorph = nullptr;

void WaterMorphHooks::Morph(VolumeBoxMorph* pMorph)
{
    if (sm_pfnMorph)
        sm_pfnMorph(pMorph);
}

void WaterMorphHooks::EndMorph(VolumeBoxMorph* pMorph)
{
    if (sm_pfnEndMorph)
        sm_pfnEndMorph(pMorph);
}

void WaterMorphHooks::InstallMorphHooks(MorphHook pfnMorph, MorphHook pfnEndMorph, MorphHook* pPrevMorph,
                                        MorphHook* pPrevEndMorph)
{
    // The old pointers are handed back before they are replaced, so the installer can call on to
    // them or put them back.
    if (pPrevMorph)
        *pPrevMorph = sm_pfnMorph;
    if (pPrevEndMorph)
        *pPrevEndMorph = sm_pfnEndMorph;
    sm_pfnMorph = pfnMorph;
    sm_pfnEndMorph = pfnEndMorph;
}
