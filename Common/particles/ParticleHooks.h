#pragma once
// ParticleHooks: what the layers below ask of particle emitters, answered through the hooks the
// scene's answers call (EmitterHooks): animation events start ("ParticleSetup") and stop
// ("ParticleStop") emitters, and drawn models let the emitters they carry spawn from their
// vertices. The game installs them at start-up, before any scene is made, and removes them at the
// end.

class ParticleHooks
{
public:
    static void Install();
    static void Uninstall();
};
