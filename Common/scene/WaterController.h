#pragma once
// WaterController's morph hooks: volume-box morphs tell the water after every step, so that the
// water planes on their boxes follow the moved points, and when they end, so that the water lets
// go of what it kept for them. Water surfaces are built above the scene, so the water installs
// the two calls at start-up; until it does, a morph has no water to tell.

class VolumeBoxMorph;

class WaterController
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
