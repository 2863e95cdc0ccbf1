/*
 * Checks the archive form of every math record. A composite record written and then read back must
 * match bit for bit, and each type's payload must be its floats in declaration order as
 * little-endian bytes after a 12-byte chunk header. A payload cut short must fail the reader.
 * Sample supplies negative zero, a tiny value and scaled frames, so a dropped, swapped or
 * reordered field shows.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Common/math/Bounds.h"
#include "Common/math/OrientedBoundingBox.h"
#include "Common/math/ParentBoxSplitter.h"
#include "Common/math/Plane.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"

namespace
{
// Every stored math record, with values whose bit patterns a swapped or dropped float would
// change.
struct MathRecord
{
    Vector2 v2;
    Vector3 v3;
    Vector4 v4;
    Quat q;
    Matrix3 m;
    AxisAlignedBoundingBox box;
    Plane plane;
    OrientedBoundingBox obb;
    ParentBoxSplitter splitter;

    void Serialize(Archive& ar)
    {
        v2.Serialize(ar);
        v3.Serialize(ar);
        v4.Serialize(ar);
        q.Serialize(ar);
        m.Serialize(ar);
        box.Serialize(ar);
        plane.Serialize(ar);
        obb.Serialize(ar);
        splitter.Serialize(ar);
    }
};

MathRecord Sample()
{
    MathRecord r;
    r.v2 = Vector2(1.5f, -2.25f);
    r.v3 = Vector3(3.0f, -0.125f, 1e-30f);
    // The −0.0 differs from the 0.0 before it only in its sign bit, so a lost sign shows in the
    // bytes.
    r.v4 = Vector4(-7.0f, 8.5f, 0.0f, -0.0f);
    r.q = mathtest::QuatOfEuler(0.3f, -0.4f, 2.0f);
    r.m = mathtest::Frame(0.2f, 0.1f, -1.3f, Vector3(10, 20, 30), 3.0f);
    r.box.m_vecMin = Vector3(-1, -2, -3);
    r.box.m_vecMax = Vector3(4, 5, 6);
    r.plane.Set(Vector3(0, 0, 2), Vector3(1, 0, 2), Vector3(0, 1, 2));
    r.obb.m = mathtest::Frame(-0.6f, 0.9f, 0.25f, Vector3(-4, 2, 9), 0.5f);
    r.obb.size = Vector3(0.75f, 1.25f, 2.5f);
    // Every byte of each inset is distinct, so the byte order shows in the stored form.
    r.splitter.m_dwMinInsets = 0x12345678;
    r.splitter.m_dwMaxInsets = 0xC00003FF;
    return r;
}

// The stored bytes of a record are its floats in declaration order, little-endian.
Bytes FloatBytes(std::initializer_list<f32> values)
{
    Bytes bytes;
    for (f32 v : values)
    {
        u32 bits;
        // memcpy takes the float's bit pattern, and shifting by 8 × i emits the least significant
        // byte first.
        std::memcpy(&bits, &v, 4);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(u8(bits >> (8 * i)));
    }
    return bytes;
}

Bytes Body(const Bytes& archive)
{
    return Bytes(archive.begin() + 12, archive.end()); // after the chunk header
}
}

TEST(MathStoredForms, RecordsRoundTripBitForBit)
{
    MathRecord written = Sample();
    const Bytes bytes = WriteArchive(0, kGame, kTestVersions, [&](Archive& ar) { written.Serialize(ar); });
    // The size is the 12-byte header plus 4 bytes per stored word: 2, 3, 4 and 4 for the vectors
    // and quaternion, 13 for Matrix3 (twelve elements and ooScale), 6 for the box, 4 for the
    // plane, 16 for the oriented box (its matrix and three sizes) and 2 for the splitter's insets.
    ASSERT_EQ(bytes.size(), 12u + 4 * (2 + 3 + 4 + 4 + 13 + 6 + 4 + 16 + 2));
    MathRecord read;
    // Filling the target with 0xCD makes any field the reader leaves unset fail the memcmp checks
    // below.
    std::memset(&read, 0xCD, sizeof read);
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, kTestVersions));
    read.Serialize(*reader);
    EXPECT_TRUE(reader->Close());
    EXPECT_EQ(std::memcmp(&read.v2, &written.v2, sizeof written.v2), 0);
    EXPECT_EQ(std::memcmp(&read.v3, &written.v3, sizeof written.v3), 0);
    EXPECT_EQ(std::memcmp(&read.v4, &written.v4, sizeof written.v4), 0);
    EXPECT_EQ(std::memcmp(&read.q, &written.q, sizeof written.q), 0);
    EXPECT_EQ(std::memcmp(&read.m, &written.m, sizeof written.m), 0);
    EXPECT_EQ(std::memcmp(&read.box, &written.box, sizeof written.box), 0);
    EXPECT_EQ(std::memcmp(&read.plane, &written.plane, sizeof written.plane), 0);
    EXPECT_EQ(std::memcmp(&read.obb, &written.obb, sizeof written.obb), 0);
    EXPECT_EQ(std::memcmp(&read.splitter, &written.splitter, sizeof written.splitter), 0);
}

TEST(MathStoredForms, LayoutIsTheFloatsInOrder)
{
    MathRecord r = Sample();
    // Each value goes into an archive of its own with the header stripped, so the comparison sees
    // only that type's payload.
    auto stored = [](auto& value) {
        return Body(WriteArchive(0, kGame, kTestVersions, [&](Archive& ar) { value.Serialize(ar); }));
    };
    EXPECT_EQ(stored(r.v3), FloatBytes({3.0f, -0.125f, 1e-30f}));
    EXPECT_EQ(stored(r.q), FloatBytes({r.q.x, r.q.y, r.q.z, r.q.w}));
    const Matrix3& m = r.m;
    // A Matrix3 is stored as its twelve elements row by row, then ooScale.
    EXPECT_EQ(stored(r.m), FloatBytes({m.m11, m.m12, m.m13, m.m14, m.m21, m.m22, m.m23, m.m24, m.m31, m.m32, m.m33,
                                       m.m34, m.ooScale}));
    EXPECT_EQ(stored(r.box), FloatBytes({-1, -2, -3, 4, 5, 6}));
    // The plane through z = 2 with normal +Z is stored as its normal, then w, which is −2 here.
    EXPECT_EQ(stored(r.plane), FloatBytes({0, 0, 1, -2}));
    EXPECT_EQ(stored(r.v2), (Bytes{0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x10, 0xC0})); // 1.5, -2.25
    EXPECT_EQ(stored(r.v4), FloatBytes({-7.0f, 8.5f, 0.0f, -0.0f}));
    // An oriented box is stored as its matrix's stored form followed by its three sizes.
    Bytes obb = stored(r.obb.m);
    const Bytes size = FloatBytes({0.75f, 1.25f, 2.5f});
    obb.insert(obb.end(), size.begin(), size.end());
    EXPECT_EQ(stored(r.obb), obb);
    // Each 32-bit inset is little-endian: 0x12345678 becomes 78 56 34 12.
    EXPECT_EQ(stored(r.splitter), (Bytes{0x78, 0x56, 0x34, 0x12, 0xFF, 0x03, 0x00, 0xC0}));
}

TEST(MathStoredForms, TruncatedRecordFailsTheArchive)
{
    // A chunk whose payload ends inside a Vector3.
    Bytes bytes = {0x45, 0x4D, 0x41, 0x47, 0x13, 0x00, 0x02, 0x00, 0x08, 0x00, 0x00, 0x00};
    // Only two floats follow the header, so reading the third component runs past the payload.
    const Bytes two = FloatBytes({1.0f, 2.0f});
    bytes.insert(bytes.end(), two.begin(), two.end());
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, kTestVersions));
    // z is preset to 9 so the check below shows what a failed read leaves there.
    Vector3 v(9.0f);
    v.Serialize(*reader);
    EXPECT_TRUE(reader->IsFailed());
    EXPECT_EQ(v.z, 0.0f); // nothing from beyond the data
    // Close must report the earlier failure.
    EXPECT_FALSE(reader->Close());
}
