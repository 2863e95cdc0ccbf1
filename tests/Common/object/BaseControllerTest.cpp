/*
 * Tests BaseController through the ObjectTest fixture. It covers the factory's refusals, the
 * report for construction outside the factory and default priorities by class. It also covers
 * SetOwner without an owner, Destroy with and without an owner, and the base record's bytes.
 * TakeReports drains the recorded texts after each step, so each check sees only what the
 * preceding call reported. The k constants are classes built by TestClass under BaseController.
 * Assigning one to a probe's m_pClass selects the default priority that SetOwner applies.
 */
#include <gtest/gtest.h>

#include "tests/Common/object/ObjectTestSupport.h"

namespace
{
constexpr Class kPACLookAt = TestClass(CLASS_PAC_LOOK_AT, "PACLookAt", CLASSOF(BaseController));
constexpr Class kPACTorsoTwist = TestClass(CLASS_PAC_TORSO_TWIST, "PACTorsoTwist", CLASSOF(BaseController));
constexpr Class kPACPointAt = TestClass(CLASS_PAC_POINT_AT, "PACPointAt", CLASSOF(BaseController));
constexpr Class kAdditive = TestClass(CLASS_ADDITIVE_ANIM_CONTROLLER, "AdditiveAnimController", CLASSOF(BaseController));
constexpr Class kPlayerLockon = TestClass(CLASS_PLAYER_LOCKON_CONTROLLER, "PlayerLockonController", CLASSOF(BaseController));
constexpr Class kScript = TestClass(CLASS_SCRIPT_CONTROLLER, "ScriptController", CLASSOF(BaseController));
constexpr Class kPlayer = TestClass(CLASS_PLAYER_CONTROLLER, "PlayerController", CLASSOF(BaseController));

using ControllerTest = ObjectTest;
}

// Every ID without a class built yet, in the family or not, is refused with the report.
TEST_F(ControllerTest, FactoryRefusesWhatItCannotMake)
{
    // The object model's own controllers (scripts, relays, variables, time bars, old interactions) are
    // the ones it can make.
    for (u32 id = 1990; id <= 2050; ++id)
    {
        // These five IDs are skipped because the factory can make them; every other ID in 1990 to
        // 2050 gives a null handle and one report.
        if (id == CLASS_SCRIPT_CONTROLLER || id == CLASS_MESSAGE_CONTROLLER || id == CLASS_VAR_CONTROLLER ||
            id == CLASS_TIME_BAR_CONTROLLER || id == CLASS_LEGACY_INTERACTION_CONTROLLER)
            continue;
        EXPECT_TRUE(BaseController::Create(id).IsNull()) << id;
        EXPECT_EQ(TakeReports(), Lines{"Unknown Controller classID"}) << id;
    }
    // A refusal leaves the creation guard closed.
    Handle<Probe> stray(new Probe);
    // Direct construction right after a refusal is still reported, showing that the refusal did
    // not leave construction allowed.
    EXPECT_EQ(TakeReports(), Lines{"BaseController created by foul means"});
}

TEST_F(ControllerTest, ConstructionOutsideTheFactoryIsReportedButComplete)
{
    // Construct permits the construction, so nothing is reported.
    Handle<Probe> made = BaseController::Construct<Probe>();
    EXPECT_TRUE(TakeReports().empty());
    Handle<Probe> stray(new Probe);
    EXPECT_EQ(TakeReports(), Lines{"BaseController created by foul means"});
    for (Probe* p : {made.Ptr(), stray.Ptr()})
    {
        // Both paths leave the same initial fields, including a reference count of 2 while one
        // handle is held.
        EXPECT_EQ(p->m_dwFlags, 0x30000000u);
        EXPECT_EQ(p->m_Priority, 0u);
        EXPECT_TRUE(p->m_hOwner.IsNull());
        EXPECT_TRUE(p->m_hNext.IsNull());
        EXPECT_EQ(p->m_RefCnt, 2u);
    }
    // Each construction gets its own GUID.
    EXPECT_FALSE(made->m_GUID == stray->m_GUID);
}

TEST_F(ControllerTest, DefaultPriorityByClass)
{
    const struct
    {
        const Class* cls;
        u32 priority;
    } cases[] = {
        {&kPACTorsoTwist, 0x40000}, {&kPACLookAt, 0x40000}, {&kPACPointAt, 0x40000}, {&kAdditive, 0x30000},
        {&kPlayerLockon, 0x20000},  {&kScript, 0x10000},    {&kPlayer, 0x10000},     {CLASSOF(Probe), 0x10000},
    };
    Subject* object = MakeSubject();
    for (const auto& c : cases)
    {
        Handle<Probe> probe = MakeProbe(c.cls->m_pszName);
        probe->m_pClass = c.cls;
        // kDefaultPriority asks SetOwner to choose by class: 0x40000 for the three PAC classes,
        // 0x30000 for the additive one, 0x20000 for lockon and 0x10000 for the rest.
        probe->SetOwner(Handle<ControlledObject>(object), BaseController::kDefaultPriority);
        EXPECT_EQ(probe->m_Priority, c.priority) << c.cls->m_pszName;
        EXPECT_EQ(probe->GetOwner().Ptr(), object);
    }
    // An explicit priority is kept as given.
    EXPECT_EQ(Attach(object, "zero", 0)->m_Priority, 0u);
    // The priority is 32 bits wide: all ones from a wider caller's -1 still means the default.
    unsigned long allOnes = 0;
    // Decrementing 0 wraps to all ones at whatever width unsigned long has; narrowed to 32 bits it
    // is still all ones, so the default priority is applied.
    --allOnes;
    Handle<Probe> wide = MakeProbe("wide");
    wide->SetOwner(Handle<ControlledObject>(object), allOnes);
    EXPECT_EQ(wide->m_Priority, u32(BaseController::PRIORITY_COMMON));
}

TEST_F(ControllerTest, SetOwnerWithoutOwnerReportsAndDoesNothing)
{
    Handle<Probe> probe = MakeProbe("p");
    // With a null owner, the failed check is reported and both priority and owner stay untouched.
    probe->SetOwner(Handle<ControlledObject>(), 7);
    EXPECT_EQ(TakeReports(), Lines{"owner.IsValid()"});
    EXPECT_EQ(probe->m_Priority, 0u);
    EXPECT_TRUE(probe->GetOwner().IsNull());
}

TEST_F(ControllerTest, DestroyOfAnUnattachedControllerOnlyMarksIt)
{
    Handle<Probe> probe = MakeProbe("p");
    probe->Destroy();
    EXPECT_EQ(probe->m_RefCnt, 3u);
    EXPECT_TRUE(probe->GetOwner().IsNull());
}

TEST_F(ControllerTest, DestroyLeavesTheOwnersChain)
{
    Subject* object = MakeSubject();
    // After a's Destroy the owner's chain holds only b, and a's owner and next links are cleared.
    Handle<Probe> a = Attach(object, "a", 2);
    Handle<Probe> b = Attach(object, "b", 1);
    a->Destroy();
    EXPECT_EQ(Chain(object), Lines{"b"});
    EXPECT_TRUE(a->GetOwner().IsNull());
    EXPECT_TRUE(a->GetNext().IsNull());
    EXPECT_TRUE(a->IsDestroyed());
}

// The base record: u32 class ID, the GUID, u32 flags, u32 priority.
TEST_F(ControllerTest, BaseRecordRoundTrip)
{
    Handle<Probe> original = MakeProbe("p");
    original->m_dwFlags = 0x12345678;
    original->m_Priority = 0x40001;
    // A headerless archive with no version list holds only the record: 4 + 16 + 4 + 4 = 28 bytes.
    const Bytes bytes = WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { original->Serialize(ar); });
    ASSERT_EQ(bytes.size(), 28u);
    // The first two bytes, read little-endian, give the probe's class ID, 2999.
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 2999);
    // Bytes 20 to 27 are the flags 0x12345678 and the priority 0x40001, both little-endian.
    EXPECT_EQ(Bytes(bytes.begin() + 20, bytes.end()), (Bytes{0x78, 0x56, 0x34, 0x12, 0x01, 0x00, 0x04, 0x00}));

    Handle<Probe> copy = MakeProbe("q");
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(Archive::Headerless, 0, nullptr));
    // Reading into a different probe restores the flags, the priority and the GUID.
    copy->Serialize(*reader);
    reader->Close();
    EXPECT_EQ(copy->m_dwFlags, 0x12345678u);
    EXPECT_EQ(copy->m_Priority, 0x40001u);
    EXPECT_TRUE(copy->m_GUID == original->m_GUID);
}
