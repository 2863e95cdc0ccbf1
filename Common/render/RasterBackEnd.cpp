/*
 * Routes every Rast operation of RendererSupport to the back end installed here. Two helpers do
 * the routing: Forward for operations with no result, and Answer for operations that return one,
 * which gives a fixed fallback (false, 0 or null) when nothing is installed. The installed pointer
 * is a single static that is read again on each call, so Install takes effect from the next
 * operation. The base class's own pass lock sizes each pass's buffers for the vertex layout of the
 * current mode; its unlock releases them only when asked.
 */
#include "Common/render/RasterBackEnd.h"

#include <type_traits>
#include <utility>

// Starts null, so until Install is called every forwarded operation does nothing and every answer
// is its fallback.
RasterBackEnd* RasterBackEnd::sm_pInstalled = nullptr;

// Replaces the previous back end without deleting it; installing null makes every later call fall
// back again.
void RasterBackEnd::Install(RasterBackEnd* backEnd)
{
    sm_pInstalled = backEnd;
}

RasterBackEnd* RasterBackEnd::Installed()
{
    return sm_pInstalled;
}

void RasterBackEnd::RastLockBuffer(RendererSupport::RenderPass& pass)
{
    // The layout is chosen at lock time from RendererSupport::bScreenMode, so a pass locked in
    // screen mode gets screen-sized vertices even if the mode changes before it is sent.
    const int vertSize = RendererSupport::bScreenMode ? RendererSupport::kScreenVertSize : RendererSupport::kModelVertSize;
    pass.AllocateBuffers(kPassVerts, vertSize, kPassIndices);
}

void RasterBackEnd::RastUnlockBuffer(RendererSupport::RenderPass& pass, bool free)
{
    // Without free the pass keeps its buffers and can be locked again without another allocation
    // request.
    if (free)
        pass.FreeBuffers();
}

namespace
{
// An operation of the installed back end; nothing without one.
template <class... Params, class... Args>
void Forward(void (RasterBackEnd::*op)(Params...), Args&&... args)
{
    // The pointer is read on each call, and arguments are forwarded with their reference kind, so
    // out-parameters such as the clip mask, the guard region or the texel colour are written
    // straight back to the caller.
    if (RasterBackEnd* backEnd = RasterBackEnd::Installed())
        (backEnd->*op)(std::forward<Args>(args)...);
}

// The answer of the installed back end, or none without one.
template <class Result, class... Params, class... Args>
Result Answer(Result (RasterBackEnd::*op)(Params...), std::type_identity_t<Result> none, Args&&... args)
{
    // Result is deduced only from the operation's pointer, because none sits in
    // std::type_identity_t; a fallback written as nullptr or 0 therefore converts to Result, for
    // example to Texture*, rather than clashing with it.
    RasterBackEnd* backEnd = RasterBackEnd::Installed();
    return backEnd ? (backEnd->*op)(std::forward<Args>(args)...) : none;
}
}

bool RendererSupport::RastCreate()
{
    // With no back end, creation reports failure.
    return Answer(&RasterBackEnd::RastCreate, false);
}

void RendererSupport::RastDestroy()
{
    Forward(&RasterBackEnd::RastDestroy);
}

void RendererSupport::RastScreenMode()
{
    Forward(&RasterBackEnd::RastScreenMode);
}

bool RendererSupport::RastBegin()
{
    // With no back end, a frame never begins.
    return Answer(&RasterBackEnd::RastBegin, false);
}

void RendererSupport::RastEnd()
{
    Forward(&RasterBackEnd::RastEnd);
}

void RendererSupport::RastInitRenderTarget(Texture* texture, int width, int height)
{
    Forward(&RasterBackEnd::RastInitRenderTarget, texture, width, height);
}

void RendererSupport::RastSetRenderTarget(ResourceHandle texture, int unused)
{
    Forward(&RasterBackEnd::RastSetRenderTarget, texture, unused);
}

void RendererSupport::RastLockBuffer(RenderPass& pass)
{
    Forward(&RasterBackEnd::RastLockBuffer, pass);
}

void RendererSupport::RastUnlockBuffer(RenderPass& pass, bool free)
{
    Forward(&RasterBackEnd::RastUnlockBuffer, pass, free);
}

void RendererSupport::RastInitSend()
{
    Forward(&RasterBackEnd::RastInitSend);
}

void RendererSupport::RastSendBuffer(RenderPass& pass)
{
    Forward(&RasterBackEnd::RastSendBuffer, pass);
}

void RendererSupport::RastSetMatrix(MatrixID id)
{
    Forward(&RasterBackEnd::RastSetMatrix, id);
}

void RendererSupport::RastSetTexGen()
{
    Forward(&RasterBackEnd::RastSetTexGen);
}

void RendererSupport::RastSetTexTransform()
{
    Forward(&RasterBackEnd::RastSetTexTransform);
}

void RendererSupport::RastSetBlend()
{
    Forward(&RasterBackEnd::RastSetBlend);
}

void RendererSupport::RastSetBlendMode()
{
    Forward(&RasterBackEnd::RastSetBlendMode);
}

void RendererSupport::RastSetBlendTest()
{
    Forward(&RasterBackEnd::RastSetBlendTest);
}

void RendererSupport::RastSetZTest()
{
    Forward(&RasterBackEnd::RastSetZTest);
}

void RendererSupport::RastSetZWrite()
{
    Forward(&RasterBackEnd::RastSetZWrite);
}

void RendererSupport::RastCullMode()
{
    Forward(&RasterBackEnd::RastCullMode);
}

void RendererSupport::RastUpdateBackgroundColor()
{
    Forward(&RasterBackEnd::RastUpdateBackgroundColor);
}

void RendererSupport::RastBeginEnableLight()
{
    Forward(&RasterBackEnd::RastBeginEnableLight);
}

void RendererSupport::RastEnableLight(const LightCalculator& calc)
{
    Forward(&RasterBackEnd::RastEnableLight, calc);
}

void RendererSupport::RastEndEnableLight()
{
    Forward(&RasterBackEnd::RastEndEnableLight);
}

int RendererSupport::MaxEnableLight()
{
    // With no back end, no hardware lights are available.
    return Answer(&RasterBackEnd::MaxEnableLight, 0);
}

void RendererSupport::RastSetLightMaterial()
{
    Forward(&RasterBackEnd::RastSetLightMaterial);
}

void RendererSupport::RastSetAmbient()
{
    Forward(&RasterBackEnd::RastSetAmbient);
}

Texture* RendererSupport::RastCreateTexture()
{
    // With no back end, the caller gets a null texture.
    return Answer(&RasterBackEnd::RastCreateTexture, nullptr);
}

bool RendererSupport::RastLoadTexture(Texture* texture, Archive& ar, const char* extension)
{
    return Answer(&RasterBackEnd::RastLoadTexture, false, texture, ar, extension);
}

void RendererSupport::RastInitDynamicTexture(Texture* texture, unsigned char* data, int width, int height, bool alpha)
{
    Forward(&RasterBackEnd::RastInitDynamicTexture, texture, data, width, height, alpha);
}

void RendererSupport::RastFreeTexture(Texture* texture)
{
    Forward(&RasterBackEnd::RastFreeTexture, texture);
}

void RendererSupport::RastChangeTexture()
{
    Forward(&RasterBackEnd::RastChangeTexture);
}

void RendererSupport::RastSetTextureAddressMode()
{
    Forward(&RasterBackEnd::RastSetTextureAddressMode);
}

void RendererSupport::RastClipMask(unsigned long& mask)
{
    // The mask is passed by reference; with no back end it stays as the caller set it.
    Forward(&RasterBackEnd::RastClipMask, mask);
}

bool RendererSupport::RastGuardRegion(int& left, int& top, int& right, int& bottom)
{
    // With no back end, the four bounds are left untouched and the answer is false.
    return Answer(&RasterBackEnd::RastGuardRegion, false, left, top, right, bottom);
}

int RendererSupport::RastTextWidth()
{
    // With no back end, text measures 0 by 0 pixels.
    return Answer(&RasterBackEnd::RastTextWidth, 0);
}

int RendererSupport::RastTextHeight()
{
    return Answer(&RasterBackEnd::RastTextHeight, 0);
}

bool RendererSupport::RastMakeFont()
{
    return Answer(&RasterBackEnd::RastMakeFont, false);
}

void RendererSupport::RastSetMaterialColor()
{
    Forward(&RasterBackEnd::RastSetMaterialColor);
}

void RendererSupport::RastSetLighting()
{
    Forward(&RasterBackEnd::RastSetLighting);
}

void RendererSupport::RastUpdateSpecular()
{
    Forward(&RasterBackEnd::RastUpdateSpecular);
}

void RendererSupport::RastSaveScreenShot(const char* name)
{
    Forward(&RasterBackEnd::RastSaveScreenShot, name);
}

void RendererSupport::RastSetBilinear()
{
    Forward(&RasterBackEnd::RastSetBilinear);
}

void RendererSupport::RastGetTexel(const Texture* texture, float u, float v, Vector4& colour)
{
    // With no back end, colour keeps whatever the caller put there.
    Forward(&RasterBackEnd::RastGetTexel, texture, u, v, colour);
}

void RendererSupport::RastPrintString(const char* text, int x, int y, const Vector3& colour)
{
    Forward(&RasterBackEnd::RastPrintString, text, x, y, colour);
}

void RendererSupport::RastSetColorLock()
{
    Forward(&RasterBackEnd::RastSetColorLock);
}

void RendererSupport::RastSetTextureMode()
{
    Forward(&RasterBackEnd::RastSetTextureMode);
}

void RendererSupport::RastDitherMode()
{
    Forward(&RasterBackEnd::RastDitherMode);
}

void RendererSupport::RastFillMode()
{
    Forward(&RasterBackEnd::RastFillMode);
}

void RendererSupport::RastUpdateShading()
{
    Forward(&RasterBackEnd::RastUpdateShading);
}

void RendererSupport::RastSetFog()
{
    Forward(&RasterBackEnd::RastSetFog);
}
