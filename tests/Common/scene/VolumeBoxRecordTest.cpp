// Volume-box records: a group with its boxes written and read back, the old forms as hand-made
// bytes, the fixup's checks (groups, corners, points) and cut records; the face-effect controller.
#include <gtest/gtest.h>

#include <limits>

#include "Common/scene/VFaceEffectController.h"
#include "Common/scene/VolumeBoxMorph.h"
#include "tests/Common/scene/GeometryRecordSupport.h"
#include "tests/Common/scene/VolumeBoxTestSupport.h"

using namespace VolumeBoxTest;

namespace
{
// An archive at scene version v for the fixups that follow a read.
template <class Fn>
void AtVersion(u16 v, Fn fn)
{
    // An empty chunk is enough, since only the version in its header reaches the fixups.
    MemoryReader reader(LevelChunk(v, {}));
    ASSERT_TRUE(reader.Open(0, kLevelMagic, SceneVersions));
    fn(*reader);
}

// A group and one box made as the level reader makes them, to be read into.
struct ReadObjects
{
    ReadObjects()
    {
        // Created bare, as the level reader creates them before reading a record into them.
        m_hGroup = BaseObject::Create(CLASS_VOLUME_BOX_GROUP);
        m_hBox = BaseObject::Create(CLASS_VOLUME_BOX);
    }
    ~ReadObjects()
    {
        // A fixup may already have destroyed either object.
        if (!m_hBox->IsDestroyed())
            m_hBox->Destroy();
        if (!m_hGroup->IsDestroyed())
            m_hGroup->Destroy();
    }
    bool Read(const Bytes& chunk, u32 flags, u8* marker = nullptr)
    {
        return ReadLevel(chunk, flags, [&](Archive& ar) {
            m_hGroup->Serialize(ar);
            m_hBox->Serialize(ar);
            // A marker after both records shows that the readers consumed exactly their own bytes.
            if (marker)
                ar.Serialize(*marker);
        });
    }
    // The boxes first, then the groups, as a level places them.
    void Fixup(u16 v)
    {
        AtVersion(v, [&](Archive& ar) {
            m_hBox->Fixup(ar);
            m_hGroup->Fixup(ar);
        });
    }

    Handle<VolumeBoxGroup> m_hGroup;
    Handle<VolumeBox> m_hBox;
};

ByteWriter& Identity(ByteWriter& w, u32 classID, u32 n)
{
    // 20 bytes: the class ID, the number n and three fixed words.
    return w.U32(classID).U32(n).U32(0x11111111).U32(0x22222222).U32(0x33333333);
}

// The controlled-object and base-object records: identity, the name before 142, the object
// flags, the scene data.
ByteWriter& ObjectRecord(ByteWriter& w, u32 classID, u32 n, bool names)
{
    Identity(w, classID, n);
    if (names)
        w.Zeros(40);
    // Object flags (u16) and scene data (u32) follow, so without a name the record is 20 + 2 + 4 =
    // 26 bytes.
    return w.U16(0).U32(0);
}

// A group of the unit box's eight points and one box over them as version v stores them (face
// 5 split the other way), then a marker byte.
Bytes OldGroupAndBox(u16 v)
{
    const bool names = v < 142;
    ByteWriter w;
    // From 55 the group has its own object record and a pose of seven floats, the last of which is
    // 1.
    if (v >= 55)
        ObjectRecord(w, CLASS_VOLUME_BOX_GROUP, 1, names).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(1);
    // Versions before 59 carry 40 zero bytes at this spot.
    if (v < 59)
        w.Zeros(40);
    if (v >= 31)
    {
        w.U32(8);
        // Bits 0, 1 and 2 of k give x, y and z. So point 5 is (1, 0, 1) and point 7 is (1, 1, 1),
        // which matches the corner indices 0 to 7 written below.
        for (int k = 0; k < 8; ++k)
            w.F32(f32(k & 1)).F32(f32(k >> 1 & 1)).F32(f32(k >> 2 & 1));
    }
    Identity(w, CLASS_VOLUME_BOX_GROUP, 1);
    ObjectRecord(w, CLASS_VOLUME_BOX, 2, names).U32(VolumeBox::FLOAT_VOLUME);
    for (int k = 0; k < 8; ++k)
        w.U32(u32(k));
    for (int f = 0; v >= 45 && f < 6; ++f)
    {
        // From 45 each of the six faces is stored with an identity and a flags word. Before 63
        // each face also carries a trailing u16.
        Identity(w, 1020, u32(10 + f)).U32(f == 5 ? 0xC : 0x8);
        if (v < 63)
            w.U16(0xBEEF);
    }
    return LevelChunk(v, w.U8(0x5A).bytes);
}
}

TEST(VolumeBoxRecord, AGroupAndItsBoxesAreWrittenAndReadBack)
{
    DialogRecorder dialogs;
    Handle<VolumeBoxGroup> group = MakeGroup(Grid());
    Handle<VolumeBox> a = AddUnitBox(group, 0);
    Handle<VolumeBox> b = AddUnitBox(group, 1);
    a->m_Flags.m_dwFlags = 0x12;
    b->m_ahFaces[3]->m_Flags.SetFlags(VolumeFace::SPLIT_OTHER_DIAGONAL);
    // The pose moves the group 5 along z, so the read group's transformed z values are the local
    // ones plus 5.
    group->SetTransform(Pose(Vector3(0, 0, 5), Quat::I), false);
    const u32 flags = Archive::NoNameFields;
    const Bytes bytes = WriteLevel(flags, [&](Archive& ar) {
        group->Serialize(ar);
        a->Serialize(ar);
        b->Serialize(ar);
    });

    Handle<VolumeBoxGroup> rg;
    rg = BaseObject::Create(CLASS_VOLUME_BOX_GROUP);
    Handle<VolumeBox> ra, rb;
    ra = BaseObject::Create(CLASS_VOLUME_BOX);
    rb = BaseObject::Create(CLASS_VOLUME_BOX);
    ASSERT_TRUE(ReadLevel(bytes, flags, [&](Archive& ar) {
        rg->Serialize(ar);
        ra->Serialize(ar);
        rb->Serialize(ar);
    }));
    AtVersion(SceneVersions[0], [&](Archive& ar) {
        ra->Fixup(ar);
        rb->Fixup(ar);
        rg->Fixup(ar);
    });
    ASSERT_FALSE(rg->IsDestroyed());
    EXPECT_EQ(ra->VBGroup(), rg);
    // The group lists its boxes in the order they fixed up, a then b.
    EXPECT_EQ(rg->BoxCount(), 2);
    EXPECT_EQ(rg->GetBox(0), ra);
    EXPECT_EQ(rg->GetBox(1), rb);
    ASSERT_EQ(rg->PointCount(), 12);
    EXPECT_EQ(rg->PointPosition(GridPoint(2, 1, 1)).z, 1.0f);
    // Point (2, 1, 1) is at local z 1 and, through the pose, at world z 6.
    EXPECT_EQ(rg->TransformedPointPosition(GridPoint(2, 1, 1)).z, 6.0f);
    EXPECT_EQ(rg->m_Pose.Pos.z, 5.0f);
    EXPECT_EQ(ra->m_Flags.m_dwFlags, 0x12u);
    EXPECT_EQ(std::vector<s32>(rb->m_anCorner, rb->m_anCorner + 8), std::vector<s32>(b->m_anCorner, b->m_anCorner + 8));
    EXPECT_EQ(rb->m_ahFaces[3]->m_Flags.m_dwFlags, VolumeFace::DEFAULT_FLAGS | VolumeFace::SPLIT_OTHER_DIAGONAL);
    EXPECT_EQ(rb->m_ahFaces[3]->m_nFace, 3);
    EXPECT_EQ(rb->m_ahFaces[3]->m_hBox, rb);
    // Faces keep their GUIDs across the round trip, while the owning box handle is rebound to the
    // read box.
    EXPECT_EQ(rb->m_ahFaces[3]->m_GUID, b->m_ahFaces[3]->m_GUID);
    // Inside takes world points: z 5.5 is halfway up the raised boxes.
    EXPECT_TRUE(ra->Inside(Vector3(0.5f, 0.5f, 5.5f)));
    EXPECT_TRUE(rb->Inside(Vector3(1.5f, 0.5f, 5.5f)));
    EXPECT_TRUE(dialogs.Quiet());
    group->Destroy();
    rg->Destroy();
}

TEST(VolumeBoxRecord, OldForms)
{
    const struct
    {
        u16 v;
        bool groupKept; // before 55 the group has no identity for its boxes to find
    } table[] = {{30, false}, {35, false}, {54, false}, {58, true}, {62, true}, {63, true}, {141, true}, {142, true}};
    for (const auto& row : table)
    {
        DialogRecorder dialogs;
        ReadObjects objects;
        u8 marker = 0;
        // From 142 the records carry no names, and the NoNameFields flag tells the reader so.
        const u32 flags = row.v >= 142 ? u32(Archive::NoNameFields) : 0u;
        ASSERT_TRUE(objects.Read(OldGroupAndBox(row.v), flags, &marker)) << row.v;
        EXPECT_EQ(marker, 0x5A) << row.v;
        const VolumeBox& box = *objects.m_hBox;
        EXPECT_EQ(box.m_Flags.m_dwFlags, u32(VolumeBox::FLOAT_VOLUME)) << row.v;
        EXPECT_EQ(box.m_anCorner[7], 7) << row.v;
        // Points are stored only from version 31.
        EXPECT_EQ(objects.m_hGroup->PointCount(), row.v >= 31 ? 8 : 0) << row.v;
        // Every read box has its six faces, stored or not.
        for (int f = 0; f < 6; ++f)
        {
            ASSERT_TRUE(box.m_ahFaces[f].IsValid()) << row.v;
            EXPECT_EQ(box.m_ahFaces[f]->m_nFace, f) << row.v;
        }
        // Before 45 no faces are stored, yet the read face 5 has 0x8, the value the unsplit faces
        // carry in the stored forms.
        EXPECT_EQ(box.m_ahFaces[5]->m_Flags.m_dwFlags, row.v >= 45 ? 0xCu : 0x8u) << row.v;

        objects.Fixup(row.v);
        // After the fixup, the group and its box live or die together.
        EXPECT_EQ(!objects.m_hGroup->IsDestroyed(), row.groupKept) << row.v;
        EXPECT_EQ(!objects.m_hBox->IsDestroyed(), row.groupKept) << row.v;
        if (row.groupKept)
        {
            EXPECT_TRUE(objects.m_hBox->Inside(Vector3(0.5f, 0.5f, 0.5f))) << row.v;
        }
    }
}

TEST(VolumeBoxRecord, FixupChecksGroupsCornersAndPoints)
{
    DialogRecorder dialogs;
    Handle<VolumeBoxGroup> group = MakeGroup(Grid());
    Handle<VolumeBox> kept = AddUnitBox(group, 0);
    s32 corners[8];
    UnitBoxCorners(1, corners);
    // Corner 6 becomes 12, one past the twelve points. The next box uses -1.
    corners[6] = 12;
    Handle<VolumeBox> outside = MakeBox(group, corners);
    corners[6] = -1;
    Handle<VolumeBox> negative = MakeBox(group, corners);
    Handle<VolumeBox> orphan;
    orphan = BaseObject::Create(CLASS_VOLUME_BOX);
    AtVersion(SceneVersions[0], [&](Archive& ar) {
        outside->Fixup(ar);
        negative->Fixup(ar);
        orphan->Fixup(ar);
        group->Fixup(ar);
    });
    // All three bad boxes are destroyed, whether the fault was an outside corner, a negative
    // corner or no group.
    EXPECT_TRUE(outside->IsDestroyed());
    EXPECT_TRUE(negative->IsDestroyed());
    EXPECT_TRUE(orphan->IsDestroyed());
    EXPECT_TRUE(dialogs.Saw("Volume box corner outside its group's points"));
    // The group was not told of the boxes it never had.
    EXPECT_FALSE(group->IsDestroyed());
    EXPECT_EQ(group->BoxCount(), 1);
    EXPECT_TRUE(kept->Inside(Vector3(0.5f, 0.5f, 0.5f)));
    group->Destroy();

    // A group stored without points goes (from version 32); so does a group left without boxes.
    for (const u16 v : {u16(32), u16(31)})
    {
        Handle<VolumeBoxGroup> empty;
        empty = BaseObject::Create(CLASS_VOLUME_BOX_GROUP);
        AtVersion(v, [&](Archive& ar) { empty->Fixup(ar); });
        EXPECT_TRUE(empty->IsDestroyed()) << v;
    }
}

TEST(VolumeBoxRecord, PointsAreReadOnlyIntoAnEmptyGroup)
{
    Handle<VolumeBoxGroup> group = MakeGroup(Grid());
    AddUnitBox(group, 0);
    const Bytes twelve = WriteLevel(Archive::NoNameFields, [&](Archive& ar) { group->Serialize(ar); });
    // The same record storing no points.
    Bytes none = BodyOf(twelve);
    // 20 + 2 + 4 + 28 covers the identity, object flags, scene data and pose. The body is cut just
    // before the point count, and a count of 0 is appended.
    none.resize(20 + 2 + 4 + 28);
    none = LevelChunk(SceneVersions[0], ByteWriter().Raw(none).U32(0).bytes);
    const struct
    {
        const char* what;
        const Bytes& chunk;
        const char* report;
    } table[] = {
        {"points into a filled array", twelve, "m_paElement==0 and m_nElements==0"},
        {"no points into a filled array", none, "m_paElement==0"},
    };
    for (const auto& row : table)
    {
        DialogRecorder dialogs;
        // The target already holds three points at (7, 7, 7). The read must fail and leave them as
        // they were.
        Handle<VolumeBoxGroup> read = MakeGroup(std::vector<Vector3>(3, Vector3(7, 7, 7)));
        EXPECT_FALSE(ReadLevel(row.chunk, Archive::NoNameFields, [&](Archive& ar) { read->Serialize(ar); }))
            << row.what;
        EXPECT_TRUE(dialogs.Saw(row.report)) << row.what;
        ASSERT_EQ(read->PointCount(), 3) << row.what;
        EXPECT_EQ(read->PointPosition(2).x, 7.0f) << row.what;
        read->Destroy();
    }
    group->Destroy();
}

// A point that is not finite or lies beyond any level's reach refuses the group with the reason.
TEST(VolumeBoxRecord, APointOutOfReachIsRefused)
{
    for (const f32 value : {6e31f, std::numeric_limits<f32>::quiet_NaN()})
    {
        std::vector<Vector3> points = Grid();
        // Point 5's y becomes 6e31 in one pass and NaN in the other. The write goes through, and
        // the read-back refuses it.
        points[5].y = value;
        Handle<VolumeBoxGroup> group = MakeGroup(points);
        AddUnitBox(group, 0);
        const Bytes chunk = WriteLevel(Archive::NoNameFields, [&](Archive& ar) { group->Serialize(ar); });
        DialogRecorder dialogs;
        Handle<VolumeBoxGroup> read;
        read = BaseObject::Create(CLASS_VOLUME_BOX_GROUP);
        EXPECT_FALSE(ReadLevel(chunk, Archive::NoNameFields, [&](Archive& ar) { read->Serialize(ar); })) << value;
        EXPECT_TRUE(dialogs.Saw("Bad coordinate (not finite or too far out) in level geometry")) << value;
        read->Destroy();
        group->Destroy();
    }
}

TEST(VolumeBoxRecord, CutRecordsFailCleanly)
{
    DialogRecorder dialogs;
    Handle<VolumeBoxGroup> group = MakeGroup(Grid());
    Handle<VolumeBox> box = AddUnitBox(group, 0);
    const Bytes body = BodyOf(WriteLevel(Archive::NoNameFields, [&](Archive& ar) {
        group->Serialize(ar);
        box->Serialize(ar);
    }));
    // Every prefix of the two records, from empty to one byte short, must fail.
    for (size_t n = 0; n < body.size(); ++n)
    {
        ReadObjects objects;
        EXPECT_FALSE(objects.Read(LevelChunk(SceneVersions[0], Bytes(body.begin(), body.begin() + long(n))),
                                  Archive::NoNameFields))
            << n;
    }
    // A point count beyond what the record holds.
    Bytes huge = body;
    // After the group's identity, object flags, scene data and pose.
    const size_t countAt = 20 + 2 + 4 + 28;
    // The four count bytes become 0xFFFFFFFF, far more points than the body holds. The read fails,
    // and the group keeps no points.
    for (int i = 0; i < 4; ++i)
        huge[countAt + size_t(i)] = 0xFF;
    ReadObjects objects;
    EXPECT_FALSE(objects.Read(LevelChunk(SceneVersions[0], huge), Archive::NoNameFields));
    EXPECT_EQ(objects.m_hGroup->PointCount(), 0);
    group->Destroy();
}

TEST(VolumeBoxRecord, WritingAGroupWithoutBoxesIsReported)
{
    DialogRecorder dialogs;
    Handle<VolumeBoxGroup> group = MakeGroup(Grid());
    // Writing a group that has points but no boxes raises a dialog naming m_pBoxes.
    WriteLevel(Archive::NoNameFields, [&](Archive& ar) { group->Serialize(ar); });
    EXPECT_TRUE(dialogs.Saw("m_pBoxes"));
    group->Destroy();
}

TEST(VFaceEffectController, CarriesItsFaceDataOnTheObject)
{
    Handle<VolumeBoxGroup> group = MakeGroup(Grid());
    Handle<VolumeBox> box = AddUnitBox(group, 0);
    Handle<VFaceEffectController> c;
    c = BaseController::Create(CLASS_VFACE_EFFECT_CONTROLLER);
    ASSERT_TRUE(c.IsValid());
    EXPECT_EQ(c->m_vEffect.x, 0.0f);
    EXPECT_EQ(c->m_Flags.m_dwFlags, 0u);
    // Init attaches the controller to the box as its first controller, for face 4, at its default
    // priority.
    c->Init(box, 4);
    EXPECT_EQ(c->GetOwner(), box);
    EXPECT_EQ(box->GetFirstController(), c);
    EXPECT_EQ(c->m_nFace, 4);
    EXPECT_EQ(c->m_Priority, c->GetDefaultPriority());

    c->m_Flags.m_dwFlags = 0x30;
    c->m_vEffect = Vector3(1, 2, 3);
    // Before 46 only the 12-byte effect is stored, so face and flags stay 0. From 46 a face byte
    // and a flags word come first.
    const struct
    {
        const char* what;
        Bytes chunk;
        u8 face;
        u32 flags;
    } table[] = {
        {"written", WriteLevel(0, [&](Archive& ar) { c->Serialize(ar); }), 4, 0x30},
        {"before 46: the effect only", LevelChunk(35, ByteWriter().F32(1).F32(2).F32(3).bytes), 0, 0},
        {"from 46", LevelChunk(50, ByteWriter().U8(2).U32(9).F32(1).F32(2).F32(3).bytes), 2, 9},
    };
    for (const auto& row : table)
    {
        Handle<VFaceEffectController> read;
        read = BaseController::Create(CLASS_VFACE_EFFECT_CONTROLLER);
        u8 end = 1;
        ASSERT_TRUE(ReadLevel(row.chunk, 0, [&](Archive& ar) {
            read->Serialize(ar);
            // AtChunkEnd after the read shows that each form was consumed exactly.
            end = ar.AtChunkEnd() ? 0 : 1;
        })) << row.what;
        EXPECT_EQ(end, 0) << row.what;
        EXPECT_EQ(read->m_nFace, row.face) << row.what;
        EXPECT_EQ(read->m_Flags.m_dwFlags, row.flags) << row.what;
        EXPECT_EQ(read->m_vEffect.z, 3.0f) << row.what;
    }
    group->Destroy();
}

TEST(VolumeBoxRecord, ABoxWhoseGroupHasGoneStoresNoGroupAndDefaultFaces)
{
    Handle<VolumeBoxGroup> group = MakeGroup(Grid());
    Handle<VolumeBox> box = AddUnitBox(group, 0);
    box->m_ahFaces[2]->m_Flags.SetFlags(VolumeFace::SPLIT_OTHER_DIAGONAL);
    const auto write = [&] {
        return BodyOf(WriteLevel(Archive::NoNameFields, [&](Archive& ar) { box->Serialize(ar); }));
    };
    const auto word = [](const Bytes& b, size_t at) {
        // Assembles a little-endian u32 from four bytes.
        return u32(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | u32(b[at + 3]) << 24);
    };
    // The group handle first; the third face's flags last but two faces of 24 bytes.
    const Bytes before = write();
    // Faces take 24 bytes each. Face 2's flags are the last word before faces 3, 4 and 5, hence
    // size - 3 * 24 - 4.
    const size_t face2Flags = before.size() - 3 * 24 - 4;
    // While the group lives, the box's record starts with the group's 20-byte identity.
    EXPECT_EQ(word(before, 0), u32(CLASS_VOLUME_BOX_GROUP));
    EXPECT_EQ(word(before, face2Flags), u32(VolumeFace::DEFAULT_FLAGS | VolumeFace::SPLIT_OTHER_DIAGONAL));
    group->Destroy();
    const Bytes after = write();
    // With the group gone, its handle is stored as a single zero word, 16 bytes fewer. That shifts
    // face 2's flags by the same amount.
    ASSERT_EQ(after.size(), before.size() - 16);
    EXPECT_EQ(word(after, 0), 0u);
    // The split flag is not written. Face 2 is stored with default flags, and the box's face 2
    // handle is null afterwards.
    EXPECT_EQ(word(after, face2Flags - 16), u32(VolumeFace::DEFAULT_FLAGS));
    EXPECT_TRUE(box->m_ahFaces[2].IsNull());
}
