/*
 * Checks two positional objects through their bounds and their records. A HardPoint made from its
 * class ID has bounds shrunk to its position, and a sphere's bounds span its radius about its
 * position. Each test writes an object with Store, reads the bytes into a fresh object with Load,
 * and compares what came back. Each test destroys the objects it makes itself, because the
 * fixture's teardown destroys only the subjects made through it.
 */
#include <gtest/gtest.h>

#include "Common/object/HardPoint.h"
#include "Common/object/SphereObject.h"
#include "tests/Common/object/SceneTestSupport.h"

namespace
{
const u16 kObjectVersions[] = {182, 0};

template <class T>
Bytes Store(T& object)
{
    return WriteArchive(0, kLevelMagic, kObjectVersions, [&](Archive& ar) { object.Serialize(ar); });
}

template <class T>
bool Load(T& object, const Bytes& bytes)
{
    return ReadArchive(bytes, kLevelMagic, kObjectVersions, [&](Archive& ar) { object.Serialize(ar); });
}

// A sphere object of a test class (the base has no class of its own).
class Sphere : public SphereObject
{
public:
    static inline const Class StaticClass = TestClass(2989, "Sphere", CLASSOF(P_Object));
    const Class* DynamicClass() const override { return &StaticClass; }
};

using PointAndSphereTest = ObjectTest;
}

TEST_F(PointAndSphereTest, HardPointIsAPoseWithoutExtent)
{
    Handle<BaseObject> made = BaseObject::Create(CLASS_HARD_POINT);
    ASSERT_TRUE(made.IsValid());
    ASSERT_EQ(made->DynamicClass(), CLASSOF(HardPoint));
    HardPoint& point = static_cast<HardPoint&>(*made);
    // 0.6² + 0.8² = 1, so this is a unit quaternion, and the dot-product check below matches only
    // when the rotation read back is the same.
    const Pose pose(Vector3(1, 2, 3), Quat(0, 0, 0.6f, 0.8f));
    point.SetTransform(pose, false);
    EXPECT_EQ(XYZ(point.m_Bounds.m_vecMin), XYZ(pose.Pos));
    EXPECT_EQ(XYZ(point.m_Bounds.m_vecMax), XYZ(pose.Pos));

    // The record is the pose object's: read back, the pose is the same.
    Handle<BaseObject> copy = BaseObject::Create(CLASS_HARD_POINT);
    ASSERT_TRUE(Load(*copy, Store(point)));
    const Pose read = static_cast<HardPoint&>(*copy).m_Pose;
    EXPECT_EQ(XYZ(read.Pos), XYZ(pose.Pos));
    EXPECT_EQ(read.Qrot.DotProduct(pose.Qrot), pose.Qrot.DotProduct(pose.Qrot));
    made->Destroy();
    copy->Destroy();
}

TEST_F(PointAndSphereTest, SphereSpansItsRadiusAndStoresIt)
{
    Handle<Sphere> sphere = BaseObject::Construct<Sphere>();
    sphere->SetPosition(Vector3::Zero);
    // With the default radius, a sphere at the origin spans the cube from -1 to 1.
    EXPECT_EQ(XYZ(sphere->m_Bounds.m_vecMin), XYZ(Vector3(-1, -1, -1)));
    EXPECT_EQ(XYZ(sphere->m_Bounds.m_vecMax), XYZ(Vector3(1, 1, 1)));

    sphere->m_fRadius = 2.5f;
    sphere->SetPosition(Vector3(4, 5, 6));
    const Bytes stored = Store(*sphere);
    f32 fStoredRadius;
    // The radius is the last 4 bytes of the record, so it is read straight from the stored bytes.
    std::memcpy(&fStoredRadius, stored.data() + stored.size() - 4, 4);
    EXPECT_EQ(fStoredRadius, 2.5f);
    Handle<Sphere> copy = BaseObject::Construct<Sphere>();
    ASSERT_TRUE(Load(*copy, stored));
    EXPECT_EQ(copy->m_fRadius, 2.5f);
    EXPECT_EQ(XYZ(copy->m_vPosition), XYZ(Vector3(4, 5, 6)));
    sphere->Destroy();
    copy->Destroy();
}
