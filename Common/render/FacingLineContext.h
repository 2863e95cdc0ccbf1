#pragma once
// The parameter block of a camera-facing strip drawn segment by segment
// (Transformer::RenderFacingLineEx and RenderFacingLineClippedEx). The caller keeps it between
// the segments of one strip: before each further segment it makes the start width the previous
// end width, points the start offset slot at the previous end offset and sets continue colour,
// so that joints share their corners and colours. Particles and line meshes fill it.

#include "Common/base/Types.h"
#include "Common/math/Vector.h"

struct FacingLineContext
{
    f32 m_fStartWidth = 0.0f; // strip width at the first point (world units)
    f32 m_fEndWidth = 0.0f;   // strip width at the second point
    Vector4 m_vStartColour = Vector4::Zero; // colours at the two points, before lighting
    Vector4 m_vEndColour = Vector4::Zero;
    f32 m_fFrameSize = 1.0f;  // texture frame side, in texture units
    int m_nFrameX = 0;        // texture frame
    int m_nFrameY = 0;
    f32 m_fRepeatLength = 1.0f; // length along the strip covered by one texture frame
    bool m_bCaps = false;       // extend the strip beyond both points by their widths
    bool m_bOneSided = false;   // the segment is the strip's inner edge
    bool m_bUnused = false;     // kept for the block's layout; not read by the drawing
    bool m_bOtherDiagonal = false; // split the quad along the other diagonal
    bool m_bFadeEdges = false;     // the outer-edge colours get alpha 0
    bool m_bBiasDepth = false;     // screen mode: move the ends by ModelBias(m_fDepth)
    bool m_bLengthGiven = false;   // m_fLength already holds the segment length
    bool m_bTextureGiven = false;  // keep the caller's texture coordinates
    bool m_bLit = false;           // light the colours with the Lighter
    // Screen mode: a fixed depth (when >= 0), or the bias with m_bBiasDepth.
    f32 m_fDepth = -1.0f;
    Vector4 m_vLitStartColour = Vector4::Zero; // out: the colours used at the two points
    Vector4 m_vLitEndColour = Vector4::Zero;
    bool m_bContinueColour = false; // lit: the previous lit end colour starts this segment
    bool m_bNewEndOffset = false;   // compute the end offset even when the end slot is set
    // When set: the screen offset at the first point is read from m_pStartOffset; m_pEndOffset
    // receives the end offset (or supplies it, unless m_bNewEndOffset); texture u continues from
    // *m_pRunningU, which receives the end u.
    Vector2* m_pStartOffset = nullptr;
    Vector2* m_pEndOffset = nullptr;
    f32* m_pRunningU = nullptr;
    f32 m_fLength = 0.0f; // the segment length (computed unless m_bLengthGiven)
};
