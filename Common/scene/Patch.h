#pragma once
// Patch: the curved-surface scene geometry. For now only the patch renderer's shared table that
// the scene system starts and stops: the cubic Bezier basis. The patch geometry itself comes with
// the geometry models.

#include "Common/base/Types.h"

class Patch
{
public:
    // Fills the basis matrix.
    static void SystemInit();
    // Nothing to release yet: the basis is a plain table.
    static void SystemTerminate();

    // The cubic Bezier basis, row by row.
    static f32 Mb[16];
};
