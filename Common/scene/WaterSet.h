#pragma once
// WaterSet: the water plug-in of every scene (slot 6). It owns the scene's shared store of water
// points, counts the water controllers taking part in animation, and draws the scene's water once
// per frame after the sub-scenes: the controllers of the boxes seen queue themselves while the
// objects are drawn, and the set draws the unlit ones first and the lit ones second.
//
// The set lives with the scene's plug-in table because the table creates it; the water bodies
// stand above the scene. The water library installs the set's water work (WaterBodies) at
// start-up; without it a set holds no point store, and drawing only empties the lists.

#include "Common/scene/SceneExtra.h"

class WaterController;
class WaterGeometry;
class WaterSet;

// What a water set needs of the water bodies; installed by the water library.
class WaterBodies
{
public:
    // A new, empty point store for a new set.
    virtual WaterGeometry* NewPointStore() const = 0;
    virtual void DeletePointStore(WaterGeometry* pGeom) const = 0;
    // Queues a controller for this frame's drawing.
    virtual void RenderDefer(WaterSet& set, WaterController* pController) const = 0;
    // Draws the queued controllers (the set's lists are emptied afterwards by the set).
    virtual void Render(WaterSet& set) const = 0;

protected:
    ~WaterBodies() = default;
};

class WaterSet : public SceneExtra
{
public:
    static constexpr int kSlot = 6;

    // Makes the point store (when the water is installed); empty lists, both counts 0.
    explicit WaterSet(Handle<Scene> hScene);
    // Deletes the point store.
    ~WaterSet() override;

    // Queues a controller for this frame's drawing (m_nDeferred counts it).
    void RenderDefer(WaterController* pController);
    // Draws this frame's queued water, then empties both lists.
    void Render() override;

    // Installs the water work (null: none) and gives back the one it replaces. Sets made before
    // keep the store they made.
    static const WaterBodies* InstallBodies(const WaterBodies* pBodies);
    static const WaterBodies* Bodies() { return sm_pBodies; }

    WaterGeometry* m_pGeom;        // owned: every water point of the scene
    WaterController* m_pUnlitList; // this frame's unlit controllers
    WaterController* m_pLitList;   // this frame's lit controllers
    u16 m_nDeferred;               // controllers queued this frame
    u16 m_nActive;                 // controllers taking part in animation

private:
    static const WaterBodies* sm_pBodies;
    // The installed work that made m_pGeom, which deletes it.
    const WaterBodies* m_pGeomMaker;
};

// The water set of a scene (its slot 6), or null.
WaterSet* GetCurWaterSet(Handle<Scene> hScene);
