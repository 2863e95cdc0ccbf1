#pragma once
// The light-map switch and the current light-map pages. The platform start-up clears the switch,
// so the light-map layer is never drawn; the pages are still made, filled and uploaded, and
// level geometry still computes light-map coordinates from them.

#include "Common/base/Types.h"

class LightMapPageArray; // the scene's plug-in; only the level geometry looks inside

class LightMapManager
{
public:
    u8 m_bEnabled = 1; // first: the platform start-up clears it to switch the layer off
    LightMapPageArray* m_pPages = nullptr; // set by the drawn scene's page array before drawing
};

extern LightMapManager G_LightMapManager;
