// Water effects: each kind's height against its formula (range edges, time), the records written
// by the system and read back, hand-made bytes of the older forms, records that cannot be read,
// data that would divide by zero, and the noise field against an independent implementation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "Common/scene/Scene.h"
#include "Common/water/Noise.h"
#include "tests/Common/scene/GeometryRecordSupport.h"
#include "tests/Common/water/WaterTestSupport.h"

using namespace WaterTest;

namespace
{
constexpr double kTwoPi = 6.283185307179586;
const Vector3 kCentre(10.0f, 20.0f, 0.0f);
constexpr f32 kRadius = 8.0f;
constexpr u8 kRecordEnd = 0x5A;

// What a point at p meets of the effect through the point's contract: whether it is in range,
// and the height at time t with its slot filled (and emptied afterwards).
struct Reach
{
    bool inRange;
    f32 height;
};

Reach HeightAt(WaterEffect& effect, const Vector3& p, f32 t)
{
    WaterPoint point(nullptr, p, nullptr, nullptr);
    WaterEffectSlot slot;
    slot.m_pData = nullptr;
    Reach reach{effect.m_pData->IsWithinRange(point), 0.0f};
    effect.m_pData->InitBuf(point, slot);
    reach.height = effect.m_pData->CalcHeight(point, slot, t);
    effect.m_pData->CleanupBuf(point, slot);
    return reach;
}

// The record of an effect of the kind at kCentre with kRadius, set up by the caller.
template <class Record>
Handle<WaterEffect> Effect(u8 kind, const std::function<void(Record&)>& set, f32 radius = kRadius)
{
    Handle<WaterEffect> effect;
    set(MakeEffect<Record>(effect, kind, kCentre, radius));
    return effect;
}

Handle<WaterEffect> Wave(const Vector3& dir, f32 length, f32 speed, f32 amplitude, u8 disabled = 0)
{
    return Effect<WaterEffectWaveData>(WaterEffect::KIND_WAVE, [&](WaterEffectWaveData& r) {
        r.m_vDirection = dir;
        r.m_fWaveLength = length;
        r.m_fSpeed = speed;
        r.m_fAmplitude = amplitude;
        r.m_bDisabled = disabled;
    });
}

Handle<WaterEffect> Radial(f32 length, f32 speed, f32 amplitude)
{
    return Effect<WaterEffectRadialData>(WaterEffect::KIND_RADIAL, [&](WaterEffectRadialData& r) {
        r.m_fWaveLength = length;
        r.m_fSpeed = speed;
        r.m_fAmplitude = amplitude;
    });
}

Handle<WaterEffect> NoiseEffect(u8 axis, f32 speed, f32 scale, f32 amplitude, u8 octaves, f32 persistence)
{
    return Effect<WaterEffectNoiseData>(WaterEffect::KIND_NOISE, [&](WaterEffectNoiseData& r) {
        r.m_iAxis = axis;
        r.m_fSpeed = speed;
        r.m_fScale = scale;
        r.m_fAmplitude = amplitude;
        r.m_iOctaves = octaves;
        r.m_fPersistence = persistence;
    });
}

Handle<WaterEffect> Vortex(f32 depth, const Vector3& offset, f32 exponent, f32 radius = kRadius)
{
    return Effect<WaterEffectVortexData>(
        WaterEffect::KIND_VORTEX,
        [&](WaterEffectVortexData& r) {
            r.m_iAxis = 2;
            r.m_fDepth = depth;
            r.m_vOffset = offset;
            r.m_fExponent = exponent;
        },
        radius);
}

Handle<WaterEffect> Helix(u8 reverse, f32 factor, f32 length = 4.0f, u8 arms = 1)
{
    return Effect<WaterEffectHelixData>(WaterEffect::KIND_HELIX, [&](WaterEffectHelixData& r) {
        r.m_iAxis = 2;
        r.m_bReverse = reverse;
        r.m_fSpeed = 0.5f;
        r.m_fAmplitude = 2.0f;
        r.m_fWaveLength = length;
        r.m_iArms = arms;
        r.m_fCentreFactor = factor;
    });
}

f32 Noise3(f32 x, f32 y, f32 z)
{
    return Noise::CalcNoise(Vector3(x, y, z));
}

// The helix's height at weight w and distance d with its angle a, at time t (speed 0.5,
// amplitude 2, wavelength 4 x (1 + (factor - 1) w)).
double HelixHeight(double w, double d, double a, double t, double factor)
{
    const double length = 4.0 * (1.0 + (factor - 1.0) * w);
    return w * 2.0 * std::cos(kTwoPi * 0.5 * t + kTwoPi * d / length + a);
}
}

TEST(WaterEffects, EachKindsHeightFollowsItsFormula)
{
    const double pi = kTwoPi / 2.0;
    const struct
    {
        const char* what;
        Handle<WaterEffect> effect;
        Vector3 p;
        f32 t;
        bool inRange;
        double height;
    } rows[] = {
        // Wave: crests along the direction, moving with it.
        {"a wave along x", Wave(Vector3(1, 0, 0), 4, 2, 3), Vector3(12, 20, 0), 0.25f, true,
         0.75 * 3 * std::cos(kTwoPi / 4 * 11.5)},
        {"a direction of length 2 doubles spacing and speed", Wave(Vector3(0, 2, 0), 8, 1, 1), Vector3(10, 23, 0), 0.5f,
         true, -0.625},
        {"a disabled wave", Wave(Vector3(1, 0, 0), 4, 2, 3, 1), Vector3(12, 20, 0), 0.25f, true, 0.0},
        {"a wave without amplitude", Wave(Vector3(1, 0, 0), 4, 2, 0), Vector3(12, 20, 0), 0.25f, true, 0.0},
        {"a point at the radius", Wave(Vector3(1, 0, 0), 4, 0, 3), Vector3(18, 20, 0), 0.0f, false, 0.0},
        {"a point just inside", Wave(Vector3(1, 0, 0), 4, 0, 3), Vector3(17.9f, 20, 0), 0.0f, true,
         (0.1 / 8) * 3 * std::cos(kTwoPi / 4 * 17.9)},
        // Radial: rings from the centre, fading to 0 at the radius.
        {"a ring at the centre", Radial(4, 2, 3), kCentre, 1.0f, true, -3.0},
        {"a ring half way out", Radial(4, 2, 3), Vector3(10, 24, 0), 0.0f, true, 1.5},
        {"a ring at the radius", Radial(4, 2, 3), Vector3(10, 28, 0), 0.0f, false, 0.0},
        // Noise: time replaces the axis chosen; octaves add finer copies.
        {"noise on a slice moving in z", NoiseEffect(2, 0.5f, 0.3f, 2, 1, 0.5f), Vector3(12, 20, 0), 3.0f, true,
         0.75 * 2 * Noise3(3.6f, 6.0f, 1.5f)},
        {"noise in 3 octaves", NoiseEffect(3, 0.5f, 0.3f, 2, 3, 0.5f), Vector3(12, 20, 0), 3.0f, true,
         1.5 * (Noise3(3.6f, 6.0f, 0.0f) + 0.5 * Noise3(7.2f, 12.0f, 0.0f) + 0.25 * Noise3(14.4f, 24.0f, 0.0f))},
        {"noise in 1 octave", NoiseEffect(0, 0.5f, 0.3f, 2, 1, 0.5f), Vector3(12, 20, 0), 3.0f, true,
         1.5 * Noise3(1.5f, 6.0f, 0.0f)},
        // Vortex: a dip falling off from the eye.
        {"a centred vortex falls off linearly", Vortex(-5, Vector3::Zero, 1), Vector3(12, 20, 0), 0.0f, true, -3.75},
        {"and squared with exponent 2", Vortex(-5, Vector3::Zero, 2), Vector3(12, 20, 0), 0.0f, true, -2.8125},
        {"half way from the eye to the rim", Vortex(-4, Vector3(3, 0, 0), 1, 10), Vector3(16.5f, 20, 4), 0.0f, true,
         -2.0},
        {"the other way from the eye", Vortex(-4, Vector3(3, 0, 0), 1, 10), Vector3(11, 20, 0), 0.0f, true,
         -4.0 * (1.0 - 2.0 / 13.0)},
        {"at the eye", Vortex(-4, Vector3(3, 0, 0), 1, 10), Vector3(13, 20, 0), 0.0f, true, -4.0},
        {"a vortex without depth", Vortex(0, Vector3::Zero, 1), Vector3(12, 20, 0), 0.0f, true, 0.0},
        // Helix: arms turning about the axis.
        {"a helix arm", Helix(0, 1), Vector3(10, 25, 0), 0.25f, true, HelixHeight(0.375, 5, pi / 2, 0.25, 1)},
        {"turning the other way", Helix(1, 1), Vector3(10, 25, 0), 0.25f, true, HelixHeight(0.375, 5, -pi / 2, 0.25, 1)},
        {"stretched at the centre", Helix(0, 3), Vector3(10, 25, 0), 0.25f, true, HelixHeight(0.375, 5, pi / 2, 0.25, 3)},
        {"below the x axis", Helix(0, 1), Vector3(10, 15, 0), 0.25f, true, HelixHeight(0.375, 5, 1.5 * pi, 0.25, 1)},
        // On the axis the direction across it is the zero vector, at a right angle to every other.
        {"a point on the axis", Helix(0, 1), Vector3(10, 20, 5), 0.25f, true, HelixHeight(0.375, 5, pi / 2, 0.25, 1)},
        {"on the axis turning the other way", Helix(1, 1), Vector3(10, 20, -5), 0.25f, true,
         HelixHeight(0.375, 5, -pi / 2, 0.25, 1)},
        {"on the axis with three arms", Helix(0, 1, 4, 3), Vector3(10, 20, 5), 0.25f, true,
         HelixHeight(0.375, 5, 1.5 * pi, 0.25, 1)},
        {"at the centre", Helix(0, 1), kCentre, 0.25f, true, HelixHeight(1, 0, pi / 2, 0.25, 1)},
        // Displacement: nothing adds ripples, so none moves a point.
        {"a displacement", Effect<WaterEffectDisplacementData>(WaterEffect::KIND_DISPLACEMENT,
                                                                [](WaterEffectDisplacementData& r) {
                                                                    r.m_pRipple->m_fAmplitude = 5;
                                                                    r.m_pRipple->m_fWaveLength = 2;
                                                                }),
         Vector3(100, 100, 100), 1.0f, true, 0.0},
    };
    for (const auto& row : rows)
    {
        const Reach reach = HeightAt(*row.effect, row.p, row.t);
        EXPECT_EQ(reach.inRange, row.inRange) << row.what;
        EXPECT_NEAR(reach.height, row.height, 1e-5 * std::max(1.0, std::fabs(row.height))) << row.what;
    }
}

TEST(WaterEffects, ADisplacementWithoutActiveRipplesLeavesItsTimeAlone)
{
    Handle<WaterEffect> effect;
    auto& record = MakeEffect<WaterEffectDisplacementData>(effect, WaterEffect::KIND_DISPLACEMENT, kCentre, kRadius);
    record.m_fLastTime = 7.0f;
    EXPECT_EQ(HeightAt(*effect, kCentre, 9.0f).height, 0.0f);
    EXPECT_EQ(record.m_fLastTime, 7.0f);
    EXPECT_EQ(record.m_iFresh, 0);
}

// Data that would divide by zero gives each kind a defined height, and no effect puts a value
// that is no number into the point store.
TEST(WaterEffects, DataThatWouldDivideByZeroGivesDefinedHeights)
{
    DialogRecorder dialogs;
    const struct
    {
        const char* what;
        Handle<WaterEffect> effect;
        Vector3 p;
        f32 height;
    } rows[] = {
        {"a wave of wavelength 0", Wave(Vector3(1, 0, 0), 0, 2, 3), Vector3(12, 20, 0), 0.0f},
        {"a ring of wavelength 0", Radial(0, 2, 3), Vector3(12, 20, 0), 0.0f},
        {"a helix of wavelength 0", Helix(0, 1, 0), Vector3(10, 25, 0), 0.0f},
        // On the axis through its eye a point is at the eye: the way out of the circle is 0 there.
        {"a vortex point on the axis through its eye", Vortex(-4, Vector3(3, 0, 0), 1, 10), Vector3(13, 20, -6), -4.0f},
    };
    for (const auto& row : rows)
    {
        const f32 h = HeightAt(*row.effect, row.p, 0.25f).height;
        EXPECT_TRUE(std::isfinite(h)) << row.what;
        EXPECT_NEAR(h, row.height, 1e-5f) << row.what;
    }

    // Effects whose heights are infinities of opposite sign leave the point at rest.
    WaterWorld world;
    const Handle<WaterVolumeBox> box = world.AddBox(0);
    AddEffect(*box, new ConstantHeight(Vector3(0, 0, 1), 0.5f, INFINITY));
    AddEffect(*box, new ConstantHeight(Vector3(0, 0, 1), 0.5f, -INFINITY));
    world.SeeInFrame(1, {box.Ptr()});
    world.Store().Simulate(0.5f);
    WaterPoint& corner = *box->Controller()->GetPlane(5)->GetCorner(0);
    EXPECT_EQ(corner.m_fHeight, 0.0f);
    EXPECT_EQ(corner.GetBlendSimPosition().z, 1.0f);
}

// ---- Records ----

namespace
{
// Every kind with fields unlike their defaults.
std::vector<Handle<WaterEffect>> OneOfEachKind()
{
    std::vector<Handle<WaterEffect>> effects = {
        Wave(Vector3(0.5f, -1, 0.25f), 4, 2, 3, 1),
        Radial(6, -1.5f, 2),
        NoiseEffect(1, 0.75f, 0.125f, 1.5f, 3, 0.6f),
        Effect<WaterEffectDisplacementData>(WaterEffect::KIND_DISPLACEMENT,
                                            [](WaterEffectDisplacementData& r) {
                                                r.m_iCount = 3;
                                                r.m_fDuration = 2.5f;
                                                r.m_pRipple->m_fSpeed = 4;
                                            }),
        Vortex(-2, Vector3(1, 2, 3), 1.5f),
        Helix(1, 2.5f, 9),
    };
    static_cast<WaterEffectWaveData*>(effects[0]->m_pData)->m_iReserved = 7;
    auto* vortex = static_cast<WaterEffectVortexData*>(effects[4]->m_pData);
    vortex->m_iAxis = 1;
    vortex->m_iReserved = 9;
    vortex->m_fReserved = 0.5f;
    for (size_t i = 0; i < effects.size(); ++i)
    {
        effects[i]->m_Pose.Pos = Vector3(f32(i), 2, 3);
        effects[i]->m_fRadius = 10.0f + f32(i);
    }
    return effects;
}

Bytes WriteEffects(const std::vector<Handle<WaterEffect>>& effects)
{
    return WriteLevel(Archive::NoNameFields, [&](Archive& ar) {
        for (const Handle<WaterEffect>& e : effects)
            e->Serialize(ar);
    });
}

// A WaterEffect's object and pose record as a level below version 142 stores it.
ByteWriter& EffectObject(ByteWriter& w)
{
    w.U32(CLASS_WATER_EFFECT).U32(5).U32(0x11111111).U32(0x22222222).U32(0x33333333).Zeros(40).U16(0).U32(0);
    return w.F32(1).F32(2).F32(3).F32(0).F32(0).F32(0).F32(1);
}

// Reads one effect from the level chunk, then the marker byte; true when the archive closed
// sound and the marker came right after the record.
bool ReadEffect(const Bytes& chunk, Handle<WaterEffect>& effect)
{
    effect = BaseObject::Create(CLASS_WATER_EFFECT);
    u8 marker = 0;
    const bool read = ReadLevel(chunk, 0, [&](Archive& ar) {
        effect->Serialize(ar);
        ar.Serialize(marker);
    });
    return read && marker == kRecordEnd;
}
}

TEST(WaterEffectRecord, EffectsWrittenByTheSystemReadBackWhole)
{
    DialogRecorder dialogs;
    const std::vector<Handle<WaterEffect>> written = OneOfEachKind();
    const Bytes bytes = WriteEffects(written);
    std::vector<Handle<WaterEffect>> read(written.size());
    ASSERT_TRUE(ReadLevel(bytes, Archive::NoNameFields, [&](Archive& ar) {
        for (Handle<WaterEffect>& e : read)
        {
            e = BaseObject::Create(CLASS_WATER_EFFECT);
            e->Serialize(ar);
        }
    }));
    for (size_t i = 0; i < read.size(); ++i)
    {
        EXPECT_EQ(read[i]->m_iType, i) << i;
        EXPECT_EQ(read[i]->m_fRadius, 10.0f + f32(i)) << i;
        EXPECT_EQ(read[i]->CalculateBounds().Center().x, f32(i)) << i;
        ASSERT_NE(read[i]->m_pData, nullptr) << i;
        EXPECT_EQ(read[i]->m_pData->m_pEffect, read[i].Ptr()) << i;
    }
    EXPECT_EQ(static_cast<WaterEffectWaveData*>(read[0]->m_pData)->m_vDirection.y, -1.0f);
    EXPECT_EQ(static_cast<WaterEffectWaveData*>(read[0]->m_pData)->m_iReserved, 7);
    const auto& displacement = *static_cast<WaterEffectDisplacementData*>(read[3]->m_pData);
    EXPECT_EQ(displacement.m_iCount, 3);
    EXPECT_EQ(displacement.m_iActive, 0);
    EXPECT_EQ(displacement.m_pRipple->m_fSpeed, 4.0f);
    EXPECT_EQ(displacement.m_pRipple->m_pEffect, read[3].Ptr());
    const auto& vortex = *static_cast<WaterEffectVortexData*>(read[4]->m_pData);
    EXPECT_EQ(vortex.m_iAxis, 1);
    EXPECT_EQ(vortex.m_vOffset.z, 3.0f);
    EXPECT_EQ(vortex.m_fExponent, 1.5f);
    EXPECT_EQ(vortex.m_fReserved, 0.5f);
    EXPECT_EQ(static_cast<WaterEffectHelixData*>(read[5]->m_pData)->m_fCentreFactor, 2.5f);
    // Written again, the records give the same bytes.
    EXPECT_EQ(WriteEffects(read), bytes);
    EXPECT_TRUE(dialogs.Quiet()) << dialogs.Texts().front();
}

// Each data version from hand-made bytes: the vortex reads the fields of version 4 from it on, a
// version later than the newest among them.
TEST(WaterEffectRecord, EveryDataVersionReadsFromHandMadeBytes)
{
    DialogRecorder dialogs;
    const struct
    {
        const char* what;
        u16 scene;
        int dataVersion; // -1: not stored
        bool fullVortex;
    } rows[] = {
        {"a level before the data version", 20, -1, false},
        {"data version 3", 62, 3, false},
        {"data version 4", 62, 4, true},
        {"data version 5", 62, 5, true},
        {"data version 255", 62, 255, true},
    };
    for (const auto& row : rows)
    {
        ByteWriter w;
        EffectObject(w);
        if (row.dataVersion >= 0)
            w.U8(u8(row.dataVersion));
        w.F32(12.0f).U32(WaterEffect::KIND_VORTEX).F32(-3.0f);
        if (row.fullVortex)
            w.U8(0).F32(2.0f).F32(1).F32(0).F32(0).U8(0).F32(0);
        Handle<WaterEffect> effect;
        ASSERT_TRUE(ReadEffect(LevelChunk(row.scene, w.U8(kRecordEnd).bytes), effect)) << row.what;
        EXPECT_EQ(effect->m_fRadius, 12.0f) << row.what;
        EXPECT_EQ(effect->GetPose().Pos.z, 3.0f) << row.what;
        const auto& vortex = *static_cast<WaterEffectVortexData*>(effect->m_pData);
        EXPECT_EQ(vortex.m_fDepth, -3.0f) << row.what;
        // Older vortices are plain ones about z with a linear fall-off.
        EXPECT_EQ(vortex.m_iAxis, row.fullVortex ? 0 : 2) << row.what;
        EXPECT_EQ(vortex.m_fExponent, row.fullVortex ? 2.0f : 1.0f) << row.what;
        EXPECT_EQ(vortex.m_vOffset.x, row.fullVortex ? 1.0f : 0.0f) << row.what;
    }
    // A wave of scene version 20 reads like any other.
    ByteWriter w;
    EffectObject(w).F32(12.0f).U32(WaterEffect::KIND_WAVE).U8(0).U8(0).F32(3).F32(2).F32(4).F32(1).F32(0).F32(0);
    Handle<WaterEffect> wave;
    ASSERT_TRUE(ReadEffect(LevelChunk(20, w.U8(kRecordEnd).bytes), wave));
    EXPECT_EQ(static_cast<WaterEffectWaveData*>(wave->m_pData)->m_fWaveLength, 4.0f);
    EXPECT_TRUE(dialogs.Quiet()) << dialogs.Texts().front();
}

// A kind this reader does not know leaves it no way to find the record's end: the record is
// refused with a message naming the kind. A displacement's entries are not stored, so its count
// reads whatever it says.
TEST(WaterEffectRecord, UnknownKindsAreRefusedWithAMessage)
{
    const auto record = [](u8 dataVersion, u32 kind, const std::function<void(ByteWriter&)>& body) {
        ByteWriter w;
        EffectObject(w).U8(dataVersion).F32(12.0f).U32(kind);
        body(w);
        return LevelChunk(62, w.U8(kRecordEnd).bytes);
    };
    const auto ripple = [](ByteWriter& w) { w.U8(0).F32(1).F32(1).F32(1); };
    const struct
    {
        const char* what;
        Bytes chunk;
        const char* message; // null: read whole
    } rows[] = {
        {"kind 6", record(4, 6, ripple), "Water effect of unknown kind 6"},
        {"kind 200", record(4, 200, ripple), "Water effect of unknown kind 200"},
        {"a record cut short", record(4, WaterEffect::KIND_HELIX, [](ByteWriter& w) { w.U8(2).U8(0); }), ""},
        {"a displacement of 255 entries", record(4, WaterEffect::KIND_DISPLACEMENT,
                                                 [&](ByteWriter& w) { ripple(w.U8(255).F32(1)); }),
         nullptr},
    };
    for (const auto& row : rows)
    {
        DialogRecorder dialogs;
        Handle<WaterEffect> effect;
        EXPECT_EQ(ReadEffect(row.chunk, effect), row.message == nullptr) << row.what;
        if (row.message && row.message[0])
        {
            EXPECT_TRUE(dialogs.Saw(row.message)) << row.what;
        }
        if (!row.message)
        {
            EXPECT_EQ(static_cast<WaterEffectDisplacementData*>(effect->m_pData)->m_iCount, 255) << row.what;
        }
    }
}

// In a level file: the boxes' effect handles bind to the effects read, and a level holding an
// effect of an unknown kind fails to load, saying which kind.
TEST(WaterEffectRecord, ALevelBindsItsEffectsAndFailsOnAnUnknownKind)
{
    DialogRecorder dialogs;
    HostFiles files;
    {
        WaterWorld world;
        const Handle<WaterVolumeBox> box = world.AddBox(0);
        world.m_hGroup->AddToScene(Handle<SceneBase>(world.m_World.m_hScene.Ptr()), 0);
        Handle<WaterEffect> effect = Radial(4, 1, 0.5f);
        effect->m_fRadius = 1234.5f;
        effect->AddToScene(Handle<SceneBase>(world.m_World.m_hScene.Ptr()), 0);
        ListEffect(*box, effect.Ptr());
        ASSERT_TRUE(world.GetScene().Serialize(nullptr, "water.GCX", false, true, false, false, nullptr, false, false));
        effect->Destroy();
    }
    const auto read = [](Handle<Scene>& scene) {
        scene = Scene::Create();
        return scene->Serialize(nullptr, "water.GCX", true, true, false, false, nullptr, false, false);
    };
    {
        const WaterTest::WaterInstalled water;
        Handle<Scene> scene;
        ASSERT_TRUE(read(scene));
        std::vector<WaterVolumeBox*> boxes;
        scene->ContainObjects(
            CLASSOF(WaterVolumeBox),
            [](Handle<BaseTarget> t, const AxisAlignedBoundingBox*, void* data) {
                static_cast<std::vector<WaterVolumeBox*>*>(data)->push_back(static_cast<WaterVolumeBox*>(t.Ptr()));
                return Handle<BaseTarget>();
            },
            &boxes, nullptr);
        ASSERT_EQ(boxes.size(), 1u);
        ASSERT_EQ(boxes[0]->EffectCount(), 1);
        ASSERT_TRUE(boxes[0]->Effect(0).IsValid());
        EXPECT_EQ(boxes[0]->Effect(0)->m_fRadius, 1234.5f);
        EXPECT_EQ(boxes[0]->Effect(0)->m_iType, WaterEffect::KIND_RADIAL);
        scene->Destroy();
    }
    // The kind follows the radius in the record.
    Bytes bytes = HostFiles::Get("water.GCX");
    const f32 radius = 1234.5f;
    const auto at = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const u8*>(&radius),
                                reinterpret_cast<const u8*>(&radius) + 4);
    ASSERT_NE(at, bytes.end());
    ASSERT_EQ(*(at + 4), WaterEffect::KIND_RADIAL);
    *(at + 4) = 9;
    HostFiles::Put("water.GCX", bytes);
    {
        const WaterTest::WaterInstalled water;
        Handle<Scene> scene;
        EXPECT_FALSE(read(scene));
        EXPECT_TRUE(dialogs.Saw("Water effect of unknown kind 9"));
        scene->Destroy();
    }
}

// ---- The noise field ----

TEST(WaterNoise, SamplesMatchTheIndependentImplementationBitForBit)
{
    // Computed by the benchmark's reference implementation.
    const struct
    {
        f32 x, y, z, n;
    } rows[] = {
        {0x1p-1f, 0x1p-2f, 0x1.8p-1f, -0x1.f0e2d8p-5f},
        {0x1.4cccccp+0f, -0x1.59999ap+1f, 0x1.466666p+2f, 0x1.2cbfd4p-4f},
        {-0x1.ap+1f, 0x1p-3f, 0x1.ep+2f, 0x1.0571bcp-2f},
        {0x1.533334p+3f, 0x1.433334p+4f, -0x1.ee6666p+4f, 0x1.031aacp-2f},
        {0x1.91ccccp+6f, 0x1.51eb86p-2f, 0x1.19999ap+1f, 0x1.f494dcp-4f},
        {0x1.99999ap-4f, 0x1.ccccccp-1f, 0x1.99999ap-2f, -0x1.13134p-2f},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Noise3(row.x, row.y, row.z), row.n) << row.x << " " << row.y << " " << row.z;
    EXPECT_EQ(Noise::CalcNoise(Vector3(rows[1].x, rows[1].y, rows[1].z), 3, 0.5f), 0x1.20c58cp-3f);
}

TEST(WaterNoise, LatticePointsPeriodOctavesAndASecondInit)
{
    for (const Vector3& lattice : {Vector3(0, 0, 0), Vector3(3, -7, 12), Vector3(-100, 5, 255)})
        EXPECT_EQ(Noise::CalcNoise(lattice), 0.0f);
    const Vector3 v(1.25f, 2.5f, -3.75f);
    EXPECT_EQ(Noise::CalcNoise(v + Vector3(256, 0, 0)), Noise::CalcNoise(v));
    EXPECT_EQ(Noise::CalcNoise(v + Vector3(0, -256, 512)), Noise::CalcNoise(v));
    EXPECT_EQ(Noise::CalcNoise(v, 2, 0.5f), Noise::CalcNoise(v) + 0.5f * Noise::CalcNoise(v * 2.0f));
    EXPECT_EQ(Noise::CalcNoise(v, 0, 0.5f), Noise::CalcNoise(v));
    EXPECT_EQ(Noise::CalcNoise(v, 1, 0.5f), Noise::CalcNoise(v));
    const Vector3 before = Vector3(Noise::g3[17][0], Noise::g3[17][1], Noise::g3[17][2]);
    const u32 p17 = Noise::p[17];
    Noise::Init(3);
    EXPECT_EQ(Noise::p[17], p17);
    EXPECT_EQ(Noise::g3[17][0], before.x);
    // The tables are whole: a permutation of 0-255, repeated, with unit gradients.
    std::vector<bool> seen(256, false);
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_LT(Noise::p[i], 256u);
        seen[Noise::p[i]] = true;
        EXPECT_EQ(Noise::p[256 + i], Noise::p[i]);
        EXPECT_NEAR(Vector3(Noise::g3[i][0], Noise::g3[i][1], Noise::g3[i][2]).Length(), 1.0f, 1e-6f);
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
    // Coordinates beyond an int's range, or no numbers, still give a value.
    EXPECT_TRUE(std::isfinite(Noise::CalcNoise(Vector3(3e9f, 1e30f, -5e12f))));
    EXPECT_TRUE(std::isfinite(Noise::CalcNoise(Vector3(NAN, INFINITY, 0.5f))));
}
