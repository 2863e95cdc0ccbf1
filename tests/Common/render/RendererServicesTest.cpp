// The renderer services the face-list routines stand on: the default face callbacks, the
// alpha cache's store, the render passes and the lighter.
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/render/FaceListTestSupport.h"

namespace
{
typedef Transformer TF;

// context gives the default callbacks the arrays they index: three positions, two normals, two
// colours and two texture-coordinate pairs.
struct RendererServicesTest : FaceListTest
{
    const Vector3 positions[3] = {Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9)};
    const Vector3 normals[2] = {Vector3(0, 0, 1), Vector3(0, 1, 0)};
    const Vector4 colours[2] = {Vector4(0.5f, 0.5f, 0.5f, 1.0f), Vector4(1.0f, 0.0f, 0.0f, 0.5f)};
    const float texCoords[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // Two faces: vertex, normal, texture-coordinate and colour indices.
    const u16 faces[24] = {0, 1, 2, 1, 0, 1, 1, 0, 1, 0, 1, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1};
    TF::DefaultFaceContext context = {positions, normals, colours, texCoords, faces};
};

// Face 1 starts 12 indices in. For face 0, vertex indices 0, 1, 2 pick positions, normal indices
// 1, 0 pick normals in that order, and colour indices 0, 1 pick colours. Texture index 1 lands at
// texCoords + 2 because pairs are two floats apart. Face 1's vertex indices 2, 1, 0 pick projBuff
// entries in that order.
TEST_F(RendererServicesTest, DefaultCallbacksIndexTheContextsArrays)
{
    const TF::FaceCBSet& cb = TF::defaultFaceCBSet;
    const void* face = nullptr;
    EXPECT_EQ(cb.FacePtr(&context, 1, 0, face), 0);
    EXPECT_EQ(face, faces + 12);
    const Vector3* p[3];
    const Vector3* n[3];
    const Vector4* c[3];
    cb.LightingData(&context, faces, p, n, c);
    EXPECT_TRUE(p[0] == &positions[0] && p[2] == &positions[2] && n[0] == &normals[1] && n[1] == &normals[0]);
    EXPECT_TRUE(c[0] == &colours[0] && c[1] == &colours[1]);
    const float* rows[3];
    cb.TexCoords(&context, faces, rows);
    EXPECT_TRUE(rows[0] == texCoords + 2 && rows[1] == texCoords);
    const ProjectedVertex* q[3];
    EXPECT_FALSE(cb.ProjVerts(&context, faces + 12, q[0], q[1], q[2]));
    EXPECT_TRUE(q[0] == &TF::projBuff[2] && q[2] == &TF::projBuff[0]);
    Vector2 uv[3];
    EXPECT_FALSE(cb.LightMap(&context, faces, uv));
}

// A vertex index past the projection buffer rejects the face instead of reading past it.
TEST_F(RendererServicesTest, DefaultProjVertsRejectsIndicesPastTheBuffer)
{
    // The third vertex index equals kProjBuffSize, one past the last valid entry.
    const u16 far[12] = {0, 1, TF::kProjBuffSize, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const ProjectedVertex* q[3];
    EXPECT_TRUE(TF::defaultFaceCBSet.ProjVerts(&context, far, q[0], q[1], q[2]));
}

// Pass vertex 4 is face 1's second vertex: position index 1 = (4, 5, 6) and texture index 0, the
// pair starting at texCoords[0].
TEST_F(RendererServicesTest, TheModelRoutineDrawsThroughTheDefaultCallbacks)
{
    TF::faceCBSet = &TF::defaultFaceCBSet;
    UseLayers({MaterialLayer(TF::LF_Textured)});
    TF::renderState = TF::RS_TexCoords;
    RenderFaceListModel(&context, 0, 2);
    const ModelVertex& v = PassVertex<ModelVertex>(0, 4);
    EXPECT_EQ(v.pos.y, 5.0f);
    EXPECT_EQ(v.diffuse, 0xFF00007Fu);
    EXPECT_EQ(v.tex.x, 0.1f);
}

// Nothing is reserved at first, so NextVertex gives null. Type 7 is no known primitive and raises
// the assertion dialog quoting its check. All five vertices after the fan starts extend that one
// deferred primitive, which then ends at 5.
TEST_F(RendererServicesTest, AlphaCacheExtendsOnlyTheOpenPrimitive)
{
    DialogRecorder dialogs;
    UseLayers({MaterialLayer(0)});
    EXPECT_EQ(TF::AlphaCacheNextVertex(), nullptr);
    TF::AlphaCacheReserve(1, 3);
    TF::AlphaCacheStartPrim(7);
    EXPECT_TRUE(dialogs.Saw("type == Tri || type == Fan || type == Strip"));
    TF::AlphaCacheStartPrim(RendererSupport::Fan);
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(TF::AlphaCacheNextScreenVertex(), nullptr);
    ASSERT_EQ(TF::sm_aDeferredPrims.Count(), 1);
    EXPECT_EQ(TF::sm_aDeferredPrims[0].m_nEnd, 5);
    EXPECT_EQ(TF::sm_aDeferredPrims[0].m_nType, RendererSupport::Fan);
}

// One send per pass. Pass 0 holds two faces of three vertices at 36 bytes each, 6 × 36 bytes.
// Afterwards pass 0 has nothing pending, and pass 1's primitive count is reset though its type was
// changed.
TEST_F(RendererServicesTest, SendBufferRewindsEveryPass)
{
    geometry.faces = {MakeFace(), MakeFace()};
    UseLayers({MaterialLayer(0), MaterialLayer(0)});
    RenderFaceListModel(&geometry, 0, 2);
    RendererSupport::sm_paRenderPass[1].m_nPrimType = RendererSupport::Strip;
    RendererSupport::SendBuffer();
    EXPECT_TRUE(RendererSupport::sm_bSent);
    ASSERT_EQ(backEnd.m_aSent.size(), 2u);
    EXPECT_EQ(backEnd.m_aSent[0].bytes.size(), 6u * 36u);
    EXPECT_EQ(Pending(0), 0);
    EXPECT_EQ(RendererSupport::sm_paRenderPass[1].m_nPrimCount, 0);
}

// SetAlpha clamps to 0 to 0.998, and at 2 it leaves alphaSet false. Diffuse is colour times
// ambient, clamped per channel: 0.5 × (1, 0.5, 0.25) = (0.5, 0.25, 0.125), and an ambient of 2
// gives 0.998. Emissive 0.5 with no ambient matches ambient 0.5. Alpha scales the colour's alpha,
// 0.8 × 0.5 = 0.4, and white-out gives full white.
TEST_F(RendererServicesTest, LighterAmbientEmissiveObjectAlphaAndWhiteOut)
{
    EXPECT_FALSE(Lighter::alphaSet);
    Lighter::SetAlpha(-1.0f);
    EXPECT_EQ(Lighter::alphaComponent, 0.0f);
    Lighter::SetAlpha(2.0f);
    EXPECT_EQ(Lighter::alphaComponent, 0.998f);
    EXPECT_FALSE(Lighter::alphaSet);

    const Vector4 colour(1.0f, 0.5f, 0.25f, 0.8f);
    const struct
    {
        Vector3 ambient;
        float emissive;
        float alpha;
        bool bWhiteOut;
        Vector4 diffuse;
    } cases[] = {
        {Vector3(0.5f, 0.5f, 0.5f), 0.0f, 1.0f, false, Vector4(0.5f, 0.25f, 0.125f, 0.8f)},
        {Vector3(2.0f, -1.0f, 0.0f), 0.0f, 1.0f, false, Vector4(0.998f, 0.0f, 0.0f, 0.8f)},
        {Vector3(0.0f, 0.0f, 0.0f), 0.5f, 0.5f, false, Vector4(0.5f, 0.25f, 0.125f, 0.4f)},
        {Vector3(0.0f, 0.0f, 0.0f), 0.0f, 0.5f, true, Vector4(1.0f, 1.0f, 1.0f, 0.4f)},
    };
    for (const auto& c : cases)
    {
        Lighter::activeAmbientColor = c.ambient;
        Lighter::sm_fEmissive = c.emissive;
        Lighter::SetAlpha(c.alpha);
        Lighter::whiteOut = c.bWhiteOut;
        Vector4 diffuse;
        Lighter::LightCalculate(&Vector3::Zero, &Vector3::AxisZ, &colour, &diffuse, nullptr, 0.0f);
        EXPECT_FLOAT_EQ(diffuse.r, c.diffuse.r);
        EXPECT_FLOAT_EQ(diffuse.g, c.diffuse.g);
        EXPECT_FLOAT_EQ(diffuse.b, c.diffuse.b);
        EXPECT_FLOAT_EQ(diffuse.a, c.diffuse.a);
    }
}

// Passes relocked after a change of mode take the new mode's slot size in the same buffer.
TEST_F(RendererServicesTest, PassesFollowTheModesSlotSize)
{
    UseLayers({MaterialLayer(0)});
    RendererSupport::RenderPass& pass = RendererSupport::sm_paRenderPass[0];
    const void* memory = pass.m_paVerts;
    for (bool bScreen : {true, false})
    {
        RendererSupport::bScreenMode = bScreen;
        RendererSupport::LockPasses();
        // Screen mode uses 32-byte slots and the other mode 36. In both modes HasRoomFor accepts
        // 1024 and refuses 1025.
        EXPECT_EQ(pass.m_nVertSize, bScreen ? 32 : 36);
        EXPECT_EQ(pass.m_paVerts, memory);
        EXPECT_TRUE(pass.HasRoomFor(1024));
        EXPECT_FALSE(pass.HasRoomFor(1025));
    }
}
}
