#pragma once
// The face-list function table: the single entry through which geometry draws a face list. A
// face list is a run of triangles that geometry describes through the current face callbacks
// (Transformer::faceCBSet); drawing it writes each accepted face as three vertices per render
// layer into the render passes or into the deferred alpha cache. Select chooses the routine once
// per enabled material state: the model-space routine, or in screen mode the screen-space
// member fixed for the state's selector bits (the general member where none is).

#include "Common/base/Types.h"

// A face-list routine: context goes to every face callback, first to FacePtr, and faces 0 to
// count - 1 are asked for.
typedef void (*FaceListFn)(void* context, int first, int count);

class FaceListFunctions
{
public:
    static constexpr int kSlots = 32;

    // Zeroes the use counters (the chosen routine stays).
    static void Init();
    // Chooses the routine for the current mode and render state; in screen mode counts the
    // chosen slot.
    static void Select();
    // Draws a face list with the chosen routine; with none chosen, with the current mode's
    // general routine.
    static void Render(void* context, int first, int count);
    // Logs the use count of every filled slot that was chosen.
    static void Terminate();

    // The slot of a render state: 0x200 -> 1, 0x4 -> 2, 0x20 -> 4, 0x1 -> 8, 0x2 -> 16.
    static int Slot(u32 renderState);

    // The fixed screen-space members by slot; the eight slots of a light map without given
    // vertex colours are null.
    static const FaceListFn sm_aFaceListFns[kSlots];
    static FaceListFn sm_pCurrentFn;
    // The general screen-space member.
    static const FaceListFn sm_pVerboseFn;
    static u64 sm_anFaceListFnUse[kSlots];
};
