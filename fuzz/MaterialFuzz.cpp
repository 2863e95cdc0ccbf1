// Arbitrary bytes as a material file (a "MATL" chunk of any version): the resource system loads
// it, with textures that are plain texture objects (no graphics back end); a loaded material is
// written back, animated and asked for its projection matrix.

#include "Common/render/Material.h"
#include "Common/render/MaterialManager.h"
#include "Common/render/Texture.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/ResourceTree.h"
#include "fuzz/FuzzResource.h"

namespace
{
Resource* MakePlainTexture()
{
    return new Texture;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    G_ResourceDirectory.Init();
    const Resource::Maker previous = Resource::InstallMaker(Texture::kClassID, MakePlainTexture);
    G_ResourceDirectory.NewResourceTree(Texture::kClassID, "Textures", 0x8)->SetExtension("s3t");
    ResourceTree* tree = G_ResourceDirectory.NewResourceTree(Material::kClassID, "Materials", 0x8);
    {
        ResourceHandle hMaterial(tree->Add("fuzz.mat"));
        if (LoadFuzzResource(*hMaterial.m_pResource, data, size))
        {
            Material& material = *static_cast<Material*>(hMaterial.m_pResource);
            WriteBackResource(material);
            MaterialManager::Animate(0.5f);
            Matrix3 projection;
            material.GetWorldMatrix(projection);
        }
    }
    G_ResourceDirectory.Terminate();
    Resource::InstallMaker(Texture::kClassID, previous);
    return 0;
}
