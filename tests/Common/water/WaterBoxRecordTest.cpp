// Water box records: a group's boxes written by the system and read back, hand-made bytes of the
// older forms (62, 33, 24, 13 and 11), records that do not hold together, and the box's bounds.
#include <gtest/gtest.h>

#include "Common/render/Material.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/water/WaterEffect.h"
#include "tests/Common/scene/GeometryRecordSupport.h"
#include "tests/Common/water/WaterTestSupport.h"

using namespace WaterTest;

namespace
{
constexpr u8 kMarker = 0x5A;

Handle<WaterVolumeBox> NewBox()
{
    Handle<WaterVolumeBox> box;
    box = BaseObject::Create(CLASS_WATER_VOLUME_BOX);
    return box;
}

// Reads one box record from the level chunk, then the marker byte; true when the archive closed
// sound and the marker came right after the record.
bool ReadBox(const Bytes& chunk, WaterVolumeBox& box)
{
    u8 marker = 0;
    const bool read = ReadLevel(chunk, 0, [&](Archive& ar) {
        box.Serialize(ar);
        ar.Serialize(marker);
    });
    return read && marker == kMarker;
}

ByteWriter& Face(ByteWriter& w, const char* material)
{
    w.U16(1).String(material).U16(0);
    for (int k = 0; k < 4; ++k)
    {
        w.F32(0.1f * f32(k)).F32(0.2f).F32(0.3f).F32(0.4f);
        for (int f = 0; f < WaterTexBlend::kFloats; ++f)
            w.F32(f32(k * 100 + f));
    }
    return w;
}

// The part of the current form after the volume-box record: flags 0x50, the inside point, the
// top face, amplitude 25, a first neighbour count that a reader ignores, no neighbours, no
// effects.
ByteWriter& CurrentTail(ByteWriter& w)
{
    w.U8(0x50).F32(1).F32(2).F32(3).U8(kTop);
    return Face(w, "water.mat").F32(25).U16(7).U16(0).U16(0);
}

// The volume-box record of a box with no group: the group handle, the object record with its
// name field, the box flags and eight corners.
ByteWriter& BoxRecord(ByteWriter& w, u32 classID)
{
    w.U32(0).U32(classID).U32(9).U32(0x11111111).U32(0x22222222).U32(0x33333333).Zeros(40).U16(0).U32(0);
    w.U32(0);
    for (int k = 0; k < 8; ++k)
        w.U32(u32(k));
    return w;
}

// One 260-byte name field.
ByteWriter& NameField(ByteWriter& w, const std::string& name)
{
    return w.Text(name, 260);
}
}

TEST(WaterBoxRecord, BoxesWrittenByTheSystemReadBackWhole)
{
    DialogRecorder dialogs;
    const MaterialTree tree;
    WaterWorld world;
    const Handle<WaterVolumeBox> a = world.AddBox(0, kTop | kSide, WaterVolumeBox::WATERBOX_LIT);
    const Handle<WaterVolumeBox> b = world.AddBox(1, kTop, WaterVolumeBox::WATERBOX_PLANE4 | WaterVolumeBox::WATERBOX_NO_LOD);
    WaterWorld::Link(a, b);
    a->m_fAmplitude = 12.5f;
    a->m_apFace[5]->m_MatState.SetMaterial(0, G_ResourceDirectory.Add(Material::kClassID, "water.mat"));
    a->m_apFace[5]->m_aCorner[2].m_af[10] = 7.0f;
    a->m_apFace[2]->m_hLinkedBox = Handle<VolumeBox>(b.Ptr());
    const Bytes bytes = WriteLevel(Archive::NoNameFields, [&](Archive& ar) {
        a->Serialize(ar);
        b->Serialize(ar);
    });

    Handle<WaterVolumeBox> ra = NewBox(), rb = NewBox();
    ASSERT_TRUE(ReadLevel(bytes, Archive::NoNameFields, [&](Archive& ar) {
        ra->Serialize(ar);
        rb->Serialize(ar);
    }));
    EXPECT_EQ(ra->m_iFaceMask, kTop | kSide);
    EXPECT_EQ(ra->m_WaterFlags.m_dwFlags, WaterVolumeBox::WATERBOX_LIT);
    EXPECT_EQ(rb->m_WaterFlags.m_dwFlags, WaterVolumeBox::WATERBOX_PLANE4 | WaterVolumeBox::WATERBOX_NO_LOD);
    EXPECT_EQ(ra->m_fAmplitude, 12.5f);
    EXPECT_EQ(ra->m_vPosition.x, 0.5f);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(ra->m_anCorner[k], a->m_anCorner[k]);
    ASSERT_NE(ra->m_apFace[5], nullptr);
    ASSERT_NE(ra->m_apFace[2], nullptr);
    EXPECT_EQ(ra->m_apFace[0], nullptr);
    EXPECT_STREQ(MaterialTree::NameOf(ra->m_apFace[5]->m_MatState.GetMaterial(0)), "water.mat");
    EXPECT_EQ(ra->m_apFace[5]->m_MatState.m_nMatCount, 1);
    EXPECT_EQ(ra->m_apFace[5]->m_aCorner[2].m_af[10], 7.0f);
    EXPECT_EQ(ra->m_apFace[5]->m_aColor[3].w, 0.8f);
    // Handles bind to the boxes read: the neighbours both ways, the linked box.
    ASSERT_EQ(ra->AdjacentCount(), 1);
    EXPECT_EQ(ra->Adjacent(0), rb.Ptr());
    EXPECT_EQ(rb->Adjacent(0), ra.Ptr());
    EXPECT_EQ(ra->m_apFace[2]->m_hLinkedBox.Ptr(), rb.Ptr());
    EXPECT_EQ(ra->EffectCount(), 0);
    EXPECT_TRUE(dialogs.Quiet()) << dialogs.Texts().front();
    // Destroying a box destroys the box linked with one of its faces.
    ra->Destroy();
    EXPECT_TRUE(rb->IsDestroyed());
    EXPECT_EQ(ra->AdjacentCount(), 0);
}

TEST(WaterBoxRecord, OlderFormsReadFromHandMadeBytes)
{
    DialogRecorder dialogs;
    const MaterialTree tree;
    const auto obsoleteTail = [](ByteWriter& w) {
        w.U16(1).U16(0xAAAA).U32(1).Zeros(44).U16(2).U16(3).U16(4).U32(5).U32(6);
    };
    const struct
    {
        u16 version;
        bool boxRecord;
        bool faceData;
    } rows[] = {{62, false, true}, {33, true, true}, {24, false, false}, {13, false, false}, {11, false, false}};
    for (const auto& row : rows)
    {
        ByteWriter w;
        if (row.boxRecord)
            BoxRecord(w, CLASS_WATER_VOLUME_BOX);
        if (row.version >= 34)
            CurrentTail(w);
        else
        {
            w.U8(0x50);
            if (row.version < 12)
                w.U32(0); // a dropped handle
            w.F32(1).F32(2).F32(3).U8(kTop);
            if (row.faceData)
            {
                for (int f = 0; f < 6; ++f)
                {
                    w.U32(f == 5 ? 1 : 0);
                    if (f == 5)
                        NameField(w, "water.mat");
                }
            }
            else
                NameField(w, "ignored.mat");
            w.U8(0).F32(25).U16(7).U16(0);
            if (row.version >= 24)
                w.U8(0);
            if (row.version < 14)
                obsoleteTail(w);
            else
                w.U16(0);
        }
        Handle<WaterVolumeBox> box = NewBox();
        ASSERT_TRUE(ReadBox(LevelChunk(row.version, w.U8(kMarker).bytes), *box)) << row.version;
        EXPECT_EQ(box->m_WaterFlags.m_dwFlags, 0x50) << row.version;
        EXPECT_EQ(box->m_vPosition.z, 3.0f) << row.version;
        EXPECT_EQ(box->m_iFaceMask, kTop) << row.version;
        EXPECT_EQ(box->m_fAmplitude, 25.0f) << row.version;
        EXPECT_EQ(box->AdjacentCount(), 0) << row.version; // the second count is the one kept
        EXPECT_EQ(box->m_anCorner[7], row.boxRecord ? 7 : -1) << row.version;
        // Boxes stored before faces had render data name water faces they cannot draw.
        EXPECT_EQ(box->FaceInfo(5) != nullptr, row.faceData) << row.version;
        if (row.faceData)
        {
            EXPECT_STREQ(MaterialTree::NameOf(box->FaceInfo(5)->m_MatState.GetMaterial(0)), "water.mat");
        }
        box->Destroy();
    }
    EXPECT_TRUE(dialogs.Quiet()) << dialogs.Texts().front();
}

TEST(WaterBoxRecord, OldFaceNamesAreEndedConfinedToTheMaterialFolderAndOnlyFourKept)
{
    const MaterialTree tree;
    ByteWriter w;
    BoxRecord(w, CLASS_WATER_VOLUME_BOX).U8(0).F32(0).F32(0).F32(0).U8(1);
    w.U32(6);
    NameField(w, "first.mat");
    NameField(w, "..\\..\\Games\\tessary.gam");
    NameField(w, std::string(260, 'x'));
    NameField(w, "");
    NameField(w, "fifth.mat");
    NameField(w, "sixth.mat");
    for (int f = 1; f < 6; ++f)
        w.U32(0);
    w.U8(0).F32(25).U16(0).U16(0).U8(0).U16(0);
    Handle<WaterVolumeBox> box = NewBox();
    ASSERT_TRUE(ReadBox(LevelChunk(30, w.U8(kMarker).bytes), *box));
    const MaterialState& state = box->FaceInfo(0)->m_MatState;
    EXPECT_EQ(state.m_nMatCount, 4);
    EXPECT_STREQ(MaterialTree::NameOf(state.GetMaterial(0)), "first.mat");
    EXPECT_STREQ(MaterialTree::NameOf(state.GetMaterial(1)), "tessary.gam");
    EXPECT_EQ(std::string(MaterialTree::NameOf(state.GetMaterial(2))), std::string(259, 'x'));
    EXPECT_TRUE(state.GetMaterial(3).IsNull());
    // Faces the mask does not name still get their data in the old form.
    EXPECT_NE(box->FaceInfo(3), nullptr);
    box->Destroy();
}

TEST(WaterBoxRecord, RecordsThatDoNotHoldTogetherFailTheLoadWithAMessage)
{
    const MaterialTree tree;
    const auto current = [](u8 mask, const std::function<void(ByteWriter&)>& lists) {
        ByteWriter w;
        w.U8(0).F32(0).F32(0).F32(0).U8(mask);
        if (mask & kTop)
            Face(w, "water.mat");
        w.F32(25);
        lists(w);
        return LevelChunk(62, w.U8(kMarker).bytes);
    };
    const struct
    {
        const char* what;
        Bytes chunk;
        const char* message;
    } rows[] = {
        {"neighbours beyond the bytes left", current(kTop, [](ByteWriter& w) { w.U16(0).U16(0xFFFF); }),
         "Count in archive larger than the data left"},
        {"effects beyond the bytes left", current(kTop, [](ByteWriter& w) { w.U16(0).U16(0).U16(900); }),
         "Count in archive larger than the data left"},
        {"a face above 5", current(0x40, [](ByteWriter& w) { w.U16(0).U16(0).U16(0); }),
         "Water box face mask names a face above 5"},
        {"a neighbour of another class",
         current(kTop, [](ByteWriter& w) { w.U16(1).U16(1).U32(CLASS_ENTITY).Zeros(16).U16(0); }),
         "Water box record holds a handle of the wrong class"},
        {"an effect of another class",
         current(kTop, [](ByteWriter& w) { w.U16(0).U16(0).U16(1).U32(CLASS_WATER_VOLUME_BOX).Zeros(16); }),
         "Water box record holds a handle of the wrong class"},
        {"old names beyond the bytes left",
         [] {
             ByteWriter w;
             BoxRecord(w, CLASS_WATER_VOLUME_BOX).U8(0).F32(0).F32(0).F32(0).U8(1).U32(0x7FFFFFFF);
             return LevelChunk(30, w.bytes);
         }(),
         "Count in archive larger than the data left"},
        {"an obsolete block beyond the bytes left",
         [] {
             ByteWriter w;
             NameField(w.U8(0).F32(0).F32(0).F32(0).U8(0), "").U8(0).F32(0).U16(0).U16(0).U16(0xFFFF).U16(0);
             return LevelChunk(13, w.bytes);
         }(),
         "Count in archive larger than the data left"},
    };
    for (const auto& row : rows)
    {
        DialogRecorder dialogs;
        Handle<WaterVolumeBox> box = NewBox();
        EXPECT_FALSE(ReadBox(row.chunk, *box)) << row.what;
        EXPECT_TRUE(dialogs.Saw(row.message)) << row.what;
        box->Destroy();
    }
}

TEST(WaterBoxRecord, TheWriterWritesTheCurrentFormAndRefusesOlderVersions)
{
    DialogRecorder dialogs;
    Handle<WaterVolumeBox> box = NewBox();
    const u16 old[] = {33, 0};
    WriteArchive(0, kLevelMagic, old, [&](Archive& ar) {
        box->Serialize(ar);
        EXPECT_TRUE(ar.IsFailed());
    });
    EXPECT_TRUE(dialogs.Saw("rA.IsLoading()"));
    box->Destroy();
}

TEST(WaterBox, BoxesLinkedToEachOtherOrToThemselvesAreEachDestroyedOnce)
{
    WaterWorld world;
    const Handle<WaterVolumeBox> a = world.AddBox(0), b = world.AddBox(1);
    a->m_apFace[5]->m_hLinkedBox = Handle<VolumeBox>(b.Ptr());
    b->m_apFace[5]->m_hLinkedBox = Handle<VolumeBox>(a.Ptr());
    const Handle<WaterVolumeBox> c = world.AddBox(1, kSide);
    c->m_apFace[2]->m_hLinkedBox = Handle<VolumeBox>(c.Ptr());
    a->Destroy();
    EXPECT_TRUE(b->IsDestroyed());
    EXPECT_EQ(b->FaceInfo(5), nullptr);
    c->Destroy();
    EXPECT_TRUE(c->IsDestroyed());
}

TEST(WaterBox, BoundsGrowByTheAmplitudeAndTheCentreIsTheMeanCorner)
{
    WaterWorld world;
    const Handle<WaterVolumeBox> box = world.AddBox(1);
    const AxisAlignedBoundingBox plain = box->VolumeBox::CalculateBounds();
    box->m_fAmplitude = 0.0f;
    EXPECT_EQ(box->CalculateBounds().m_vecMin.x, plain.m_vecMin.x);
    EXPECT_EQ(box->CalculateBounds().m_vecMax.z, plain.m_vecMax.z);
    box->m_fAmplitude = 2.5f;
    const AxisAlignedBoundingBox grown = box->CalculateBounds();
    EXPECT_EQ(grown.m_vecMin.x, 1.0f - 2.5f);
    EXPECT_EQ(grown.m_vecMin.y, -2.5f);
    EXPECT_EQ(grown.m_vecMax.z, 1.0f + 2.5f);
    const Vector3 centre = box->GetNodePosition();
    EXPECT_EQ(centre.x, 1.5f);
    EXPECT_EQ(centre.y, 0.5f);
    EXPECT_EQ(centre.z, 0.5f);
    EXPECT_TRUE(box->Effect(0).IsNull());
}

// A water face's meshes are turned away from the box's inside point, and the planes are built on
// the first two lying on one side of it: a face whose points, as the group's fixup places them,
// fold it over that point refuses the level, naming the face, the box and the group. A face
// stretched, tilted or moved as a whole, however far, fixes up.
TEST(WaterBoxRecord, AFaceFoldedOverTheInsidePointRefusesTheLevelAtTheGroupsFixup)
{
    // Grid point 6 is corner 0 of box 0's top face (z = 1), off the diagonal its two triangles
    // share; the water's inside point is (0.5, 0.5, 0.25).
    const struct
    {
        const char* name;
        Vector3 corner;
        bool bRefused;
    } rows[] = {
        {"past the diagonal", Vector3(2, 2, 1), true},
        {"past the diagonal and below the water", Vector3(1.5f, 1.5f, -3), true},
        {"outward", Vector3(-1, -1, 1), false},
        {"up", Vector3(0, 0, 5), false},
        {"down to the water's floor", Vector3(0, 0, 0), false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        WaterWorld world;
        const Handle<WaterVolumeBox> box = world.AddBox(0);
        const Handle<VolumeBoxGroup> group = box->m_hGroup;
        ASSERT_TRUE(group->SetPointPosition(VolumeBoxTest::GridPoint(0, 0, 1), row.corner));
        DialogRecorder dialogs;
        MemoryReader reader(LevelChunk(SceneVersions[0], {}));
        ASSERT_TRUE(reader.Open(0, kLevelMagic, SceneVersions));
        group->Fixup(*reader);
        const std::string reason = reader->FailureReason() ? reader->FailureReason() : "";
        EXPECT_EQ(reason, row.bRefused ? "water face 5 of " + box->IdentityText() +
                                             " is folded over its inside point (the points of " +
                                             group->IdentityText() + ")"
                                       : "");
        EXPECT_EQ(dialogs.Saw("Volume box of a shape it cannot work with in scene archive"), row.bRefused);
        EXPECT_EQ(box->ShapeFault().empty(), !row.bRefused);
    }
}
