#pragma once
// WaterSet: the water plug-in of every scene (slot 6). The water controllers of the scene's water
// boxes queue themselves here while they are drawn, and the set draws all of them once per frame
// after the sub-scenes, unlit surfaces first and lit ones second. It lives with the scene's
// plug-in table because the table creates it; the water bodies themselves sit above the scene.
//
// Until the water bodies exist nothing can be queued: Render only starts the next frame with
// empty lists, and the shared water point store is not made.

#include "Common/scene/SceneExtra.h"

class WaterController;

class WaterSet : public SceneExtra
{
public:
    static constexpr int kSlot = 6;

    explicit WaterSet(Handle<Scene> hScene);

    // Draws this frame's queued water, then empties both lists.
    void Render() override;

    WaterController* m_pUnlitList; // this frame's unlit controllers
    WaterController* m_pLitList;   // this frame's lit controllers
    u16 m_nDeferred;               // controllers queued this frame
    u16 m_nActive;                 // controllers taking part in animation
};

// The water set of a scene (its slot 6), or null.
WaterSet* GetCurWaterSet(Handle<Scene> hScene);
