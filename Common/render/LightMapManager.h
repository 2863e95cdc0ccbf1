#pragma once
// The light-map layer: light-map pages drawn over level geometry. For now it holds only its
// switch; the pages and their drawing come with the renderer.

#include "Common/base/Types.h"

class LightMapManager
{
public:
    u8 m_bEnabled = 1; // first: the platform start-up clears it to switch the layer off
};

extern LightMapManager G_LightMapManager;
