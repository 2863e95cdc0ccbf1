/*
 * Keeps the renderer's cached state in statics and drives the platform back end through the Rast
 * calls. Drawing code sets a primitive type with SetPrimType, calls ReserveVerts before each
 * primitive and fills pass memory through TakeVerts. Pending vertices stay in the render passes
 * until a state change, a type change or a full pass calls SendBuffer. SendBuffer counts what each
 * pass holds, unlocks it, runs the send function chosen by ChangeMaterialState (which sets each
 * pass's look through ChangePass), and rewinds the passes. Init must run before any pass is used,
 * and Terminate lets go of the passes and the handles held.
 */
#include "Common/render/RendererSupport.h"

#include <cstring>

#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"
#include "Common/math/Color.h"
#include "Common/render/Material.h"
#include "Common/render/Texture.h"
#include "Common/resource/ResourceSystem.h"

u32 RendererSupport::suppFlags = 0;
bool RendererSupport::colorClearOff = true;
ReAllocArray<RendererSupport::RenderPass> RendererSupport::sm_paRenderPass;
RendererSupport::RenderPass* RendererSupport::sm_pCurrPass = nullptr;
int RendererSupport::sm_nPassCount = 0;
int RendererSupport::sm_nPreCount = 0;
int RendererSupport::sm_nPostCount = 0;
Vector3 RendererSupport::backColor(0.0f, 0.0f, 0.0f);
int RendererSupport::viewWidth = 0;
int RendererSupport::viewHeight = 0;
int RendererSupport::viewX = 0;
int RendererSupport::viewY = 0;
MaterialState RendererSupport::currMaterialState;
ResourceHandle RendererSupport::sm_hCurrTexture;
RendererSupport::TextureMode RendererSupport::currTextureMode = TextureMode_Modulate;
RendererSupport::TextureAddressMode RendererSupport::currTextureAddressMode = TextureAddressMode_Wrap;
RendererSupport::TexGenMode RendererSupport::currTexGenMode = TexGenMode_None;
u32 RendererSupport::currTexTransformMode = 0;
long RendererSupport::hWindow = 0;
bool RendererSupport::zwrite = true;
RendererSupport::TestFunc RendererSupport::ztest = TestFunc_LessEqual;
bool RendererSupport::fogOn = false;
float RendererSupport::fogNear = 0.99f;
float RendererSupport::fogFar = 0.99f;
Vector3 RendererSupport::fogColor(0.0f, 0.0f, 0.0f);
bool RendererSupport::fogMultiPass = false;
bool RendererSupport::blendOn = false;
RendererSupport::BlendMode RendererSupport::currSrcBlend = BlendMode_One;
RendererSupport::BlendMode RendererSupport::currDestBlend = BlendMode_Zero;
RendererSupport::TestFunc RendererSupport::currTestFunc = TestFunc_Always;
float RendererSupport::currTestValue = 0.0f;
// Until ChangeMaterialState picks another, sends go through the single-pass function; sm_bSent
// starts true so Flush sends nothing before the first primitive is reserved.
void (*RendererSupport::sm_fnSendBuffer)() = RendererSupport::SendBufferSinglePass;
bool RendererSupport::sm_bSent = true;
ResourceHandle RendererSupport::fontMat;
bool RendererSupport::sm_bSpecular = false;
int RendererSupport::sm_nSSCurXTile = 0;
int RendererSupport::sm_nSSCurYTile = 0;
void* RendererSupport::sm_pScreenShotBuffer = nullptr;
ResourceHandle RendererSupport::hWhiteTex;
ResourceHandle RendererSupport::hBlackTex;
bool RendererSupport::bScreenMode = false;
bool RendererSupport::bLighting = false;
Vector3 RendererSupport::ambient(0.0f, 0.0f, 0.0f);
Vector4 RendererSupport::lightMaterialDiff(1.0f, 1.0f, 1.0f, 1.0f);
Vector4 RendererSupport::lightMaterialAmb(1.0f, 1.0f, 1.0f, 1.0f);
Vector4 RendererSupport::lightMaterialSpec(0.0f, 0.0f, 0.0f, 0.0f);
Vector4 RendererSupport::lightMaterialEmit(0.0f, 0.0f, 0.0f, 0.0f);
float RendererSupport::lightMaterialSpecPow = 0.0f;
Matrix4 RendererSupport::matrices[MatrixID_Count];
RendererSupport::CullMode RendererSupport::cullMode = CullMode_None;
bool RendererSupport::bMaterialColor = false;

// ---- Passes ----

RendererSupport::RenderPass::RenderPass()
    : m_pVB(nullptr), m_paVerts(nullptr), m_nVertBufferCount(0), m_nVertSize(kModelVertSize), m_pIB(nullptr),
      m_paIndices(nullptr), m_nIndexBufferCount(0), m_nPrimCount(0), m_nPrimType(None), m_pNextVert(nullptr),
      m_pVertsLimit(nullptr), m_nNextVertIndex(0), m_nVertSendCount(0), m_nIndexSendCount(0), m_pNextIndex(nullptr),
      m_pIndexLimit(nullptr), m_TexTransform(0), m_TexGen(TexGenMode_None)
{
    // The texture matrix starts as identity, so a pass nobody configures leaves texture
    // coordinates as written.
    m_Matrix.Identity();
    // Locking gives the pass its memory from the back end when one is installed; Reset then sets
    // the write pointers, or does nothing while the pass has no memory.
    RastLockBuffer(*this);
    Reset();
}

RendererSupport::RenderPass::~RenderPass()
{
    RastUnlockBuffer(*this, true);
    // Memory left by a back end that went away before the pass.
    FreeBuffers();
}

// Write pointers go back to the block starts, and the limit is capacity times vertex size: 1000
// vertices of 36 bytes put it 36000 bytes past m_paVerts. Without an index block the index limit
// is null.
void RendererSupport::RenderPass::Reset()
{
    if (!m_paVerts)
        return;
    m_nPrimCount = 0;
    m_pNextVert = static_cast<u8*>(m_paVerts);
    m_nNextVertIndex = 0;
    m_pVertsLimit = m_pNextVert + m_nVertBufferCount * m_nVertSize;
    m_pNextIndex = m_paIndices;
    m_pIndexLimit = m_paIndices ? m_paIndices + m_nIndexBufferCount : nullptr;
}

namespace
{
// A block of at least size bytes from the engine allocator: block itself when it is large
// enough, else a new one in its place.
void* BlockOfSize(void* block, unsigned long size)
{
    // A held block that is big enough is reused as it is; otherwise it is freed before the new
    // allocation, so its contents are not carried over.
    if (block && S_Mem::SizeOf(block) >= size)
        return block;
    S_Mem::Free(block);
    return S_Mem::Alloc(size, false);
}
}

bool RendererSupport::RenderPass::AllocateBuffers(int vertCount, int vertSize, int indexCount)
{
    // Slots are sized for the larger of the requested layout and the 3-D vertex: 1000 screen
    // vertices of 32 bytes still get 36000 bytes, so a later switch to 36-byte vertices fits the
    // same block.
    const int slotSize = vertSize > kModelVertSize ? vertSize : kModelVertSize;
    m_paIndices = static_cast<u16*>(BlockOfSize(m_paIndices, (unsigned long)indexCount * sizeof(u16)));
    m_paVerts = BlockOfSize(m_paVerts, (unsigned long)vertCount * slotSize);
    // Capacities stay zero unless both blocks exist, so HasRoomFor and ReserveVerts refuse writes;
    // m_nVertSize takes the requested size either way.
    const bool bHeld = m_paIndices && m_paVerts;
    m_nVertBufferCount = bHeld ? vertCount : 0;
    m_nVertSize = vertSize;
    m_nIndexBufferCount = bHeld ? indexCount : 0;
    return bHeld;
}

void RendererSupport::RenderPass::FreeBuffers()
{
    S_Mem::Free(m_paVerts);
    S_Mem::Free(m_paIndices);
    // With the pointers nulled, Reset, PendingVerts and HasRoomFor treat the pass as unlocked.
    m_paVerts = nullptr;
    m_paIndices = nullptr;
}

// ---- Life ----

bool RendererSupport::Init(long window, int width, int height)
{
    hWindow = window;
    viewWidth = width;
    viewHeight = height;
    // Matrices are set to identity before the back end starts, so its first RastSetMatrix calls
    // read defined values.
    for (Matrix4& m : matrices)
        m.Identity();
    if (!RastCreate())
        return false;
    RastScreenMode();
    // Constructing the four passes locks each through the back end just created; sm_nPassCount
    // stays 0, so ReserveVerts refuses writes until a material state sets a count.
    ResizePasses(4);
    sm_nPassCount = 0;
    sm_pCurrPass = sm_paRenderPass.Count() ? &sm_paRenderPass[0] : nullptr;
    // The back end's own font is used when it can make one; otherwise the font is loaded from a
    // file.
    if (!RastMakeFont())
        LoadFont("font.tga");
    hWhiteTex = MakeSolidTex(StdColor::White);
    hBlackTex = MakeSolidTex(StdColor::Black);
    // Setting SF_ColorClear also turns colorClearOff false through SupportFlagChanged.
    SetSupportFlag(SF_ColorClear);
    if (!bScreenMode)
        cullMode = CullMode_CW;
    return true;
}

void RendererSupport::Terminate()
{
    // The back end stops before the passes are freed; each pass destructor still calls
    // RastUnlockBuffer and then frees whatever memory the pass holds.
    RastDestroy();
    sm_paRenderPass.Free();
    sm_nPassCount = 0;
    sm_pCurrPass = nullptr;
    sm_bSent = true;
    // Clearing these handles lets go of the materials and textures the cache kept referenced.
    for (ResourceHandle& h : currMaterialState.m_ahMat)
        h.SetHandle(nullptr);
    currMaterialState.m_nMatCount = 0;
    sm_hCurrTexture.SetHandle(nullptr);
    fontMat.SetHandle(nullptr);
    hWhiteTex.SetHandle(nullptr);
    hBlackTex.SetHandle(nullptr);
}

// ---- Frame ----

void RendererSupport::BeginFrame()
{
}

void RendererSupport::BeginScene()
{
    RastBegin();
}

void RendererSupport::EndScene()
{
    // Pending vertices are sent while their texture is still bound; only then is the texture
    // unbound and the frame ended.
    Flush();
    sm_hCurrTexture.SetHandle(nullptr);
    RastChangeTexture();
    RastEnd();
}

// ---- Passes ----

bool RendererSupport::ResizePasses(int count)
{
    // The current pass is held as an index across Resize, so the pointer is rebuilt from the same
    // index after the array's storage may have moved.
    const long current = sm_pCurrPass ? sm_pCurrPass - sm_paRenderPass.Elements() : -1;
    const bool bDone = sm_paRenderPass.Resize(count);
    if (current >= 0 && current < sm_paRenderPass.Count())
        sm_pCurrPass = &sm_paRenderPass[int(current)];
    return bDone;
}

void RendererSupport::ChangeMaterialState(MaterialState& state, int passCount, int preCount, int postCount)
{
    // Vertices written under the old material state are sent before it is replaced.
    Flush();
    currMaterialState = state;
    sm_nPreCount = preCount;
    sm_nPostCount = postCount;
    if (passCount > sm_paRenderPass.Count())
        ResizePasses(passCount);
    // If growing the array failed, the count is clamped to what it holds. Example: passCount 3,
    // preCount 0, postCount 1 selects SendBufferMultiPassDynamic.
    sm_nPassCount = passCount < sm_paRenderPass.Count() ? passCount : sm_paRenderPass.Count();
    if (passCount <= 1)
        sm_fnSendBuffer = SendBufferSinglePass;
    else if (preCount != 0 || postCount != 0)
        sm_fnSendBuffer = SendBufferMultiPassDynamic;
    else
        sm_fnSendBuffer = SendBufferMultiPass;
}

void RendererSupport::SetPassMaterial(int pass, ResourceHandle material)
{
    // A bad index fails the assertion and leaves every pass unchanged.
    if (VEK_ASSERT(pass >= 0 && pass < sm_paRenderPass.Count()))
        sm_paRenderPass[pass].m_hMaterial = material;
}

ResourceHandle RendererSupport::PassMaterial(int pass)
{
    // A bad index yields an empty handle.
    if (!VEK_ASSERT(pass >= 0 && pass < sm_paRenderPass.Count()))
        return ResourceHandle();
    return sm_paRenderPass[pass].m_hMaterial;
}

void RendererSupport::LockPasses()
{
    for (int i = 0; i < sm_nPassCount; ++i)
    {
        RastLockBuffer(sm_paRenderPass[i]);
        sm_paRenderPass[i].Reset();
    }
}

void RendererSupport::Flush()
{
    if (!sm_bSent)
        SendBuffer();
}

void RendererSupport::PrepareSendCounts()
{
    for (int i = 0; i < sm_nPassCount; ++i)
    {
        RenderPass& pass = sm_paRenderPass[i];
        // Counts are taken before the unlock: 720 bytes written in a 36-byte layout give 20
        // vertices, and indices count from the block start.
        pass.m_nVertSendCount = pass.PendingVerts();
        pass.m_nIndexSendCount = pass.m_paIndices ? int(pass.m_pNextIndex - pass.m_paIndices) : 0;
        // Unlocking with false hands the counted data to the back end without freeing the pass
        // memory.
        RastUnlockBuffer(pass, false);
    }
}

void RendererSupport::RewindPasses()
{
    for (int i = 0; i < sm_nPassCount; ++i)
        sm_paRenderPass[i].Reset();
}

void RendererSupport::SendBuffer()
{
    // The flag is set before sending because ChangePass calls SetBlendMode and SetBlendTest, which
    // call Flush; with the flag already true they start no nested send.
    sm_bSent = true;
    PrepareSendCounts();
    RastInitSend();
    sm_fnSendBuffer();
    // Rewinding after the send lets the next primitives overwrite the sent vertices from the block
    // start.
    RewindPasses();
}

void RendererSupport::SendPass(int i, bool overlay)
{
    // The pass's state is made current before the back end draws its vertices.
    ChangePass(i, overlay);
    RastSendBuffer(sm_paRenderPass[i]);
}

void RendererSupport::ChangeDepth(bool write, TestFunc test, bool bTest, bool bEvenUnchanged)
{
    if (bEvenUnchanged || write != zwrite)
    {
        zwrite = write;
        RastSetZWrite();
    }
    // With bTest false the depth test is left alone entirely.
    if (bTest && (bEvenUnchanged || test != ztest))
    {
        ztest = test;
        RastSetZTest();
    }
}

void RendererSupport::SendOverFirst(int overlays, bool bEvenUnchanged)
{
    if (sm_paRenderPass.Count() == 0)
        return;
    SendPass(0, false);
    // Depth is tested for equality only where the first pass wrote it.
    const bool bZWrite = zwrite;
    const TestFunc zTest = ztest;
    ChangeDepth(false, TestFunc_Equal, bZWrite, bEvenUnchanged);
    for (int i = 1; i < sm_nPassCount; ++i)
        SendPass(i, i < overlays);
    ChangeDepth(bZWrite, zTest, bZWrite, bEvenUnchanged);
}

void RendererSupport::SendBufferSinglePass()
{
    if (sm_paRenderPass.Count() != 0)
        SendPass(0, false);
}

void RendererSupport::SendBufferMultiPass()
{
    // Every later pass is an overlay, and each depth setting is sent even when unchanged.
    SendOverFirst(sm_nPassCount, true);
}

void RendererSupport::SendBufferMultiPassDynamic()
{
    // Example: 4 passes with sm_nPostCount 1: passes 1 and 2 are overlays, pass 3 keeps its own
    // blending, and depth is sent only where it changes.
    SendOverFirst(sm_nPassCount - sm_nPostCount, false);
}

namespace
{
// What a pass's material decides, read from the material itself.
struct PassLook
{
    ResourceHandle hTexture;
    bool bOwnBlend;
    RendererSupport::BlendMode src;
    RendererSupport::BlendMode dest;
    RendererSupport::TestFunc testFunc;
    float testValue;
    RendererSupport::TextureAddressMode addressMode;
    RendererSupport::TextureMode textureMode;
};

// False when the pass has no material.
bool LookOfPass(const ResourceHandle& hMaterial, PassLook& look)
{
    ResourcePtr<Material> material(hMaterial);
    if (!material)
        return false;
    look.hTexture = material->GetTexture();
    look.bOwnBlend = material->TestFlags(Material::OwnBlending) != 0;
    look.src = RendererSupport::BlendMode(material->blendSrc);
    look.dest = RendererSupport::BlendMode(material->blendDest);
    look.testFunc = RendererSupport::TestFunc(material->testFunc);
    look.testValue = material->testVal;
    look.addressMode = RendererSupport::TextureAddressMode(material->textureAddr);
    look.textureMode = RendererSupport::TextureMode(material->textureApply);
    return true;
}
}

void RendererSupport::ChangePass(int i, bool overlay)
{
    RenderPass& pass = sm_paRenderPass[i];
    // Value-initialised, so a pass without a material gives a null texture and unbinds the current
    // one.
    PassLook look{};
    const bool bMaterial = LookOfPass(pass.m_hMaterial, look);
    if (!(look.hTexture == sm_hCurrTexture))
    {
        sm_hCurrTexture = look.hTexture;
        RastChangeTexture();
    }
    // A material's own blending and alpha test apply only to a pass that is not an overlay.
    if (!overlay && bMaterial && look.bOwnBlend)
    {
        SetBlendMode(look.src, look.dest);
        SetBlendTest(look.testFunc, look.testValue);
    }
    else
    {
        // Otherwise overlays and alpha-sorted or object-alpha states blend by source alpha,
        // anything else draws opaque with One and Zero, and the alpha test passes everything.
        const bool bBlend = overlay || currMaterialState.TestFlag(MaterialState::AlphaSorted | MaterialState::ObjectAlpha);
        SetBlendMode(bBlend ? BlendMode_SrcAlpha : BlendMode_One, bBlend ? BlendMode_OneMinusSrcAlpha : BlendMode_Zero);
        SetBlendTest(TestFunc_Always, 0.0f);
    }
    // Without a material the address mode stays as it is, while the texture mode returns to
    // modulate.
    const TextureAddressMode addressMode = bMaterial ? look.addressMode : currTextureAddressMode;
    const TextureMode textureMode = bMaterial ? look.textureMode : TextureMode_Modulate;
    if (addressMode != currTextureAddressMode)
    {
        currTextureAddressMode = addressMode;
        RastSetTextureAddressMode();
    }
    if (textureMode != currTextureMode)
    {
        currTextureMode = textureMode;
        RastSetTextureMode();
    }
    // Screen vertices skip texture-coordinate generation, transform and matrix.
    if (bScreenMode)
        return;
    if (pass.m_TexGen != currTexGenMode)
    {
        currTexGenMode = pass.m_TexGen;
        RastSetTexGen();
    }
    if (pass.m_TexTransform != currTexTransformMode)
    {
        currTexTransformMode = pass.m_TexTransform;
        RastSetTexTransform();
    }
    // The texture matrix is copied and sent on each pass change, without comparing it to the last
    // one.
    matrices[MatrixID_Texture0] = pass.m_Matrix;
    RastSetMatrix(MatrixID_Texture0);
}

void RendererSupport::SetPrimType(PrimitiveType type)
{
    for (int j = 0; j < sm_nPassCount; ++j)
    {
        RenderPass& pass = sm_paRenderPass[j];
        // Vertices of another type are sent once; SendBuffer sets sm_bSent, so the remaining
        // passes just take the new type.
        if (pass.m_nPrimType != type && !sm_bSent)
            SendBuffer();
        pass.m_nPrimType = type;
    }
}

bool RendererSupport::ReserveVerts(int verts)
{
    // A material state without materials gives no pass to write into.
    if (sm_nPassCount <= 0)
        return false;
    // When pass 0 has no memory, the passes in use are locked before anything is checked.
    if (!sm_paRenderPass[0].m_paVerts)
        LockPasses();
    // Nothing to write into, or a primitive no pass can ever hold.
    for (int j = 0; j < sm_nPassCount; ++j)
        if (!sm_paRenderPass[j].m_paVerts || verts > sm_paRenderPass[j].m_nVertBufferCount)
            return false;
    // If any pass lacks room, all passes are sent and relocked together, keeping their primitive
    // counts in step.
    for (int j = 0; j < sm_nPassCount; ++j)
        if (!sm_paRenderPass[j].HasRoomFor(verts))
        {
            SendBuffer();
            LockPasses();
            break;
        }
    for (int j = 0; j < sm_nPassCount; ++j)
        ++sm_paRenderPass[j].m_nPrimCount;
    sm_bSent = false;
    return true;
}

u8* RendererSupport::TakeVerts(int pass, int verts)
{
    // Nothing checks room here: the caller must have had ReserveVerts accept the same count. Three
    // 36-byte vertices advance the pointer by 108 bytes.
    RenderPass& p = sm_paRenderPass[pass];
    sm_pCurrPass = &p;
    u8* first = p.m_pNextVert;
    p.m_pNextVert += verts * p.m_nVertSize;
    return first;
}

// ---- State ----

void RendererSupport::SetBlendMode(BlendMode src, BlendMode dest)
{
    if (src == currSrcBlend && dest == currDestBlend)
        return;
    Flush();
    // One and Zero simply replace the target, so only that pair turns blending off.
    blendOn = !(src == BlendMode_One && dest == BlendMode_Zero);
    RastSetBlend();
    currSrcBlend = src;
    currDestBlend = dest;
    RastSetBlendMode();
}

void RendererSupport::SetBlendTest(TestFunc func, float value)
{
    // Never and Always ignore the reference, so for them an unchanged function skips the send:
    // Always at 0.5 then at 0.0 sends nothing, while Greater at 0.5 then at 0.0 flushes.
    if (func == currTestFunc && (func < TestFunc_Less || value == currTestValue))
        return;
    Flush();
    currTestFunc = func;
    currTestValue = value;
    RastSetBlendTest();
}

void RendererSupport::SetMatrix(MatrixID id, const Matrix4& m)
{
    if (id >= MatrixID_Texture0)
        AssertDialog("nID < MatrixID_Texture0", __FILE__, __LINE__);
    // An id past the table is rejected after the assertion; texture ids are still stored and sent.
    if (!VEK_ASSERT(id < MatrixID_Count))
        return;
    Flush();
    matrices[id] = m;
    RastSetMatrix(id);
}

void RendererSupport::SetSupportFlag(u32 flag)
{
    suppFlags |= flag;
    SupportFlagChanged(flag, true);
}

void RendererSupport::ClearSupportFlag(u32 flag)
{
    suppFlags &= ~flag;
    SupportFlagChanged(flag, false);
}

void RendererSupport::SupportFlagChanged(u32 flag, bool bSet)
{
    // The switch matches exact values, so a combination of bits reaches the default case and only
    // changes suppFlags.
    switch (flag)
    {
    case SF_FillMode:
        RastFillMode();
        // While colour clearing is off, setting or clearing the fill mode does the same to
        // SF_ColorClear, whose own case updates colorClearOff; the recursion ends there.
        if (colorClearOff)
            bSet ? SetSupportFlag(SF_ColorClear) : ClearSupportFlag(SF_ColorClear);
        break;
    case SF_ColorClear:
        colorClearOff = !bSet;
        break;
    case SF_ColorLock:
        RastSetColorLock();
        break;
    case SF_Dither:
        RastDitherMode();
        break;
    case SF_Shading:
        RastUpdateShading();
        break;
    case SF_Bilinear:
        RastSetBilinear();
        break;
    default:
        break;
    }
}

bool RendererSupport::GetSupportFlag(u32 flag)
{
    return (suppFlags & flag) != 0;
}

void RendererSupport::SetBackgroundColor(float r, float g, float b)
{
    backColor = Vector3(r, g, b);
    RastUpdateBackgroundColor();
}

void RendererSupport::SetGamma(float)
{
}

void RendererSupport::ReinitRastLayer()
{
    // Each cached value is sent without comparing it to anything, so the back end ends up holding
    // the whole cache.
    RastUpdateShading();
    RastUpdateSpecular();
    RastUpdateBackgroundColor();
    RastFillMode();
    RastCullMode();
    RastDitherMode();
    RastChangeTexture();
    RastSetZWrite();
    RastSetZTest();
    RastSetFog();
    RastSetBlend();
    RastSetBlendMode();
    RastSetBlendTest();
    RastSetTextureMode();
    RastSetTextureAddressMode();
    RastSetColorLock();
    RastSetBilinear();
    RastSetLighting();
    RastSetAmbient();
    RastSetLightMaterial();
    RastSetMaterialColor();
}

void RendererSupport::SetRenderTarget(ResourceHandle texture, int unused)
{
    RastSetRenderTarget(texture, unused);
}

// ---- Lighting ----

void RendererSupport::SetLighting(bool on)
{
    // ChangeState sends pending vertices only when the value actually differs.
    ChangeState(bLighting, on, RastSetLighting);
}

void RendererSupport::SetMaterialColor(bool on)
{
    ChangeState(bMaterialColor, on, RastSetMaterialColor);
}

void RendererSupport::SetLightMaterial(const Vector4& diffuse, const Vector4& ambientRefl, const Vector4& specular,
                                       float specularPower, const Vector4& emissive)
{
    // Pending vertices are sent even when the new light material equals the old one.
    Flush();
    lightMaterialDiff = diffuse;
    lightMaterialAmb = ambientRefl;
    lightMaterialSpec = specular;
    lightMaterialSpecPow = specularPower;
    lightMaterialEmit = emissive;
    RastSetLightMaterial();
}

void RendererSupport::BeginEnableLight()
{
    // Pending vertices are sent before the light set changes, so they draw under the lights they
    // were written with.
    Flush();
    RastBeginEnableLight();
}

void RendererSupport::EnableLight(const LightCalculator& calc)
{
    Flush();
    RastEnableLight(calc);
}

void RendererSupport::EndEnableLight()
{
    Flush();
    RastEndEnableLight();
}

// ---- Textures ----

bool RendererSupport::LoadTexture(Texture* texture, Archive& ar)
{
    // Example: "wall.tga" passes "tga" and "a.b.png" passes "png"; a null name or one without a
    // dot passes an empty extension.
    const char* name = texture->m_pszName ? texture->m_pszName : "";
    const char* dot = std::strrchr(name, '.');
    return RastLoadTexture(texture, ar, dot ? dot + 1 : "");
}

namespace
{
// A channel as a texel byte: 256 x the channel truncated toward zero, low 8 bits kept (colours
// are expected below 1.0). A value too large to convert gives 0.
u8 SolidByte(float channel)
{
    // The limit is 2 to the 31st: products outside int range give 0 instead of an out-of-range
    // conversion. Example: channel 0.5 gives 128.0, so byte 128.
    constexpr float kLimit = 2147483648.0f;
    const float v = 256.0f * channel;
    return v > -kLimit && v < kLimit ? u8(int(v)) : 0;
}
}

ResourceHandle RendererSupport::MakeSolidTex(Vector3 colour)
{
    constexpr int kSize = 8;
    // 8 x 8 texels of three bytes make 192 bytes, filled by repeating the one texel.
    constexpr int kBytes = kSize * kSize * 3;
    ResourceHandle handle = G_ResourceDirectory.NewDynamic(Texture::kClassID, nullptr);
    NonConstResourcePtr<Texture> texture(handle);
    if (!texture)
        return ResourceHandle();
    u8* data = static_cast<u8*>(S_Mem::Alloc(kBytes, false));
    // A failed allocation returns an empty handle without setting image data.
    if (!data)
        return ResourceHandle();
    const u8 texel[3] = {SolidByte(colour.r), SolidByte(colour.g), SolidByte(colour.b)};
    for (int i = 0; i < kBytes; ++i)
        data[i] = texel[i % 3];
    texture->SetDynamicImageData(kSize, kSize, 3, data);
    texture->DynamicUpload();
    return handle;
}
