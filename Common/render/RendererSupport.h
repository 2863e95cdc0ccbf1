#pragma once
// The layer between the portable drawing code and the platform's graphics back end. It holds the
// render passes (one vertex and index buffer per texture pass of the current material state,
// which every drawing function fills), a cache of the rasteriser state, and the send functions
// that hand the passes to the back end. Every state change that affects vertices already written
// sends them first, so each batch the hardware sees has one state; a value is passed on only when
// it changes. The back end reads the cached values from these statics and keeps none of its own.
//
// The Rast operations are the back end's: each forwards to the RasterBackEnd installed by the
// platform layer at start-up (RasterBackEnd.cpp); without one they do nothing and return
// false, null or 0.

#include "Common/base/Array.h"
#include "Common/base/Types.h"
#include "Common/math/Matrix.h"
#include "Common/math/Vector.h"
#include "Common/render/MaterialState.h"
#include "Common/resource/Resource.h"

class Archive;
class LightCalculator;
class Texture;

class RendererSupport
{
public:
    // Blend factors.
    enum BlendMode : u8
    {
        BlendMode_Zero = 0,
        BlendMode_One = 1,
        BlendMode_DestColor = 2,
        BlendMode_SrcColor = 3,
        BlendMode_OneMinusDestColor = 4,
        BlendMode_OneMinusSrcColor = 5,
        BlendMode_DestAlpha = 6,
        BlendMode_SrcAlpha = 7,
        BlendMode_OneMinusDestAlpha = 8,
        BlendMode_OneMinusSrcAlpha = 9,
        BlendMode_SrcAlphaSaturate = 10,
        BlendMode_Count = 11,
    };

    // Comparisons of the alpha test and the depth test.
    enum TestFunc : u8
    {
        TestFunc_Never = 0,
        TestFunc_Always = 1,
        TestFunc_Less = 2,
        TestFunc_LessEqual = 3,
        TestFunc_Greater = 4,
        TestFunc_GreaterEqual = 5,
        TestFunc_Equal = 6,
        TestFunc_NotEqual = 7,
        TestFunc_Count = 8,
    };

    enum CullMode : u8
    {
        CullMode_None = 0,
        CullMode_CW = 1,
        CullMode_CCW = 2,
    };

    // One entry of matrices each.
    enum MatrixID : u8
    {
        MatrixID_Camera = 0,
        MatrixID_Projection = 1,
        MatrixID_OrthoProjection = 2,
        MatrixID_Model0 = 3,
        MatrixID_Model1 = 4,
        MatrixID_Model2 = 5,
        MatrixID_Model3 = 6,
        MatrixID_Texture0 = 7,
        MatrixID_Texture1 = 8,
        MatrixID_Texture2 = 9,
        MatrixID_Texture3 = 10,
        MatrixID_Texture4 = 11,
        MatrixID_Texture5 = 12,
        MatrixID_Texture6 = 13,
        MatrixID_Texture7 = 14,
        MatrixID_Count = 15,
    };

    // Primitive type of every primitive in a pass; types above IndexedPrims are drawn through the
    // pass's index buffer.
    enum PrimitiveType : u8
    {
        None = 0,
        Tri = 1,
        Strip = 2,
        Fan = 3,
        LineList = 4,
        PointList = 5,
        IndexedPrims = 6,
        IndexedTri = 7,
        IndexedLine = 8,
    };

    // Texture-coordinate source of a pass.
    enum TexGenMode : u8
    {
        TexGenMode_None = 0,
        TexGenMode_CameraNormal = 1,
        TexGenMode_CameraPosition = 2,
        TexGenMode_CameraSpaceReflectionVector = 3,
    };

    enum TextureAddressMode : u8
    {
        TextureAddressMode_Wrap = 0,
        TextureAddressMode_Mirror = 1,
        TextureAddressMode_Clamp = 2,
        TextureAddressMode_Border = 3,
    };

    // How a texture combines with the vertex colour.
    enum TextureMode : u8
    {
        TextureMode_Disable = 0,
        TextureMode_SelectArg1 = 1,
        TextureMode_SelectArg2 = 2,
        TextureMode_Modulate = 3,
        TextureMode_Modulate2X = 4,
        TextureMode_Modulate4X = 5,
        TextureMode_Add = 6,
        TextureMode_AddSigned = 7,
        TextureMode_AddSigned2X = 8,
        TextureMode_Subtract = 9,
        TextureMode_AddSmooth = 10,
        TextureMode_BlendDiffuseAlpha = 11,
        TextureMode_BlendTextureAlpha = 12,
        TextureMode_BlendFactorAlpha = 13,
        TextureMode_BlendTextureAlphaPM = 14,
        TextureMode_BlendCurrentAlpha = 15,
        TextureMode_PreModulate = 16,
        TextureMode_ModulateAlpha_AddColor = 17,
        TextureMode_ModulateColor_AddAlpha = 18,
        TextureMode_ModulateInvAlpha_AddColor = 19,
        TextureMode_ModulateInvColor_AddAlpha = 20,
        TextureMode_BumpEnvMap = 21,
        TextureMode_BumpEnvMapLuminance = 22,
        TextureMode_DotProduct3 = 23,
        TextureMode_Count = 24,
    };

    // Support-flag bits.
    enum : u32
    {
        SF_FillMode = 0x1,
        SF_NoTexture = 0x4, // the back end binds no texture and leaves the wrap mode alone
        SF_ColorClear = 0x10,
        SF_ColorLock = 0x80,
        SF_Dither = 0x100,
        SF_Shading = 0x200,
        SF_Bilinear = 0x400,
    };

    // Vertex layouts of the pass memory: the 3-D vertex (position, normal, packed colour R << 24
    // | G << 16 | B << 8 | A, u, v) and the screen vertex of screen mode (position, u, v, two more
    // texture floats, packed colour).
    static constexpr int kModelVertSize = 36;
    static constexpr int kScreenVertSize = 32;

    // One texture pass: the vertices (and indices) of one render layer of the current material
    // state, with what the pass is drawn with. Constructing a pass locks it through the back end;
    // destroying it unlocks it with freeing and releases its material.
    struct RenderPass
    {
        RenderPass();
        ~RenderPass();
        RenderPass(const RenderPass&) = delete;
        RenderPass& operator=(const RenderPass&) = delete;

        // Rewinds the write pointers (only when the pass has vertex memory).
        void Reset();

        // Memory for a back end's lock: the capacities and the vertex size of the layout in use,
        // and the two blocks from the engine allocator where they are missing or too small (the
        // blocks held are kept otherwise). Vertex memory has room for capacity 3-D vertices, so a
        // pass may change layout without a new block. False, with no capacity, when a block
        // cannot be had.
        bool AllocateBuffers(int vertCount, int vertSize, int indexCount);
        // Returns both blocks to the engine allocator.
        void FreeBuffers();

        // Vertices written since the last send, and whole slots left before the limit.
        int PendingVerts() const { return m_paVerts ? int((m_pNextVert - static_cast<u8*>(m_paVerts)) / m_nVertSize) : 0; }
        bool HasRoomFor(int verts) const { return m_paVerts && m_pVertsLimit - m_pNextVert >= verts * m_nVertSize; }

        void* m_pVB;             // hardware vertex buffer of back ends that have one
        void* m_paVerts;         // null while the pass is not locked
        int m_nVertBufferCount;  // capacity in vertices
        int m_nVertSize;         // bytes per vertex
        void* m_pIB;             // hardware index buffer of back ends that have one
        u16* m_paIndices;
        int m_nIndexBufferCount; // capacity in indices
        int m_nPrimCount;        // primitives written since the last send
        PrimitiveType m_nPrimType;
        u8* m_pNextVert;
        u8* m_pVertsLimit;       // m_paVerts + capacity x size
        int m_nNextVertIndex;    // index of the next vertex, for indexed writers
        int m_nVertSendCount;    // computed at send time
        int m_nIndexSendCount;   // computed at send time
        u16* m_pNextIndex;
        u16* m_pIndexLimit;
        ResourceHandle m_hMaterial; // texture, blend, test, addressing and texture mode
        Matrix4 m_Matrix;           // texture-coordinate matrix
        u32 m_TexTransform;         // texture-transform mode (0x100: a 3 x 4 texture matrix)
        TexGenMode m_TexGen;
    };

    // ---- Life ----

    // Starts the back end for a view of width x height pixels, then makes four locked passes,
    // the font and the white and black textures. False, with nothing made, when the back end
    // cannot start (none is installed).
    static bool Init(long hWindow, int width, int height);
    // Stops the back end and lets go of the passes and of every handle held.
    static void Terminate();

    // ---- Frame ----

    // Marks the start of a frame; changes nothing the back end reads.
    static void BeginFrame();
    static void BeginScene();
    // Sends what is pending, unbinds the texture, and ends the frame (presented, or copied into
    // a render target).
    static void EndScene();

    // ---- Passes ----

    // Makes state the one the passes belong to, with passCount passes in use, and chooses the
    // send function: single pass for at most one pass, else the dynamic multi-pass send when
    // there are pre or post passes, else the plain multi-pass send. Pending vertices go first.
    static void ChangeMaterialState(MaterialState& state, int passCount, int preCount, int postCount);
    // Replaces pass's material (no send).
    static void SetPassMaterial(int pass, ResourceHandle material);
    // A counted handle to pass's material.
    static ResourceHandle PassMaterial(int pass);
    // Locks every pass in use through the back end and rewinds the ones with memory.
    static void LockPasses();
    // Sends the passes in use through the current send function and rewinds them.
    static void SendBuffer();
    static void SendBufferSinglePass();
    // Later passes are drawn over the first only where its depth is.
    static void SendBufferMultiPass();
    // As SendBufferMultiPass, but the last sm_nPostCount passes keep their own blending.
    static void SendBufferMultiPassDynamic();
    // Makes pass i's material current (texture, blending, alpha test, addressing, texture mode,
    // texture-coordinate source and matrix); an overlay blends over what lies below.
    static void ChangePass(int pass, bool overlay);

    // The writing protocol of the drawing functions, for primitives of one type with verts
    // vertices each. SetPrimType makes every pass in use hold that type, sending pending vertices
    // of another type first. ReserveVerts, before each primitive, locks the passes or, when one
    // lacks room, sends and relocks them all; then every pass counts the primitive and the passes
    // are pending. It is false, with nothing counted, when there is no pass (a material state
    // without materials) or a pass has no memory to write into (no back end): then nothing may be
    // written. TakeVerts gives the next verts slots of pass, which
    // becomes the current pass. Immediate primitives fill pass 0; face lists fill every pass.
    static void SetPrimType(PrimitiveType type);
    static bool ReserveVerts(int verts);
    static u8* TakeVerts(int pass, int verts);

    // ---- State ----

    static void SetBlendMode(BlendMode src, BlendMode dest);
    // Texture matrices reach the back end through the passes: such an id is reported, then
    // handled like the others.
    static void SetMatrix(MatrixID id, const Matrix4& m);
    static void SetSupportFlag(u32 flag);
    static void ClearSupportFlag(u32 flag);
    // True when any of the bits is set.
    static bool GetSupportFlag(u32 flag);
    static void SetBackgroundColor(float r, float g, float b);
    // Gamma is not adjustable here.
    static void SetGamma(float gamma);
    // Sends the whole cached state to the back end.
    static void ReinitRastLayer();
    // The texture the end of the current frame copies into.
    static void SetRenderTarget(ResourceHandle texture, int unused);

    // ---- Lighting ----

    static void SetLighting(bool on);
    // The lit material colour comes from the material register instead of the vertex colour.
    static void SetMaterialColor(bool on);
    static void SetLightMaterial(const Vector4& diffuse, const Vector4& ambient, const Vector4& specular,
                                 float specularPower, const Vector4& emissive);
    // A hardware light set: BeginEnableLight, EnableLight for each light, EndEnableLight.
    static void BeginEnableLight();
    static void EnableLight(const LightCalculator& calc);
    static void EndEnableLight();
    // The most lights one set can hold.
    static int MaxEnableLight();

    // ---- Textures ----

    // Reads texture from archive by the extension of its name.
    static bool LoadTexture(Texture* texture, Archive& ar);
    // A new dynamic 8 x 8 texture of one colour (channels below 1.0: a byte is 256 x the
    // channel); null when the texture cannot be made.
    static ResourceHandle MakeSolidTex(Vector3 colour);

    // ---- Screen text ----

    static void PrintString(const char* text, int x, int y, const Vector3& colour);
    static void LoadFont(const char* name);

    // ---- The back end's operations (installed by the platform layer) ----

    static bool RastCreate();
    static void RastDestroy();
    static void RastScreenMode();
    static bool RastBegin();
    static void RastEnd();
    static void RastInitRenderTarget(Texture* texture, int width, int height);
    static void RastSetRenderTarget(ResourceHandle texture, int unused);
    static void RastLockBuffer(RenderPass& pass);
    static void RastUnlockBuffer(RenderPass& pass, bool free);
    static void RastInitSend();
    static void RastSendBuffer(RenderPass& pass);
    static void RastSetMatrix(MatrixID id);
    static void RastSetTexGen();
    static void RastSetTexTransform();
    static void RastSetBlend();
    static void RastSetBlendMode();
    static void RastSetBlendTest();
    static void RastSetZTest();
    static void RastSetZWrite();
    static void RastCullMode();
    static void RastUpdateBackgroundColor();
    static void RastBeginEnableLight();
    static void RastEnableLight(const LightCalculator& calc);
    static void RastEndEnableLight();
    static void RastSetLightMaterial();
    static void RastSetAmbient();
    static Texture* RastCreateTexture();
    static bool RastLoadTexture(Texture* texture, Archive& ar, const char* extension);
    static void RastInitDynamicTexture(Texture* texture, unsigned char* data, int width, int height, bool alpha);
    static void RastFreeTexture(Texture* texture);
    static void RastChangeTexture();
    static void RastSetTextureAddressMode();
    static void RastClipMask(unsigned long& mask);
    static bool RastGuardRegion(int& left, int& top, int& right, int& bottom);
    static int RastTextWidth();
    static int RastTextHeight();
    static bool RastMakeFont();
    static void RastSetMaterialColor();
    static void RastSetLighting();
    static void RastUpdateSpecular();
    static void RastSaveScreenShot(const char* name);
    static void RastSetBilinear();
    static void RastGetTexel(const Texture* texture, float u, float v, Vector4& colour);
    static void RastPrintString(const char* text, int x, int y, const Vector3& colour);
    static void RastSetColorLock();
    static void RastSetTextureMode();
    static void RastDitherMode();
    static void RastFillMode();
    static void RastUpdateShading();
    static void RastSetFog();

    // ---- The cache ----

    static u32 suppFlags;
    // Colour clearing is off; follows support flag 0x10 inversely.
    static bool colorClearOff;
    static ReAllocArray<RenderPass> sm_paRenderPass;
    // The pass a drawing function is writing.
    static RenderPass* sm_pCurrPass;
    // Passes in use (not more than the array holds).
    static int sm_nPassCount;
    static int sm_nPreCount;
    static int sm_nPostCount;
    static Vector3 backColor;
    // The view rectangle in pixels.
    static int viewWidth;
    static int viewHeight;
    static int viewX;
    static int viewY;
    static MaterialState currMaterialState;
    // The texture bound in the back end.
    static ResourceHandle sm_hCurrTexture;
    static TextureMode currTextureMode;
    static TextureAddressMode currTextureAddressMode;
    static TexGenMode currTexGenMode;
    static u32 currTexTransformMode;
    static long hWindow;
    static bool zwrite;
    // TestFunc_Always: no depth comparison.
    static TestFunc ztest;
    static bool fogOn;
    static float fogNear;
    static float fogFar;
    static Vector3 fogColor;
    // Fog needs a pass of its own.
    static bool fogMultiPass;
    static bool blendOn;
    static BlendMode currSrcBlend;
    static BlendMode currDestBlend;
    // The alpha test and its reference, 0..1.
    static TestFunc currTestFunc;
    static float currTestValue;
    // The send function of the current material state.
    static void (*sm_fnSendBuffer)();
    // Nothing is pending: no vertex was written since the last send.
    static bool sm_bSent;
    // The screen-text font's material.
    static ResourceHandle fontMat;
    static bool sm_bSpecular;
    // The tile and buffer of a tiled screenshot.
    static int sm_nSSCurXTile;
    static int sm_nSSCurYTile;
    static void* sm_pScreenShotBuffer;
    static ResourceHandle hWhiteTex;
    static ResourceHandle hBlackTex;
    // Pre-projected screen vertices; nothing switches it on.
    static bool bScreenMode;
    static bool bLighting;
    // Ambient light colour, written by the Lighter.
    static Vector3 ambient;
    static Vector4 lightMaterialDiff;
    static Vector4 lightMaterialAmb;
    static Vector4 lightMaterialSpec;
    static Vector4 lightMaterialEmit;
    static float lightMaterialSpecPow;
    static Matrix4 matrices[MatrixID_Count];
    static CullMode cullMode;
    static bool bMaterialColor;

    // Sends pending vertices when there are any.
    static void Flush();
    // Changes a cached state value the pending vertices were written under: when it differs,
    // sends them first, stores the value and tells the back end through rast.
    template <class T>
    static void ChangeState(T& cached, const T& value, void (*rast)())
    {
        if (cached == value)
            return;
        Flush();
        cached = value;
        rast();
    }

private:
    // The alpha test, sending first when it changes.
    static void SetBlendTest(TestFunc func, float value);
    // What a support flag's change sets off (only the listed values act).
    static void SupportFlagChanged(u32 flag, bool bSet);
    // Makes the pass array hold count passes, keeping sm_pCurrPass on the same pass.
    static bool ResizePasses(int count);
    static void PrepareSendCounts();
    // Makes pass i current and sends it.
    static void SendPass(int i, bool overlay);
    // The passes in use, the later ones drawn over the first where its depth is: those below
    // overlays as overlays, the rest with their own blending. bEvenUnchanged tells the back end
    // of every depth setting, not only of changes.
    static void SendOverFirst(int overlays, bool bEvenUnchanged);
    // Depth write, and with bTest the depth test, told to the back end when they change (or
    // always with bEvenUnchanged).
    static void ChangeDepth(bool write, TestFunc test, bool bTest, bool bEvenUnchanged);
    static void RewindPasses();
};
