/*
 * Defines the single global light-map switch and current page array.
 */
#include "Common/render/LightMapManager.h"

LightMapManager G_LightMapManager;
