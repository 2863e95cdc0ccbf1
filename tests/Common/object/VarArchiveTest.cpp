/*
 * Checks how single values are written to and read from archives: every kind survives a store and
 * reload, each kind's byte layout matches a hand-built expectation, and corrupt, truncated or
 * over-nested records make the read fail. The helpers StoreVar, LoadVar and ChunkBody carry a
 * value into a GAME chunk and back, and Chunk and Sample here build the bodies and values fed to
 * them. The message tests write a target object ahead of the message in the same archive, so a
 * stored handle can resolve to the object read back first. A reader is opened before anything is
 * serialized and closed afterwards, and Close reports whether the chunk was read exactly in step.
 */
#include <gtest/gtest.h>

#include "Common/base/ArchiveVersions.h"
#include "Common/object/VarMessage.h"
#include "Common/resource/VarResource.h"
#include "Common/object/VarTypes.h"
#include "tests/Common/object/VarTestSupport.h"
#include "tests/support/ByteWriter.h"

namespace
{
// A "GAME" chunk around body.
Bytes Chunk(const Bytes& body)
{
    // Uses the first entry of kVarTestVersions as the chunk's version.
    return ByteWriter().Chunk(kGame, kVarTestVersions[0], body).bytes;
}

// A value of each kind that differs from the kind's default.
VarPtr Sample(u32 id, const Handle<VarTestTarget>& object, TestResources& resources)
{
    // Starts from the kind's default made by MakeVar, so an ID with no case below comes back at
    // that default.
    VarPtr v = MakeVar(id);
    switch (id)
    {
    case VarClassID::kArray:
        // The array replaces the default outright and mixes an element, a null slot and a nested
        // array, so null elements and nesting both go through the round trip.
        v.reset(MakeArray({new VarInt(5), nullptr, MakeArray({new VarFloat(1.5f)})}));
        break;
    case VarClassID::kInt: AsKind<VarInt>(v).m_nInt = -7; break;
    case VarClassID::kFloat: AsKind<VarFloat>(v).m_fFloat = 2.25f; break;
    case VarClassID::kFlags: AsKind<VarFlags>(v).m_Flags.m_dwFlags = 0x80000001; break;
    case VarClassID::kMessage:
        // The message is built whole, with an Int parameter, then given a GUID so its object
        // identity is not null.
        v.reset(new VarMessage(Handle<ControlledObject>(), 0x10005, new VarInt(3), VarMessage::Sender, 0.5f));
        AsKind<VarMessage>(v).m_Object.m_GUID.Set(1, 2, 3, 4);
        break;
    case VarClassID::kVarID: AsKind<VarVarID>(v).m_nVarID = 300; break;
    case VarClassID::kBool: AsKind<VarBool>(v).m_bBool = 1; break;
    // The handle targets the caller's object, so the round trip must resolve it through the object
    // lists.
    case VarClassID::kHandle: AsKind<VarHandle>(v).m_hBT = object; break;
    case VarClassID::kAnim: AsKind<VarAnim>(v) = VarAnim(4, 7); break;
    case VarClassID::kPose: AsKind<VarPose>(v).m_Pose = Pose(Vector3(1, 2, 3), Quat(0.5f, 0.5f, 0.5f, 0.5f)); break;
    case VarClassID::kVector3: AsKind<VarVector3>(v).m_vValue = Vector3(-1, 0.25f, 8); break;
    case VarClassID::kGUID: AsKind<VarGUID>(v).m_GUID.Set(0xA, 0xB, 0xC, 0xD); break;
    case VarClassID::kAttribute:
        AsKind<VarAttribute>(v).m_nSkel = 2;
        AsKind<VarAttribute>(v).m_Attribs.SetIdx(33);
        break;
    case VarClassID::kVector2: AsKind<VarVector2>(v).m_vValue = Vector2(3, -4); break;
    // The resource is registered in the caller's TestResources, so the reloaded handle can be
    // compared with it.
    case VarClassID::kResource: AsKind<VarResource>(v).m_hResource = resources.Add("Scripts\\Intro.TMB"); break;
    }
    return v;
}
}

TEST(VarArchive, EveryKindRoundTrips)
{
    TestResources resources;
    Handle<VarTestTarget> object(new VarTestTarget);
    object->m_GUID.Set(0x11, 0x22, 0x33, 0x44);
    for (u32 id : kVarKinds)
    {
        VarPtr v = Sample(id, object, resources);
        // The list given to StoreVar holds the object the handle points at. LoadVar gets a fresh
        // object instead, so a resolved handle must come back as reread, not as the original.
        const Bytes bytes = StoreVar(v.get(), {object.Ptr()});
        Handle<VarTestTarget> reread(new VarTestTarget);
        VarPtr back = LoadVar(bytes, {reread.Ptr()});
        ASSERT_NE(back, nullptr) << id;
        EXPECT_EQ(back->DynamicClass()->m_dwID, id);
        // Values are compared by their log text; handles and resources also get direct checks
        // below.
        EXPECT_EQ(LogText(*back), LogText(*v)) << id;
        if (id == VarClassID::kHandle)
        {
            EXPECT_EQ(AsKind<VarHandle>(back).m_hBT.Ptr(), reread.Ptr());
        }
        if (id == VarClassID::kResource)
        {
            EXPECT_EQ(AsKind<VarResource>(back).m_hResource, AsKind<VarResource>(v).m_hResource);
        }
    }
}

TEST(VarArchive, NoValueIsStoredAsClassIdZero)
{
    const Bytes bytes = StoreVar(nullptr);
    // No value is a bare class ID of zero with nothing after it.
    EXPECT_EQ(ChunkBody(bytes), ByteWriter().U32(0).bytes);
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, kVarTestVersions));
    Var* pVar = new VarInt(1); // reading replaces what the holder had
    Var::SerializeOwned(*reader, pVar);
    EXPECT_EQ(pVar, nullptr);
    // Close succeeds, so the single zero was all the chunk held and it was read in step.
    EXPECT_TRUE(reader->Close());
}

TEST(VarArchive, StoredForms)
{
    VarPtr array(MakeArray({new VarInt(5), nullptr}));
    // An array is its class ID, the element count 2, then each element as class ID and value; the
    // null slot is a lone 0.
    EXPECT_EQ(ChunkBody(StoreVar(array.get())), ByteWriter().U32(11001).U32(2).U32(11002).U32(5).U32(0).bytes);

    VarAttribute attribute;
    attribute.m_nSkel = 0x0102;
    attribute.m_Attribs.SetIdx(0);
    // The skeleton number 0x0102 is written as 16 bits, ahead of the attribute words.
    EXPECT_EQ(ChunkBody(StoreVar(&attribute)),
              ByteWriter().U32(11020).U16(0x0102).U32(0x80010200).U32(1).U32(0).bytes);

    VarAnim anim(3, -1);
    // Both fields of VarAnim(3, -1) are stored as 16 bits, so -1 is written as 0xFFFF.
    EXPECT_EQ(ChunkBody(StoreVar(&anim)), ByteWriter().U32(11009).U16(3).U16(0xFFFF).bytes);

    TestResources resources;
    VarResource resource;
    resource.m_hResource = resources.Add("a.tmb");
    // A named resource is its resource class, then the name's length counting the terminator
    // ("a.tmb" is 5 characters plus NUL, so 6), then the bytes. An empty resource is a single
    // zero.
    EXPECT_EQ(ChunkBody(StoreVar(&resource)), ByteWriter().U32(11011).U32(8015).U32(6).Raw({'a', '.', 't', 'm', 'b', 0}).bytes);
    VarResource none;
    EXPECT_EQ(ChunkBody(StoreVar(&none)), ByteWriter().U32(11011).U32(0).bytes);

    VarMessage msg;
    const Bytes guid(16, 0);
    // A default message holds record version 1, a zero 16-bit field, the ID 0xFFFFFFFF, a zero
    // word, 16 zero bytes for the GUID and a zero parameter class ID.
    EXPECT_EQ(ChunkBody(StoreVar(&msg)),
              ByteWriter().U32(11005).U32(1).U16(0).U32(0xFFFFFFFF).U32(0).Raw(guid).U32(0).bytes);
}

TEST(VarArchive, AliasIdsReadAsTheirKindAndAreWrittenBack)
{
    // ID 11013 is read as an Int, and storing the value again writes the Int kind's own ID 11002.
    VarPtr v = LoadVar(Chunk(ByteWriter().U32(11013).U32(42).bytes));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(LogText(*v), "Var Int 42");
    EXPECT_EQ(ChunkBody(StoreVar(v.get())), ByteWriter().U32(11002).U32(42).bytes);
}

TEST(VarArchive, ArrayReadIntoReplacesItsElements)
{
    VarPtr stored(MakeArray({new VarFloat(2.0f)}));
    const Bytes bytes = StoreVar(stored.get());
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, kVarTestVersions));
    u32 id;
    // The class ID is read by hand so that Serialize on an existing array reads only the array's
    // body.
    reader->Serialize(id);
    VarPtr target(MakeArray({new VarInt(1), new VarInt(2), new VarInt(3)}));
    // The three old elements are replaced by the one stored element, not merged with it or
    // appended to.
    target->Serialize(*reader);
    EXPECT_TRUE(reader->Close());
    EXPECT_EQ(LogText(*target), "Var Array (1 Var Float 2.000)");
}

TEST(VarArchive, DestroyedHandleIsStoredAsNull)
{
    VarHandle h;
    h.m_hBT = Handle<BaseTarget>(new VarTestTarget);
    h.m_hBT->Destroy();
    // After Destroy, the store writes a zero where the object would be, and the handle reads null
    // once stored.
    EXPECT_EQ(ChunkBody(StoreVar(&h)), ByteWriter().U32(11008).U32(0).bytes);
    EXPECT_TRUE(h.m_hBT.IsNull());
}

// Messages of old level, animation and animation-project chunks hold their object as a stored
// handle, without a record version; newer chunks hold the versioned form with the GUID.
TEST(VarArchive, MessageFormFollowsTheChunk)
{
    // Each case is a chunk magic and version and whether the message must take the handle form
    // there.
    struct Case
    {
        const char* magic;
        u16 version;
        bool handleForm;
    };
    // Where a magic is listed twice, the cases sit on both sides of its switch: GCXR 122/123, an_e
    // 9/10 and ANIM 82/83. SDXR and GAME appear once.
    const Case cases[] = {
        {"GCXR", 122, true}, {"GCXR", 123, false}, {"SDXR", 122, true}, {"an_e", 9, true},
        {"an_e", 10, false}, {"ANIM", 82, true},   {"ANIM", 83, false}, {"GAME", 1, false},
    };
    Handle<VarTestTarget> object(new VarTestTarget);
    object->m_GUID.Set(7, 7, 7, 7);
    for (const Case& c : cases)
    {
        const u16 versions[] = {c.version, 0};
        // Packs the four characters with the first in the top byte to form the chunk's magic.
        const u32 magic = (u32(u8(c.magic[0])) << 24) | (u32(u8(c.magic[1])) << 16) | (u32(u8(c.magic[2])) << 8) |
                          u32(u8(c.magic[3]));
        VarMessage msg;
        msg.m_nID = 0x20003;
        msg.m_Object.m_hBT = object;
        msg.m_Object.m_GUID = object->m_GUID;
        // The object is written first so that a handle-form message can refer to it, and the
        // reference resolves once the object has been read back ahead of the message.
        const Bytes bytes = WriteArchive(0, magic, versions, [&](Archive& ar) {
            object->Serialize(ar);
            msg.Serialize(ar);
        });
        // Takes the 16 bytes just before the message, which starts at offset 32, and puts 1401 in
        // front to form the stored handle.
        const Bytes identity = ByteWriter().U32(1401).Raw(Bytes(bytes.begin() + 16, bytes.begin() + 32)).bytes;
        // Handle form: no record version, then the 16-bit field, the ID, a zero word, the stored
        // handle and a zero parameter class ID.
        const Bytes handleForm = ByteWriter().U16(0).U32(0x20003).U32(0).Raw(identity).U32(0).bytes;
        // Versioned form: a leading record version 1 and the same fields, with the 16 identity
        // bytes in place of the handle and no 1401.
        const Bytes versioned = ByteWriter().U32(1).U16(0).U32(0x20003).U32(0).Raw(Bytes(identity.begin() + 4, identity.end())).U32(0).bytes;
        EXPECT_EQ(Bytes(bytes.begin() + 32, bytes.end()), c.handleForm ? handleForm : versioned) << c.magic << c.version;

        Handle<VarTestTarget> reread(new VarTestTarget);
        VarMessage back;
        MemoryReader reader(bytes);
        ASSERT_TRUE(reader.Open(0, magic, versions));
        reread->Serialize(*reader);
        back.Serialize(*reader);
        EXPECT_TRUE(reader->Close());
        // Only the handle form resolves to the object read back first; the versioned form leaves
        // the handle null and keeps the GUID instead.
        EXPECT_EQ(back.m_Object.m_hBT.Ptr(), c.handleForm ? reread.Ptr() : nullptr);
        EXPECT_EQ(back.m_Object.m_GUID.IsNull(), c.handleForm);
    }
}

TEST(VarArchive, HeaderlessArchivesHoldTheHandleForm)
{
    VarMessage msg;
    msg.m_nID = 5;
    // With no magic or versions, the message still takes the handle form: there is no record
    // version, and the null object is a single zero word.
    const Bytes bytes = WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { msg.Serialize(ar); });
    EXPECT_EQ(bytes, ByteWriter().U16(0).U32(5).U32(0).U32(0).U32(0).bytes);
}

// Nothing records the size of a stored value: a record that cannot be read in step fails the
// archive with a report, and nothing is read through a missing or wrong value.
TEST(VarArchive, CorruptRecordsFailTheArchive)
{
    // what names the case; report is the dialog text the failure must raise, or null where only
    // the failure itself is checked.
    struct Case
    {
        const char* what;
        Bytes body;
        const char* report;
    };
    // The three count cases check no report. A count of 0x40000000 cannot fit in the chunk, a
    // count with the top bit set is refused, and a count of 3 with one element runs out of bytes.
    const Case cases[] = {
        {"value class ID of no kind", ByteWriter().U32(11000).U32(5).bytes, "Invalid ClassID in Var::SerializeOwned"},
        {"class ID of another family", ByteWriter().U32(1401).U32(5).bytes, "Invalid ClassID in Var::SerializeOwned"},
        {"array element of no kind", ByteWriter().U32(11001).U32(2).U32(11002).U32(1).U32(99).U32(0).bytes,
         "Invalid ClassID in Var::SerializeOwned"},
        {"message parameter of no kind",
         ByteWriter().U32(11005).U32(1).U16(0).U32(1).U32(0).Raw(Bytes(16, 0)).U32(11025).bytes,
         "Invalid ClassID in Var::SerializeOwned"},
        {"message record version", ByteWriter().U32(11005).U32(2).U16(0).U32(1).bytes,
         "Unknown version in VarMessage::Serialize()"},
        {"array count beyond the chunk", ByteWriter().U32(11001).U32(0x40000000).U32(0).bytes, nullptr},
        {"array count with the top bit set", ByteWriter().U32(11001).U32(0x80000000).bytes, nullptr},
        {"array cut short", ByteWriter().U32(11001).U32(3).U32(11002).U32(1).bytes, nullptr},
        {"resource of no resource class", ByteWriter().U32(11011).U32(8000).U32(1).U8(0).bytes,
         "Resource handle of an unknown resource class"},
    };
    for (const Case& c : cases)
    {
        // A fresh recorder for each case, so a report it saw belongs to that case.
        DialogRecorder dialogs;
        EXPECT_EQ(LoadVar(Chunk(c.body)), nullptr) << c.what;
        if (c.report)
        {
            EXPECT_TRUE(dialogs.Saw(c.report)) << c.what;
        }
    }
}

// Values nest through arrays and message parameters as deep as the stored bytes say: the reader
// refuses a nesting no real record has instead of running out of stack.
TEST(VarArchive, NestingBeyondTheLimitFailsTheArchive)
{
    // Builds depth arrays, each holding the next one. The outer class ID comes first, then a count
    // of 1 and a class ID for each further level, and a count of 0 closes the innermost. For depth
    // 3 this gives kArray, 1, kArray, 1, kArray, 0.
    const auto nestedArrays = [](int depth) {
        ByteWriter body;
        body.U32(VarClassID::kArray);
        for (int i = 1; i < depth; ++i)
            body.U32(1).U32(VarClassID::kArray);
        return Chunk(body.U32(0).bytes);
    };
    // Exactly kMaxNesting levels still read.
    EXPECT_NE(LoadVar(nestedArrays(Var::kMaxNesting)), nullptr);

    // One level past the limit and 200000 levels fail in the same way, with the same report.
    for (int depth : {Var::kMaxNesting + 1, 200000})
    {
        DialogRecorder dialogs;
        EXPECT_EQ(LoadVar(nestedArrays(depth)), nullptr) << depth;
        EXPECT_TRUE(dialogs.Saw("Values nested too deeply in Var::SerializeOwned")) << depth;
    }
}
