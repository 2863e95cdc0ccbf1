// Every fixed member against the general member on random face lists: with the selector bits
// equal to the member's N, both must make the same calls in the same order, write the same
// bytes, and leave the same passes, alpha cache, sent flag and render state.
#include <random>

#include "tests/Common/render/FaceListTestSupport.h"

namespace
{
typedef Transformer TF;

// The render-state bits of a slot.
u32 SelectorBits(int slot)
{
    // Each of the five low bits of slot turns on one selector flag, and higher bits are ignored:
    // slot 5 (binary 101) gives RS_TwoSided | RS_LightMap and nothing else.
    return (slot & 1 ? u32(TF::RS_TwoSided) : 0u) | (slot & 2 ? u32(TF::RS_VertexColours) : 0u) | (slot & 4 ? u32(TF::RS_LightMap) : 0u) |
           (slot & 8 ? u32(TF::RS_AlphaSorted) : 0u) | (slot & 16 ? u32(TF::RS_TexCoords) : 0u);
}

// A random scene of the kinds the system makes.
class SceneMaker
{
public:
    // Every value below comes from this one engine in call order, so the same seed and the same
    // sequence of calls rebuild the same scene; adding, removing or reordering a draw changes
    // everything drawn after it.
    explicit SceneMaker(unsigned seed) : m_rng(seed) {}

    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_rng); }
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    // Int(0, 99) has 100 equally likely results, so Chance(40) is true for 0..39, forty percent of
    // the time.
    bool Chance(int percent) { return Int(0, 99) < percent; }

    // Run-time bits in the combinations the system makes: packed colours only with given
    // colours and without specular.
    u32 RunTimeBits(u32 selector)
    {
        u32 rs = (Chance(40) ? u32(TF::RS_Specular) : 0u) | (Chance(40) ? u32(TF::RS_EnvMap) : 0u);
        if ((selector & TF::RS_VertexColours) && !(rs & TF::RS_Specular) && Chance(50))
            rs |= TF::RS_PackedColours;
        return rs;
    }

    void RandomMatrix(Matrix4& m, float spread)
    {
        for (float& e : m.a)
            e = Uniform(-spread, spread);
        // Every element, m44 included, is drawn first; m44 is then overwritten with a value in
        // 0.5..2, so it is always positive and at least 0.5.
        m.m44 = Uniform(0.5f, 2.0f);
    }

    std::vector<TF::RenderLayer> Layers(u32 rs)
    {
        std::vector<TF::RenderLayer> layers;
        const int materials = Int(1, 4);
        for (int m = 0; m < materials; ++m)
        {
            // Only the first material carries LF_Base, and only later ones may take LF_MacroFade.
            u32 flags = m == 0 ? u32(TF::LF_Base) : 0u;
            // A layer asks for textures or an environment map only when the run-time state has the
            // matching bit, so no layer needs data the render state lacks.
            if ((rs & TF::RS_TexCoords) && Chance(70))
                flags |= TF::LF_Textured;
            if ((rs & TF::RS_EnvMap) && Chance(30))
                flags |= TF::LF_EnvMap;
            if (Chance(30))
                flags |= TF::LF_TexMatrix;
            flags |= Chance(25) ? u32(TF::LF_AlphaScale) : 0u;
            flags |= Chance(25) ? u32(TF::LF_DetailFade) : 0u;
            flags |= m > 0 && Chance(25) ? u32(TF::LF_MacroFade) : 0u;
            // The second argument is 3 * m, giving 0, 3, 6 and 9 for up to four materials.
            TF::RenderLayer layer = MaterialLayer(flags, 3 * m);
            layer.m_TexMatrix.m_Flags = Flags(Chance(50) ? TextureMatrix::FromPosition : TextureMatrix::FromUV);
            RandomMatrix(layer.m_TexMatrix.m_Matrix, 1.0f);
            layer.m_fBlendLevel = Uniform(0.0f, 1.0f);
            layer.m_fDetailNear = Uniform(0.0f, 2.0f);
            layer.m_fDetailScale = Uniform(0.1f, 2.0f);
            layer.m_fDetailLevel = Uniform(0.0f, 1.0f);
            layer.m_fMacroNear = Uniform(0.0f, 2.0f);
            layer.m_fMacroScale = Uniform(0.1f, 2.0f);
            layers.push_back(layer);
        }
        // Caustics, projected lights, the lock-on marker, shadows, then the light map.
        const struct
        {
            u32 kind, flags;
        } dynamics[] = {{2, 0x41}, {2, 0x51}, {2, 0x45}, {2, 0x55}, {2, 0x49}, {3, 0x01}, {8, 0x45}, {2, 0x61}};
        // Each entry is kept on its own 20 percent chance and in table order, so any subset of
        // them may follow the materials.
        for (const auto& d : dynamics)
            if (Chance(20))
                layers.push_back(Dynamic(d.kind, d.flags));
        if (rs & TF::RS_LightMap)
            layers.insert(layers.begin() + Int(materials, int(layers.size())), DynamicRenderLayer(TF::DK_LightMap, 0));
        return layers;
    }

    TF::RenderLayer Dynamic(u32 kind, u32 flags)
    {
        TF::RenderLayer layer = DynamicRenderLayer(kind, flags);
        RandomMatrix(layer.m_ModelTexMatrix.m_Matrix, 1.0f);
        layer.SetDirection(Vector3(Uniform(-1.0f, 1.0f), Uniform(-1.0f, 1.0f), Uniform(-1.0f, 1.0f)));
        return layer;
    }

    TestFace Face()
    {
        TestFace f;
        for (int n = 0; n < 3; ++n)
        {
            const float w = Uniform(0.5f, 4.0f);
            // The projected vertex is stored scaled by w with 1/w last: w = 2 with draws 1, -1 and
            // 0.5 gives (2, -2, 1, 2, 0.5).
            f.proj[n] = ProjectedVertex{Uniform(-2.0f, 2.0f) * w, Uniform(-2.0f, 2.0f) * w, Uniform(0.0f, 1.0f) * w, w, 1.0f / w};
            f.pos[n] = Vector3(Uniform(-5.0f, 5.0f), Uniform(-5.0f, 5.0f), Uniform(-5.0f, 5.0f));
            f.norm[n] = Vector3(Uniform(-1.0f, 1.0f), Uniform(-1.0f, 1.0f), Uniform(-1.0f, 1.0f));
            f.colour[n] = Vector4(Uniform(0.0f, 1.0f), Uniform(0.0f, 1.0f), Uniform(0.0f, 1.0f), Uniform(0.0f, 1.0f));
            // The packed colour takes the engine's raw 32-bit output, one draw per vertex.
            f.packed[n] = u32(m_rng());
            for (float& t : f.rows[n])
                t = Uniform(0.0f, 1.0f);
            f.lightMap[n] = Vector2(Uniform(0.0f, 1.0f), Uniform(0.0f, 1.0f));
        }
        f.bLightMap = Chance(50);
        // About a tenth of faces get nFacePtr 1; Run may then set the last face's to 2.
        f.nFacePtr = Chance(10) ? 1 : 0;
        f.bReject = Chance(5);
        return f;
    }

private:
    std::mt19937 m_rng;
};

struct FixedMembersTest : FaceListTest
{
    void SetUp() override
    {
        FaceListTest::SetUp();
        // Set after FaceListTest::SetUp, so every run in this fixture draws in screen mode.
        RendererSupport::bScreenMode = true;
    }

    // The scene of seed, drawn from the same start by fn.
    FaceListOutcome Run(unsigned seed, u32 selector, bool bThroughTable)
    {
        // Each run resets and builds a fresh SceneMaker on the same seed, so both calls of a trial
        // make identical scenes and differ only in how the function is reached.
        Reset();
        SceneMaker make(seed);
        // The slot fixes the selector bits; only the run-time bits are random.
        const u32 rs = selector | make.RunTimeBits(selector);
        const int faces = make.Int(1, 40);
        for (int i = 0; i < faces; ++i)
            geometry.faces.push_back(make.Face());
        if (make.Chance(20))
            geometry.faces.back().nFacePtr = 2;
        UseLayers(make.Layers(rs));
        // Half the time each pass starts 1005..1023 vertices in, otherwise 0..20, so some runs
        // fill a pass partway through the list.
        const int pending = make.Chance(50) ? make.Int(1005, 1023) : make.Int(0, 20);
        const bool bStrip = make.Chance(30);
        for (int j = 0; j < RendererSupport::sm_nPassCount; ++j)
        {
            RendererSupport::RenderPass& pass = RendererSupport::sm_paRenderPass[j];
            // The pointer moves by whole vertices of each pass's own size: 10 pending at 32 bytes
            // a vertex moves it 320 bytes.
            pass.m_pNextVert += pending * pass.m_nVertSize;
            pass.m_nPrimType = bStrip ? RendererSupport::Strip : RendererSupport::Tri;
        }
        RendererSupport::sm_bSent = make.Chance(50);
        TF::sm_CurMaterialState.m_dwFlags = make.Chance(40) ? MaterialState::ObjectAlpha : 0;
        // Alpha is drawn up to 1.2, so values above 1 are also covered.
        Lighter::SetAlpha(make.Uniform(0.0f, 1.2f));
        Lighter::activeAmbientColor = Vector3(make.Uniform(0.0f, 1.0f), make.Uniform(0.0f, 1.0f), make.Uniform(0.0f, 1.0f));
        Lighter::sm_fEmissive = make.Uniform(0.0f, 0.998f);
        TF::model2worldIdent = make.Chance(50);
        TF::world2model = Matrix3::I;
        TF::world2model.Scale(make.Uniform(0.5f, 2.0f));
        TF::world2model.ooScale = make.Uniform(0.5f, 2.0f);
        // renderState is assigned last, after the layers and the other globals, and holds the
        // slot's selector bits plus the run-time bits.
        TF::renderState = rs;
        if (bThroughTable)
        {
            // Select picks the table member from the renderState just set, so it must follow that
            // assignment; Render then draws faces 0 up to faces.
            FaceListFunctions::Select();
            FaceListFunctions::Render(&geometry, 0, faces);
        }
        else
            RenderSelect<0, 0>::Fn(&geometry, 0, faces);
        return Outcome();
    }
};

TEST_F(FixedMembersTest, EveryMemberDrawsAsTheGeneralMemberForItsBits)
{
    for (int slot = 0; slot < FaceListFunctions::kSlots; ++slot)
        for (unsigned trial = 0; trial < 12; ++trial)
        {
            // Seeds stay distinct while trials stay below 1000: slot 3, trial 7 gives 3007.
            const unsigned seed = unsigned(slot) * 1000u + trial;
            const FaceListOutcome general = Run(seed, SelectorBits(slot), false);
            const FaceListOutcome member = Run(seed, SelectorBits(slot), true);
            // The calls are compared on their own first, which gives a narrower message when only
            // the call sequences differ.
            EXPECT_EQ(general.calls, member.calls) << "slot " << slot << " seed " << seed;
            EXPECT_TRUE(general == member) << "slot " << slot << " seed " << seed;
            EXPECT_EQ(member.renderState & 0x27Fu, SelectorBits(slot) | (member.renderState & 0x58u));
        }
}

// The scenes reach what they are meant to test: faces drawn, culled, flushed and deferred.
TEST_F(FixedMembersTest, TheRandomScenesCoverTheCases)
{
    int drawn = 0, flushes = 0, deferred = 0, dropped = 0;
    for (int slot = 0; slot < FaceListFunctions::kSlots; ++slot)
        for (unsigned trial = 0; trial < 12; ++trial)
        {
            const FaceListOutcome o = Run(unsigned(slot) * 1000u + trial, SelectorBits(slot), true);
            drawn += o.considered;
            flushes += int(o.sent.size());
            deferred += int(o.deferredPrims.size());
            for (const std::vector<int>& prim : o.deferredPrims)
                dropped += prim[3] >= 0 && !prim[5];
        }
    // These are lower bounds summed over every slot's 12 trials; changing SceneMaker's odds or
    // draw order can move the totals below them.
    EXPECT_GT(drawn, 1000);
    EXPECT_GT(flushes, 50);
    EXPECT_GT(deferred, 500);
    EXPECT_GT(dropped, 50);
}
}
