#pragma once
// The camera and projection pipeline. For now it keeps the drawing window and the polygon
// clipper's user planes (also used as a geometric tool: a BSP polygon is split by one plane);
// projection, the screen-space planes and render layers come with the renderer.

#include "Common/base/Types.h"
#include "Common/render/ClipVertex.h"

class Plane;

class Transformer
{
public:
    // The drawing window in pixels; it is also the render support's view, and its width over its
    // height is the window aspect.
    static void SetWindow(int x, int y, int width, int height);

    static int windowX;
    static int windowY;
    static int windowWidth;
    static int windowHeight;
    static float windowAspect;

    // The polygon clipper (Clipper.cpp). A polygon occupies clipList slots 0..n-1; the two slots
    // a cut builds its new vertices in lie after the largest polygon the list can hold. A cut adds
    // at most one vertex, so a polygon handed to it has fewer than kMaxClipPolygon.
    static constexpr int kClipListSize = 64;
    static constexpr int kMaxClipPolygon = kClipListSize - 2;
    static ClipVertex clipList[kClipListSize];
    // User planes: p is inside plane (a, b, c, d) when a x + b y + c z + d w >= 0.
    static Vector4 sm_aClipPlanes[ClipVertex::kMaxUserPlanes];
    // Bit 6 + i for each user plane i in use.
    static u32 sm_dwClipPlaneMask;
    // The outcode function in use; it fills a vertex's outcode and plane distances from p.
    typedef void (*OutcodeFunc)(const Vector4& p, ClipVertex& v);
    static OutcodeFunc outcodeFunc;

    // Outcode against the user planes in use; the other distances keep their values.
    static void ClipOutcodes_User(const Vector4& p, ClipVertex& v);
    // No user planes (the stored planes stay as they were).
    static void ClearClipPlanes();
    // Adds a user plane; its index 0 to 5, or -1 when six are set already.
    static int SetClipPlane(const Plane& plane);
    // Builds in slot dst the point where the edge from slot a to slot b crosses plane.
    static void ClipEdge(int a, int b, int plane, int dst);
    // Clips the convex polygon in slots 0..n-1 by one plane; the new vertex count.
    static int ClipTriWithPlane(int plane, int n);
    // Clips by every plane in mask (planes 0 to 4, then the user planes); the final count.
    static int Clip(int n, unsigned long mask);
    // The same over plane numbers first..last only.
    static int Clip(int n, int first, int last, unsigned long mask);
    // Clips the triangle in slots 0..2 by the user planes; the vertex count.
    static int UserClipTri();
};
