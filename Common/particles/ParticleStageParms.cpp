// One stage of particle-system parameters: its record in every layout of the file, converted on
// reading to the one in memory, and its copy.

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>
#include <string>

#include "Common/base/Archive.h"
#include "Common/math/Bounds.h"
#include "Common/math/MathFunctions.h"
#include "Common/particles/ParticleSystemParms.h"
#include "Common/render/Material.h"

namespace
{
// The versions from which the record holds each field or takes each form.
constexpr u16 kVersionNoDroppedWord = 16;
// Each kVersion constant is the first file version that holds its field or form, so a test of v >=
// constant reads or writes the field, and v < constant takes the older form or a default.
constexpr u16 kVersionEmitGap = 15;
constexpr u16 kVersionSeeding = 17;
constexpr u16 kVersionCells = 20;
constexpr u16 kVersionSizeFloats = 33;
constexpr u16 kVersionNoBox = 36;
constexpr u16 kVersionMaterialHandle = 44;
constexpr u16 kVersionBlur = 58;
constexpr u16 kVersionMaxAlive = 63;
constexpr u16 kVersionFlock = 64;
constexpr u16 kVersionAimPeriod = 66;
constexpr u16 kVersionSplitFlags = 68;
constexpr u16 kVersionNewLook = 69;
constexpr u16 kVersionMeshes = 70;
constexpr u16 kVersionCollideLife = 71;
constexpr u16 kVersionFlap = 72;
constexpr u16 kVersionDamping = 74;
constexpr u16 kVersionDepthFade = 78;
constexpr u16 kVersionSpeedAlpha = 173;

// The one flag word of files before version 68: the bits each word takes, and the bits files
// before version 36 kept at all.
constexpr u32 kOldMotionBits = 0x08041387;
constexpr u32 kOldRenderBits = 0xF7FBEC78;
constexpr u32 kKeptBefore36 = 0xEFF3FFF0;
// A stage's material handle marked absent in files before version 44.
constexpr u32 kNoMaterial = 0xFFFFFFFF;
// The bytes allowed per colour key when the key count is checked against the archive with
// CheckCount, before any keys are allocated.
constexpr u32 kColorAgeBytes = 20;
// Appended to a range's name by UnusableValue when a minimum lies above its maximum, e.g. "life
// range has its minimum above its maximum".
constexpr const char* kReversed = " has its minimum above its maximum";

// The look bits of files before version 69, renumbered in this order.
u32 ConvertOldLook(u32 f)
{
    // The tests run in this order on the same word, so a later test sees the bits that earlier
    // ones set or cleared; reordering them changes the result for words with several of these
    // bits.
    if (f & 0x10)
        f |= 0x11;
    if (f & 0x20)
        f |= 0x21;
    if (f & 0x800000)
        f = (f & ~0x800000u) | 0x24;
    if (f & 0x1000000)
        f = (f & ~0x1000000u) | 0x14;
    if ((f & 0x100000) && (f & 0x4400000))
        f = (f & ~0x4500000u) | 0x8100000;
    // This test runs after the one above, which may already have cleared 0x400000 from the word.
    if ((f & 0x200000) && (f & 0x400000))
        f = (f & ~0x600000u) | 0x900000;
    if ((f & 0x200000) && (f & 0x4000000))
        f = (f & ~0x4200000u) | 0x4100000;
    return f;
}

// Each listed float is passed to ar.Serialize in list order, whether loading or saving, so the
// order of a list is the order of the floats in the file.
void SerializeAll(Archive& ar, std::initializer_list<f32*> fields)
{
    for (f32* f : fields)
        ar.Serialize(*f);
}
}

// The colour first, then its age.
void ColorAge::Serialize(Archive& ar)
{
    m_vColor.Serialize(ar);
    ar.Serialize(m_fAge);
}

// From version 71 the whole record is read or written with its own flags. Older records first
// reset the object to a default InterStage, so any field the file lacks keeps its default. Records
// before version 17 read nothing at all.
void InterStage::Serialize(Archive& ar, u16 wVersion)
{
    if (wVersion >= kVersionCollideLife)
    {
        SerializeAll(ar, {&m_fAgeMin, &m_fAgeMax, &m_fSpeedMin, &m_fSpeedMax, &m_fProbability});
        m_Flags.Serialize(ar);
        return;
    }
    *this = InterStage();
    if (wVersion >= kVersionSeeding)
    {
        SerializeAll(ar, {&m_fAgeMin, &m_fAgeMax, &m_fProbability});
        // Old records had no flags, so seeding is inferred from the probability: for example 0.25
        // gives OLD_SEEDING, and 0 or a negative value gives no flags.
        m_Flags.m_dwFlags = m_fProbability > 0.0f ? u32(OLD_SEEDING) : 0u;
    }
}

// It starts with no colour keys, so FreeColorAges in the destructor deletes a null pointer, which
// does nothing.
ParticleStageParms::ParticleStageParms() : m_nColorAges(0), m_paColorAges(nullptr), m_RenderFlags(0), m_MotionFlags(0)
{
}

ParticleStageParms::~ParticleStageParms()
{
    FreeColorAges();
}

void ParticleStageParms::FreeColorAges()
{
    delete[] m_paColorAges;
    m_paColorAges = nullptr;
    m_nColorAges = 0;
}

// The self check must come first: FreeColorAges would otherwise free the keys of the source before
// they are copied.
ParticleStageParms& ParticleStageParms::operator=(const ParticleStageParms& other)
{
    if (this == &other)
        return *this;
    FreeColorAges();
    ParticleStageValues::operator=(other);
    // The colour keys, deep; a copy that finds no memory has none.
    if (other.m_nColorAges && other.m_paColorAges)
    {
        // The keys are copied deeply. If allocation fails, m_paColorAges stays null and
        // m_nColorAges stays 0 from FreeColorAges, so the copy simply holds no keys.
        m_paColorAges = new (std::nothrow) ColorAge[other.m_nColorAges];
        if (m_paColorAges)
        {
            m_nColorAges = other.m_nColorAges;
            for (int i = 0; i < m_nColorAges; ++i)
                m_paColorAges[i] = other.m_paColorAges[i];
        }
    }
    m_RenderFlags = other.m_RenderFlags;
    m_MotionFlags = other.m_MotionFlags;
    m_hMaterial = other.m_hMaterial;
    return *this;
}

// The bytes held in arrays outside the object. For example, 3 colour keys and 2 mesh indices give
// 3 * sizeof(ColorAge) + 2 * 2.
u32 ParticleStageParms::ExtraBytes() const
{
    return u32(m_nColorAges) * u32(sizeof(ColorAge)) + u32(m_anMeshes.Count()) * u32(sizeof(u16));
}

// True only if every float listed here, the four range and probability floats of each inter-stage
// record, and the five floats of each colour key are neither NaN nor infinite.
bool ParticleStageParms::ValuesFinite() const
{
    const f32 afValues[] = {m_fBurstGapMin,     m_fBurstGapMax,   m_fLifeMin,         m_fLifeMax,         m_fEmitGapMin,
                            m_fEmitGapMax,      m_fSpeedMin,      m_fSpeedMax,        m_fSpeedLimitMin,   m_fSpeedLimitMax,
                            m_fAimCosInner,     m_fAimCosOuter,   m_fAimPeriod,       m_fSprayCosInner,   m_fSprayCosOuter,
                            m_fAccelMin,        m_fAccelMax,      m_fFlutterCosInner, m_fFlutterCosOuter, m_fRotationMin,
                            m_fRotationMax,     m_fSpinMin,       m_fSpinMax,         m_fSizeMin,         m_fSizeMax,
                            m_fSizeStart,       m_fSizeEnd,       m_fGrowIn,          m_fShrinkOut,       m_fBlurStep,
                            m_fCollideLife,     m_fBounce,        m_fFlapRateMin,     m_fFlapRateMax,     m_fFlapAngle,
                            m_fFlutterPeriod,   m_fDamping,       m_fFlockAvoid,      m_fFlockBounds,     m_fFlockMatch,
                            m_fFlockCentre,     m_fFadeNear,      m_fFadeFar,         m_fSpeedAlphaMin,   m_fSpeedAlphaMax};
    const auto finite = [](f32 f) { return std::isfinite(f); };
    bool bFinite = std::all_of(std::begin(afValues), std::end(afValues), finite);
    // The && chain keeps bFinite false from the first value that is not finite.
    for (const InterStage& s : m_aInterStage)
        bFinite = bFinite && finite(s.m_fAgeMin) && finite(s.m_fAgeMax) && finite(s.m_fSpeedMin) &&
                  finite(s.m_fSpeedMax) && finite(s.m_fProbability);
    for (int i = 0; i < m_nColorAges; ++i)
    {
        const ColorAge& key = m_paColorAges[i];
        bFinite = bFinite && finite(key.m_vColor.x) && finite(key.m_vColor.y) && finite(key.m_vColor.z) &&
                  finite(key.m_vColor.w) && finite(key.m_fAge);
    }
    return bFinite;
}

// Returns a description of the first unusable value, checking the ranges, then the burst counts,
// then the cones, then the damping, then reach. An empty string means none was found. Equal
// minimum and maximum are allowed.
std::string ParticleStageParms::UnusableValue() const
{
    // The flap rate is drawn only by a stage that flaps; the burst gap by every stage as its system
    // starts, whether it bursts or not.
    const struct
    {
        const char* what;
        f32 fMin, fMax;
        bool bDrawn;
    } ranges[] = {{"burst gap range", m_fBurstGapMin, m_fBurstGapMax, true},
                  {"life range", m_fLifeMin, m_fLifeMax, true},
                  {"emission gap range", m_fEmitGapMin, m_fEmitGapMax, true},
                  {"speed range", m_fSpeedMin, m_fSpeedMax, true},
                  {"acceleration range", m_fAccelMin, m_fAccelMax, true},
                  {"rotation range", m_fRotationMin, m_fRotationMax, true},
                  {"spin range", m_fSpinMin, m_fSpinMax, true},
                  {"size range", m_fSizeMin, m_fSizeMax, true},
                  {"flap rate range", m_fFlapRateMin, m_fFlapRateMax, m_RenderFlags.TestFlags(RF_FLAP) != 0}};
    // A range with bDrawn false is skipped, so a reversed flap-rate range is accepted on a stage
    // that does not flap.
    for (const auto& range : ranges)
        if (range.bDrawn && range.fMin > range.fMax)
            return std::string(range.what) + kReversed;
    if (m_nBurstMin > m_nBurstMax)
        return std::string("burst count range") + kReversed;
    // A cone is the band of heights [outer, inner] of the unit sphere.
    const struct
    {
        const char* what;
        f32 fOuter, fInner;
    } cones[] = {{"spray cone", m_fSprayCosOuter, m_fSprayCosInner},
                 {"flutter cone", m_fFlutterCosOuter, m_fFlutterCosInner},
                 {"aim cone", m_fAimCosOuter, m_fAimCosInner}};
    // The test is written as a negated conjunction, so a NaN cosine fails it. For example, outer
    // 0.5 with inner 0.9 passes, while outer 0.9 with inner 0.5 fails.
    for (const auto& cone : cones)
        if (!(-1.0f <= cone.fOuter && cone.fOuter <= cone.fInner && cone.fInner <= 1.0f))
            return std::string(cone.what) + " has a cosine outside -1..1 or its outer one above its inner one";
    // Damping of exactly -1 or 1 is accepted.
    if (std::fabs(m_fDamping) > 1.0f)
        return "damping lies outside -1..1";
    return ValueOutOfReach();
}

// Returns the name of the first value in use that InReach rejects, followed by "is too far out",
// or an empty string. Entries that hold a single value pass it as both fA and fB.
std::string ParticleStageParms::ValueOutOfReach() const
{
    // What becomes a particle's size, speed or acceleration, or the length of its trail (its speed
    // times the trail's step), or its speed after a collision (times the bounce), of a stage that
    // uses it. Within the reach of stored coordinates their products stay finite; beyond it the
    // corners drawn leave the arithmetic of a draw, or a few particles fill the screen many times
    // over.
    const struct
    {
        const char* what;
        f32 fA, fB;
        bool bUsed;
    } values[] = {{"size range", m_fSizeMin, m_fSizeMax, true},
                  {"size at birth or death", m_fSizeStart, m_fSizeEnd, true},
                  {"speed range", m_fSpeedMin, m_fSpeedMax, true},
                  {"acceleration range", m_fAccelMin, m_fAccelMax, true},
                  {"speed limit range", m_fSpeedLimitMin, m_fSpeedLimitMax, m_MotionFlags.TestFlags(MF_SPEED_LIMIT) != 0},
                  {"flock bounds push", m_fFlockBounds, m_fFlockBounds, m_MotionFlags.TestFlags(MF_FLOCK) != 0},
                  {"trail step", m_fBlurStep, m_fBlurStep, m_RenderFlags.TestFlags(RF_TRAIL) != 0},
                  {"bounce", m_fBounce, m_fBounce, m_MotionFlags.TestFlags(MF_COLLIDE) != 0}};
    for (const auto& value : values)
        if (value.bUsed && !(InReach(value.fA) && InReach(value.fB)))
            return std::string(value.what) + " is too far out";
    return std::string();
}

// The calls run in the record's field order, so any change here changes the file layout. It
// returns false as soon as the colour keys fail, and otherwise returns what the later fields
// report.
bool ParticleStageParms::Serialize(Archive& ar, u16 v)
{
    SerializeFlags(ar, v);
    // Records before version 16 hold one extra u16 here. When loading it is read and dropped; when
    // saving it is written as 0.
    if (v < kVersionNoDroppedWord)
    {
        u16 dropped = 0;
        ar.Serialize(dropped);
    }
    ar.Serialize(m_nBurstMin);
    ar.Serialize(m_nBurstMax);
    SerializeAll(ar, {&m_fBurstGapMin, &m_fBurstGapMax, &m_fLifeMin, &m_fLifeMax});
    if (v >= kVersionEmitGap)
        SerializeAll(ar, {&m_fEmitGapMin, &m_fEmitGapMax});
    SerializeAll(ar, {&m_fSpeedMin, &m_fSpeedMax, &m_fSpeedLimitMin, &m_fSpeedLimitMax, &m_fSprayCosInner,
                      &m_fSprayCosOuter, &m_fAccelMin, &m_fAccelMax, &m_fFlutterCosInner, &m_fFlutterCosOuter,
                      &m_fRotationMin, &m_fRotationMax, &m_fSpinMin, &m_fSpinMax});
    // Before version 33 each size was stored as a Vector3, and only its x is kept.
    if (v >= kVersionSizeFloats)
        SerializeAll(ar, {&m_fSizeMin, &m_fSizeMax, &m_fSizeStart, &m_fSizeEnd});
    else
        for (f32* f : {&m_fSizeMin, &m_fSizeMax, &m_fSizeStart, &m_fSizeEnd})
        {
            Vector3 old(*f, 0.0f, 0.0f);
            old.Serialize(ar);
            *f = old.x;
        }
    // Records before version 36 hold a bounding box here, which is read and dropped.
    if (v < kVersionNoBox)
    {
        AxisAlignedBoundingBox dropped{Vector3::Zero, Vector3::Zero};
        dropped.Serialize(ar);
    }
    // Before version 44 a u32 marker precedes the material, and kNoMaterial means no handle
    // follows. From version 44 the marker stays 0, so the handle is always serialized.
    u32 marker = 0;
    if (v < kVersionMaterialHandle)
        ar.Serialize(marker);
    if (marker != kNoMaterial)
        m_hMaterial.SerializeInClassTree(ar, Material::kClassID, true);
    if (!SerializeColorAges(ar))
        return false;
    for (InterStage& seeding : m_aInterStage)
        seeding.Serialize(ar, v);
    // Records before version 20 get one cell and zero for every cell column and row.
    if (v >= kVersionCells)
    {
        ar.Serialize(m_nCells);
        for (u16* n : {&m_nCellColumn, &m_nCellRow, &m_nRibbonCellColumn, &m_nRibbonCellRow})
            ar.Serialize(*n);
    }
    else
    {
        m_nCells = 1;
        m_nCellColumn = m_nCellRow = m_nRibbonCellColumn = m_nRibbonCellRow = 0;
    }
    return SerializeLaterFields(ar, v);
}

// From version 68 the motion and render flags are two words. Older records hold one word: when
// saving, that word is the OR of both; when loading, it is masked, then split between the two by
// the kOld masks.
void ParticleStageParms::SerializeFlags(Archive& ar, u16 v)
{
    if (v >= kVersionSplitFlags)
    {
        m_MotionFlags.Serialize(ar);
        m_RenderFlags.Serialize(ar);
    }
    else
    {
        u32 word = m_MotionFlags.m_dwFlags | m_RenderFlags.m_dwFlags;
        ar.Serialize(word);
        if (v < kVersionNoBox)
            word &= kKeptBefore36;
        if (v < kVersionFlock)
            word &= ~u32(RF_DEPTH_FADE);
        m_MotionFlags.m_dwFlags = word & kOldMotionBits;
        m_RenderFlags.m_dwFlags = word & kOldRenderBits;
    }
    // Looks older than version 69 are renumbered after the split, so ConvertOldLook only ever sees
    // render bits.
    if (v < kVersionNewLook)
        m_RenderFlags.m_dwFlags = ConvertOldLook(m_RenderFlags.m_dwFlags);
}

// The key count comes first, then each key. When loading, the count is checked against the archive
// before any memory is allocated; a count of 0 leaves no array. A failed allocation fails the
// archive and returns false.
bool ParticleStageParms::SerializeColorAges(Archive& ar)
{
    u16 n = m_nColorAges;
    ar.Serialize(n);
    if (ar.IsLoading())
    {
        if (!ar.CheckCount(n, kColorAgeBytes))
            return false;
        // The keys are reallocated to the new count, the first ones kept until they are read over.
        ColorAge* keys = n ? new (std::nothrow) ColorAge[n] : nullptr;
        if (n && !keys)
        {
            ar.Fail();
            return false;
        }
        for (int i = 0; i < n && i < m_nColorAges; ++i)
            keys[i] = m_paColorAges[i];
        FreeColorAges();
        m_paColorAges = keys;
        m_nColorAges = n;
    }
    // Reading stops at the first failure of the archive, leaving the remaining keys as they are.
    for (int i = 0; i < m_nColorAges && !ar.IsFailed(); ++i)
        m_paColorAges[i].Serialize(ar);
    return !ar.IsFailed();
}

// The fields added by later versions, each read only from its version on. Older records get
// defaults for the fields that depend on a missing part.
bool ParticleStageParms::SerializeLaterFields(Archive& ar, u16 v)
{
    if (v >= kVersionBlur)
        SerializeAll(ar, {&m_fBlurStep, &m_fFlutterPeriod});
    if (v >= kVersionMaxAlive)
        ar.Serialize(m_nMaxAlive);
    if (v >= kVersionFlock)
    {
        SerializeAll(ar, {&m_fAimCosInner, &m_fAimCosOuter, &m_fGrowIn, &m_fShrinkOut, &m_fFlockAvoid, &m_fFlockBounds,
                          &m_fFlockMatch, &m_fFlockCentre});
        ar.Serialize(m_nExtra);
    }
    if (v >= kVersionAimPeriod)
        ar.Serialize(m_fAimPeriod);
    if (!SerializeMeshes(ar, v))
        return false;
    if (v >= kVersionCollideLife)
        SerializeAll(ar, {&m_fCollideLife, &m_fBounce});
    else
    {
        // The old die-on-collision bit becomes a collision that ends the life.
        m_fCollideLife = m_MotionFlags.TestFlags(MF_PATH) ? 0.0f : 1.0f;
        // The bit is cleared once its meaning has been moved into m_fCollideLife.
        m_MotionFlags.ClearFlags(MF_PATH);
        m_fBounce = 1.0f;
    }
    if (v >= kVersionFlap)
        SerializeAll(ar, {&m_fFlapRateMin, &m_fFlapRateMax, &m_fFlapAngle});
    if (v >= kVersionDamping)
        ar.Serialize(m_fDamping);
    if (v >= kVersionDepthFade)
        SerializeAll(ar, {&m_fFadeNear, &m_fFadeFar});
    if (v >= kVersionSpeedAlpha)
    {
        SerializeAll(ar, {&m_fSpeedAlphaMin, &m_fSpeedAlphaMax});
        ar.Serialize(m_dwExtra);
    }
    else
    {
        // Records before version 173 get a speed-alpha range of 0 to 100, no m_dwExtra, and
        // MF_SPREAD_ALONG_PATH set.
        m_fSpeedAlphaMin = 0.0f;
        m_fSpeedAlphaMax = 100.0f;
        m_dwExtra = 0;
        m_MotionFlags.SetFlags(MF_SPREAD_ALONG_PATH);
    }
    return !ar.IsFailed();
}

bool ParticleStageParms::SerializeMeshes(Archive& ar, u16 v)
{
    // Records before version 70 have no meshes, so the list is emptied and m_nSkeleton is set to
    // 0xFFFF.
    if (v < kVersionMeshes)
    {
        m_anMeshes.Free();
        m_nSkeleton = 0xFFFF;
        return true;
    }
    ar.Serialize(m_nSkeleton);
    // Loading empties the list first, so SerializeType fills an empty array rather than adding to
    // one.
    if (ar.IsLoading())
        m_anMeshes.Free();
    // The count is bounded by the bytes the file has left.
    m_anMeshes.SerializeType(ar);
    return !ar.IsFailed();
}
