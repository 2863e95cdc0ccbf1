#pragma once
// What drawing a model needs of its owner's world, which lies above the models: the scene installs
// its answer at start-up. Without one, models are drawn with nothing from the world.

class AnimObject;

class GeometryModelWorld
{
public:
    virtual ~GeometryModelWorld() = default;

    // Lets the projected shadows of the owner's scene fall on the owner being drawn.
    virtual void ReceiveShadows(AnimObject& owner) = 0;

    // Installs the answer (null removes it) and returns the one it replaces.
    static GeometryModelWorld* Install(GeometryModelWorld* pWorld);
    static GeometryModelWorld* Get() { return sm_pWorld; }

private:
    static GeometryModelWorld* sm_pWorld;
};
