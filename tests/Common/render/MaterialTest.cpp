// Materials: the "MATL" file in its current form and in the old forms still read, corrupt files,
// the texture animation and the projection matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Common/base/ArchiveVersions.h"
#include "Common/math/CompressedNormal.h"
#include "Common/render/Font.h"
#include "Common/render/Material.h"
#include "Common/render/MaterialManager.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Texture.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/ResourceTree.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/LogRecorder.h"

namespace
{
typedef RendererSupport RS;
// Every material file opens with a chunk under this magic. File() wraps test bodies in it, and the
// round-trip test expects it in the first four bytes.
constexpr u32 kMATL = ArchiveMagic("MATL");

// Textures without a graphics back end: plain texture objects that nothing loads.
Resource* MakePlainTexture()
{
    // Installed as the texture class's maker in SetUp. Each call gives a fresh Texture, so handles
    // added to the texture tree resolve to objects without a graphics back end.
    return new Texture;
}

// Each test gets a fresh resource directory with a texture tree and a material tree. TearDown
// terminates that directory first, then puts back the earlier texture maker, then cleans up the
// file layer.
struct MaterialTest : testing::Test
{
    // Collects dialogs raised while the test runs. The round-trip test ends by asserting that none
    // appeared.
    DialogRecorder dialogs;
    ResourceTree* textures = nullptr;
    // Whatever maker InstallMaker reports as replaced, kept so TearDown can reinstall it for later
    // tests.
    Resource::Maker previousMaker = nullptr;

    void SetUp() override
    {
        LogRecorder::Install();
        G_ResourceDirectory.Init();
        G_ResourceDirectory.SetRoot("");
        textures = G_ResourceDirectory.NewResourceTree(Texture::kClassID, "Graphics\\Textures\\GC", 0x418);
        // With this extension, a texture name "rock" read from a file comes back as "rock.s3t",
        // which is what the version tests compare against.
        textures->SetExtension("s3t");
        G_ResourceDirectory.NewResourceTree(Material::kClassID, "Graphics\\Materials", 0x28);
        // The maker is swapped only after both trees exist. From here on, texture handles are
        // built by MakePlainTexture.
        previousMaker = Resource::InstallMaker(Texture::kClassID, MakePlainTexture);
    }
    void TearDown() override
    {
        G_ResourceDirectory.Terminate();
        Resource::InstallMaker(Texture::kClassID, previousMaker);
        FileIO::Cleanup();
    }

    // The archive is headerless, so the bytes begin directly with the MATL chunk. The round-trip
    // test checks the magic, version 19 and the next u16 there.
    static Bytes Write(Material& material)
    {
        return WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { material.Serialize(ar); });
    }
    // True when the material read the bytes without an error.
    static bool Read(const Bytes& bytes, Material& material)
    {
        // Reads the same headerless layout that Write produces, so any bytes made by Write or File
        // can be fed back.
        MemoryReader reader(bytes);
        if (!reader.Open(Archive::Headerless, 0, nullptr))
            return false;
        material.Serialize(*reader);
        // A load counts as good only if the archive stream did not fail and the material did not
        // raise its own LoadError flag.
        const bool bRead = !reader->IsFailed() && !material.m_Flags.TestFlag(Resource::LoadError);
        // Close is on the left of the &&, so it runs whether or not the body read well, and a
        // failing Close also fails the read.
        return reader->Close() && bRead;
    }
    // Wraps a hand-built body in a MATL chunk of the given version. The tests treat the first 12
    // bytes of such a chunk as its header.
    static Bytes File(u16 version, const ByteWriter& body) { return ByteWriter().Chunk(kMATL, version, body.bytes).bytes; }
};

// Every field of the current form set to a value of its own.
void FillEveryField(Material& m, ResourceTree* textures)
{
    // Each field gets a value of its own, so two fields swapped on write or read would show up as
    // a mismatch.
    m.m_dwFlags = 0x12345678;
    m.m_fDefaultScale = 2.5f;
    m.m_DefaultColour = Vector4(0.1f, 0.2f, 0.3f, 0.4f);
    m.m_hTexture = textures->Add("rock");
    m.rate = 0.25f;
    m.uvslide = Vector2(0.5f, -0.75f);
    m.testFunc = RS::TestFunc_Greater;
    m.testVal = 0.5f;
    m.blendSrc = RS::BlendMode_DestColor;
    m.blendDest = RS::BlendMode_SrcAlphaSaturate;
    m.rotSpeed = 1.5f;
    m.textureAddr = RS::TextureAddressMode_Clamp;
    m.textureApply = RS::TextureMode_DotProduct3;
    m.m_iEffectClass = 7;
    m.m_vSpecular = Vector3(0.9f, 0.8f, 0.7f);
    m.m_fShiny = 12.0f;
    m.m_fEmissive = 0.3f;
    m.m_dwRotEncode = 0x00401804;
    // The world-matrix test shows the packing: the high half of this word is x and the low half is
    // y, so 0x00100020 gives x 16, y 32.
    m.m_dwPosEncode0 = 0x00100020;
    // The high half is z and the low half is the scale in thousandths. 0x003000C8 gives z 48 and
    // scale 200/1000 = 0.2.
    m.m_dwPosEncode1 = 0x003000C8;
    m.m_fStaticFrictionAngle = 0.5f;
    m.m_fDynamicFrictionAngle = 0.4f;
    m.m_hAutoEnvMap = textures->Add("sky");
    m.m_fAutoEnvMapLevel = 0.6f;
    m.m_hDetailTexture = textures->Add("grain");
    m.m_fDetailNear = 3.0f;
    m.m_fDetailFar = 30.0f;
    m.m_fDetailLevel = 0.8f;
    m.m_fMacroNear = 40.0f;
    m.m_fMacroFar = 90.0f;
}

TEST_F(MaterialTest, TheCurrentFormRoundTripsEveryStoredField)
{
    Material original;
    FillEveryField(original, textures);
    // These animation fields are set on the original only to show they are not part of the stored
    // form.
    original.uvcurr = Vector2(0.3f, 0.4f);
    original.rotCurr = 1.0f;
    original.currFrame = 5;
    const Bytes bytes = Write(original);
    ASSERT_GE(bytes.size(), 12u);
    // The first eight bytes are the chunk's magic, version 19 and the u16 value 2, exactly as
    // written here.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (ByteWriter().U32(kMATL).U16(19).U16(2).bytes));

    Material read;
    // The reading material starts with non-zero animation state, so the zeros checked below prove
    // that the load resets it.
    read.uvcurr = Vector2(0.9f, 0.9f);
    read.rotCurr = 2.0f;
    read.currFrame = 9;
    read.frameGate = 4.0f;
    ASSERT_TRUE(Read(bytes, read));
    EXPECT_EQ(read.m_dwFlags, original.m_dwFlags);
    EXPECT_EQ(read.m_fDefaultScale, 2.5f);
    EXPECT_EQ(read.m_DefaultColour.w, 0.4f);
    EXPECT_TRUE(read.m_hTexture == original.m_hTexture);
    EXPECT_TRUE(read.GetAutoEnvMap() == original.m_hAutoEnvMap);
    EXPECT_TRUE(read.GetDetailTexture() == original.m_hDetailTexture);
    EXPECT_EQ(read.rate, 0.25f);
    EXPECT_EQ(read.uvslide.y, -0.75f);
    EXPECT_EQ(read.testFunc, RS::TestFunc_Greater);
    EXPECT_EQ(read.testVal, 0.5f);
    EXPECT_EQ(read.blendSrc, RS::BlendMode_DestColor);
    EXPECT_EQ(read.blendDest, RS::BlendMode_SrcAlphaSaturate);
    EXPECT_EQ(read.rotSpeed, 1.5f);
    EXPECT_EQ(read.textureAddr, RS::TextureAddressMode_Clamp);
    EXPECT_EQ(read.textureApply, RS::TextureMode_DotProduct3);
    EXPECT_EQ(read.m_iEffectClass, 7);
    EXPECT_EQ(read.m_vSpecular.z, 0.7f);
    EXPECT_EQ(read.m_fShiny, 12.0f);
    EXPECT_EQ(read.m_fEmissive, 0.3f);
    EXPECT_EQ(read.m_dwRotEncode, original.m_dwRotEncode);
    EXPECT_EQ(read.m_dwPosEncode0, original.m_dwPosEncode0);
    EXPECT_EQ(read.m_dwPosEncode1, original.m_dwPosEncode1);
    EXPECT_EQ(read.m_fStaticFrictionAngle, 0.5f);
    EXPECT_EQ(read.m_fDynamicFrictionAngle, 0.4f);
    EXPECT_EQ(read.m_fAutoEnvMapLevel, 0.6f);
    EXPECT_EQ(read.m_fDetailNear, 3.0f);
    EXPECT_EQ(read.m_fDetailFar, 30.0f);
    EXPECT_EQ(read.m_fDetailLevel, 0.8f);
    EXPECT_EQ(read.m_fMacroNear, 40.0f);
    EXPECT_EQ(read.m_fMacroFar, 90.0f);
    // The animation state starts again on every load.
    EXPECT_EQ(read.uvcurr.x, 0.0f);
    EXPECT_EQ(read.rotCurr, 0.0f);
    EXPECT_EQ(read.currFrame, 0);
    EXPECT_EQ(read.frameGate, 0.0f);
    // Writing the read material again must reproduce the file byte for byte, so no stored field is
    // dropped or reordered.
    EXPECT_EQ(Write(read), bytes);
    EXPECT_TRUE(dialogs.Quiet());
}

// Absent textures are stored as empty names and read back as null handles.
TEST_F(MaterialTest, AMaterialWithoutTexturesStoresEmptyNames)
{
    Material original;
    // Initialise leaves flags at Initialised and no texture handles, which Write stores as empty
    // names.
    original.Initialise();
    Material read;
    // A stale handle on the reader shows that an empty stored name overwrites it with null rather
    // than leaving it alone.
    read.m_hTexture = textures->Add("stale");
    ASSERT_TRUE(Read(Write(original), read));
    EXPECT_TRUE(read.GetTexture().IsNull());
    EXPECT_TRUE(read.GetAutoEnvMap().IsNull());
    EXPECT_TRUE(read.GetDetailTexture().IsNull());
    EXPECT_EQ(read.m_dwFlags, u32(Material::Initialised));
}

// The body of a version 13 to 18 file: the v component of the scroll is stored negated before 19,
// and versions 12 to 17 hold an unused float after the rotation speed.
ByteWriter MiddleBody(u16 version, u32 flags)
{
    ByteWriter w;
    // The fields are the flags, default scale, four default-colour floats and the texture name.
    // After them come the rate, the scroll u and the scroll v.
    w.U32(flags).F32(2.0f).F32(1).F32(1).F32(1).F32(1).String("rock");
    w.F32(0.5f).F32(0.25f).F32(-0.5f);                   // rate, scroll
    w.U16(RS::TestFunc_Less).F32(0.75f);                 // alpha test
    w.U8(RS::BlendMode_SrcColor).U8(RS::BlendMode_Zero); // blend
    w.F32(3.0f);                                         // rotation speed
    // The unused float is written only below 18, so version 18 and 19 bodies go straight from the
    // rotation speed to the address and apply bytes.
    if (version < 18)
        w.F32(99.0f);
    // These are the texture address mode, the texture apply mode and the effect class (4), which
    // every case expects back.
    w.U8(RS::TextureAddressMode_Mirror).U8(RS::TextureMode_Add).U16(4);
    if (version >= 15)
        w.F32(0.5f).F32(0.5f).F32(0.5f).F32(8.0f).F32(0.25f).U32(0).U32(0).U32(50);
    if (version >= 16)
        w.F32(0.1f).F32(0.2f);
    if (version >= 17)
        w.String("").F32(0).String("").F32(0).F32(0).F32(1).F32(1).F32(1);
    return w;
}

TEST_F(MaterialTest, OldVersionsReadThroughTheirGates)
{
    struct Case
    {
        const char* name;
        u16 version;
        u32 storedFlags;
        u32 flags;
        f32 scrollV;
        u8 blendSrc;
        u8 blendDest;
        u16 testFunc;
        f32 testVal;
        f32 emissive;
        u32 posEncode1;
    } cases[] = {
        {"19: the scroll as stored", 19, 0x4400, 0x4400, -0.5f, RS::BlendMode_SrcColor, RS::BlendMode_Zero,
         RS::TestFunc_Less, 0.75f, 0.25f, 50},
        {"18: the scroll's v negated", 18, 0x4400, 0x4400, 0.5f, RS::BlendMode_SrcColor, RS::BlendMode_Zero,
         RS::TestFunc_Less, 0.75f, 0.25f, 50},
        {"16: before the layers the flags gain 0x10000", 16, 0x4400, 0x14400, 0.5f, RS::BlendMode_SrcColor,
         RS::BlendMode_Zero, RS::TestFunc_Less, 0.75f, 0.25f, 50},
        {"14: flag 0x100 means fully emissive", 14, 0x100, 0x10100, 0.5f, RS::BlendMode_SrcColor,
         RS::BlendMode_Zero, RS::TestFunc_Less, 0.75f, 1.0f, 100},
        {"13: flag 0x2 gives the material's own blending", 13, 0x3, 0x14000, 0.5f, RS::BlendMode_SrcColor,
         RS::BlendMode_Zero, RS::TestFunc_Less, 0.75f, 0.0f, 100},
        {"13: flag 0x2000 makes it opaque", 13, 0x6003, 0x10000, 0.5f, RS::BlendMode_One, RS::BlendMode_Zero,
         RS::TestFunc_Always, 0.0f, 0.0f, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Material m;
        // Each case builds its own version's body, so the reader must pass exactly the gates that
        // version has.
        ASSERT_TRUE(Read(File(c.version, MiddleBody(c.version, c.storedFlags)), m));
        EXPECT_EQ(m.m_dwFlags, c.flags);
        EXPECT_EQ(m.uvslide.x, 0.25f);
        EXPECT_EQ(m.uvslide.y, c.scrollV);
        EXPECT_EQ(m.blendSrc, c.blendSrc);
        EXPECT_EQ(m.blendDest, c.blendDest);
        EXPECT_EQ(m.testFunc, c.testFunc);
        EXPECT_EQ(m.testVal, c.testVal);
        EXPECT_EQ(m.m_fEmissive, c.emissive);
        EXPECT_EQ(m.m_dwPosEncode1, c.posEncode1);
        EXPECT_EQ(m.rotSpeed, 3.0f);
        EXPECT_EQ(m.textureAddr, RS::TextureAddressMode_Mirror);
        EXPECT_EQ(m.textureApply, RS::TextureMode_Add);
        EXPECT_EQ(m.m_iEffectClass, 4);
        // The stored "rock" comes back with the texture tree's extension added.
        EXPECT_STREQ(m.GetTexture()->m_pszName, "rock.s3t");
        if (c.version < 15)
        {
            // Before 15, no specular values are stored, so the defaults of 1 and 0 must hold.
            EXPECT_EQ(m.m_vSpecular.x, 1.0f);
            EXPECT_EQ(m.m_fShiny, 0.0f);
        }
        if (c.version < 16)
        {
            // Before 16, no friction angles are stored, so the default 0.7853982 (π/4) holds. The
            // Discard test checks the same value for the dynamic angle.
            EXPECT_EQ(m.m_fStaticFrictionAngle, 0.7853982f);
        }
    }
}

// Version 12 stores each blend mode as a u16 of which the low byte counts.
TEST_F(MaterialTest, VersionTwelveKeepsTheLowBytesOfItsBlendModes)
{
    ByteWriter w;
    w.U32(0).F32(1).F32(1).F32(1).F32(1).F32(1).String("");
    w.F32(0.5f).F32(0).F32(0).U16(RS::TestFunc_Always).F32(0);
    // Each blend mode is a u16 whose high byte (0x03, 0xFF) must be ignored. They are followed by
    // the rotation speed, the unused float and the effect class, with no address or apply bytes.
    w.U16(0x0300 | RS::BlendMode_DestAlpha).U16(0xFF00 | RS::BlendMode_One).F32(2.0f).F32(99.0f).U16(3);
    Material m;
    ASSERT_TRUE(Read(File(12, w), m));
    EXPECT_EQ(m.blendSrc, RS::BlendMode_DestAlpha);
    EXPECT_EQ(m.blendDest, RS::BlendMode_One);
    EXPECT_EQ(m.rotSpeed, 2.0f);
    // With no address or apply bytes in a version 12 body, these come out as Wrap and Modulate.
    EXPECT_EQ(m.textureAddr, RS::TextureAddressMode_Wrap);
    EXPECT_EQ(m.textureApply, RS::TextureMode_Modulate);
    EXPECT_EQ(m.m_iEffectClass, 3);
}

// The oldest forms: a has-texture byte, skipped words, and defaults for all that came later.
TEST_F(MaterialTest, TheOldestVersionsTakeTheDefaultsOfLaterFields)
{
    struct Case
    {
        const char* name;
        u16 version;
        ByteWriter body;
        const char* texture;
        f32 defaultScale;
        f32 rate;
        f32 scrollV;
        u16 effectClass;
    } cases[] = {
        {"1: texture after the has-texture byte", 1, ByteWriter().U32(0x4).U32(0xDEAD).U8(1).String("old"), "old.s3t",
         1.0f, 1.0f / 12.0f, 0.0f, 0},
        {"2: a default scale, a has-texture byte of 0", 2, ByteWriter().U32(0x4).U32(0xDEAD).U8(0).F32(3.0f), nullptr,
         3.0f, 1.0f / 12.0f, 0.0f, 0},
        {"5: three skipped words, then the texture byte", 5,
         ByteWriter().U32(0x4).U32(0xDEAD).F32(3.0f).F32(1).F32(1).F32(1).F32(1).U32(1).U32(2).U32(3).U8(1).String("five"),
         "five.s3t", 3.0f, 1.0f / 12.0f, 0.0f, 0},
        {"9: the scroll, the alpha test and the effect class", 9,
         ByteWriter().U32(0x4).F32(3.0f).F32(1).F32(1).F32(1).F32(1).U32(1).U32(2).U32(3).U8(0).F32(0.5f).F32(0).F32(0.25f)
             .U16(RS::TestFunc_Always).F32(0).U16(6),
         nullptr, 3.0f, 0.5f, -0.25f, 6},
        {"11: the texture name without a byte before it", 11,
         ByteWriter().U32(0x4).F32(3.0f).F32(1).F32(1).F32(1).F32(1).String("eleven").F32(0.5f).F32(0).F32(0.25f)
             .U16(RS::TestFunc_Always).F32(0).U16(6),
         "eleven.s3t", 3.0f, 0.5f, -0.25f, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Material m;
        // The material is initialised before the read, as in real loading, so every field these
        // bodies lack has a defined starting value.
        m.Initialise();
        ASSERT_TRUE(Read(File(c.version, c.body), m));
        // Every stored flag word here is 0x4, and each old version reads it as 0x10004.
        EXPECT_EQ(m.m_dwFlags, 0x10004u);
        if (c.texture)
        {
            EXPECT_STREQ(m.GetTexture()->m_pszName, c.texture);
        }
        else
        {
            EXPECT_TRUE(m.GetTexture().IsNull());
        }
        EXPECT_EQ(m.m_fDefaultScale, c.defaultScale);
        EXPECT_EQ(m.rate, c.rate);
        EXPECT_EQ(m.uvslide.y, c.scrollV);
        EXPECT_EQ(m.m_iEffectClass, c.effectClass);
        // None of these bodies stores blend modes or later fields, so each case must show these
        // defaults.
        EXPECT_EQ(m.blendSrc, RS::BlendMode_SrcAlpha);
        EXPECT_EQ(m.blendDest, RS::BlendMode_OneMinusSrcAlpha);
        EXPECT_EQ(m.m_dwPosEncode1, 100u);
        EXPECT_EQ(m.m_fDetailLevel, 1.0f);
        EXPECT_EQ(m.m_fMacroFar, 1.0f);
    }
}

TEST_F(MaterialTest, CorruptFilesFailTheLoad)
{
    Material stored;
    stored.Initialise();
    const Bytes good = Write(stored);
    struct Case
    {
        const char* name;
        Bytes bytes;
        const char* report;
    } cases[] = {
        {"cut inside the body", Bytes(good.begin(), good.end() - 6), nullptr},
        {"a newer version", ByteWriter().Chunk(kMATL, 20, Bytes(good.begin() + 12, good.end())).bytes,
         "Unsupported Version in Archive"},
        {"a foreign magic", ByteWriter().Chunk(ArchiveMagic("MATX"), 19, Bytes(good.begin() + 12, good.end())).bytes,
         nullptr},
        {"a texture name longer than the file", File(19, ByteWriter().U32(0).F32(1).F32(1).F32(1).F32(1).F32(1).U32(100000)),
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DialogRecorder reports;
        Material m;
        EXPECT_FALSE(Read(c.bytes, m));
        // A null report leaves the dialogs unchecked, so that row only requires the read to fail.
        EXPECT_TRUE(!c.report || reports.Saw(c.report));
    }
}

// A friction angle that is not finite (a slide over the surface would turn into no number) fails
// the load, naming it; any finite angle is read as it stands.
TEST_F(MaterialTest, AFrictionAngleThatIsNotFiniteFailsTheLoad)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    const struct
    {
        f32 fStatic, fDynamic;
        bool bRead;
    } rows[] = {{nan, 0.5f, false}, {0.5f, inf, false}, {0.5f, -inf, false}, {1e30f, -1e30f, true}, {0.0f, -1.0f, true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.fStatic) + " " + std::to_string(row.fDynamic));
        Material stored;
        stored.Initialise();
        stored.m_fStaticFrictionAngle = row.fStatic;
        stored.m_fDynamicFrictionAngle = row.fDynamic;
        // The raw archive is read here instead of through Read, so the failure reason text can be
        // inspected. Write itself stores non-finite angles without complaint.
        MemoryReader reader(Write(stored));
        ASSERT_TRUE(reader.Open(Archive::Headerless, 0, nullptr));
        Material read;
        read.Serialize(*reader);
        EXPECT_EQ(reader->IsFailed(), !row.bRead);
        const char* why = reader->FailureReason();
        // A good read has no reason, and the null pointer is compared as an empty string.
        EXPECT_EQ(why ? std::string(why) : std::string(), row.bRead ? "" : "its friction angle is not finite");
    }
}

TEST_F(MaterialTest, DiscardReturnsToTheDefaults)
{
    // The material is made dynamically through the directory, so Discard runs on a resource the
    // directory manages.
    ResourceHandle h = G_ResourceDirectory.NewDynamic(Material::kClassID, nullptr);
    NonConstResourcePtr<Material> m(h);
    ASSERT_TRUE(m);
    FillEveryField(*m.Get(), textures);
    m->Discard();
    EXPECT_EQ(m->m_dwFlags, u32(Material::Initialised));
    EXPECT_TRUE(m->GetTexture().IsNull() && m->GetAutoEnvMap().IsNull() && m->GetDetailTexture().IsNull());
    // Discard restores the same defaults the oldest file versions take: rate 1/12, the Always
    // test, SrcAlpha blending and posEncode1 100.
    EXPECT_EQ(m->rate, 1.0f / 12.0f);
    EXPECT_EQ(m->testFunc, RS::TestFunc_Always);
    EXPECT_EQ(m->blendSrc, RS::BlendMode_SrcAlpha);
    EXPECT_EQ(m->m_dwPosEncode1, 100u);
    EXPECT_EQ(m->m_fDynamicFrictionAngle, 0.7853982f);
    EXPECT_EQ(m->m_DefaultColour.x, 1.0f);
}

// Only a textured material with the animation flag moves; offsets wrap into [0, 1).
TEST_F(MaterialTest, AnimateScrollsAndRotatesByTheClocksStep)
{
    Material m, still;
    for (Material* p : {&m, &still})
    {
        p->uvslide = Vector2(0.5f, -0.25f);
        p->rotSpeed = 4.0f;
        // Both materials are flagged as animated, but only m gets a texture, so still checks that
        // an untextured one stays put.
        p->SetFlags(Material::Animated);
    }
    m.m_hTexture = textures->Add("water");
    MaterialManager::sm_fAnimationStep = 1.0f;
    const f32 u[3] = {0.5f, 0.0f, 0.5f};
    // With step 1.0 and v speed -0.25, v goes 0 → -0.25, which wraps to 0.75, then 0.5, then 0.25.
    // For u, 0.5 + 0.5 = 1.0 wraps to 0.
    const f32 v[3] = {0.75f, 0.5f, 0.25f};
    for (int step = 0; step < 3; ++step)
    {
        m.Animate();
        still.Animate();
        EXPECT_EQ(m.uvcurr.x, u[step]) << step;
        EXPECT_EQ(m.uvcurr.y, v[step]) << step;
    }
    // Three steps at speed 4 give a rotation of 12, reduced modulo 2π.
    EXPECT_FLOAT_EQ(m.rotCurr, std::fmod(12.0f, 6.2831855f));
    EXPECT_EQ(still.uvcurr.x, 0.0f);
    EXPECT_EQ(still.rotCurr, 0.0f);
}

TEST_F(MaterialTest, TheManagerAnimatesOnlyLoadedMaterials)
{
    const f32 time = MaterialManager::sm_fAnimationTime;
    ResourceHandle h = G_ResourceDirectory.NewDynamic(Material::kClassID, nullptr);
    NonConstResourcePtr<Material> m(h);
    ASSERT_TRUE(m);
    m->m_hTexture = textures->Add("water");
    m->uvslide = Vector2(0.5f, 0.0f);
    m->SetFlags(Material::Animated);
    // This call sets the step to 0.25 and advances the clock. The material is not flagged Loaded,
    // so it must not move.
    MaterialManager::Animate(0.25f);
    EXPECT_EQ(m->uvcurr.x, 0.0f) << "a dynamic material is not a loaded one";
    m->m_Flags.SetFlags(Resource::Loaded);
    // Now flagged Loaded, the material moves by speed 0.5 × step 0.5 = 0.25. The clock has
    // advanced by both calls, 0.25 + 0.5.
    MaterialManager::Animate(0.5f);
    EXPECT_EQ(m->uvcurr.x, 0.25f);
    EXPECT_EQ(MaterialManager::sm_fAnimationStep, 0.5f);
    EXPECT_EQ(MaterialManager::sm_fAnimationTime, time + 0.75f);
    // Clears the Loaded flag set by hand above before the fixture tears the directory down.
    m->m_Flags.ClearFlags(Resource::Loaded);
}

TEST_F(MaterialTest, TheWorldMatrixUnpacksRotationPositionAndScale)
{
    Material m;
    m.m_dwRotEncode = 0;
    m.m_dwPosEncode0 = (10u << 16) | 20u;
    // Unpacks as translation (10, 20, 30) and scale 500/1000 = 0.5 on the diagonal.
    m.m_dwPosEncode1 = (30u << 16) | 500u;
    Matrix3 out;
    m.GetWorldMatrix(out);
    EXPECT_EQ(out.GetTranslation().x, 10.0f);
    EXPECT_EQ(out.GetTranslation().y, 20.0f);
    EXPECT_EQ(out.GetTranslation().z, 30.0f);
    EXPECT_FLOAT_EQ(out.m11, 0.5f);
    EXPECT_EQ(out.m12, 0.0f);
    EXPECT_FLOAT_EQ(out.m33, 0.5f);

    // Packed normals a = +X (field 0) and b = +Z (field 1): columns b x a = +Y, (b x a) x b = +X, b.
    CompressedNormal::Initialise();
    // The first normal index fills the low ten bits and the second the ten above. A scale of 1000
    // keeps the columns unit length.
    m.m_dwRotEncode = CompressedNormal::GetIndex(Vector3::AxisX) | CompressedNormal::GetIndex(Vector3::AxisZ) << 10;
    m.m_dwPosEncode1 = 1000;
    m.GetWorldMatrix(out);
    const Vector3 expected[3] = {Vector3::AxisY, Vector3::AxisX, Vector3::AxisZ};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out.m[i][j], expected[j][i], 1e-6f) << i << j;
}

// A ".mat" file on the disc is read by the material class itself, and fonts and textures are made
// as the renderer's classes too.
TEST(MaterialFile, TheResourceSystemLoadsMaterialsAsMaterials)
{
    // This test has no fixture and builds its own directory over files placed on a disc folder,
    // tearing it all down at the end.
    LogRecorder* log = LogRecorder::Install();
    Material stored;
    stored.Initialise();
    stored.m_iEffectClass = 3;
    const Bytes bytes = MaterialTest::Write(stored);
    DiscFolder disc;
    disc.File("Graphics/Materials/stone.mat", std::string(bytes.begin(), bytes.end()));
    // Only the first 20 bytes of a good file are kept, so the load must fail and be logged.
    disc.File("Graphics/Materials/broken.mat", std::string(bytes.begin(), bytes.begin() + 20));
    ASSERT_TRUE(disc.Insert());
    G_ResourceDirectory.Init();
    G_ResourceDirectory.SetRoot("");
    ResourceTree* materials = G_ResourceDirectory.NewResourceTree(Material::kClassID, "Graphics\\Materials", 0x28);
    ResourceTree* fonts = G_ResourceDirectory.NewResourceTree(8010, "Graphics\\Fonts", 0x28);
    {
        ResourceHandle stone = materials->Add("stone.mat");
        ResourcePtr<Material> material(stone);
        ASSERT_TRUE(material);
        EXPECT_NE(dynamic_cast<const Material*>(material.Get()), nullptr);
        EXPECT_EQ(material->m_iEffectClass, 3);
        EXPECT_EQ(log->Count("Loaded Material 'stone.mat'"), 1);
        ResourceHandle broken = materials->Add("broken.mat");
        // A failed load gives a null lock, with exactly one failure line in the log.
        EXPECT_EQ(broken->Lock(), nullptr);
        EXPECT_EQ(log->Count("Load failed: Material 'broken.mat'"), 1);
        ResourceHandle font = fonts->Add("any.fnt");
        // A handle added to the font tree must be backed by a Font object, even though nothing
        // loads the file.
        EXPECT_NE(dynamic_cast<Font*>(font.m_pResource), nullptr);
    }
    // The handles and pointers live in the block above, so they are gone before the directory
    // terminates.
    G_ResourceDirectory.Terminate();
    FileIO::Cleanup();
}
}
