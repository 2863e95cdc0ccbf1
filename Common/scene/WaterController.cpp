/*
 * Forwards morph notices to two installable function pointers. Each call does nothing while its
 * pointer is null, and installing hands back the previous pair so a caller can restore them.
 */
#include "Common/scene/WaterController.h"

WaterController::MorphHook WaterController::sm_pfnMorph = nullptr;
WaterController::MorphHook WaterController::sm_pfnEndMorph = nullptr;

void WaterController::Morph(VolumeBoxMorph* pMorph)
{
    if (sm_pfnMorph)
        sm_pfnMorph(pMorph);
}

void WaterController::EndMorph(VolumeBoxMorph* pMorph)
{
    if (sm_pfnEndMorph)
        sm_pfnEndMorph(pMorph);
}

void WaterController::InstallMorphHooks(MorphHook pfnMorph, MorphHook pfnEndMorph, MorphHook* pPrevMorph,
                                        MorphHook* pPrevEndMorph)
{
    if (pPrevMorph)
        *pPrevMorph = sm_pfnMorph;
    if (pPrevEndMorph)
        *pPrevEndMorph = sm_pfnEndMorph;
    sm_pfnMorph = pfnMorph;
    sm_pfnEndMorph = pfnEndMorph;
}
