#pragma once
// WaterMorphHooks: how volume-box morphs reach the water. A morph tells the water after every
// step, so that the water planes on its boxes follow the moved points, and when it ends, so that
// the water lets go of what it kept for it. The water bodies stand above the scene: the water
// library installs its two calls at start-up; until it does, a morph has no water to tell.

class VolumeBoxMorph;

class WaterMorphHooks
{
public:
    typedef void (*MorphHook)(VolumeBoxMorph* pMorph);

    // The water planes on the morph's boxes follow its points.
    static void Morph(VolumeBoxMorph* pMorph);
    // Lets go of what Morph kept for the morph.
    static void EndMorph(VolumeBoxMorph* pMorph);

    // Installs both calls (null: none) and gives back the ones replaced.
    static void InstallMorphHooks(MorphHook pfnMorph, MorphHook pfnEndMorph, MorphHook* pPrevMorph = nullptr,
                                  MorphHook* pPrevEndMorph = nullptr);

private:
    static MorphHook sm_pfnMorph;
    static MorphHook sm_pfnEndMorph;
};
