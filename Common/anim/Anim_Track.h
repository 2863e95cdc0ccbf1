#pragma once
// Track: one keyframe channel of an animation. Its keys, all of one key type, give a float, a
// Vector3 or a Quat at a time in seconds; the track also names the degree of freedom it drives
// (DOF kind and target index). Keys lie in ascending time as flat arrays of floats in the file's
// own layout, so a track reads them with one allocation and samples them without allocating.
//
// EaseTime reshapes a 0..1 parameter with a quadratic ease-in and ease-out.

#include "Common/base/Types.h"
#include "Common/math/Quat.h"
#include "Common/math/Vector.h"

class Archive;

struct Track
{
    enum KeyType : u8
    {
        KEY_NONE,
        KEY_FLOAT_LINEAR,
        KEY_FLOAT_BEZIER,
        KEY_FLOAT_CONSTANT,
        KEY_VECTOR_LINEAR,
        KEY_VECTOR_HERMITE,
        KEY_VECTOR_CONSTANT,
        KEY_QUAT_SLERP,
        KEY_QUAT_SQUAD,
        KEY_QUAT_EASED_SQUAD,
        KEY_QUAT_CONSTANT,
        KEY_TYPES
    };

    // The keys of each type, field by field as stored.
    struct FloatKey
    {
        f32 m_fTime, m_fValue;
    };
    struct BezierFloatKey
    {
        f32 m_fTime, m_fValue, m_fIn, m_fOut;
    };
    struct VectorKey
    {
        f32 m_fTime;
        Vector3 m_vValue;
    };
    struct HermiteVectorKey
    {
        f32 m_fTime;
        Vector3 m_vValue, m_vIn, m_vOut;
    };
    struct QuatKey
    {
        f32 m_fTime;
        Quat m_qValue;
    };
    struct SquadKey
    {
        f32 m_fTime;
        Quat m_qValue, m_qInner;
    };
    struct EasedSquadKey
    {
        f32 m_fTime, m_fEaseIn, m_fEaseOut;
        Quat m_qValue, m_qIn, m_qOut;
    };

    static constexpr u32 kVersion = 1;

    // Bytes of one key of a type (0 for types without a key array and for unknown types).
    static u32 KeySize(u8 nKeyType);
    // The fewest keys a type samples from as intended (1 for the constants, 2 for the keyed types).
    static u32 MinKeys(u8 nKeyType);

    // Types 1, 2 and 3; a track with no keys gives 0.
    f32 GetFloat(f32 t) const;
    // Types 4, 5 and 6; a track with no keys gives the zero vector.
    Vector3 GetVector3(f32 t) const;
    // Types 7 to 10; a track with no keys gives the identity.
    Quat GetQuat(f32 t) const;
    // The track record, plus its keys when bWithKeys.
    u32 GetSizeof(bool bWithKeys) const;
    // Version 1, target, key type, DOF kind, then the keys. Reading a record of another version or
    // of an unknown key type is reported and fails the archive (records carry no length, so
    // nothing after it could be read in step); the track is then empty.
    void Serialize(Archive& ar);
    // Frees the keys and clears the track.
    void Destroy();
    // Why the keys read cannot be sampled, worded to follow "track n"; null when they can: a key
    // number not finite or beyond the reach of stored coordinates, keys out of time order, a
    // rotation key not of unit length, or a field of view (DOF kind 4) outside (0, pi).
    const char* NumbersFault() const;

    // The key array; for type 3 the word holds the constant itself.
    union
    {
        void* m_pKeys;
        f32 m_fConstant;
    };
    u32 m_nTarget;
    u16 m_nKeys;
    u8 m_nKeyType;
    u8 m_nType; // DOF kind

private:
    template <class K>
    const K* Keys() const
    {
        return static_cast<const K*>(m_pKeys);
    }
    bool HasKeys() const { return m_nKeys > 0 && m_pKeys; }
    // Whether every rotation the keys hold is of unit length (true for tracks of other types).
    bool RotationsOfUnitLength() const;
    bool SerializeKeys(Archive& ar);
};

// t eased with the fractions fEaseIn and fEaseOut of the 0..1 range (scaled down to sum to 1 when
// they sum to more): constant acceleration, constant speed, constant deceleration.
f32 EaseTime(f32 t, f32 fEaseIn, f32 fEaseOut);
