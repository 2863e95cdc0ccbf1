#pragma once
// Draws closed batches by the chosen pixel path: the reference rasteriser at once on the calling
// thread, or a lane path through the band workers, each batch with its pixel state and its
// texture's decoded texels as they were when it ended. Finish completes the drawing; everything
// that reads or copies the frame buffer calls it first.

#include "Console/GX/GXBandQueue.h"
#include "Console/GX/GXState.h"
#include "Console/GX/GXTexelCache.h"

class GXDrawing
{
public:
    // The best path this processor runs, and the default thread count.
    explicit GXDrawing(GXFrameBuffer& frameBuffer);

    // Draws the state's closed batch; how many of its primitives were dropped for a position that
    // is not finite.
    std::uint32_t DrawBatch(GXState& state);
    // Waits until every batch is drawn; the pixels written are counted.
    void Finish(GXHostCounters& counters);

    bool SetPath(GXHostPixelPath path, GXHostCounters& counters);
    GXHostPixelPath Path() const { return m_Path; }
    // 0 chooses the default: VEK_GX_THREADS, else one a processor this process may run on (its
    // affinity, and its control group's CPU quota).
    void SetThreads(int threads, GXHostCounters& counters);
    int Threads() const { return m_Queue.Threads(); }

    GXTexelCache& Texels() { return m_Texels; }

private:
    static int DefaultThreads();

    GXFrameBuffer& m_FrameBuffer;
    GXTexelCache m_Texels;
    GXBandQueue m_Queue;
    GXHostPixelPath m_Path;
};

// The one graphics processor's drawing, into GXGetFrameBuffer().
GXDrawing& GXGetDrawing();
