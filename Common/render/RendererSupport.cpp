#include "Common/render/RendererSupport.h"

#include "Common/base/Memory.h"
#include "Common/render/RasterBackEnd.h"

long RendererSupport::hWindow = 0;
int RendererSupport::viewWidth = 0;
int RendererSupport::viewHeight = 0;
bool RendererSupport::sm_bStarted = false;
bool RendererSupport::bScreenMode = false;
ReAllocArray<RendererSupport::RenderPass> RendererSupport::sm_paRenderPass;
int RendererSupport::sm_nPassCount = 0;
RendererSupport::RenderPass* RendererSupport::sm_pCurrPass = nullptr;
bool RendererSupport::sm_bSent = true;
int RendererSupport::sm_nFrameTris = 0;

bool RendererSupport::Init(long window, int width, int height)
{
    hWindow = window;
    viewWidth = width;
    viewHeight = height;
    sm_bStarted = RasterBackEnd::Installed() != nullptr;
    return sm_bStarted;
}

void RendererSupport::Terminate()
{
    for (int i = 0; i < sm_paRenderPass.Count(); ++i)
        S_Mem::Free(sm_paRenderPass[i].m_paVerts);
    sm_paRenderPass.Free();
    sm_nPassCount = 0;
    sm_pCurrPass = nullptr;
    sm_bSent = true;
    sm_bStarted = false;
}

void RendererSupport::BeginFrame()
{
}

void RendererSupport::BeginScene()
{
    if (RasterBackEnd* backEnd = RasterBackEnd::Installed())
        backEnd->BeginFrame();
}

void RendererSupport::EndScene()
{
    if (RasterBackEnd* backEnd = RasterBackEnd::Installed())
        backEnd->EndFrame();
}

bool RendererSupport::SetPassCount(int count)
{
    const int vertSize = bScreenMode ? kScreenVertSize : kModelVertSize;
    for (int i = sm_paRenderPass.Count(); i < count; ++i)
    {
        RenderPass* pass = sm_paRenderPass.Append();
        if (!pass)
            return false;
        *pass = RenderPass{nullptr, kVertBufferCount, vertSize, 0, Tri, nullptr, nullptr};
    }
    // A pass kept from the other mode takes this mode's slots (its buffer holds either).
    for (int i = 0; i < count; ++i)
    {
        RenderPass& pass = sm_paRenderPass[i];
        if (pass.m_nVertSize == vertSize)
            continue;
        pass.m_nVertSize = vertSize;
        if (pass.m_paVerts)
            Rewind(pass);
    }
    sm_nPassCount = count;
    return true;
}

void RendererSupport::Rewind(RenderPass& pass)
{
    pass.m_nPrimCount = 0;
    pass.m_pNextVert = static_cast<char*>(pass.m_paVerts);
    pass.m_pVertsLimit = pass.m_pNextVert + pass.m_nVertBufferCount * pass.m_nVertSize;
}

void RendererSupport::LockPasses()
{
    for (int i = 0; i < sm_nPassCount; ++i)
    {
        RenderPass& pass = sm_paRenderPass[i];
        if (!pass.m_paVerts)
            pass.m_paVerts = S_Mem::Alloc((unsigned long)pass.m_nVertBufferCount * kModelVertSize, false);
        if (pass.m_paVerts)
            Rewind(pass);
    }
}

void RendererSupport::SendBuffer()
{
    sm_bSent = true;
    RasterBackEnd* backEnd = RasterBackEnd::Installed();
    for (int i = 0; i < sm_nPassCount; ++i)
        if (sm_paRenderPass[i].m_nPrimType == Tri)
            sm_nFrameTris += sm_paRenderPass[i].m_nPrimCount;
    if (backEnd && sm_nPassCount > 0)
        backEnd->SendPasses(sm_paRenderPass.Elements(), sm_nPassCount, bScreenMode);
    for (int i = 0; i < sm_nPassCount; ++i)
        if (sm_paRenderPass[i].m_paVerts)
            Rewind(sm_paRenderPass[i]);
}
