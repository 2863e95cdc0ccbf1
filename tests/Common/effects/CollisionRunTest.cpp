// Contacts played through the material-effect table: the sounds and particle emitters of the
// effects the acting class's pairs name for each layer, the running list of a lasting contact
// (renewed, changed, ended), one-shot contacts, contexts outside the table, and the list's record.
#include "Common/effects/CollisionEffects.h"
#include "Common/effects/MaterialEffect.h"
#include "Common/object/Inventory.h"
#include "Common/particles/ParticleEmitter.h"
#include "Common/particles/ParticleHooks.h"
#include "Common/particles/ParticleSystem.h"
#include "Common/particles/ParticleSystemParms.h"
#include "tests/Common/effects/SoundTestSupport.h"
#include "tests/support/LogLines.h"

namespace
{
// The table's classes and kinds of contact.
constexpr s32 kFeet = 0, kFloor = 1, kGlass = 2, kBare = 3; // kBare has no pairs of its own
constexpr s32 kImpact = 0, kSlide = 1;

class CollisionRunTest : public SoundLayerTest
{
protected:
    void SetUp() override
    {
        SoundLayerTest::SetUp();
        ParticleHooks::Install();
        m_pScene = MakeScene();
        m_hStep = Material("step");
        m_hClink = Material("clink");
        m_hDust = Parms("dust.prt");
        m_hGlint = Parms("glint.prt");
        m_hTable = G_ResourceDirectory.NewDynamic(MaterialEffect::kClassID, "effects.mes");
        MaterialEffect& t = Table();
        // Effect 0: steps and dust on the floor, dust that lasts half a second after an impact;
        // effect 1: a clink, and a glint while sliding on glass.
        ASSERT_TRUE(t.m_aEffects.Allocate(2) && t.m_aClasses.Allocate(4) && t.m_aCollisionTypes.Resize(2));
        *t.m_aEffects[0].m_aSounds.Append() = SoundEffects{m_hStep, kImpact};
        *t.m_aEffects[0].m_aSounds.Append() = SoundEffects{m_hStep, kSlide};
        AddParticles(t.m_aEffects[0], kSlide, m_hDust, 1.0f);
        AddParticles(t.m_aEffects[0], kImpact, m_hDust, 0.5f);
        *t.m_aEffects[1].m_aSounds.Append() = SoundEffects{m_hClink, kImpact};
        *t.m_aEffects[1].m_aSounds.Append() = SoundEffects{m_hClink, kSlide};
        AddParticles(t.m_aEffects[1], kSlide, m_hGlint, 1.0f);
        ASSERT_TRUE(t.m_aClasses[kFeet].m_aPairs.Allocate(2));
        t.m_aClasses[kFeet].m_aPairs[0] = EIndex{kFloor, 0};
        t.m_aClasses[kFeet].m_aPairs[1] = EIndex{kGlass, 1};
        t.m_aCollisionTypes[kSlide].m_Flags.m_dwFlags = CollisionType::CONTINUOUS;
        m_pFoot = MakeBox("foot");
        m_pFoot->AddToScene(Handle<SceneBase>(m_pScene), 0);
    }
    void TearDown() override
    {
        // Emitters and their systems hold each other: the ones the contacts started go first.
        for (Handle<ParticleEmitter>& emitter : InScene<ParticleEmitter>())
            emitter->Destroy();
        ParticleHooks::Uninstall();
        SoundLayerTest::TearDown();
    }

    MaterialEffect& Table() { return *static_cast<MaterialEffect*>(m_hTable.m_pResource); }
    static ResourceHandle Material(const char* name) { return G_ResourceDirectory.NewDynamic(SoundMaterial::kClassID, name); }
    static ResourceHandle Parms(const char* name)
    {
        const ResourceHandle h = G_ResourceDirectory.NewDynamic(ParticleSystemParms::kClassID, name);
        static_cast<ParticleSystemParms*>(h.m_pResource)->ResizeStages(1);
        return h;
    }
    static void AddParticles(Effect& effect, s32 kind, const ResourceHandle& parms, f32 duration)
    {
        ParticleEffects* entry = effect.m_aParticles.Append();
        entry->m_nCollisionType = kind;
        entry->m_aInfo.Allocate(1);
        entry->m_aInfo[0].m_hParms = parms;
        entry->m_aInfo[0].m_fDuration = duration;
        entry->m_aInfo[0].m_fRate = 2.0f;
    }
    // A contact of the foot, of the kind, on layers of the classes (each of weight 0.25).
    MaterialEffectContext Contact(s32 kind, std::initializer_list<u16> layers, s32 acting = kFeet)
    {
        MaterialEffectContext ctx;
        ctx.m_nKind = kind;
        ctx.m_hObject = Handle<BaseObject>(m_pFoot);
        ctx.m_hScene = Handle<SceneBase>(m_pScene);
        ctx.m_dwRootID = 0;
        ctx.m_vPosition = Vector3(1, 2, 3);
        for (u16 c : layers)
            ctx.m_aLayers[ctx.m_nLayers++] = MaterialEffectLayer{c, 0.25f};
        ctx.m_nFirstEffectClass = acting;
        return ctx;
    }
    CollisionEffects* Run(MaterialEffectContext ctx, CollisionEffects* pRunning)
    {
        return Table().RunCollision(ctx, pRunning);
    }
    // The objects of the scene of the class.
    template <class T>
    std::vector<Handle<T>> InScene()
    {
        std::vector<Handle<T>> found;
        for (BaseObject* o = m_pScene->m_Root0.m_hObjects.Ptr(); o; o = o->m_hSceneNext.Ptr())
        {
            Handle<T> h;
            h = Handle<BaseObject>(o);
            if (h.IsValid() && !h->IsDestroyed())
                found.push_back(h);
        }
        return found;
    }
    static Handle<ParticleSystem> SystemOf(const Handle<ParticleEmitter>& emitter) { return emitter->NextSystem({}); }
    static bool Stopping(const Handle<ParticleEmitter>& emitter)
    {
        return SystemOf(emitter)->m_Flags.TestFlags(ParticleSystem::PS_STOP_REQUESTED | ParticleSystem::PS_DESTROY_OWNER) ==
               (ParticleSystem::PS_STOP_REQUESTED | ParticleSystem::PS_DESTROY_OWNER);
    }

    TestScene* m_pScene = nullptr;
    Box* m_pFoot = nullptr;
    ResourceHandle m_hTable, m_hStep, m_hClink, m_hDust, m_hGlint;
};
}

// A lasting contact keeps its effects in the list it gets back: run again on the same surface it
// renews them and makes nothing new; on another surface the first effects end (the emitter fades
// out and goes, the sound goes) and the new ones join; a one-shot contact handed the list ends it.
TEST_F(CollisionRunTest, ALastingContactRenewsChangesAndEndsItsEffects)
{
    CollisionEffects* list = Run(Contact(kSlide, {kFloor}), nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->m_aEffects.Count(), 2);
    std::vector<Handle<ParticleEmitter>> emitters = InScene<ParticleEmitter>();
    std::vector<Handle<SceneSound>> sounds = InScene<SceneSound>();
    ASSERT_EQ(emitters.size(), 1u);
    ASSERT_EQ(sounds.size(), 1u);
    const Handle<ParticleEmitter> dust = emitters[0];
    EXPECT_EQ(SystemOf(dust)->Parms(), m_hDust);
    EXPECT_EQ(SystemOf(dust)->m_fStopTime, FLT_MAX);
    EXPECT_EQ(SystemOf(dust)->m_fSpare, 0.5f) << "the layer's weight times the entry's rate";
    EXPECT_EQ(dust->m_vSize.x + dust->m_vSize.y + dust->m_vSize.z, 0.0f) << "a point emitter";
    EXPECT_EQ(dust->m_BasePose.Pos.z, 3.0f);
    EXPECT_TRUE(dust->GetControllerIsA(CLASSOF(InventoryChildLink)).IsValid()) << "riding on the foot";
    EXPECT_EQ(sounds[0]->m_fVolume, 0.0f);

    EXPECT_EQ(Run(Contact(kSlide, {kFloor}), list), list);
    EXPECT_EQ(list->m_aEffects.Count(), 2);
    EXPECT_EQ(InScene<ParticleEmitter>().size(), 1u);
    EXPECT_EQ(InScene<SceneSound>().size(), 1u);
    EXPECT_FALSE(Stopping(dust));

    EXPECT_EQ(Run(Contact(kSlide, {kGlass}), list), list);
    ASSERT_EQ(list->m_aEffects.Count(), 2);
    EXPECT_TRUE(Stopping(dust));
    EXPECT_TRUE(sounds[0]->IsDestroyed());
    Handle<SceneSound> clink;
    clink = list->m_aEffects[0].m_hObject;
    ASSERT_TRUE(clink.IsValid());
    EXPECT_EQ(clink->m_hMaterial, m_hClink);

    // A one-shot contact: the list ends, and the impact's dust starts afresh for half a second.
    EXPECT_EQ(Run(Contact(kImpact, {kFloor}), list), nullptr);
    EXPECT_TRUE(clink->IsDestroyed());
    emitters = InScene<ParticleEmitter>();
    std::erase_if(emitters, [&](const Handle<ParticleEmitter>& e) { return Stopping(e); });
    ASSERT_EQ(emitters.size(), 1u);
    EXPECT_EQ(SystemOf(emitters[0])->m_fStopTime, 0.5f);
    EXPECT_TRUE(SystemOf(emitters[0])->m_Flags.TestFlags(ParticleSystem::PS_DESTROY_OWNER));
    EXPECT_TRUE(emitters[0]->GetControllerIsA(CLASSOF(InventoryChildLink)).IsNull());
}

// A one-shot contact whose particle file cannot be loaded starts an emitter with nothing to run:
// its first update finishes it and it goes, so a hundred such contacts leave none behind, and the
// file is named once. A lasting one's emitter stays until its contact ends, then goes.
TEST_F(CollisionRunTest, EmittersWhoseParticleFileCannotLoadGo)
{
    const LogLines log;
    const ResourceHandle missing = G_ResourceDirectory.Add(ParticleSystemParms::kClassID, "missing.prt");
    for (ParticleEffects* entry : {&Table().m_aEffects[0].m_aParticles[0], &Table().m_aEffects[0].m_aParticles[1]})
        entry->m_aInfo[0].m_hParms = missing;
    const auto update = [&] {
        for (const Handle<ParticleEmitter>& e : InScene<ParticleEmitter>())
            SystemOf(e)->PostAnimate(1.0f / 60.0f);
    };
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ(Run(Contact(kImpact, {kFloor}), nullptr), nullptr);
        update();
    }
    EXPECT_EQ(InScene<ParticleEmitter>().size(), 0u);
    EXPECT_EQ(log.CountHolding("missing.prt"), 1);

    CollisionEffects* list = Run(Contact(kSlide, {kFloor}), nullptr);
    ASSERT_NE(list, nullptr);
    update();
    EXPECT_EQ(InScene<ParticleEmitter>().size(), 1u) << "while the contact lasts";
    delete list;
    update();
    EXPECT_EQ(InScene<ParticleEmitter>().size(), 0u);
}

// Each layer plays its own pair's effect; a layer whose class has no pair, or lies past the
// table's classes, plays nothing, nor does a pair naming an effect past the table's; an effect
// without particles for the kind plays its sound only.
TEST_F(CollisionRunTest, EachLayerPlaysItsPairsEffect)
{
    OneAllocArray<EIndex>& pairs = Table().m_aClasses[kFeet].m_aPairs;
    pairs.Free();
    ASSERT_TRUE(pairs.Allocate(3));
    pairs[0] = EIndex{kFloor, 0};
    pairs[1] = EIndex{kGlass, 1};
    pairs[2] = EIndex{kBare, 7};
    EXPECT_EQ(Run(Contact(kImpact, {kBare, 40}), nullptr), nullptr);
    EXPECT_EQ(InScene<SceneSound>().size(), 0u);
    EXPECT_EQ(Run(Contact(kImpact, {kBare, kGlass}), nullptr), nullptr);
    EXPECT_EQ(InScene<ParticleEmitter>().size(), 0u);
    ASSERT_EQ(InScene<SceneSound>().size(), 1u);
    EXPECT_EQ(InScene<SceneSound>()[0]->m_hMaterial, m_hClink);
    CollisionEffects* list = Run(Contact(kSlide, {kFloor, kBare, kGlass}), nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_aEffects.Count(), 4) << "two sounds, two emitters";
    delete list;
    for (const Handle<ParticleEmitter>& e : InScene<ParticleEmitter>())
        EXPECT_TRUE(Stopping(e)) << "deleting the list ends its effects";
}

// A context whose acting class or kind of contact lies outside the table plays nothing and ends
// the list it is handed (the caller keeps only what it gets back).
TEST_F(CollisionRunTest, AContextOutsideTheTablePlaysNothingAndEndsItsList)
{
    const struct
    {
        const char* what;
        s32 kind, acting;
    } cases[] = {
        {"no acting class", kSlide, -1},
        {"an acting class past the table", kSlide, 7},
        {"a negative kind", -1, kFeet},
        {"a kind past the table", 2, kFeet},
    };
    for (const auto& c : cases)
    {
        CollisionEffects* list = Run(Contact(kSlide, {kFloor}), nullptr);
        ASSERT_NE(list, nullptr);
        const Handle<SceneSound> sound(list->m_aEffects[0].m_hObject.Ptr() ? dynamic_cast<SceneSound*>(list->m_aEffects[0].m_hObject.Ptr()) : nullptr);
        const size_t before = InScene<SceneSound>().size();
        EXPECT_EQ(Run(Contact(c.kind, {kFloor}, c.acting), list), nullptr) << c.what;
        ASSERT_TRUE(sound.IsValid());
        EXPECT_TRUE(sound->IsDestroyed()) << c.what;
        EXPECT_EQ(InScene<SceneSound>().size(), before - 1) << c.what << ": nothing new plays";
    }
}

// Ending an entry that is neither an emitter nor a sound is reported and does nothing else.
TEST_F(CollisionRunTest, OnlyEmittersAndSoundsAreEnded)
{
    CollisionEffects list;
    list.Add(Handle<BaseObject>(m_pFoot));
    list.KillEffect(0);
    EXPECT_TRUE(m_dialogs.Saw("0"));
    EXPECT_FALSE(m_pFoot->IsDestroyed());
    m_dialogs.Texts().clear();
    list.m_aEffects.Clear();
}

// The list's record: a single 0 without a list; with one, 1, the count, then each entry's handle
// (class and identity) and renewed byte.
TEST_F(CollisionRunTest, TheListsRecord)
{
    CollisionEffects* none = nullptr;
    EXPECT_EQ(WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { CollisionEffects::SerializePtr(none, ar); }),
              Bytes{0});
    CollisionEffects* list = Run(Contact(kSlide, {kFloor, kGlass}), nullptr);
    ASSERT_EQ(list->m_aEffects.Count(), 4);
    list->m_aEffects.Resize(3);
    list->m_aEffects[2].m_bRenewed = 0;
    const Bytes bytes =
        WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { CollisionEffects::SerializePtr(list, ar); });
    constexpr size_t kEntry = 4 + 16 + 1;
    ASSERT_EQ(bytes.size(), 1 + 4 + 3 * kEntry);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 3);
    EXPECT_EQ(bytes[5], u8(CLASS_SCENE_SOUND & 0xFF)) << "the first entry, a sound";
    EXPECT_EQ(bytes[5 + kEntry - 1], 1);
    EXPECT_EQ(bytes[5 + 3 * kEntry - 1], 0) << "the third entry, not renewed";
    delete list;
}
