/*
 * The store of installed overlay calls; uninstalled entries stay null and are skipped.
 */
#include "Common/scene/SceneOverlay.h"

SceneOverlay::Calls SceneOverlay::sm_Calls = {};
