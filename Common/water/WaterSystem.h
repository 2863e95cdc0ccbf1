#pragma once
// WaterSystem: what the water bodies give the scene, which stands below them: the water set's
// work (its point store and its drawing of the queued water, WaterBodies) and the volume-box
// morphs' hooks. The game installs it at start-up, before any scene is made, and removes it at
// the end.

class WaterSystem
{
public:
    static void Install();
    static void Uninstall();
};
