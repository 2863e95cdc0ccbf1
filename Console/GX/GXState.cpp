/*
 * Sets the software graphics processor's registers to their power-on values and gives the host its
 * entry points. The host calls that read the buffers or counters, reset the machine or present a
 * frame first go through GXFinishedState, which finishes every recorded batch. Misuse is counted
 * as it happens. Primitives dropped for a position that is not finite are held per frame in
 * m_nDroppedThisFrame and move into the counters only when the frame is presented. Presenting also
 * ages the texel cache and clears the frame buffer with the copy clear colour and depth.
 */
#include "Console/GX/GXState.h"

#include <cstring>

#include "Console/GX/GXDrawing.h"
#include "Console/OS.h"

namespace
{
// Writes all 16 elements, so the projection is whole whatever it held before; MTXIdentity covers
// only the 3 x 4 shape.
void Identity44(Mtx44 m)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            m[row][column] = row == column ? 1.0f : 0.0f;
}
}

GXState GXPowerOnState()
{
    // The state is value-initialised first, so the fields GXResetState leaves alone (the counters,
    // the primitive, the batch count and the next attribute) start at zero.
    GXState state{};
    GXResetState(state);
    return state;
}

GXFrameBuffer& GXGetFrameBuffer()
{
    // A function-local static, made on the first call.
    static GXFrameBuffer s_FrameBuffer;
    return s_FrameBuffer;
}

void GXResetState(GXState& state)
{
    state.m_byDesc = 0;
    state.m_byFormatSet = 0;
    Identity44(state.m_mProjection);
    for (int slot = 0; slot < 4; ++slot)
    {
        MTXIdentity(state.m_amPos[slot]);
        MTXIdentity(state.m_amNrm[slot]);
    }
    for (Mtx& m : state.m_amTex)
        MTXIdentity(m);
    state.m_nCurrentMtx = 0;
    // In field order: one channel, unlit, ambient from the register, material from the vertex, no
    // lights, no diffuse function, white material and opaque black ambient.
    state.m_Channel = {1, false, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, {255, 255, 255, 255}, {0, 0, 0, 255}};
    std::memset(state.m_aLights, 0, sizeof state.m_aLights);
    state.m_TexGen = {0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY};
    GXPixelState& pixel = state.m_Pixel;
    // The pixel state is cleared whole first, so fields not set below (the texture, blending,
    // alpha references, and the scissor's left and top) are zero or false.
    pixel = GXPixelState{};
    pixel.m_byTevStages = 1;
    pixel.m_byTevMode = GX_PASSCLR;
    pixel.m_byTevCoord = GX_TEXCOORD_NULL;
    pixel.m_byTevMap = GX_TEXMAP_NULL;
    pixel.m_abyAlphaCompare[0] = pixel.m_abyAlphaCompare[1] = GX_ALWAYS;
    pixel.m_byAlphaOp = GX_AOP_AND;
    pixel.m_bZBeforeTexture = true;
    pixel.m_bZCompare = true;
    pixel.m_byZFunction = GX_LEQUAL;
    pixel.m_bZUpdate = true;
    pixel.m_byBlendSource = GX_BL_ONE;
    pixel.m_byBlendDestination = GX_BL_ZERO;
    // With left and top at zero, the scissor spans the whole buffer, right and bottom exclusive.
    pixel.m_nScissor[2] = GXFrameBuffer::kWidth;
    pixel.m_nScissor[3] = GXFrameBuffer::kHeight;
    state.m_Viewport = {0, 0, float(GXFrameBuffer::kWidth), float(GXFrameBuffer::kHeight), 0, 1};
    state.m_byCull = GX_CULL_NONE;
    state.m_CopyClearColor = {0, 0, 0, 255};
    state.m_dwCopyClearDepth = GXFrameBuffer::kDeepest;
    state.m_anCopySrc[0] = state.m_anCopySrc[1] = 0;
    // The copy source is the whole buffer (0, 0, kWidth by kHeight), and the destination has the
    // same size.
    state.m_anCopySrc[2] = state.m_anCopyDst[0] = GXFrameBuffer::kWidth;
    state.m_anCopySrc[3] = state.m_anCopyDst[1] = GXFrameBuffer::kHeight;
    state.m_bInBatch = false;
    state.m_bDropping = false;
    state.m_aVertices.clear();
    // Drops not yet counted for the frame are discarded along with the batch.
    state.m_nDroppedThisFrame = 0;
}

void GXReportMisuse(GXState& state, const char* call, const char* what)
{
    OSReport("GX: %s: %s\n", call, what);
    ++state.m_Counters.m_nMisuses;
}

void GXNoteDropped(GXState& state, std::uint32_t dropped)
{
    // A batch with no drops leaves the misuse count alone. A batch with any adds one misuse
    // however many primitives it lost: 3 drops add 3 to the frame total and 1 misuse.
    if (dropped == 0)
        return;
    state.m_nDroppedThisFrame += dropped;
    ++state.m_Counters.m_nMisuses;
}

namespace
{
// Counts the frame's drops, however many batches had them; the first frame that has any says so.
void CountDropped(GXState& state)
{
    if (state.m_nDroppedThisFrame == 0)
        return;
    GXHostCounters& counters = state.m_Counters;
    // The message is printed only while the running total is still zero, so it appears again after
    // GXHostReset zeroes the counters.
    if (counters.m_nDropped == 0)
        OSReport("GX: GXEnd: dropped in this frame: %u primitives whose position is not finite, as sent or after "
                 "clipping (said once; the total comes at the end)\n",
                 unsigned(state.m_nDroppedThisFrame));
    counters.m_nDropped += state.m_nDroppedThisFrame;
    ++counters.m_nDroppingFrames;
    state.m_nDroppedThisFrame = 0;
}
}

// The host's looks at the buffers and counters see every batch drawn.
GXState& GXFinishedState()
{
    GXState& state = GXGetState();
    GXGetDrawing().Finish(state.m_Counters);
    return state;
}

std::uint8_t* GXHostColorBuffer()
{
    GXFinishedState();
    return GXGetFrameBuffer().Color();
}

const std::uint32_t* GXHostDepthBuffer()
{
    GXFinishedState();
    return GXGetFrameBuffer().Depth();
}

GXHostCounters GXHostGetCounters()
{
    return GXFinishedState().m_Counters;
}

void GXHostReset()
{
    // Finishing first means no batch recorded before the reset draws over the cleared buffer or
    // adds to the cleared counters.
    GXState& state = GXFinishedState();
    GXResetState(state);
    // The counters are zeroed here because GXResetState leaves them as they are.
    state.m_Counters = {};
    GXGetDrawing().Texels().Clear();
    GXGetFrameBuffer().Fill(0, 0, GXFrameBuffer::kWidth, GXFrameBuffer::kHeight, {0, 0, 0, 255}, GXFrameBuffer::kDeepest);
}

void GXHostFramePresented()
{
    GXState& state = GXFinishedState();
    // The frame's drops are folded in as the frame is counted, so m_nDroppingFrames never exceeds
    // m_nFrames.
    CountDropped(state);
    ++state.m_Counters.m_nFrames;
    GXGetDrawing().Texels().EndFrame();
    // The next frame starts from the clear colour and depth last set by the copy calls, not from
    // the power-on ones.
    GXGetFrameBuffer().Fill(0, 0, GXFrameBuffer::kWidth, GXFrameBuffer::kHeight, state.m_CopyClearColor,
                            state.m_dwCopyClearDepth);
}

void GXHostReportDropped()
{
    const GXHostCounters& counters = GXGetState().m_Counters;
    // Drops from a frame not yet presented are still in m_nDroppedThisFrame, so they are not part
    // of this total.
    if (counters.m_nDropped)
        OSReport("GX: dropped in all: %llu primitives whose position is not finite, in %u frames\n",
                 static_cast<unsigned long long>(counters.m_nDropped), unsigned(counters.m_nDroppingFrames));
}

bool GXHostSetPixelPath(GXHostPixelPath path)
{
    return GXGetDrawing().SetPath(path, GXGetState().m_Counters);
}

GXHostPixelPath GXHostGetPixelPath()
{
    return GXGetDrawing().Path();
}

GXHostPixelPath GXHostBestPixelPath()
{
    return GXBestLanes();
}

void GXHostSetThreads(int threads)
{
    GXGetDrawing().SetThreads(threads, GXGetState().m_Counters);
}

int GXHostGetThreads()
{
    return GXGetDrawing().Threads();
}
