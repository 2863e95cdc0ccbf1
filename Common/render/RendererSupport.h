#pragma once
// The renderer's link to the graphics back end: the view size, the frame bracket and the render
// passes. A pass collects the vertices of one render layer of the enabled material state; the
// passes are sent together through the installed back end when one is full or the state
// changes. Render state, textures and text come with the rest of the renderer.

#include "Common/base/Array.h"
#include "Common/base/Types.h"

class RendererSupport
{
public:
    // Primitive types of the pending vertices of a pass.
    enum PrimitiveType : u8
    {
        Tri = 1, // triangle list
        Strip = 2,
        Fan = 3,
    };

    static constexpr int kVertBufferCount = 1024;
    static constexpr int kModelVertSize = 36;
    static constexpr int kScreenVertSize = 32;

    // One render pass: the vertex buffer of one render layer, written through m_pNextVert.
    struct RenderPass
    {
        void* m_paVerts;          // null while the pass holds no buffer
        int m_nVertBufferCount;   // buffer size in vertices
        int m_nVertSize;          // bytes per vertex slot: 36 in model mode, 32 in screen mode
        int m_nPrimCount;         // primitives written since the last rewind
        PrimitiveType m_nPrimType;
        char* m_pNextVert;
        char* m_pVertsLimit;      // m_paVerts + m_nVertBufferCount * m_nVertSize

        // Pending vertices, and whole slots left before the limit.
        int PendingVerts() const { return m_paVerts ? int((m_pNextVert - static_cast<char*>(m_paVerts)) / m_nVertSize) : 0; }
        int RoomLeft() const { return m_paVerts ? int((m_pVertsLimit - m_pNextVert) / m_nVertSize) : 0; }
        bool HasRoomFor(int verts) const { return m_paVerts && m_pVertsLimit - m_pNextVert >= verts * m_nVertSize; }
    };

    // Starts the renderer for a view of width x height pixels. False when there is no back end
    // to draw with (no render pass can be set up).
    static bool Init(long hWindow, int width, int height);
    // Frees the passes' buffers.
    static void Terminate();

    static void BeginFrame();
    // Starts drawing the frame (the buffer was cleared by the last present).
    static void BeginScene();
    // Ends the frame: the back end presents it.
    static void EndScene();

    // Makes count passes in use, with the slot size of the current mode; new passes have no
    // buffer yet. Passes beyond count keep their buffers for later use. Buffers have room for
    // 1024 vertices of either mode.
    static bool SetPassCount(int count);
    // Gives every pass in use a buffer where it has none and rewinds them all.
    static void LockPasses();
    // Sends the pending vertices of every pass in use through the back end, adds the primitives
    // of triangle-list passes to the frame's triangle count, and rewinds the passes.
    static void SendBuffer();

    static long hWindow;
    static int viewWidth;
    static int viewHeight;
    // Set between a successful Init and Terminate.
    static bool sm_bStarted;

    // The screen-space face-list path (32-byte screen vertices projected on the processor)
    // instead of the model-space one; off unless a debugging build switches it on.
    static bool bScreenMode;
    static ReAllocArray<RenderPass> sm_paRenderPass;
    static int sm_nPassCount;
    // The pass being written.
    static RenderPass* sm_pCurrPass;
    // True when no vertex is pending in the passes.
    static bool sm_bSent;
    // Triangles sent this frame; the scene clears it when a frame begins.
    static int sm_nFrameTris;

private:
    static void Rewind(RenderPass& pass);
};
