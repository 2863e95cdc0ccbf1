/*
 * The pad-driven texture viewer. Each frame ShowTextures reads the current device's commands and
 * switches the viewer on or off. On first use it makes the viewer's one material, lets Step move
 * that material's texture along the texture enumeration, and has Draw put the material on a screen
 * quad with the texture's name. All three share sm_hMaterial and sm_bActive, and a call with
 * release drops only the material.
 */
#include "Common/scene/SceneDebug.h"

#include "Common/base/GeneralLog.h"
#include "Common/input/InputDevice.h"
#include "Common/input/InputManager.h"
#include "Common/math/Color.h"
#include "Common/render/Material.h"
#include "Common/render/Primitives.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Texture.h"
#include "Common/render/Transformer.h"
#include "Common/resource/ResourceSystem.h"

ResourceHandle SceneDebug::sm_hMaterial;
bool SceneDebug::sm_bActive = false;

namespace
{
// A command counts as pressed when it is held and changed this frame.
bool Pressed(u32 command)
{
    // With no current device nothing counts as pressed.
    const InputDevice* device = InputManager::sm_pCurrentDevice;
    return device && device->m_commandButtons.TestFlags(command) && device->m_commandChanges.TestFlags(command);
}

const char* Name(const ResourceHandle& h)
{
    // A texture without a name prints as an empty string.
    return h->m_pszName ? h->m_pszName : "";
}

// The search for the neighbour of the current texture in the tree's order.
struct Neighbour
{
    ResourceHandle m_hCurrent;
    bool m_bForward;
    ResourceHandle m_hPrevious; // the texture visited last
    ResourceHandle m_hResult;

    // The forward result is the texture visited right after the current one, and the backward
    // result is the one visited just before it. With enumeration order T1, T2, T3 and current T2,
    // forward gives T3 (at T3 the previous is T2) and backward gives T1 (at T2 the previous is
    // T1).
    static bool Visit(ResourceHandle h, void* data)
    {
        Neighbour& n = *static_cast<Neighbour*>(data);
        const bool atCurrent = n.m_bForward ? n.m_hPrevious == n.m_hCurrent : h == n.m_hCurrent;
        // Forward with no current texture: the first one.
        if (atCurrent || (n.m_bForward && n.m_hCurrent.IsNull()))
        {
            n.m_hResult = n.m_bForward ? h : n.m_hPrevious;
            return true;
        }
        n.m_hPrevious = h;
        return false;
    }
};
}

void SceneDebug::ShowTextures(bool release)
{
    if (release)
    {
        sm_hMaterial = ResourceHandle();
        return;
    }
    // On is tested before the active check, so it can switch the viewer on; Off is only read while
    // the viewer is on.
    if (Pressed(kCmdOn))
        sm_bActive = true;
    if (!sm_bActive)
        return;
    if (Pressed(kCmdOff))
    {
        sm_bActive = false;
        return;
    }
    if (sm_hMaterial.IsNull())
    {
        // The material is made once and kept across frames; if it cannot be opened, the handle is
        // kept and only Draw's validity check guards it.
        sm_hMaterial = G_ResourceDirectory.NewDynamic(Material::kClassID, nullptr);
        NonConstResourcePtr<Material> mat(sm_hMaterial);
        if (mat)
        {
            mat->Initialise();
            mat->textureAddr = RendererSupport::TextureAddressMode_Clamp;
        }
    }
    // Back wins when both step commands are pressed in the same frame.
    if (Pressed(kCmdBack))
        Step(false);
    else if (Pressed(kCmdForward))
        Step(true);
    if (sm_hMaterial.IsValid())
        Draw();
}

void SceneDebug::Step(bool forward)
{
    NonConstResourcePtr<Material> mat(sm_hMaterial);
    if (!mat)
        return;
    Neighbour search{mat->m_hTexture, forward, ResourceHandle(), ResourceHandle()};
    // The first texture has no texture before it.
    if (!forward && search.m_hCurrent.IsNull())
        return;
    G_ResourceDirectory.TypeEnum(Texture::kClassID, &Neighbour::Visit, &search);
    // The result is empty when forward passes the last texture or backward starts at the first.
    // The viewer then shows no texture, and the next forward step starts again at the first
    // texture.
    mat->m_hTexture = search.m_hResult;
    if (search.m_hResult.IsValid())
        Common::M_Log << "Texture: " << Name(search.m_hResult) << endl;
}

void SceneDebug::Draw()
{
    ResourceHandle texture;
    {
        ResourcePtr<Material> mat(sm_hMaterial);
        if (mat)
            texture = mat->m_hTexture;
    }
    Transformer::ClearDynamicLayers();
    Primitives::BeginScreenRender(0, 0);
    // A 256-pixel square whose texture coordinates run from 0 to 1, so the whole texture is shown
    // in it.
    Primitives::RenderScreenQuad(Vector3(10.5f, 10.5f, 0.0f), Vector3(10.5f, 266.5f, 0.0f),
                                 Vector3(266.5f, 266.5f, 0.0f), Vector3(266.5f, 10.5f, 0.0f), Vector2(0.0f, 0.0f),
                                 Vector2(0.0f, 1.0f), Vector2(1.0f, 1.0f), Vector2(1.0f, 0.0f),
                                 StdColor::WhiteAlpha, sm_hMaterial, false, false);
    if (texture.IsValid())
        Primitives::PrintString(Name(texture), StdColor::White, 10, 10);
    Primitives::EndScreenRender();
}
