#pragma once
// What drawing a model needs of its owner's world, which lies above the models: the scene installs
// its answer at start-up, and the actor code its test for owners under water. Without them, models
// are drawn with nothing from the world.

class AnimObject;
struct MeshGeometry;

class GeometryModelWorld
{
public:
    virtual ~GeometryModelWorld() = default;

    // Lets the projected shadows of the owner's scene fall on the owner being drawn.
    virtual void ReceiveShadows(AnimObject& owner) = 0;
    // After a model's faces are drawn: a particle emitter the owner carries may spawn from the
    // mesh just drawn.
    virtual void LateSpawn(MeshGeometry& mesh) = 0;

    // Installs the answer (null removes it) and returns the one it replaces.
    static GeometryModelWorld* Install(GeometryModelWorld* pWorld);
    static GeometryModelWorld* Get() { return sm_pWorld; }

    // Whether an actor is under water (it then receives the caustic layer); asked only of owners
    // of the actor class. The scene installs the owners' own answer; without a test no owner is
    // under water.
    typedef bool (*UnderwaterTest)(const AnimObject& actor);
    static UnderwaterTest InstallUnderwaterTest(UnderwaterTest pfn);
    static bool IsUnderwaterActor(const AnimObject& owner);

private:
    static GeometryModelWorld* sm_pWorld;
    static UnderwaterTest sm_pfnUnderwater;
};
