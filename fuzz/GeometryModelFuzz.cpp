// Arbitrary bytes as a geometry model file: the first byte chooses the game or editor format and
// whether the instance is drawn clipped; the rest is read as the resource system reads a model.
// A loaded model is written back, then every appearance is drawn through the platform's back end
// into the graphics stand-in at full, half and least detail, with bone matrices placing it in
// front of the camera; the model is discarded after.

#include "Common/anim/Skeleton.h"
#include "Common/base/ArchiveStream.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/math/CompressedNormal.h"
#include "Common/render/Lighter.h"
#include "Common/render/Material.h"
#include "Common/render/RasterBackEnd.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Texture.h"
#include "Common/render/Transformer.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/ResourceTree.h"
#include "Console/GX/GXHost.h"
#include "GameCube/GCRasterBackEnd.h"
#include "fuzz/FuzzDisc.h"
#include "fuzz/FuzzInput.h"

namespace
{
constexpr int kBones = Skeleton::kMaxBones;

// The renderer on the platform's back end over an empty disc: a 640 x 480 perspective view from
// the origin along -y, material names resolving in an empty material tree, and bones whose
// matrices stand in a grid 300 units in front of the camera. Made once per process.
struct DrawingWorld
{
    DrawingWorld()
    {
        disc.Insert();
        G_ResourceDirectory.Init();
        G_ResourceDirectory.NewResourceTree(Texture::kClassID, "Textures", 0x8)->SetExtension("s3t");
        G_ResourceDirectory.NewResourceTree(Material::kClassID, "Materials", 0x8);
        CompressedNormal::Initialise();
        RasterBackEnd::Install(&backEnd);
        GXHostReset();
        bStarted = RendererSupport::Init(0, 640, 480);
        Transformer::Init();
        Lighter::Init();
        backEnd.RastSetTexGen();
        backEnd.RastInitSend();
        Transformer::SetWindow(0, 0, 640, 480);
        Transformer::SetViewPort(0, 0, 640, 480);
        Transformer::fovX = 1.2f;
        Transformer::nearDist = 1.0f;
        Transformer::farDist = 1000.0f;
        Transformer::SetView(nullptr);
        Transformer::SetPerspProjection();
        for (s16 i = 0; i < kBones; ++i)
        {
            bones[i] = Bone{i, s16(i - 1), -1, -1, i, u16(i), Flags16(0), -1};
            matrices[i] = Matrix3::I;
            matrices[i].SetTranslation(Vector3(f32(i % 8) * 10.0f, -300.0f, f32(i / 8) * 10.0f));
        }
    }

    // The renderer lets go of its passes and the back end before the process ends.
    ~DrawingWorld()
    {
        Transformer::AlphaCacheClear();
        Lighter::Terminate();
        Transformer::Terminate();
        RendererSupport::Terminate();
        RasterBackEnd::Install(nullptr);
        G_ResourceDirectory.Terminate();
    }
    DrawingWorld(const DrawingWorld&) = delete;
    DrawingWorld& operator=(const DrawingWorld&) = delete;

    FuzzDisc disc;
    GCRasterBackEnd backEnd;
    bool bStarted = false;
    Bone bones[kBones];
    Matrix3 matrices[kBones];
};

void WriteBack(GeometryModel& model, u32 flags)
{
    static u8 s_abBuffer[1 << 20];
    MemoryArchiveStream stream(s_abBuffer, sizeof(s_abBuffer));
    Archive ar;
    if (ar.Open(&stream, flags | Archive::Writing, 0, nullptr))
    {
        model.Serialize(ar);
        ar.Close();
    }
}

void Draw(const GeometryModel& model, DrawingWorld& world, bool bClipped)
{
    RendererSupport::BeginScene();
    for (int a = 0; a < model.GMAppearances.Count() && a < 4; ++a)
        for (const f32 detail : {1.0f, 0.5f, 0.0f})
        {
            GeometryModelContext ctx;
            ctx.pMatrices = world.matrices;
            ctx.pBones = world.bones;
            ctx.appearanceindex = u32(a);
            ctx.lodfactor = detail;
            ctx.clipflags = bClipped ? 0x3F : 0;
            model.Render(ctx);
        }
    RendererSupport::EndScene();
    Transformer::AlphaCacheClear();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DrawingWorld s_World;
    if (size < 1 || !s_World.bStarted)
        return 0;
    const u32 flags = Archive::ResourceArchive | Archive::Headerless | (data[0] & 1 ? 0u : u32(Archive::GameFormat));
    FuzzInput input(data + 1, size - 1, flags, 0, nullptr);
    if (!input.m_bOpen)
        return 0;
    GeometryModel model;
    model.Serialize(input.m_Archive);
    if (!input.m_Archive.IsFailed() && !model.m_Flags.TestFlag(Resource::LoadError))
    {
        WriteBack(model, flags);
        Draw(model, s_World, (data[0] & 2) != 0);
    }
    model.Destroy(false);
    return 0;
}
