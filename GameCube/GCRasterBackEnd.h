#pragma once
// The renderer's back end on the console's graphics processor: every Rast operation of
// RendererSupport, turning the state RendererSupport caches into GX calls, the hardware light
// set, the platform's textures (GXTexture) and render targets, and the frame bracket through the
// demo layer. Vertices go to the processor in immediate mode, one vertex format and one texture
// stage for every pass.

#include "Common/render/RasterBackEnd.h"
#include "Common/resource/Resource.h"
#include "Console/GX/GX.h"

class GCRasterBackEnd : public RasterBackEnd
{
public:
    using RenderPass = RendererSupport::RenderPass;
    using MatrixID = RendererSupport::MatrixID;

    // Lights the processor has.
    static constexpr int kMaxLights = 8;
    // Text metrics of the back end, in pixels.
    static constexpr int kTextWidth = 8;
    static constexpr int kTextHeight = 9;

    GCRasterBackEnd();

    // Life: sends the whole cached state; at the end lets go of a render target no frame took.
    bool RastCreate() override;
    void RastDestroy() override { LhRenderTargetTexture = ResourceHandle(); }
    void RastScreenMode() override;

    // Frame: the viewport and scissor of the view rectangle; the end copies into the render
    // target set for this frame (not presented) or presents the frame.
    bool RastBegin() override;
    void RastEnd() override;
    void RastInitRenderTarget(Texture* texture, int width, int height) override;
    void RastSetRenderTarget(ResourceHandle texture, int) override;

    // Passes (their memory is the base's: main memory, kept between sends).
    void RastInitSend() override;
    void RastSendBuffer(RenderPass& pass) override;

    // Matrices.
    void RastSetMatrix(MatrixID id) override;
    void RastSetTexGen() override;
    void RastSetTexTransform() override {}

    // Fixed-function state.
    void RastSetBlend() override;
    void RastSetBlendMode() override;
    void RastSetBlendTest() override;
    void RastSetZTest() override;
    void RastSetZWrite() override;
    void RastCullMode() override;
    void RastUpdateBackgroundColor() override;

    // Lights, in eye space.
    void RastBeginEnableLight() override;
    void RastEnableLight(const LightCalculator& calc) override;
    void RastEndEnableLight() override;
    int MaxEnableLight() override { return kMaxLights; }
    void RastSetLightMaterial() override;
    void RastSetAmbient() override;

    // Textures.
    Texture* RastCreateTexture() override;
    bool RastLoadTexture(Texture* texture, Archive& ar, const char* extension) override;
    void RastInitDynamicTexture(Texture* texture, unsigned char* data, int width, int height, bool alpha) override;
    void RastFreeTexture(Texture* texture) override;
    void RastChangeTexture() override;
    void RastSetTextureAddressMode() override;

    // Queries: no clip mask outside screen mode, no guard band, the text metrics, no font.
    void RastClipMask(unsigned long& mask) override;
    bool RastGuardRegion(int&, int&, int&, int&) override { return false; }
    int RastTextWidth() override { return kTextWidth; }
    int RastTextHeight() override { return kTextHeight; }
    bool RastMakeFont() override { return false; }

    // The texture the end of the current frame copies into (null: the frame is presented).
    ResourceHandle LhRenderTargetTexture;
    // Lights of the current light set.
    int LnLightEnable;
    // The light objects of the current light set.
    GXLightObj LaLights[kMaxLights];

private:
    // The blend mode from the cache.
    static void SendBlendMode();
    static void SendZMode();
    // Colour channel 0 from the lighting switches and the light set.
    void SendChannel() const;
    // The texture object of the bound texture, or null when none is bound or texturing is off.
    static GXTexObj* BoundTexObj();
    // Writes one vertex of the pass to the processor.
    static void WriteVertex(const char* vertex);
};
