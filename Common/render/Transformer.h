#pragma once
// The camera and transform pipeline of the renderer, a class of statics only: the window and
// viewport, the camera and projection with every matrix composed from them, the three culling
// frusta, the model position of the object being drawn, the projected-vertex buffer and the face
// callbacks through which face lists are read. Enabling a material state turns it into render
// layers and passes (with the dynamic layers of the current object); the deferred alpha cache and
// the software polygon clipper keep their state here too.

#include "Common/base/Array.h"
#include "Common/math/Frustum.h"
#include "Common/math/Matrix.h"
#include "Common/render/ClipVertex.h"
#include "Common/render/DynamicLayer.h"
#include "Common/render/MaterialState.h"
#include "Common/render/TextureMatrix.h"

struct FacingLineContext;
class Plane;
class Quat;

// A vertex times the model-to-screen matrix, with the reciprocal of its w.
struct ProjectedVertex
{
    f32 x, y, z, w;
    f32 rhw; // 1 / w; 3.40282347e+38 when |w| < 1e-5
};

// Faces drawn by the face-list routines since the scene last cleared it (once a frame).
extern int totalConsideredTris;

class Transformer
{
public:
    // ---- Window, viewport and camera ----

    // The drawing window in pixels; it is also the render support's view rectangle.
    static void SetWindow(int x, int y, int width, int height);
    // The viewport inside the window (never below 1 x 1). Composes nothing: a projection setter
    // follows.
    static void SetViewPort(int x, int y, int width, int height);
    // The camera at a placed object (null: at the origin, unrotated); then as SetViewMatrix.
    static void SetView(const Matrix3* camera);
    // The camera matrix; the drawing copy has its second row negated so that screen y grows
    // downward. Composes nothing: a projection setter follows.
    static void SetViewMatrix(const Matrix4& m);
    // Make the projection from fovX or orthoSize, nearDist and farDist, then UpdateProjection.
    static void SetOrthoProjection();
    static void SetPerspProjection();
    // Recomposes everything that depends on the camera and projection, rebuilds the frusta and
    // hands the camera and projection matrices to the back end.
    static void UpdateProjection();
    // clip2screen and the clip rectangle (widened by the back end's guard region, if any).
    static void BuildClip2Screen();
    // A culling frustum: of the viewport's near rectangle (viewRect, or always when orthographic),
    // of the clip rectangle (clipRect), or of a near rectangle at distance dist.
    static void BuildFrustumPlanes(FrustumBounds& out, bool viewRect, float dist, bool clipRect);

    // ---- Model position ----

    // The model transform of the following drawing (null: the identity, recomposed only when the
    // camera changed); clears the dynamic layers and, with setupLights, selects the object's
    // lights (perVertex for per-vertex lighting). The third argument has no effect.
    static void SetModelPos(const Matrix3* model, bool perVertex, bool unused, bool setupLights);

    // ---- Matrix builders ----

    static void ViewMatrix(const Vector3& pos, const Quat& rot, Matrix4& out);
    // Depth maps near..far to 0..1.
    static void OrthoMatrix(float nearDist, float farDist, float aspect, float size, Matrix4& out);
    static void PerspectiveMatrix(float nearDist, float farDist, float aspect, float fovX, Matrix4& out);
    static void ScreenMatrix(const Vector2& scale, const Vector2& offset, Matrix4& out);
    // World-to-clip matrices of a second viewpoint (projected textures and shadows), with the
    // fixed projection-to-clip scale 0.5 and offset 0.5.
    static void SimpleOrtho(const Vector3& pos, const Quat& rot, float nearDist, float farDist, float size,
                            Matrix4& out);
    static void SimplePersp(const Vector3& pos, const Quat& rot, float nearDist, float farDist, float fov,
                            Matrix4& out);
    // Gauss-Jordan with partial pivoting: false, out unwritten, when a pivot is exactly 0.
    static bool Matrix4Invert(Matrix4& out, const Matrix4& in);
    static void Matrix4Transpose(Matrix4& out, const Matrix4& in);
    // a x b (b applied first).
    static Matrix4 Multiply(const Matrix4& a, const Matrix4& b);

    // ---- Projection and measurement ----

    // Projects count model-space points with model2screen into projBuff; count must be 1 to
    // kProjBuffSize (a larger count is reported and projects the first kProjBuffSize).
    static void ProjectVertices(const Vector3* verts, int count);
    // The screen area in square pixels of a model-space quad (either winding).
    static float QuadScreenArea(const Vector3* quad);
    static void ClipOutcodes(const Vector4& p, ClipVertex& v) { outcodeFunc(p, v); }

    // ---- Camera-facing geometry (Billboards.cpp, FacingLine.cpp) ----
    // Particles, light flares and line meshes draw these after enabling their material state and
    // model position. Each builds its corners from the camera axes in model space and draws them
    // with RenderTri; in screen mode it builds them in homogeneous screen space instead (moved to
    // the fixed depth when depth >= 0). A Clipped member clips its corners in screen mode and is
    // the unclipped one otherwise.

    // A square of side size about pos turned by rotation (radians) in the view plane, textured
    // with frame (frameX, frameY) of side frameSize; with pixelSize, size is in screen pixels at
    // pos's depth.
    static void RenderBillboard(const Vector3& pos, float size, bool pixelSize, float rotation, const Vector4& colour,
                                float frameSize, int frameX, int frameY, float depth);
    static void RenderBillboardClipped(const Vector3& pos, float size, bool pixelSize, float rotation,
                                       const Vector4& colour, float frameSize, int frameX, int frameY, float depth);
    // A triangle about pos; flip mirrors its texture frame.
    static void RenderTriBillboard(const Vector3& pos, float size, bool pixelSize, float rotation,
                                   const Vector4& colour, float frameSize, int frameX, int frameY, bool flip,
                                   float depth);
    static void RenderTriBillboardClipped(const Vector3& pos, float size, bool pixelSize, float rotation,
                                          const Vector4& colour, float frameSize, int frameX, int frameY, bool flip,
                                          float depth);
    // Three crossing squares about pos (horizontal, and two upright at right angles), sides from
    // size, turned by rotation about the vertical.
    static void RenderCrossPlanes(const Vector3& pos, const Vector3& size, float rotation, const Vector4& colour,
                                  float frameSize, int frameX, int frameY);
    static void RenderCrossPlanesClipped(const Vector3& pos, const Vector3& size, float rotation,
                                         const Vector4& colour, float frameSize, int frameX, int frameY);
    // One segment of a strip from a to b turned toward the camera (see FacingLineContext).
    static void RenderFacingLineEx(const Vector3& a, const Vector3& b, FacingLineContext& context);
    static void RenderFacingLineClippedEx(const Vector3& a, const Vector3& b, FacingLineContext& context);
    // The four model-space corners A+, B+, B-, A- of a segment, and the texture coordinates of A+
    // (uv[0]) and B- (uv[1]); false when the segment has no length (nothing to draw).
    static bool FacingLineSetupWorld(const Vector3& a, const Vector3& b, FacingLineContext& context,
                                     Vector3* corners, Vector2* uv);
    // The same corners in homogeneous screen space.
    static bool FacingLineSetup(const Vector3& a, const Vector3& b, FacingLineContext& context, Vector4* corners,
                                Vector2* uv);
    // Moves the homogeneous screen point p (rw = 1 / p.w) nearer by bias in depth (not past 0),
    // keeping its pixel; rw becomes the new 1 / w.
    static void ModelBias(Vector4& p, float& rw, float bias);

    // ---- Start and end ----

    static void Init();
    static void Terminate();

    // ---- Matrices ----

    static Matrix3 model2world;
    static Matrix3 world2model;
    // The model matrix is the identity and the model-space copies equal the world-space ones.
    static bool model2worldIdent;
    static Matrix4 world2view;        // drawing camera matrix (second row negated)
    static Matrix4 world2viewPreFlip; // the camera matrix as the back end takes it
    static Matrix4 view2world;        // transpose of the camera matrix (rotation inverse only)
    static Matrix4 view2proj;
    static Matrix4 proj2clip;
    static Matrix4 view2clip;
    static Matrix4 clip2screen;
    static Matrix4 world2clip;
    static Matrix4 world2screen;
    static Matrix4 screen2world;
    static Matrix4 screen2worldT;
    static Matrix4 model2screen;
    static Matrix4 screen2model;
    static Matrix4 model2clip;

    // ---- Projection parameters ----

    static float fovX;      // full horizontal field of view, radians
    static float orthoSize; // half-width of the orthographic view
    static float nearDist;
    static float farDist;
    static bool ortho;
    static float depth;
    static float depthRecip;
    static float fProjQ;
    static float one_minus_nearDist_over_farDist;
    static float viewWidth_over_viewWidthWorld;

    // ---- Window and viewport ----

    static int windowX;
    static int windowY;
    static int windowWidth;
    static int windowHeight;
    static float windowAspect;
    static int viewX;
    static int viewY;
    static int viewWidth;
    static int viewHeight;
    static float viewWidthRecip;
    static float viewWidthHeightRecip;
    // Projection-to-clip scale and offset.
    static Vector2 viewScale;
    static Vector2 viewTranslate;
    // Screen y grows downward; read by screen text.
    static bool yFlipped;
    static float yFlipMult;

    // ---- Camera vectors ----

    static Vector3 viewPos;
    static Vector3 viewRight;
    static Vector3 viewUp;
    static Vector3 viewDir;
    static Vector3 viewModelPos;
    static Vector3 viewModelRight;
    static Vector3 viewModelUp;
    static Vector3 viewModelDir;
    static float viewFOVX;
    static float viewWidthWorld;
    static float viewHeightWorld;

    // ---- Culling and clip rectangle ----

    static FrustumBounds viewFrustum;
    static FrustumBounds viewFrustumNoNear; // near rectangle pulled in to 0.1
    static FrustumBounds clipFrustum;
    static Vector2 clipMin;
    static Vector2 clipMax;
    static float clipWidthWorld;
    static float clipHeightWorld;

    // ---- Render layers and material states ----

    // Render-state bits, set by EnableMaterialState.
    enum : u32
    {
        RS_AlphaSorted = 0x1,     // defer into the alpha cache
        RS_TexCoords = 0x2,       // a layer has a texture
        RS_VertexColours = 0x4,   // fixed colour: no lighting
        RS_Specular = 0x8,
        RS_PackedColours = 0x10,  // set by level-geometry drawers: face colours are packed words
        RS_LightMap = 0x20,
        RS_EnvMap = 0x40,         // environment-map coordinates needed
        RS_EnvMapLayer = 0x80,    // the environment map is an extra coordinate pair
        RS_Fog = 0x100,
        RS_TwoSided = 0x200,
        RS_Locked = 0x400,        // EnableMaterialState changes nothing
        RS_Unlit = 0x800,
    };

    // Layer flag bits.
    enum : u32
    {
        LF_TexMatrix = 0x1,
        LF_EnvMap = 0x2,     // coordinates from the environment-map pair
        LF_Base = 0x4,       // material layer (the state's own material or its empty slot)
        LF_Dynamic = 0x8,    // computed layer, made from a dynamic layer
        LF_AlphaScale = 0x10, // apply the blend level
        LF_DetailFade = 0x20,
        LF_MacroFade = 0x40,
        LF_Textured = 0x80,
    };
    // Dynamic-layer flag bits as the render layer keeps them.
    enum : u32
    {
        DK_Colour = DynamicLayer::OwnColour,
        DK_Projection = DynamicLayer::Projection,
        DK_LightMap = DynamicLayer::LightMap,
        DK_Shadow = DynamicLayer::Shadow,
        DK_EnvMap = DynamicLayer::EnvMap,
    };

    // One render layer of the enabled material state; layer k is drawn into render pass k.
    // Material layers come first, then the dynamic layers of the current object. A dynamic layer
    // carries its direction in the blend-level and detail-near/far slots and its colour in the
    // detail-level, detail-scale and macro-near/far slots.
    struct RenderLayer
    {
        u32 m_dwFlags;
        u32 m_dwDynamicFlags; // 0 for material layers
        TextureMatrix m_TexMatrix;
        // Dynamic layers: the texture matrix composed with the model matrix.
        TextureMatrix m_ModelTexMatrix;
        // Position of the layer's u in a clip vertex's tex array: 3 x its material's index.
        s32 m_nTexCoordSlot;
        f32 m_fBlendLevel;
        f32 m_fDetailNear;
        f32 m_fDetailFar;
        f32 m_fDetailLevel;
        f32 m_fDetailScale; // 1 / (far - near)
        f32 m_fMacroNear;
        f32 m_fMacroFar;
        f32 m_fMacroScale; // 1 / (far - near)

        Vector3 Direction() const { return Vector3(m_fBlendLevel, m_fDetailNear, m_fDetailFar); }
        Vector4 Colour() const { return Vector4(m_fDetailLevel, m_fDetailScale, m_fMacroNear, m_fMacroFar); }
        void SetDirection(const Vector3& d);
        void SetColour(const Vector4& c);
    };

    // Makes state current: render layers and passes, texture-coordinate generation, render-state
    // bits, the lighting material, specular, fog, culling and the clip-vertex layout. unlit
    // forces the fixed-colour path.
    static void EnableMaterialState(const MaterialState& state, bool unlit);
    // Sets or clears RS_Locked.
    static void LockMaterialState(bool lock);
    // Takes environment mapping off every layer and reselects the rasteriser.
    static void DisableEnvMap();
    // Sphere-map coordinates of the view reflected about normal at pos.
    static void TexCoordEnvMap(const Vector3& pos, const Vector3& normal, Vector2& uv);
    // The fades of detail and macro layers at distance dist.
    static void DetailAlphaCalc(float& alpha, float dist, const RenderLayer* layer);
    static void MacroAlphaCalc(float& alpha, float dist, const RenderLayer* layer);

    static u32 renderState;
    static MaterialState sm_CurMaterialState;
    static ReAllocArray<RenderLayer> sm_aRenderLayer;
    static constexpr int kLayerMaterials = MaterialState::kMaxMaterials;
    // The environment-map and detail layer materials of the state's materials, and the two
    // alternating light-map materials; made by Init.
    static ResourceHandle sm_hAutoEnvMapMat[kLayerMaterials];
    static ResourceHandle sm_hDetailMat[kLayerMaterials];
    static ResourceHandle hLightMapMat[2];
    static int lightMapNext;
    static int sm_nLightMapPass; // -1 when no pass draws the light map
    static bool sm_bAllowSpecular;
    static bool sm_bDeferAll;
    static bool sm_bDeferNone;

    // ---- Dynamic layers ----

    // A fresh layer appended to the pool; valid until the next clear or pool growth. Hand it to
    // AddDynamicLayer before asking for another.
    static DynamicLayer* NewDynamicLayer();
    // Links layer at the front of its group.
    static void AddDynamicLayer(DynamicLayer* layer);
    // Empties the groups and the pool (one blank entry 0 stays) and releases the light-map page.
    static void ClearDynamicLayers();
    // Adds pool entry 0 as the light-map layer when light maps are enabled.
    static void LightMapEnable();
    // Switches the light-map page, sending pending vertices first.
    static void SetCurrentLightMap(const ResourceHandle& page);
    // The next of the two light-map materials with its texture set to page (null when it cannot
    // be locked).
    static ResourceHandle LightMapMaterial(const ResourceHandle& page);

    static ReAllocArray<DynamicLayer> sm_aDynamicLayerPool;
    static DynamicLayer* sm_pDynamicLayer[DynamicLayer::GroupCount];
    static int sm_nDynamicLayerCount;
    static ResourceHandle sm_hCurrLightMapPage;

    // ---- Face lists ----

    // The face callbacks through which geometry describes a face list. Every callback takes the
    // face-list data first and, except FacePtr, the face that FacePtr gave; arrays have one
    // entry per vertex of the face.
    struct FaceCBSet
    {
        // 0 draw the face, 2 stop the list, anything else skip the face.
        int (*FacePtr)(void* data, int base, int index, const void*& face);
        // True rejects the face.
        bool (*ProjVerts)(void* data, const void* face, const ProjectedVertex*& p0, const ProjectedVertex*& p1,
                          const ProjectedVertex*& p2);
        // With RS_PackedColours each pointer designates a packed u32 colour word.
        void (*Colors)(void* data, const void* face, const Vector4** colours);
        void (*LightingData)(void* data, const void* face, const Vector3** positions, const Vector3** normals,
                             const Vector4** colours);
        // Each vertex's texture data: u, v of the first material, then alpha, u, v of each
        // further one.
        void (*TexCoords)(void* data, const void* face, const float** rows);
        void (*AutoTexCoords)(void* data, const void* face, const Vector3** positions, const Vector3** normals);
        void (*Verts)(void* data, const void* face, const Vector3** positions);
        // True when the face has light-map coordinates; uv then holds them.
        bool (*LightMap)(void* data, const void* face, Vector2* uv);
    };

    // The data of the default callbacks: five arrays, faces of twelve u16 each (position indices
    // 0-2, normal indices 3-5, texture-coordinate pair indices 6-8, colour indices 9-11).
    struct DefaultFaceContext
    {
        const Vector3* m_pPositions;
        const Vector3* m_pNormals;
        const Vector4* m_pColours;
        const float* m_pTexCoords;
        const u16* m_pFaces;
    };

    // Draws faces base .. base + count - 1 of a face list that may cross the near plane or the
    // clip rectangle.
    static void RenderFaceListClipped(void* data, int base, int count);

    static const FaceCBSet* faceCBSet;
    static const FaceCBSet defaultFaceCBSet;
    static DefaultFaceContext defaultFaceContext;

    static constexpr int kProjBuffSize = 32768;
    static ProjectedVertex projBuff[kProjBuffSize];

    // A primitive waiting in the alpha cache: vertices m_nStart to m_nEnd - 1 of the store, the
    // same number for each of its passes, pass after pass, with what the flush needs to draw it
    // as it would have been drawn at once: the material state, the pass layout and the pass
    // materials (m_nPassCount of them from m_nFirstMat in sm_aDeferredMats). Indices are 32-bit
    // so that a busy frame cannot wrap them.
    struct DeferredPrim
    {
        MaterialState m_MaterialState;
        // The light-map pass's page texture, or null.
        ResourceHandle m_hLightMapTexture;
        int m_nStart = 0;
        int m_nEnd = 0;
        int m_nFirstMat = 0;
        int m_nLightMapPass = -1; // -1 when the state has no light-map layer
        u8 m_nPassCount = 0;
        u8 m_nPreCount = 0;
        u8 m_nPostCount = 0;
        u8 m_nType = 0; // RendererSupport::PrimitiveType
        // The light-map page was recorded: the light-map pass is drawn for this primitive.
        bool m_bLightMapTexture = false;
    };
    // One slot of the alpha cache's vertex store: a model vertex, or a screen vertex in its
    // first 32 bytes.
    struct alignas(4) DeferredVertex
    {
        u8 m_ab[36];
    };
    static_assert(sizeof(DeferredVertex) == 36);

    // The alpha cache. Reserve makes room for prims primitives and vertsPerPass vertices in each
    // render pass; StartPrim opens a primitive of type (Tri, Strip or Fan) recording the state,
    // the passes and their materials and, while renderState has RS_LightMap, the light-map page.
    // With bPassZeroOnly the primitive is recorded for pass 0 alone: immediate primitives write
    // only pass 0, so their vertices make one run whatever the state's pass count. The
    // NextVertex calls extend the open primitive by one vertex and return its uninitialised slot.
    static void AlphaCacheReserve(int prims, int vertsPerPass);
    static void AlphaCacheStartPrim(unsigned char type, bool bPassZeroOnly = false);
    static void* AlphaCacheNextVertex();
    static void* AlphaCacheNextScreenVertex();
    // Computes each stored primitive's mean view depth and their order from far to near; the
    // flushes that follow walk that order.
    static void AlphaCacheSort();
    // Draws the sorted primitives, from where the last flush stopped, that lie at depth or
    // farther (all of them with all), with depth writes off unless keepZWrite. After the last one
    // the cache is emptied.
    static void AlphaCacheFlushToDepth(float depth, bool keepZWrite, bool all);
    // Empties the cache (its storage is kept).
    static void AlphaCacheClear();
    // Sorts index[lo..hi] so that depth[index[...]] runs from largest to smallest (no order
    // among equal depths). Also used by the scene for its transparent objects.
    static void DepthSort(const float* depth, u32* index, int lo, int hi);

    static ReAllocArray<DeferredPrim> sm_aDeferredPrims;
    static ReAllocArray<DeferredVertex> sm_aDeferredVerts;
    static ReAllocArray<ResourceHandle> sm_aDeferredMats;
    static ReAllocArray<u32> sm_aDeferredIndices; // the sorted order
    static ReAllocArray<float> sm_aDeferredDepth; // one per primitive
    static int sm_nDeferredVerts;
    static int sm_nDeferredTailBase;  // primitives in the sorted order
    static int sm_nDeferredNextFlush; // where in the order the next flush resumes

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

    // Outcode against the near plane only; against the near plane and the clip rectangle; each
    // with the user planes in use added; and against the user planes alone (the other distances
    // keep their values).
    static void ClipOutcodes_Near(const Vector4& p, ClipVertex& v);
    static void ClipOutcodes_General(const Vector4& p, ClipVertex& v);
    static void ClipOutcodes_NearUser(const Vector4& p, ClipVertex& v);
    static void ClipOutcodes_GeneralUser(const Vector4& p, ClipVertex& v);
    static void ClipOutcodes_User(const Vector4& p, ClipVertex& v);
    // The outcode function of the drawing path: near or general by the back end's clip mask,
    // with user planes when any are set.
    static void ChooseOutcodeFunc();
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

    // ---- Immediate drawing (ImmediateDrawing.cpp) ----

    // Model-space primitives in the 3-D layout; a sorted material state defers triangles into
    // the alpha cache. flat gives every vertex the first colour.
    static void RenderPoint(const Vector3& pos, const Vector4& colour);
    static void RenderLine(const Vector3& p0, const Vector3& p1, const Vector2& uv0, const Vector2& uv1, const Vector4& c0,
                           const Vector4& c1, bool flat);
    static void RenderTri(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector2& uv0, const Vector2& uv1,
                          const Vector2& uv2, const Vector4& c0, const Vector4& c1, const Vector4& c2, bool flat);
    // Homogeneous screen positions the caller knows to need no clipping; cull drops back-facing
    // triangles unless the state is two-sided.
    static void RenderUnClippedLine(const Vector4& p0, const Vector4& p1, const Vector2& uv0, const Vector2& uv1,
                                    const Vector4& c0, const Vector4& c1, bool flat);
    static void RenderUnClippedTri(const Vector4& p0, const Vector4& p1, const Vector4& p2, const Vector2& uv0,
                                   const Vector2& uv1, const Vector2& uv2, const Vector4& c0, const Vector4& c1,
                                   const Vector4& c2, bool cull, bool flat);
    // The line in clip-list slots 0 and 1 (positions, rw, colours, first pair; outcodes unless
    // computeOutcodes), clipped by the near plane and the clip rectangle.
    static void RenderClippedLine(bool computeOutcodes, bool flat, bool noTexInterpolation);
    // The screen points of a model-space segment, clipped by the view's near plane and sides
    // (whatever the current drawing clips against); false when nothing of it is left.
    static bool ProjectLineToScreen(Vector2& s0, Vector2& s1, const Vector3& a, const Vector3& b);
    // The triangle in clip-list slots 0, 1 and 2 (positions, rw, colours and the live
    // attributes; outcodes and plane distances unless computeOutcodes): culled when cull is set
    // and the state is not two-sided, clipped, and emitted once per render layer into the passes
    // or, for sorted states, into the alpha cache. The third flag has no effect.
    static void RenderClippedTri(bool cull, bool computeOutcodes, bool unused);

    // ---- Clipped polygon emission (ClippedEmit.cpp) ----

    // The clipped convex polygon in clip-list slots 0..n-1 (n >= 3), one copy per render layer
    // made by the layer's rules (colour, fades, facing values, texture coordinates): Emit
    // writes layer p into pass p as a fan of indexed triangles (every pass must already hold
    // IndexedTri); EmitDeferred writes one fan primitive into the alpha cache, a block of n
    // vertices per layer. A light-map layer adds nothing while light maps are off.
    static void ClippedTri_Emit(int n);
    static void ClippedTri_EmitDeferred(int n);

private:
    static void* AlphaCacheExtend();
    // Restores prim's state and pass materials and copies its vertices into the passes.
    static void AlphaCacheDraw(const DeferredPrim& prim);
};
