#pragma once
// The software graphics processor's registers: everything the GX calls set, in the form the
// pipeline reads, plus the open batch and the counters the host's tests read.

#include <cstdint>
#include <vector>

#include "Console/GX/GX.h"
#include "Console/GX/GXFrameBuffer.h"
#include "Console/GX/GXHost.h"

// One vertex as written between GXBegin and GXEnd (absent attributes stay zero).
struct GXVertexIn
{
    float m_afPos[3];
    float m_afNrm[3];
    std::uint32_t m_dwColor;
    float m_afTex[2];
};

// The attributes of a vertex in the order GXWrite* sends them.
enum GXAttrBit : std::uint8_t
{
    kAttrPos = 1,
    kAttrNrm = 2,
    kAttrClr = 4,
    kAttrTex = 8,
};

struct GXChannelState
{
    std::uint8_t m_byCount;   // GXSetNumChans
    bool m_bLit;
    std::uint8_t m_byAmbientSource;
    std::uint8_t m_byMaterialSource;
    std::uint8_t m_byLightMask;
    std::uint8_t m_byDiffuse;
    GXColor m_Material;
    GXColor m_Ambient;
};

struct GXTexGenState
{
    std::uint8_t m_byCount;   // GXSetNumTexGens
    std::uint8_t m_byType;
    std::uint8_t m_bySource;
    std::uint8_t m_bySlot;    // GX_IDENTITY or a texture-matrix slot
};

// What decides a pixel once the rasteriser has covered it.
struct GXPixelState
{
    std::uint8_t m_byTevStages;
    std::uint8_t m_byTevMode;
    std::uint8_t m_byTevCoord;
    std::uint8_t m_byTevMap;
    bool m_bTextureLoaded;
    GXTexObj m_Texture;       // as loaded into map 0
    std::uint8_t m_abyAlphaCompare[2];
    std::uint8_t m_abyAlphaRef[2];
    std::uint8_t m_byAlphaOp;
    bool m_bZBeforeTexture;
    bool m_bZCompare;
    std::uint8_t m_byZFunction;
    bool m_bZUpdate;
    bool m_bBlend;
    std::uint8_t m_byBlendSource;
    std::uint8_t m_byBlendDestination;
    int m_nScissor[4];        // left, top, right, bottom (exclusive), inside the buffer
};

struct GXViewport
{
    float m_fLeft, m_fTop, m_fWidth, m_fHeight, m_fNear, m_fFar;
};

struct GXState
{
    // Vertex layout.
    std::uint8_t m_byDesc;          // GXAttrBit of the attributes sent directly
    std::uint8_t m_byFormatSet;     // GXAttrBit of the attributes with a supported format

    // Matrices.
    Mtx44 m_mProjection;
    Mtx m_amPos[4];
    Mtx m_amNrm[4];
    int m_nCurrentMtx;              // 0..3
    Mtx m_amTex[8];

    GXChannelState m_Channel;
    GXLightObj m_aLights[8];
    GXTexGenState m_TexGen;
    GXPixelState m_Pixel;
    GXViewport m_Viewport;
    std::uint8_t m_byCull;

    // Copies.
    GXColor m_CopyClearColor;
    std::uint32_t m_dwCopyClearDepth;
    int m_anCopySrc[4];             // left, top, width, height
    int m_anCopyDst[2];             // width, height

    // The open batch.
    bool m_bInBatch;
    bool m_bDropping;               // misuse in this batch: the rest of it is ignored
    std::uint8_t m_byPrimitive;
    int m_nBatchCount;
    std::uint8_t m_byNextAttr;      // GXAttrBit expected next within the current vertex
    // The batch's vertices; the last is still being written while m_byNextAttr is not the
    // descriptor's first attribute (each is written in place, never copied whole from a scratch
    // vertex whose stores the copy would wait on).
    std::vector<GXVertexIn> m_aVertices;

    GXHostCounters m_Counters;
    // Primitives dropped in this frame for a position that is not finite: counted when the frame
    // is presented, as damaged data may send them every frame.
    std::uint32_t m_nDroppedThisFrame;
};

// Registers to their power-on values (the counters and the frame buffer are left alone).
void GXResetState(GXState& state);
// A state at its power-on values.
GXState GXPowerOnState();

// The one graphics processor, made on first use (the machine may start before the static
// initialisers run); inline, as every vertex attribute written asks for it.
inline GXState& GXGetState()
{
    static GXState s_State = GXPowerOnState();
    return s_State;
}

// Its frame buffer.
GXFrameBuffer& GXGetFrameBuffer();
// The state once every batch is drawn (the frame buffer and the counters complete).
GXState& GXFinishedState();
// Reports misuse of a call on the log and counts it.
void GXReportMisuse(GXState& state, const char* call, const char* what);
// Counts a batch's primitives dropped for a position that is not finite (none: nothing); the
// batch's GXEnd counts as misuse, and the frame's drops are said when it is presented.
void GXNoteDropped(GXState& state, std::uint32_t dropped);
