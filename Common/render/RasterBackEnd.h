#pragma once
// The platform's graphics back end: one operation per Rast operation of RendererSupport, which
// forwards each call to the back end installed here. The platform layer installs its back end
// before the renderer starts; the renderer reaches the hardware only through it. Each operation
// reads what it needs from the cache of RendererSupport. An operation a back end does not
// override does nothing and answers false, null or 0, as when no back end is installed, except
// the pass lock, which gives the passes memory.

#include "Common/render/RendererSupport.h"

class RasterBackEnd
{
public:
    static constexpr int kPassVerts = 1024;
    static constexpr int kPassIndices = 4096;

    virtual ~RasterBackEnd() = default;

    virtual bool RastCreate() { return false; }
    virtual void RastDestroy() {}
    virtual void RastScreenMode() {}
    virtual bool RastBegin() { return false; }
    virtual void RastEnd() {}
    virtual void RastInitRenderTarget(Texture* /*texture*/, int /*width*/, int /*height*/) {}
    virtual void RastSetRenderTarget(ResourceHandle /*texture*/, int /*unused*/) {}
    // Pass memory in main memory: room for kPassVerts vertices of the layout in use and
    // kPassIndices indices, allocated once and kept until an unlock with free.
    virtual void RastLockBuffer(RendererSupport::RenderPass& pass);
    virtual void RastUnlockBuffer(RendererSupport::RenderPass& pass, bool free);
    virtual void RastInitSend() {}
    virtual void RastSendBuffer(RendererSupport::RenderPass& /*pass*/) {}
    virtual void RastSetMatrix(RendererSupport::MatrixID /*id*/) {}
    virtual void RastSetTexGen() {}
    virtual void RastSetTexTransform() {}
    virtual void RastSetBlend() {}
    virtual void RastSetBlendMode() {}
    virtual void RastSetBlendTest() {}
    virtual void RastSetZTest() {}
    virtual void RastSetZWrite() {}
    virtual void RastCullMode() {}
    virtual void RastUpdateBackgroundColor() {}
    virtual void RastBeginEnableLight() {}
    virtual void RastEnableLight(const LightCalculator& /*calc*/) {}
    virtual void RastEndEnableLight() {}
    virtual int MaxEnableLight() { return 0; }
    virtual void RastSetLightMaterial() {}
    virtual void RastSetAmbient() {}
    virtual Texture* RastCreateTexture() { return nullptr; }
    virtual bool RastLoadTexture(Texture* /*texture*/, Archive& /*ar*/, const char* /*extension*/) { return false; }
    virtual void RastInitDynamicTexture(Texture* /*texture*/, unsigned char* /*data*/, int /*width*/, int /*height*/, bool /*alpha*/) {}
    virtual void RastFreeTexture(Texture* /*texture*/) {}
    virtual void RastChangeTexture() {}
    virtual void RastSetTextureAddressMode() {}
    virtual void RastClipMask(unsigned long& /*mask*/) {}
    virtual bool RastGuardRegion(int& /*left*/, int& /*top*/, int& /*right*/, int& /*bottom*/) { return false; }
    virtual int RastTextWidth() { return 0; }
    virtual int RastTextHeight() { return 0; }
    virtual bool RastMakeFont() { return false; }
    virtual void RastSetMaterialColor() {}
    virtual void RastSetLighting() {}
    virtual void RastUpdateSpecular() {}
    virtual void RastSaveScreenShot(const char* /*name*/) {}
    virtual void RastSetBilinear() {}
    virtual void RastGetTexel(const Texture* /*texture*/, float /*u*/, float /*v*/, Vector4& /*colour*/) {}
    virtual void RastPrintString(const char* /*text*/, int /*x*/, int /*y*/, const Vector3& /*colour*/) {}
    virtual void RastSetColorLock() {}
    virtual void RastSetTextureMode() {}
    virtual void RastDitherMode() {}
    virtual void RastFillMode() {}
    virtual void RastUpdateShading() {}
    virtual void RastSetFog() {}

    // The installed back end (not owned), or null.
    static void Install(RasterBackEnd* backEnd);
    static RasterBackEnd* Installed();

private:
    static RasterBackEnd* sm_pInstalled;
};
