#pragma once
// EmitterHooks: how the scene's answers reach the particle emitters, which stand above the scene.
// Animation events start and stop emitters ("ParticleSetup", "ParticleStop"), and a model drawn
// for an owner that carries an emitter lets the emitter spawn from the model's vertices while
// they exist. The particle library installs its three calls at start-up; until it does, emitters
// are neither started nor stopped by events and spawn from no model.

class AnimObject;
class ResourceHandle;
struct MeshGeometry;

class EmitterHooks
{
public:
    struct Hooks
    {
        // The emitter takes the particle system's parameters and starts.
        void (*pfnStart)(AnimObject& emitter, const ResourceHandle& hParms) = nullptr;
        void (*pfnStop)(AnimObject& emitter) = nullptr;
        // After a model's faces are drawn.
        void (*pfnLateSpawn)(MeshGeometry& mesh) = nullptr;
    };

    static void StartEmitter(AnimObject& emitter, const ResourceHandle& hParms);
    static void StopEmitter(AnimObject& emitter);
    static void LateSpawn(MeshGeometry& mesh);

    // Installs the calls (none for a default Hooks) and returns the ones they replace.
    static Hooks Install(const Hooks& hooks);

private:
    static Hooks sm_Hooks;
};
