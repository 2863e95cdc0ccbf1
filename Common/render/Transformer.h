#pragma once
// The camera and projection pipeline. It keeps the drawing window and, for the face-list
// routines, the state that enabling a material state prepares: the render-state bits, the
// render layers, the face-callback set, the model and projection matrices, and the deferred
// alpha cache in which alpha-sorted faces wait for their depth sort; and the polygon clipper's user
// planes (also a geometric tool: a BSP polygon is split by one plane). Enabling material states,
// projection, screen-space clipping and the alpha cache's sort and flush come with the rest of the
// renderer.

#include "Common/base/Array.h"
#include "Common/math/Matrix.h"
#include "Common/render/ClipVertex.h"
#include "Common/render/MaterialState.h"
#include "Common/render/TextureMatrix.h"

class Plane;

// A vertex times the model-to-screen matrix, with the reciprocal of its w.
struct ProjectedVertex
{
    f32 x, y, z, w;
    f32 oow; // 1 / w; 3.40282347e+38 when |w| < 1e-5
};

// Faces drawn by the face-list routines since the scene last cleared it (once a frame).
extern int totalConsideredTris;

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

    // ---- Face-list state ----

    // Render-state bits.
    enum : u32
    {
        RS_AlphaSorted = 0x1,
        RS_TexCoords = 0x2,
        RS_VertexColours = 0x4, // colours given by the geometry, no lighting
        RS_Specular = 0x8,
        RS_PackedColours = 0x10, // colours are packed words (always with RS_VertexColours)
        RS_LightMap = 0x20,
        RS_EnvMap = 0x40,
        RS_Fog = 0x100,
        RS_TwoSided = 0x200,
        RS_Locked = 0x400,
        RS_Unlit = 0x800,
    };

    // The face callbacks through which geometry describes a face list. Every callback takes the
    // face-list context first and, except FacePtr, the face that FacePtr gave; arrays have one
    // entry per vertex of the face.
    struct FaceCBSet
    {
        // 0 draw the face, 2 stop the list, anything else skip the face.
        int (*FacePtr)(void* context, int first, int index, const void*& face);
        // True rejects the face.
        bool (*ProjVerts)(void* context, const void* face, const ProjectedVertex*& p0, const ProjectedVertex*& p1,
                          const ProjectedVertex*& p2);
        // With RS_PackedColours each pointer designates a packed u32 colour word.
        void (*Color)(void* context, const void* face, const Vector4** colours);
        void (*LightingData)(void* context, const void* face, const Vector3** positions, const Vector3** normals,
                             const Vector4** colours);
        // Each vertex's texture-coordinate row: u, v of the first material, then alpha, u, v of
        // each further one.
        void (*TexCoords)(void* context, const void* face, const float** rows);
        void (*AutoTexCoords)(void* context, const void* face, const Vector3** positions, const Vector3** normals);
        void (*Verts)(void* context, const void* face, const Vector3** positions);
        // True when the face has a light-map tile; uv then holds its coordinates in the page.
        bool (*LightMap)(void* context, const void* face, Vector2* uv);
    };

    // The context of the default callbacks: arrays indexed by faces of twelve u16 each (vertex
    // indices 0-2, normal indices 3-5, texture-coordinate pair indices 6-8, colour indices 9-11).
    struct DefaultFaceContext
    {
        const Vector3* m_pPositions;
        const Vector3* m_pNormals;
        const Vector4* m_pColours;
        const float* m_pTexCoords;
        const u16* m_pFaces;
    };

    // Layer flag bits.
    enum : u32
    {
        LF_TexMatrix = 0x1,
        LF_EnvMap = 0x2,
        LF_Base = 0x4,
        LF_Dynamic = 0x8,
        LF_AlphaScale = 0x10,
        LF_DetailFade = 0x20,
        LF_MacroFade = 0x40,
        LF_Textured = 0x80,
    };
    // Kind bits of dynamic layers.
    enum : u32
    {
        DK_Colour = 0x1,
        DK_Projection = 0x2,
        DK_LightMap = 0x4,
        DK_Shadow = 0x8,
        DK_EnvMap = 0x10,
    };

    // One render layer of the enabled material state; layer k is drawn into render pass k.
    // Material layers come first, then the dynamic layers added for the current object.
    struct RenderLayer
    {
        u32 m_dwLayerFlags;
        u32 m_dwDynamicKind; // 0 for material layers
        TextureMatrix m_TexMatrix;
        // Dynamic layers: from a homogeneous screen position into the layer's texture space.
        TextureMatrix m_ProjMatrix;
        // Position of the layer's u in a texture-coordinate row: 3 x its material's slot.
        s32 m_nTexCoordIndex;
        // Material layers: the alpha scale and the detail and macro fades.
        f32 m_fAlphaScale;
        f32 m_fDetailNear;
        f32 m_fDetailFar;
        f32 m_fDetailLevel;
        f32 m_fDetailInvRange;
        f32 m_fMacroNear;
        f32 m_fMacroFar;
        f32 m_fMacroInvRange;
        // Dynamic layers: the light direction of the normal-dot modes and the constant colour.
        Vector3 m_vDirection;
        Vector4 m_vColour;
    };

    // A primitive waiting in the alpha cache: vertices m_nStart to m_nEnd - 1 of the store, the
    // same number for each of its passes, pass after pass.
    struct DeferredPrim
    {
        int m_nStart;
        int m_nEnd;
        int m_nPassCount;
        int m_nLightMapPass; // -1 when the state has no light-map layer
        u8 m_nType;          // RendererSupport::PrimitiveType
        // The light-map page was recorded: the light-map pass is drawn for this primitive.
        bool m_bLightMapTexture;
    };
    // One slot of the alpha cache's vertex store: a model vertex, or a screen vertex in its
    // first 32 bytes.
    struct alignas(4) DeferredVertex
    {
        u8 m_ab[36];
    };
    static_assert(sizeof(DeferredVertex) == 36);

    static u32 renderState;
    static const FaceCBSet* faceCBSet;
    static const FaceCBSet defaultFaceCBSet;
    static DefaultFaceContext defaultFaceContext;

    static constexpr int kProjBuffSize = 32768;
    static ProjectedVertex projBuff[kProjBuffSize];

    static ReAllocArray<RenderLayer> sm_aRenderLayer;
    static MaterialState sm_CurMaterialState;

    static Matrix3 model2world;
    static bool model2worldIdent;
    static Matrix3 world2model;
    static Matrix4 model2screen;
    static Matrix4 screen2world;
    static Vector3 viewPos;

    // Sphere-map coordinates of the view reflected about normal at pos.
    static void TexCoordEnvMap(const Vector3& pos, const Vector3& normal, Vector2& out);
    // The fades of detail and macro layers at depth w.
    static void DetailAlphaCalc(float& alpha, float w, const RenderLayer* layer);
    static void MacroAlphaCalc(float& alpha, float w, const RenderLayer* layer);

    // The alpha cache's store. Reserve makes room for prims primitives and vertsPerPass vertices
    // in each render pass; StartPrim opens a primitive of type (Tri, Strip or Fan) recording the
    // passes and, while renderState has RS_LightMap, the light-map page; the NextVertex calls
    // extend the open primitive by one vertex and return its uninitialised slot.
    static void AlphaCacheReserve(int prims, int vertsPerPass);
    static void AlphaCacheStartPrim(unsigned char type);
    static void* AlphaCacheNextVertex();
    static void* AlphaCacheNextScreenVertex();
    // Empties the cache (after it has been drawn).
    static void AlphaCacheClear();

    static ReAllocArray<DeferredPrim> sm_aDeferredPrims;
    static ReAllocArray<DeferredVertex> sm_aDeferredVerts;
    static int sm_nDeferredVerts;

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

private:
    static void* AlphaCacheExtend();
};
