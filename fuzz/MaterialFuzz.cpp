// Arbitrary bytes as a material file (a "MATL" chunk of any version): the resource system loads
// it, with textures that are plain texture objects (no graphics back end); a loaded material is
// written back, animated and asked for its projection matrix.

#include "Common/base/ArchiveStream.h"
#include "Common/render/Material.h"
#include "Common/render/MaterialManager.h"
#include "Common/render/Texture.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/ResourceTree.h"

namespace
{
Resource* MakePlainTexture()
{
    return new Texture;
}

void WriteBack(Material& material)
{
    static u8 s_abBuffer[4096];
    MemoryArchiveStream stream(s_abBuffer, sizeof(s_abBuffer));
    Archive ar;
    if (ar.Open(&stream, Archive::Headerless | Archive::Writing, 0, nullptr))
    {
        material.Serialize(ar);
        ar.Close();
    }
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
        MemoryArchiveStream stream(const_cast<uint8_t*>(data), size <= 0xFFFFFFFF ? u32(size) : 0);
        // The resource deletes the archive it loads from.
        Archive* archive = new Archive;
        const bool bOpen = archive->Open(&stream, Archive::Headerless, 0, nullptr);
        if (!bOpen)
            delete archive;
        if (bOpen && hMaterial->Load(archive))
        {
            Material& material = *static_cast<Material*>(hMaterial.m_pResource);
            WriteBack(material);
            MaterialManager::Animate(0.5f);
            Matrix3 projection;
            material.GetWorldMatrix(projection);
        }
    }
    G_ResourceDirectory.Terminate();
    Resource::InstallMaker(Texture::kClassID, previous);
    return 0;
}
