// The material-effect table "MaterialEffects.mes": written at version 14 and read back, the older
// versions as hand-made bytes, the lookups, refused and damaged files.
#include "Common/effects/MaterialEffect.h"
#include "tests/Common/effects/SoundTestSupport.h"

namespace
{
// Every chunk built here uses this magic; a chunk with another magic is refused.
constexpr u32 kMES = ArchiveMagic("MES");

class MaterialEffectTest : public SoundLayerTest
{
protected:
    static MaterialEffect& Table(const ResourceHandle& h) { return *static_cast<MaterialEffect*>(h.m_pResource); }
    // The table read from a "MES" chunk of the version around the body.
    static ResourceHandle Read(u16 version, const ByteWriter& body, bool* pLoaded = nullptr)
    {
        // The counter gives each Read call a resource name that no earlier call used.
        static int s_nTables = 0;
        const std::string name = "table" + std::to_string(++s_nTables) + ".mes";
        const ResourceHandle h = G_ResourceDirectory.Add(MaterialEffect::kClassID, name.c_str());
        const bool bLoaded = LoadFrom(h, ByteWriter().Chunk(kMES, version, body.bytes).bytes);
        // Failure tests pass pLoaded and check the result themselves; all other callers expect the
        // load to succeed.
        if (pLoaded)
            *pLoaded = bLoaded;
        else
            EXPECT_TRUE(bLoaded) << "version " << version;
        return h;
    }
    // An effect record with the given sound and particle lists (their counts first).
    static ByteWriter Effect(const ByteWriter& sounds, const ByteWriter& particles)
    {
        // The 40 zero bytes fill the effect's name field, ahead of the two counted lists.
        return ByteWriter().Zeros(40).Raw(sounds.bytes).Raw(particles.bytes);
    }
    // A sound record of the files before version 14: one sample (name and flags), the type.
    static ByteWriter SampleSound(s32 type) { return ByteWriter().U32(1).String("hit.wav").U16(3).U32(u32(type)); }
    // The collision types: one-shot "impact" and continuous "slide".
    static ByteWriter Types() { return ByteWriter().U32(2).Zeros(40).U32(0).Zeros(40).U32(CollisionType::CONTINUOUS); }
};
}

// Builds one effect with a sound and a particle entry, two classes and two collision types, writes
// them, checks the header, then reads them back and compares.
TEST_F(MaterialEffectTest, WrittenAtVersionFourteenAndReadBack)
{
    MaterialEffect stored;
    ASSERT_TRUE(stored.m_aEffects.Allocate(1) && stored.m_aClasses.Allocate(2));
    ::Effect& effect = stored.m_aEffects[0];
    SoundEffects* sound = effect.m_aSounds.Append();
    sound->m_hSoundMaterial = G_ResourceDirectory.Add(SoundMaterial::kClassID, "drip");
    sound->m_nCollisionType = 1;
    ParticleEffects* particles = effect.m_aParticles.Append();
    ASSERT_TRUE(particles->m_aInfo.Allocate(1));
    particles->m_aInfo[0].m_hParms = G_ResourceDirectory.Add(8008, "sparks.prt");
    particles->m_aInfo[0].m_EmitFlags.m_dwFlags = 0x12;
    particles->m_aInfo[0].m_fDuration = 2.5f;
    particles->m_nCollisionType = 0;
    stored.m_aClasses[0].m_Flags.m_dwFlags = 0x1;
    ASSERT_TRUE(stored.m_aClasses[0].m_aPairs.Allocate(1));
    stored.m_aClasses[0].m_aPairs[0] = EIndex{1, 0};
    stored.m_aClasses[1].m_Flags.m_dwFlags = 0x3;
    stored.m_aCollisionTypes.Resize(2);
    stored.m_aCollisionTypes[1].m_Flags.m_dwFlags = CollisionType::CONTINUOUS;

    const Bytes bytes = Written(stored);
    // Room for at least the 12-byte chunk header, the 4-byte effect count and the first 40-byte
    // name.
    ASSERT_GT(bytes.size(), 12u + 4 + 40);
    // The version is a little-endian 16-bit field at offset 4 of the header.
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 14) << "written at version 14";
    // Bytes 16 to 55 follow the 12-byte header and the 4-byte effect count, which puts them on the
    // first effect's name.
    EXPECT_EQ(Bytes(bytes.begin() + 16, bytes.begin() + 56), Bytes(40, 0)) << "names are 40 zero bytes";
    const ResourceHandle h = G_ResourceDirectory.Add(MaterialEffect::kClassID, "MaterialEffects.mes");
    ASSERT_TRUE(LoadFrom(h, bytes));
    const MaterialEffect& read = Table(h);
    ASSERT_EQ(read.m_aEffects.Count(), 1);
    const ::Effect& e = read.m_aEffects[0];
    ASSERT_EQ(e.m_aSounds.Count(), 1);
    EXPECT_TRUE(e.m_aSounds[0].m_hSoundMaterial == sound->m_hSoundMaterial);
    EXPECT_EQ(e.m_aSounds[0].m_nCollisionType, 1);
    ASSERT_EQ(e.m_aParticles.Count(), 1);
    ASSERT_EQ(e.m_aParticles[0].m_aInfo.Count(), 1);
    EXPECT_TRUE(e.m_aParticles[0].m_aInfo[0].m_hParms == particles->m_aInfo[0].m_hParms);
    EXPECT_EQ(e.m_aParticles[0].m_aInfo[0].m_EmitFlags.m_dwFlags, 0x12);
    EXPECT_EQ(e.m_aParticles[0].m_aInfo[0].m_fDuration, 2.5f);
    // The stored entry's rate was never set, yet it reads back as 1.0.
    EXPECT_EQ(e.m_aParticles[0].m_aInfo[0].m_fRate, 1.0f);
    ASSERT_EQ(read.m_aClasses.Count(), 2);
    EXPECT_EQ(read.m_aClasses[0].m_Flags.m_dwFlags, 0x1u);
    EXPECT_EQ(read.m_aClasses[1].m_Flags.m_dwFlags, 0x3u);
    EXPECT_EQ(read.m_aClasses[0].FindEffectID(1), 0);
    // Class 1 has no pairs, so looking up class 0 from it gives -1 even though class 0 pairs with
    // class 1.
    EXPECT_EQ(read.m_aClasses[1].FindEffectID(0), -1) << "the table is directional";
    ASSERT_EQ(read.m_aCollisionTypes.Count(), 2);
    EXPECT_EQ(read.m_aCollisionTypes[1].m_Flags.m_dwFlags, CollisionType::CONTINUOUS);
    EXPECT_EQ(e.FindSoundEffectInfoIndex(1), 0);
    EXPECT_EQ(e.FindSoundEffectInfoIndex(0), -1);

    // Discard empties all three arrays of the table that was read.
    h->Discard();
    EXPECT_EQ(read.m_aEffects.Count() + read.m_aClasses.Count() + read.m_aCollisionTypes.Count(), 0);
}

// Versions 12 and 13 carry a further sound list, dropped; sounds before 14 name samples and keep
// no sound material; classes before 13 gain flag bit 0.
TEST_F(MaterialEffectTest, VersionsTwelveAndThirteenDropTheFurtherSoundList)
{
    for (const u16 v : {u16(13), u16(12)})
    {
        ByteWriter body;
        // One effect, holding one sample sound of type 2 and an empty particle list.
        body.U32(1).Raw(Effect(ByteWriter().U32(1).Raw(SampleSound(2).bytes), ByteWriter().U32(0)).bytes);
        body.U32(1).Raw(SampleSound(5).bytes); // the further list
        // One class: name, pair count 1, pair (class 0, effect 0), flags 0x4. Version 12 adds bit
        // 0 and gives 0x5; version 13 keeps 0x4.
        body.U32(1).Zeros(40).U32(1).U32(0).U16(0).U32(0x4);
        body.Raw(Types().bytes);
        const ResourceHandle h = Read(v, body);
        const MaterialEffect& t = Table(h);
        ASSERT_EQ(t.m_aEffects.Count(), 1) << v;
        ASSERT_EQ(t.m_aEffects[0].m_aSounds.Count(), 1) << v;
        // Sounds written before version 14 name samples, so no sound material is set.
        EXPECT_TRUE(t.m_aEffects[0].m_aSounds[0].m_hSoundMaterial.IsNull()) << v;
        EXPECT_EQ(t.m_aEffects[0].m_aSounds[0].m_nCollisionType, 2) << v;
        ASSERT_EQ(t.m_aClasses.Count(), 1) << v;
        EXPECT_EQ(t.m_aClasses[0].m_Flags.m_dwFlags, v < 13 ? 0x5u : 0x4u) << v;
        EXPECT_EQ(t.m_aClasses[0].FindEffectID(0), 0) << v;
        EXPECT_EQ(t.m_aCollisionTypes.Count(), 2) << v;
    }
}

// The class records of the older versions: flags stored from 7 (bit 0 added below 13), three
// further words in 3 to 7, names from 4.
TEST_F(MaterialEffectTest, OlderClassRecords)
{
    struct Case
    {
        u16 v;
        ByteWriter record;
        u32 flags;
    };
    // Version 10: name, one pair, flags 0x4, read as 0x5. Version 7: three further words and then
    // flags 0x8, read as 0x9. Version 6: no flags stored, so only bit 0 (0x1). Version 3: no name.
    // Version 2: neither a name nor the further words.
    const Case cases[] = {
        {10, ByteWriter().Zeros(40).U32(1).U32(0).U16(0xFFFF).U32(0x4), 0x5},
        {7, ByteWriter().Zeros(40).U32(1).U32(0).U16(0xFFFF).U32(1).U32(2).U32(3).U32(0x8), 0x9},
        {6, ByteWriter().Zeros(40).U32(1).U32(0).U16(0xFFFF).U32(1).U32(2).U32(3), 0x1},
        {3, ByteWriter().U32(1).U32(0).U16(0xFFFF).U32(1).U32(2).U32(3), 0x1},
        {2, ByteWriter().U32(1).U32(0).U16(0xFFFF), 0x1},
    };
    for (const Case& c : cases)
    {
        ByteWriter body;
        body.U32(1).Raw(Effect(ByteWriter().U32(1).Raw(SampleSound(0).bytes), ByteWriter().U32(0)).bytes);
        body.U32(1).Raw(c.record.bytes).Raw(Types().bytes);
        const ResourceHandle h = Read(c.v, body);
        ASSERT_EQ(Table(h).m_aClasses.Count(), 1) << c.v;
        EXPECT_EQ(Table(h).m_aClasses[0].m_Flags.m_dwFlags, c.flags) << c.v;
        // The pair's effect 0xFFFF is returned as stored in each of these versions.
        EXPECT_EQ(Table(h).m_aClasses[0].FindEffectID(0), 0xFFFF) << c.v;
    }
}

TEST_F(MaterialEffectTest, LookupsTakeTheFirstMatch)
{
    EffectClass c;
    EXPECT_EQ(c.FindEffectID(3), -1) << "no pairs";
    ASSERT_TRUE(c.m_aPairs.Allocate(2));
    // Both pairs name class 3; the lookup returns the first one's effect, 7, and the two type-2
    // sounds give index 0.
    c.m_aPairs[0] = EIndex{3, 7};
    c.m_aPairs[1] = EIndex{3, 9};
    EXPECT_EQ(c.FindEffectID(3), 7);
    EXPECT_EQ(c.FindEffectID(4), -1);
    ::Effect e;
    e.m_aSounds.Resize(2);
    e.m_aSounds[0].m_nCollisionType = 2;
    e.m_aSounds[1].m_nCollisionType = 2;
    EXPECT_EQ(e.FindSoundEffectInfoIndex(2), 0);
    EXPECT_EQ(e.FindSoundEffectInfoIndex(1), -1);
}

TEST_F(MaterialEffectTest, ARefusedOrShortFileIsNotLoaded)
{
    ByteWriter good;
    // A valid body: one effect with empty lists, then one class (name, zero pairs, flags 1), then
    // the types. Each bad case below changes one thing about it.
    good.U32(1).Raw(Effect(ByteWriter().U32(0), ByteWriter().U32(0)).bytes).U32(1).Zeros(40).U32(0).U32(1).Raw(Types().bytes);
    const struct
    {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"another magic", ByteWriter().Chunk(ArchiveMagic("SMTL"), 14, good.bytes).bytes},
        {"version 15", ByteWriter().Chunk(kMES, 15, good.bytes).bytes},
        {"more effects than bytes", ByteWriter().Chunk(kMES, 14, ByteWriter().U32(1000000).Raw(good.bytes).bytes).bytes},
        {"more pairs than bytes",
         ByteWriter().Chunk(kMES, 14, ByteWriter().U32(0).U32(1).Zeros(40).U32(50).Zeros(10).bytes).bytes},
        {"cut short", ByteWriter().Chunk(kMES, 14, Bytes(good.bytes.begin(), good.bytes.end() - 3)).bytes},
    };
    // Each case loads into a fresh resource named after it. A failed load must leave it unflagged
    // as Loaded and all its arrays empty.
    for (const auto& c : cases)
    {
        const ResourceHandle h = G_ResourceDirectory.Add(MaterialEffect::kClassID, c.what);
        EXPECT_FALSE(LoadFrom(h, c.bytes)) << c.what;
        EXPECT_FALSE(h->m_Flags.TestFlag(Resource::Loaded)) << c.what;
        const MaterialEffect& t = Table(h);
        EXPECT_EQ(t.m_aEffects.Count() + t.m_aClasses.Count() + t.m_aCollisionTypes.Count(), 0) << c.what;
    }
    m_dialogs.Texts().clear(); // the archive reports what it could not read
}

// A pair naming an effect or a class outside the table plays nothing; a sound material or particle
// system named outside its folder is not looked for. The rest of the table stays.
TEST_F(MaterialEffectTest, NumbersAndNamesOutsideTheTableAreLeftOut)
{
    ByteWriter sounds, particles;
    // The first sound name climbs out of its folder with ".." and comes back with a null material;
    // "drip" stays inside its folder and is kept.
    sounds.U32(2).String("..\\..\\Games\\tessary.gam").U32(0).String("drip").U32(1);
    // One particle entry with two infos: "/sparks.prt", which the test expects to be left out, and
    // "dust.prt", which is kept. The final 0 is the collision type.
    particles.U32(1).U8(2).String("/sparks.prt").U16(0).F32(1.0f).String("dust.prt").U16(0).F32(1.0f).U32(0);
    ByteWriter body;
    body.U32(1).Raw(Effect(sounds, particles).bytes);
    body.U32(2);
    // Class 0 has three pairs: (1, 0), which is valid; (1, 4), whose effect 4 lies past the single
    // effect; and (9, 0), whose class 9 lies past the two classes. The flags are 0x1.
    body.Zeros(40).U32(3).U32(1).U16(0).U32(1).U16(4).U32(9).U16(0).U32(0x1);
    // Class 1's pair names class -2, which lies outside the table and is read back as -1.
    body.Zeros(40).U32(1).U32(u32(-2)).U16(0xFFFF).U32(0x1);
    body.Raw(Types().bytes);
    const ResourceHandle h = Read(14, body);
    const MaterialEffect& t = Table(h);
    const EffectClass& first = t.m_aClasses[0];
    EXPECT_EQ(first.m_aPairs[0].m_nEffect, 0);
    EXPECT_EQ(first.m_aPairs[1].m_nEffect, EIndex::kNoEffect) << "effect 4 of 1";
    EXPECT_EQ(first.m_aPairs[2].m_nClass, -1) << "class 9 of 2";
    EXPECT_EQ(first.m_aPairs[2].m_nEffect, EIndex::kNoEffect);
    // The valid pair still resolves after the bad ones are cut, so the rest of the table stays
    // usable.
    EXPECT_EQ(first.FindEffectID(1), 0);
    EXPECT_EQ(t.m_aClasses[1].m_aPairs[0].m_nClass, -1);
    const ::Effect& e = t.m_aEffects[0];
    EXPECT_TRUE(e.m_aSounds[0].m_hSoundMaterial.IsNull());
    EXPECT_TRUE(e.m_aSounds[1].m_hSoundMaterial.IsValid());
    EXPECT_TRUE(e.m_aParticles[0].m_aInfo[0].m_hParms.IsNull());
    EXPECT_TRUE(e.m_aParticles[0].m_aInfo[1].m_hParms.IsValid());
    EXPECT_TRUE(m_dialogs.Saw("Material effect pair outside the table"));
    EXPECT_TRUE(m_dialogs.Saw("Resource name leaves its folder"));
    m_dialogs.Texts().clear();
}
