/*
 * Samples animation tracks and reads them from archives. Each track holds a key type and one block
 * of keys whose layout that type decides. GetFloat, GetVector3 and GetQuat use FindSegment to find
 * the keys around a time, then interpolate linearly, as a Bezier, as a Hermite, by slerp, by squad
 * or by eased squad. Serialize reads the version, target, key type and type, then the keys as one
 * allocation of count × key size; Destroy frees that allocation. EaseTime reshapes the fraction
 * used between eased squad keys.
 */
#include "Common/anim/Anim_Track.h"

#include <algorithm>

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"

namespace
{
// Indexed by key type, so the entries must follow the key type enum in order. A zero entry means
// the type keeps no key block. The two constant types stored as a bare Vector3 or Quat carry no
// time, and their samplers read the first value directly.
constexpr u32 kKeySize[Track::KEY_TYPES] = {0,
                                            sizeof(Track::FloatKey),
                                            sizeof(Track::BezierFloatKey),
                                            0,
                                            sizeof(Track::VectorKey),
                                            sizeof(Track::HermiteVectorKey),
                                            sizeof(Vector3),
                                            sizeof(Track::QuatKey),
                                            sizeof(Track::SquadKey),
                                            sizeof(Track::EasedSquadKey),
                                            sizeof(Quat)};
// Keys are read as a flat run of f32s, so each size must be a multiple of 4 and must match the
// file. HermiteVectorKey is 40 bytes: a time plus three vectors, or 10 floats. EasedSquadKey is 60
// bytes: three quaternions plus a time and two eases, or 15 floats.
static_assert(sizeof(Track::EasedSquadKey) == 60 && sizeof(Track::HermiteVectorKey) == 40);

// The keys around t: the departing key, the arriving one (null when the departing key's value is
// held) and the fraction between them. Times before the first key hold the first key, times at
// or after the last hold the last.
template <class K>
struct Segment
{
    const K* m_pFrom;
    const K* m_pTo;
    f32 m_fU;
};

template <class K>
Segment<K> FindSegment(const K* keys, int n, f32 t)
{
    // keys[0] is read here, so n must be at least 1; the samplers check HasKeys before calling.
    if (t < keys[0].m_fTime)
        return {keys, nullptr, 0.0f};
    // The first key later than t; the keys lie in ascending time, so a binary search finds the key
    // a scan from the first would.
    const K* pEnd = keys + n;
    // The search starts at the second key because t is already at or after the first. With key
    // times 0, 1 and 2: t = 1 finds the key at 2, so the segment runs from the key at 1 with u =
    // 0. t = 2.5 finds the end, and the last key is held.
    const K* pTo = std::upper_bound(keys + 1, pEnd, t, [](f32 v, const K& k) { return v < k.m_fTime; });
    if (pTo == pEnd)
        return {pEnd - 1, nullptr, 0.0f};
    const K* pFrom = pTo - 1;
    // pFrom's time ≤ t < pTo's time, so the divisor is positive for ascending keys. For example, t
    // = 1.5 between the keys at 1 and 2 gives u = 0.5.
    return {pFrom, pTo, (t - pFrom->m_fTime) / (pTo->m_fTime - pFrom->m_fTime)};
}

f32 Bezier(f32 p0, f32 p1, f32 p2, f32 p3, f32 u)
{
    // The ends are clamped to exact key values. Between them this is the cubic Bernstein form; at
    // u = 0.5 it gives (p0 + 3·p1 + 3·p2 + p3) / 8.
    if (u <= 0.0f)
        return p0;
    if (u >= 1.0f)
        return p3;
    const f32 v = 1.0f - u;
    return v * v * v * p0 + 3.0f * u * v * v * p1 + 3.0f * u * u * v * p2 + u * u * u * p3;
}
}

u32 Track::KeySize(u8 nKeyType)
{
    // A type outside the table has size 0.
    return nKeyType < KEY_TYPES ? kKeySize[nKeyType] : 0;
}

// A constant type needs its one value. Every interpolated type needs two keys to make one segment.
u32 Track::MinKeys(u8 nKeyType)
{
    switch (nKeyType)
    {
    case KEY_NONE:
        return 0;
    case KEY_FLOAT_CONSTANT:
    case KEY_VECTOR_CONSTANT:
    case KEY_QUAT_CONSTANT:
        return 1;
    default:
        return 2;
    }
}

f32 Track::GetFloat(f32 t) const
{
    // The float constant has no key block, so it is answered before the key checks.
    if (m_nKeyType == KEY_FLOAT_CONSTANT)
        return m_fConstant;
    if (m_nKeyType != KEY_FLOAT_LINEAR && m_nKeyType != KEY_FLOAT_BEZIER)
    {
        ErrorDialog("Unknown KeyType in Track::GetFloat()", __FILE__, __LINE__);
        return 0.0f;
    }
    if (!HasKeys())
        return 0.0f;
    if (m_nKeyType == KEY_FLOAT_LINEAR)
    {
        const Segment<FloatKey> s = FindSegment(Keys<FloatKey>(), m_nKeys, t);
        return s.m_pTo ? s.m_pFrom->m_fValue + (s.m_pTo->m_fValue - s.m_pFrom->m_fValue) * s.m_fU : s.m_pFrom->m_fValue;
    }
    const Segment<BezierFloatKey> s = FindSegment(Keys<BezierFloatKey>(), m_nKeys, t);
    // The departing key's out handle and the arriving key's in handle are the two middle control
    // values.
    return s.m_pTo ? Bezier(s.m_pFrom->m_fValue, s.m_pFrom->m_fOut, s.m_pTo->m_fIn, s.m_pTo->m_fValue, s.m_fU)
                   : s.m_pFrom->m_fValue;
}

Vector3 Track::GetVector3(f32 t) const
{
    if (m_nKeyType < KEY_VECTOR_LINEAR || m_nKeyType > KEY_VECTOR_CONSTANT)
    {
        ErrorDialog("Unknown KeyType in Track::GetVector3()", __FILE__, __LINE__);
        return Vector3::Zero;
    }
    if (!HasKeys())
        return Vector3::Zero;
    // The constant vector is the first stored Vector3, which has no time.
    if (m_nKeyType == KEY_VECTOR_CONSTANT)
        return *Keys<Vector3>();
    if (m_nKeyType == KEY_VECTOR_LINEAR)
    {
        const Segment<VectorKey> s = FindSegment(Keys<VectorKey>(), m_nKeys, t);
        return s.m_pTo ? s.m_pFrom->m_vValue + (s.m_pTo->m_vValue - s.m_pFrom->m_vValue) * s.m_fU
                       : s.m_pFrom->m_vValue;
    }
    const Segment<HermiteVectorKey> s = FindSegment(Keys<HermiteVectorKey>(), m_nKeys, t);
    if (!s.m_pTo)
        return s.m_pFrom->m_vValue;
    Vector3 v;
    // The departing key's out tangent and the arriving key's in tangent shape the curve between
    // the two values.
    v.Hermite(s.m_pFrom->m_vValue, s.m_pFrom->m_vOut, s.m_pTo->m_vIn, s.m_pTo->m_vValue, s.m_fU);
    return v;
}

Quat Track::GetQuat(f32 t) const
{
    if (m_nKeyType < KEY_QUAT_SLERP || m_nKeyType > KEY_QUAT_CONSTANT)
    {
        ErrorDialog("Unknown KeyType in Track::GetQuat()", __FILE__, __LINE__);
        return Quat::I;
    }
    if (!HasKeys())
        return Quat::I;
    Quat q;
    switch (m_nKeyType)
    {
    case KEY_QUAT_SLERP:
    {
        const Segment<QuatKey> s = FindSegment(Keys<QuatKey>(), m_nKeys, t);
        return s.m_pTo ? s.m_pFrom->m_qValue.Slerp(s.m_pTo->m_qValue, s.m_fU) : s.m_pFrom->m_qValue;
    }
    case KEY_QUAT_SQUAD:
    {
        const Segment<SquadKey> s = FindSegment(Keys<SquadKey>(), m_nKeys, t);
        if (!s.m_pTo)
            return s.m_pFrom->m_qValue;
        // The inner quaternions of both keys act as the squad control points. q receives the
        // result, which is also returned.
        return q.Squad(s.m_pFrom->m_qValue, s.m_pFrom->m_qInner, s.m_pTo->m_qInner, s.m_pTo->m_qValue, s.m_fU);
    }
    case KEY_QUAT_EASED_SQUAD:
    {
        const Segment<EasedSquadKey> s = FindSegment(Keys<EasedSquadKey>(), m_nKeys, t);
        if (!s.m_pTo)
            return s.m_pFrom->m_qValue;
        // The departing key's ease-out shapes the slow start and the arriving key's ease-in shapes
        // the slow end; the eased fraction then drives squad.
        const f32 u = EaseTime(s.m_fU, s.m_pFrom->m_fEaseOut, s.m_pTo->m_fEaseIn);
        return q.Squad(s.m_pFrom->m_qValue, s.m_pFrom->m_qOut, s.m_pTo->m_qIn, s.m_pTo->m_qValue, u);
    }
    default:
        // Only the quaternion constant reaches this point: the first stored Quat.
        return *Keys<Quat>();
    }
}

// The size of the track itself, plus its key block when asked. An unknown type is reported and
// counts only the struct.
u32 Track::GetSizeof(bool bWithKeys) const
{
    u32 dwSize = sizeof(Track);
    if (!bWithKeys)
        return dwSize;
    if (m_nKeyType >= KEY_TYPES)
        ErrorDialog("Unknown key type in Track::GetSizeof()", __FILE__, __LINE__);
    else
        dwSize += m_nKeys * KeySize(m_nKeyType);
    return dwSize;
}

void Track::Destroy()
{
    if (m_nKeyType >= KEY_TYPES)
        ErrorDialog("Unknown key type in Track::Destroy()", __FILE__, __LINE__);
    else if (m_nKeyType != KEY_NONE && m_nKeyType != KEY_FLOAT_CONSTANT)
        S_Mem::Free(m_pKeys);
    // The track is reset even for an unknown type.
    m_pKeys = nullptr;
    m_nTarget = 0;
    m_nKeys = 0;
    m_nKeyType = 0;
    m_nType = 0;
}

void Track::Serialize(Archive& ar)
{
    if (ar.IsLoading())
    {
        // On loading, the track starts empty, so an early return leaves no key pointer or count
        // from before.
        m_pKeys = nullptr;
        m_nKeys = 0;
        m_nKeyType = KEY_NONE;
    }
    u32 dwVersion = kVersion;
    ar.Serialize(dwVersion);
    // Only the current version is accepted; there is no conversion.
    if (dwVersion != kVersion)
    {
        ErrorDialog("Unknown version in Track::Serialize()", __FILE__, __LINE__);
        ar.Fail();
        return;
    }
    ar.Serialize(m_nTarget);
    ar.Serialize(m_nKeyType);
    ar.Serialize(m_nType);
    // An unknown type would give a key size of 0. It fails the archive and becomes KEY_NONE, so
    // later samplers and Destroy see a valid type.
    if (m_nKeyType >= KEY_TYPES)
    {
        ErrorDialog("Unknown key type in Track::Serialize()", __FILE__, __LINE__);
        ar.Fail();
        m_nKeyType = KEY_NONE;
        return;
    }
    if (m_nKeyType == KEY_NONE)
        m_nKeys = 0;
    else if (m_nKeyType == KEY_FLOAT_CONSTANT)
    {
        ar.Serialize(m_fConstant);
        m_nKeys = 1;
    }
    else if (!SerializeKeys(ar))
        return;
    // Too few keys stay loaded: the samplers hold the one key or give the neutral value.
    const u32 nMin = MinKeys(m_nKeyType);
    if (ar.IsLoading() && nMin == 2 && m_nKeys < 2)
        AssertDialog("nKey>1", __FILE__, __LINE__);
    else if (ar.IsLoading() && nMin == 1 && m_nKeys != 1)
        AssertDialog("nKey==1", __FILE__, __LINE__);
}

bool Track::SerializeKeys(Archive& ar)
{
    ar.Serialize(m_nKeys);
    const u32 dwKeySize = KeySize(m_nKeyType);
    if (ar.IsLoading())
    {
        // The count and key size are checked before anything is allocated. If the check refuses
        // them, the count is zeroed and false is returned.
        if (!ar.CheckCount(m_nKeys, dwKeySize))
        {
            m_nKeys = 0;
            return false;
        }
        m_pKeys = S_Mem::Alloc(m_nKeys * dwKeySize, false);
        // Zero keys may leave a null block without failing.
        if (m_nKeys && !m_pKeys)
        {
            m_nKeys = 0;
            ar.Fail();
            return false;
        }
    }
    // The block is moved as m_nKeys × size / 4 floats. For example, 3 HermiteVectorKeys are 120
    // bytes, moved as 30 floats.
    ar.Serialize(m_pKeys, sizeof(f32), m_nKeys * dwKeySize / sizeof(f32));
    return true;
}

f32 EaseTime(f32 t, f32 fEaseIn, f32 fEaseOut)
{
    // A fraction outside (0, 1) passes through unchanged. a and b are the parts of the span spent
    // speeding up and slowing down; a sum above 1 is scaled down so the two add up to 1.
    if (t <= 0.0f || t >= 1.0f)
        return t;
    f32 a = fEaseIn, b = fEaseOut;
    const f32 sum = a + b;
    if (sum == 0.0f)
        return t;
    if (sum > 1.0f)
    {
        const f32 fScale = 1.0f / sum;
        a *= fScale;
        b *= fScale;
    }
    // k keeps the curve ending at 1 and makes its three pieces meet. With a = b = 0.25, k = 2/3,
    // and t = 0.5 gives 2/3 × 0.75 = 0.5. A zero ease on one side is never divided by, because its
    // branch cannot be reached.
    const f32 k = 1.0f / (2.0f - a - b);
    if (t < a)
        return k * t * t / a;
    if (t < 1.0f - b)
        return k * (2.0f * t - a);
    return 1.0f - k * (1.0f - t) * (1.0f - t) / b;
}
