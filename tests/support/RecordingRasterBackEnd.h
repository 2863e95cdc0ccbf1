/*
 * Every override first calls Log with its own name, so m_aCalls holds the calls in the order they
 * came; the few that matter to drawing also keep data: RastSendBuffer fills m_aSent, RastSetMatrix
 * fills m_aMatrixIDs and RastInitDynamicTexture fills m_aUploads. The other overrides only log,
 * and those with results answer fixed values or the settings m_bCreate and m_nMaxLights. Clear
 * empties the four records and leaves both settings as the test set them.
 */
#pragma once
// A graphics back end for tests: it logs the name of every operation called, in order, and
// records what each pass send hands over together with the cached state it is drawn with. Pass
// memory comes from the standard lock; textures are plain portable textures.

#include <string>
#include <vector>

#include "Common/render/RasterBackEnd.h"
#include "Common/render/Texture.h"

class RecordingRasterBackEnd : public RasterBackEnd
{
public:
    // Adds nothing to Texture; it gives RastCreateTexture a concrete texture to hand back.
    struct RecordedTexture : Texture
    {
    };

    // One pass handed to RastSendBuffer, with the state of the cache at that moment.
    struct Sent
    {
        // Index of the pass in RendererSupport::sm_paRenderPass, found by pointer difference, so
        // it only means something for a pass that is an element of that array.
        int nPass;
        int nPrimType;
        // m_nVertSendCount times m_nVertSize bytes from m_paVerts: three vertices of 24 bytes give
        // 72.
        std::vector<u8> bytes; // the vertices to send
        int nSrcBlend;
        int nDestBlend;
        int nTestFunc;
        bool bZWrite;
        int nZTest;
        // Compared by address only, never by what the resource holds.
        const Resource* pTexture;
        // The defaulted comparison checks every field, bytes included, so a test can compare a
        // recorded pass with an expected one.
        bool operator==(const Sent&) const = default;
    };

    // A dynamic image handed to RastInitDynamicTexture.
    struct Upload
    {
        int nWidth;
        int nHeight;
        bool bAlpha;
        // width times height times 4 with alpha, else 3: a 2 by 2 image with alpha keeps 16 bytes.
        std::vector<u8> bytes;
    };

    void Log(const char* name) { m_aCalls.push_back(name); }
    // How many times name was called.
    int Count(const std::string& name) const
    {
        // Each matching call adds one, since the bool converts to 1.
        int n = 0;
        for (const std::string& call : m_aCalls)
            n += call == name;
        return n;
    }
    // The settings m_bCreate and m_nMaxLights stay as they are.
    void Clear()
    {
        m_aCalls.clear();
        m_aSent.clear();
        m_aMatrixIDs.clear();
        m_aUploads.clear();
    }

    bool RastCreate() override
    {
        Log("RastCreate");
        // Lets a test make the back end's creation fail.
        return m_bCreate;
    }
    bool RastBegin() override
    {
        Log("RastBegin");
        return true;
    }
    void RastLockBuffer(RendererSupport::RenderPass& pass) override
    {
        Log("RastLockBuffer");
        // The base class does the lock, so pass memory comes from the standard lock as it would
        // without the recorder.
        RasterBackEnd::RastLockBuffer(pass);
    }
    void RastUnlockBuffer(RendererSupport::RenderPass& pass, bool free) override
    {
        Log("RastUnlockBuffer");
        RasterBackEnd::RastUnlockBuffer(pass, free);
    }
    void RastSendBuffer(RendererSupport::RenderPass& pass) override
    {
        Log("RastSendBuffer");
        const u8* begin = static_cast<const u8*>(pass.m_paVerts);
        // With no vertices both ends are null and the recorded bytes are empty.
        const u8* end = begin ? begin + pass.m_nVertSendCount * pass.m_nVertSize : nullptr;
        // The blend, test, depth and texture state are read from RendererSupport at the moment of
        // the send, so the record shows what the pass is drawn with.
        m_aSent.push_back(Sent{int(&pass - RendererSupport::sm_paRenderPass.Elements()), pass.m_nPrimType,
                               std::vector<u8>(begin, end), RendererSupport::currSrcBlend,
                               RendererSupport::currDestBlend, RendererSupport::currTestFunc, RendererSupport::zwrite,
                               RendererSupport::ztest, RendererSupport::sm_hCurrTexture.m_pResource});
    }
    void RastSetMatrix(RendererSupport::MatrixID id) override
    {
        Log("RastSetMatrix");
        m_aMatrixIDs.push_back(id);
    }
    int MaxEnableLight() override
    {
        Log("MaxEnableLight");
        // The light limit the renderer sees, set by the test through m_nMaxLights.
        return m_nMaxLights;
    }
    Texture* RastCreateTexture() override
    {
        Log("RastCreateTexture");
        return new RecordedTexture;
    }
    void RastInitDynamicTexture(Texture*, unsigned char* data, int width, int height, bool alpha) override
    {
        Log("RastInitDynamicTexture");
        m_aUploads.push_back(Upload{width, height, alpha, std::vector<u8>(data, data + width * height * (alpha ? 4 : 3))});
    }
    void RastDestroy() override { Log("RastDestroy"); }
    void RastScreenMode() override { Log("RastScreenMode"); }
    void RastEnd() override { Log("RastEnd"); }
    void RastInitRenderTarget(Texture*, int, int) override { Log("RastInitRenderTarget"); }
    void RastSetRenderTarget(ResourceHandle, int) override { Log("RastSetRenderTarget"); }
    void RastInitSend() override { Log("RastInitSend"); }
    void RastSetTexGen() override { Log("RastSetTexGen"); }
    void RastSetTexTransform() override { Log("RastSetTexTransform"); }
    void RastSetBlend() override { Log("RastSetBlend"); }
    void RastSetBlendMode() override { Log("RastSetBlendMode"); }
    void RastSetBlendTest() override { Log("RastSetBlendTest"); }
    void RastSetZTest() override { Log("RastSetZTest"); }
    void RastSetZWrite() override { Log("RastSetZWrite"); }
    void RastCullMode() override { Log("RastCullMode"); }
    void RastUpdateBackgroundColor() override { Log("RastUpdateBackgroundColor"); }
    void RastBeginEnableLight() override { Log("RastBeginEnableLight"); }
    void RastEnableLight(const LightCalculator&) override { Log("RastEnableLight"); }
    void RastEndEnableLight() override { Log("RastEndEnableLight"); }
    void RastSetLightMaterial() override { Log("RastSetLightMaterial"); }
    void RastSetAmbient() override { Log("RastSetAmbient"); }
    bool RastLoadTexture(Texture*, Archive&, const char*) override
    {
        Log("RastLoadTexture");
        // Reads nothing from the archive and reports every load as failed.
        return false;
    }
    void RastFreeTexture(Texture*) override { Log("RastFreeTexture"); }
    void RastChangeTexture() override { Log("RastChangeTexture"); }
    void RastSetTextureAddressMode() override { Log("RastSetTextureAddressMode"); }
    void RastClipMask(unsigned long& mask) override
    {
        Log("RastClipMask");
        // An empty clip mask for everything drawn.
        mask = 0;
    }
    bool RastGuardRegion(int&, int&, int&, int&) override
    {
        Log("RastGuardRegion");
        // Reports that there is no guard region.
        return false;
    }
    int RastTextWidth() override
    {
        Log("RastTextWidth");
        // Text metrics are fixed at 8 wide and 9 high for every string.
        return 8;
    }
    int RastTextHeight() override
    {
        Log("RastTextHeight");
        return 9;
    }
    bool RastMakeFont() override
    {
        Log("RastMakeFont");
        // Font creation always fails.
        return false;
    }
    void RastSetMaterialColor() override { Log("RastSetMaterialColor"); }
    void RastSetLighting() override { Log("RastSetLighting"); }
    void RastUpdateSpecular() override { Log("RastUpdateSpecular"); }
    void RastSaveScreenShot(const char*) override { Log("RastSaveScreenShot"); }
    void RastSetBilinear() override { Log("RastSetBilinear"); }
    void RastGetTexel(const Texture*, float, float, Vector4&) override { Log("RastGetTexel"); }
    void RastPrintString(const char*, int, int, const Vector3&) override { Log("RastPrintString"); }
    void RastSetColorLock() override { Log("RastSetColorLock"); }
    void RastSetTextureMode() override { Log("RastSetTextureMode"); }
    void RastDitherMode() override { Log("RastDitherMode"); }
    void RastFillMode() override { Log("RastFillMode"); }
    void RastUpdateShading() override { Log("RastUpdateShading"); }
    void RastSetFog() override { Log("RastSetFog"); }

    std::vector<std::string> m_aCalls;
    std::vector<Sent> m_aSent;
    std::vector<int> m_aMatrixIDs;
    std::vector<Upload> m_aUploads;
    bool m_bCreate = true;
    int m_nMaxLights = 8;
};
