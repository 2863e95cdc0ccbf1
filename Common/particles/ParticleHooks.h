#pragma once
// ParticleHooks: what the layers below ask of particle emitters, answered through the hooks they
// call. The scene's answers start ("ParticleSetup") and stop ("ParticleStop") emitters on
// animation events and let drawn models spawn the particles of the emitters they carry
// (EmitterHooks); contacts start, renew and stop the emitters of the material-effects table
// (ParticleEffectHooks); water currents and loose mesh parts feel the emitters' force fields
// (ForceSources). The game installs them at start-up, before any scene is made, and removes them
// at the end, letting go of the force sources last gathered.

class ParticleHooks
{
public:
    static void Install();
    static void Uninstall();
};
