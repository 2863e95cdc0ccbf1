/*
 * Keeps the chosen face-list routine and per-slot use counts: Select picks the routine from the
 * mode and render state, Render calls it or falls back to the mode's general routine, and
 * Terminate logs the counts.
 */
#include "Common/render/FaceList.h"

#include "Common/base/GeneralLog.h"
#include "Common/render/ModelFaceList.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"

FaceListFn FaceListFunctions::sm_pCurrentFn = nullptr;
u64 FaceListFunctions::sm_anFaceListFnUse[kSlots] = {};

void FaceListFunctions::Init()
{
    for (u64& count : sm_anFaceListFnUse)
        count = 0;
}

// Each of five render-state flags sets its own bit; two-sided with texture coordinates, for
// example, gives 1 | 16 = 17.
int FaceListFunctions::Slot(u32 rs)
{
    return (rs & Transformer::RS_TwoSided ? 1 : 0) | (rs & Transformer::RS_VertexColours ? 2 : 0) |
           (rs & Transformer::RS_LightMap ? 4 : 0) | (rs & Transformer::RS_AlphaSorted ? 8 : 0) |
           (rs & Transformer::RS_TexCoords ? 16 : 0);
}

void FaceListFunctions::Select()
{
    if (!RendererSupport::bScreenMode)
    {
        sm_pCurrentFn = &RenderFaceListModel;
        return;
    }
    // The member in this slot may be null; Render then uses the general screen-space routine.
    const int slot = Slot(Transformer::renderState);
    sm_pCurrentFn = sm_aFaceListFns[slot];
    ++sm_anFaceListFnUse[slot];
}

void FaceListFunctions::Render(void* context, int first, int count)
{
    if (sm_pCurrentFn)
        sm_pCurrentFn(context, first, count);
    else if (RendererSupport::bScreenMode)
        sm_pVerboseFn(context, first, count);
    else
        RenderFaceListModel(context, first, count);
}

void FaceListFunctions::Terminate()
{
    Common::M_Log << "FaceListFn use (fn/count): ";
    // Slots whose member is null are skipped even if they were counted.
    for (int slot = 0; slot < kSlots; ++slot)
        if (sm_aFaceListFns[slot] && sm_anFaceListFnUse[slot] > 0)
            Common::M_Log << slot << "/" << (unsigned long)sm_anFaceListFnUse[slot] << " ";
    Common::M_Log << endl;
}
