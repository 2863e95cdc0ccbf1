// The simple conditions: the material classes under the next contact, a scripted condition, the
// rejections noted in the same list evaluation, the contacts' support and links, the recent
// states; and their records at both sides of every gate.
#include <gtest/gtest.h>

#include <memory>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ComponentCondition.h"
#include "Common/effects/MaterialEffect.h"
#include "Common/object/VarTypes.h"
#include "Common/render/Material.h"
#include "tests/Common/actor/ChainTestSupport.h"
#include "tests/Common/anim/AnimTestSupport.h"

namespace conditiontest
{
using namespace fightworld;
using namespace animtest;
using CLC = ComponentListContext;

// The chains run from the idle into the hop.
using Conditions = ChainTest;
const auto Before = ProbeComponent::Doing;

// A material made in memory, loaded, of the effect class.
ResourceHandle NewMaterial(u16 wEffectClass, bool bCollidable = true)
{
    auto* m = new Material;
    m->Initialise();
    m->m_Flags.SetFlags(Resource::Dynamic);
    m->m_iEffectClass = wEffectClass;
    if (!bCollidable)
        m->SetFlags(Material::NOT_COLLIDABLE);
    return ResourceHandle(m);
}

// The material-effect table while it lives: three classes whose class bits are 1, 2 and 4.
class EffectTable
{
public:
    EffectTable()
    {
        auto* table = new MaterialEffect;
        table->m_Flags.SetFlags(Resource::Dynamic);
        EXPECT_TRUE(table->m_aClasses.Allocate(3));
        for (int i = 0; i < 3; ++i)
            table->m_aClasses[i].m_Flags = Flags(1u << i);
        MaterialEffect::sm_hMaterialEffect = ResourceHandle(table);
    }
    ~EffectTable() { MaterialEffect::Cleanup(); }
};

ComponentMaterial* MaterialTest(u32 anyOf, u32 allOf, u32 noneOf)
{
    auto* p = new ComponentMaterial;
    p->m_AnyOf = Flags(anyOf);
    p->m_AllOf = Flags(allOf);
    p->m_NoneOf = Flags(noneOf);
    return p;
}
} // namespace conditiontest

namespace conditiontest
{
// The classes of the next contact's layers that count (loaded, collidable, a class within the
// table) against any-of, all-of and none-of; a contact where none counts, or any-of 0, rejects.
TEST_F(Conditions, TheMaterialsUnderTheNextContact)
{
    EffectTable table;
    ResourceHandle unloaded;
    unloaded.SetHandle(nullptr);
    struct Case
    {
        const char* what;
        std::vector<ResourceHandle> layers;
        u32 anyOf, allOf, noneOf;
        bool passes;
    } cases[] = {
        {"class 1 against any-of 2", {NewMaterial(1)}, 2, 0, 0, true},
        {"class 1 against any-of 1", {NewMaterial(1)}, 1, 0, 0, false},
        {"any-of 0", {NewMaterial(0)}, 0, 0, 0, false},
        {"two layers, both wanted", {NewMaterial(0), NewMaterial(2)}, 1, 5, 0, true},
        {"two layers, one missing from all-of", {NewMaterial(0), NewMaterial(1)}, 1, 5, 0, false},
        {"one layer excluded", {NewMaterial(0), NewMaterial(1)}, 1, 0, 2, false},
        {"a material not loaded counts nowhere", {NewMaterial(0), unloaded}, 1, 0, 0, true},
        {"a class beyond the table counts nowhere", {NewMaterial(7)}, 0xFF, 0, 0, false},
        {"a material rays pass counts nowhere", {NewMaterial(1, false)}, 2, 0, 0, false},
        {"no layers", {}, 0xFF, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* layers = Before([&c](CLC& clc) {
            ActorAnchor* pNext = clc.CalcNAEAnchor(false);
            ASSERT_TRUE(pNext->m_aLayers.Resize(int(c.layers.size())));
            for (size_t i = 0; i < c.layers.size(); ++i)
                pNext->m_aLayers[int(i)].m_hMaterial = c.layers[i];
        });
        EXPECT_EQ(Passes({layers, MaterialTest(c.anyOf, c.allOf, c.noneOf)}), c.passes);
    }
}

// The condition, evaluated for the actor: none passes, a true one passes, a false one rejects.
TEST_F(Conditions, TheMessageTestsItsCondition)
{
    for (const auto& [pCondition, passes] :
         {std::pair<Var*, bool>{nullptr, true}, {new VarBool(true), true}, {new VarBool(false), false}})
    {
        auto* test = new ComponentMessage;
        test->m_pCondition = pCondition;
        EXPECT_EQ(Passes({test}), passes);
    }
}

// The first item whose code was noted earlier in the list decides; without one the mode does.
// The anchor test's note of its class and -2 is 0xFFFE, which the default code -1 does not meet.
TEST_F(Conditions, TheErrorTestReadsTheNotesOfTheList)
{
    const auto error = [](u8 mode, std::vector<std::pair<s32, u8>> items) {
        auto* p = new ComponentError;
        p->m_Mode = Flags8(mode);
        EXPECT_TRUE(p->m_aItems.Resize(int(items.size())));
        for (size_t i = 0; i < items.size(); ++i)
            p->m_aItems[int(i)] = {items[i].first, Flags8(items[i].second)};
        return p;
    };
    const auto noted = [](std::vector<u32> notes) {
        return Before([notes](CLC& clc) {
            for (const u32 n : notes)
                *clc.GetTLC()->m_aiRejections.Append() = n;
        });
    };
    EXPECT_TRUE(Passes({noted({7}), error(0, {{3, 0}, {7, 1}})}));
    EXPECT_FALSE(Passes({noted({7, 3}), error(1, {{3, 0}, {7, 1}})})) << "the first item met decides";
    EXPECT_FALSE(Passes({noted({}), error(0, {{7, 1}})}));
    EXPECT_TRUE(Passes({noted({}), error(1, {{7, 0}})}));

    // An anchor test failing a current contact that stands on something notes 0xFFFE (its class
    // and -2 overlap), which the default code -1 does not meet.
    const auto anchorFails = [] {
        return Before([](CLC& clc) {
            ComponentAnchor anchor;
            anchor.m_Tests = Flags16(ComponentAnchor::TEST_CURRENT | ComponentAnchor::FAIL_SUPPORTED);
            EXPECT_EQ(anchor.Evaluate(clc), EVAL_REJECTED);
            ASSERT_EQ(clc.GetTLC()->m_aiRejections.Count(), 1);
            EXPECT_EQ(clc.GetTLC()->m_aiRejections[0], 0xFFFEu);
        });
    };
    EXPECT_FALSE(Passes({anchorFails(), error(0, {{-1, 1}})}));
    EXPECT_TRUE(Passes({anchorFails(), error(0, {{-1, 0}, {0xFFFE, 1}})}));
}

// TestAnchor by the tests against the tested contact's support and link and whether the two
// contacts move together (both on one object, or neither on one); tests 0 always pass.
TEST(AnchorTest, TheTestsOfOneContact)
{
    using A = ComponentAnchor;
    Handle<Slab> slab = BaseObject::Construct<Slab>();
    ActorAnchor bare(1, 0), unsupported(1, 0), linked(1, 0), other(1, 0), otherLinked(1, 0);
    unsupported.m_Flags = Flags16(ActorAnchor::UNSUPPORTED);
    for (ActorAnchor* p : {&linked, &otherLinked})
    {
        p->m_Flags = Flags16(ActorAnchor::LINKED);
        p->m_hLink = Handle<BaseObject>(slab.Ptr());
    }
    struct Case
    {
        u16 tests;
        const ActorAnchor* tested;
        const ActorAnchor* other;
        EvalResult result;
    } cases[] = {
        {0, &unsupported, &other, A::kPass},
        {A::FAIL_UNSUPPORTED, &unsupported, &other, A::kFail},
        {A::FAIL_UNSUPPORTED, &bare, &other, A::kPass},
        {A::FAIL_SUPPORTED, &bare, &other, A::kFail},
        {A::FAIL_SUPPORTED, nullptr, &other, A::kFail},
        {A::FAIL_LINKED, &linked, &otherLinked, A::kFail},
        {A::FAIL_LINKED, &bare, &other, A::kPass},
        {A::FAIL_UNLINKED, &bare, &other, A::kFail},
        {A::FAIL_MOVES_WITH, &bare, &other, A::kFail},
        {A::FAIL_MOVES_WITH, &linked, &otherLinked, A::kFail},
        {A::FAIL_MOVES_WITH, &linked, &other, A::kPass},
        {A::FAIL_MOVES_APART, &linked, &other, A::kFail},
        {A::FAIL_MOVES_APART, &linked, nullptr, A::kFail},
        {A::FAIL_MOVES_APART, &bare, &other, A::kPass},
    };
    for (const Case& c : cases)
    {
        A test;
        test.m_Tests = Flags16(c.tests);
        EXPECT_EQ(test.TestAnchor(c.other, c.tested), c.result) << c.tests;
    }
}

// The current contact in the evaluation (noted when it fails), the next one after it (a veto of a
// chain that passed every component).
TEST_F(Conditions, TheAnchorTestInAndAfterTheEvaluation)
{
    const auto test = [](u16 tests) {
        auto* p = new ComponentAnchor;
        p->m_Tests = Flags16(tests);
        return p;
    };
    EXPECT_TRUE(Passes({test(0)}));
    EXPECT_FALSE(Passes({test(ComponentAnchor::TEST_CURRENT | ComponentAnchor::FAIL_SUPPORTED)}));
    EXPECT_TRUE(Passes({test(ComponentAnchor::FAIL_SUPPORTED)})) << "nothing is tested without bits 0 and 1";
    const auto nextUnsupported = Before([](CLC& clc) { clc.CalcNAEAnchor(false)->m_Flags.SetFlags(ActorAnchor::UNSUPPORTED); });
    m_chain.m_aSeen.clear();
    EXPECT_FALSE(Passes({nextUnsupported, test(ComponentAnchor::TEST_NEXT | ComponentAnchor::FAIL_UNSUPPORTED)}));
    EXPECT_EQ(m_chain.m_aSeen.size(), 1u) << "the chain passed every component before the veto";
    EXPECT_TRUE(Passes({test(ComponentAnchor::TEST_NEXT | ComponentAnchor::FAIL_UNSUPPORTED)}));
}

// The recent states: the first test whose elements match the latest entries decides; without
// one the mode does. An element of -1 matches anything, bit 4 ignores the mirror mark, and a
// list longer than the ring meets the latest entry again.
TEST_F(Conditions, TheStateHistoryTest)
{
    // Latest first: 1, 2 (mirrored), 0, then five zeros.
    Actor& actor = *m_actor;
    for (s16& entry : actor.m_aiStateHistory)
        entry = 0;
    actor.m_iLatestStateHistory = 1;
    actor.m_aiStateHistory[1] = 1;
    actor.m_aiStateHistory[0] = 2 | Actor::kHistoryMirrored;
    actor.m_aiStateHistory[7] = 0;
    using T = ComponentStateHistory::StateHistoryTest;
    const auto history = [](u8 mode, std::vector<std::pair<u8, std::vector<s16>>> tests) {
        auto* p = new ComponentStateHistory;
        p->m_Mode = Flags8(mode);
        EXPECT_TRUE(p->m_aTests.Resize(int(tests.size())));
        for (size_t i = 0; i < tests.size(); ++i)
        {
            T& t = p->m_aTests[int(i)];
            t.m_TestFlags = Flags8(tests[i].first);
            EXPECT_TRUE(t.m_aiElements.Resize(int(tests[i].second.size())));
            for (size_t k = 0; k < tests[i].second.size(); ++k)
                t.m_aiElements[int(k)] = tests[i].second[k];
        }
        return p;
    };
    const s16 m = Actor::kHistoryMirrored;
    struct Case
    {
        const char* what;
        u8 mode;
        std::vector<std::pair<u8, std::vector<s16>>> tests;
        bool passes;
    } cases[] = {
        {"no tests, default mode", 0, {}, false},
        {"no tests, mode 1", 1, {}, true},
        {"a test without elements", 0, {{1, {}}}, true},
        {"the latest two", 0, {{1, {1, s16(2 | m)}}}, true},
        {"the mirror mark counts", 0, {{1, {1, 2}}}, false},
        {"unless ignored", 0, {{1 | T::IGNORE_MIRROR, {1, 2}}}, true},
        {"-1 matches anything", 0, {{1, {-1, -1, 0}}}, true},
        {"a match rejecting", 1, {{0, {1}}}, false},
        {"the first match decides", 0, {{1, {3}}, {0, {1}}, {1, {1}}}, false},
        {"the ninth element meets the latest again", 0, {{1, {-1, -1, -1, -1, -1, -1, -1, -1, 1}}}, true},
        {"and must match it", 0, {{1, {-1, -1, -1, -1, -1, -1, -1, -1, 0}}}, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Passes({history(c.mode, c.tests)}), c.passes) << c.what;
        if (!c.passes)
        {
            EXPECT_TRUE(m_chain.m_aSeen.empty()) << c.what << ": rejected before any evaluation";
        }
        m_chain.m_aSeen.clear();
    }
}

// Every record at both sides of its gates: the material's exclusions from 44 (none-of stored
// before all-of), the condition from 71, the state history's mode from 69 and its test flag
// forced before 99, the anchor tests from 88 (an older byte b giving b * 4 + 1); the error test
// and the inert event test. Written at a version, each reads back the same.
TEST(ConditionRecords, FieldsAtTheirGates)
{
    const auto base = ComponentBase;
    ComponentMaterial material;
    EXPECT_TRUE(Exactly(ReadRecord(43, base(43).U32(6), [&](Archive& ar) { material.Serialize(ar); })));
    EXPECT_EQ(material.m_AnyOf.m_dwFlags, 6u);
    EXPECT_EQ(material.m_AllOf.m_dwFlags, 0u);
    EXPECT_TRUE(Exactly(ReadRecord(44, base(44).U32(6).U32(8).U32(2), [&](Archive& ar) { material.Serialize(ar); })));
    EXPECT_EQ(material.m_NoneOf.m_dwFlags, 8u);
    EXPECT_EQ(material.m_AllOf.m_dwFlags, 2u);

    ComponentMessage message;
    EXPECT_TRUE(Exactly(ReadRecord(70, base(70), [&](Archive& ar) { message.Serialize(ar); })));
    EXPECT_EQ(message.m_pCondition, nullptr);
    message.m_pCondition = new VarBool(true);
    const Bytes written = WriteChunk(71, [&](Archive& ar) { message.Serialize(ar); });
    ComponentMessage read;
    EXPECT_TRUE(Exactly(ReadChunk(71, written, [&](Archive& ar) { read.Serialize(ar); })));
    ASSERT_NE(read.m_pCondition, nullptr);
    EXPECT_TRUE(static_cast<VarBool*>(read.m_pCondition)->IsTrue());
    std::unique_ptr<Component> clone(message.Clone());
    EXPECT_NE(static_cast<ComponentMessage&>(*clone).m_pCondition, message.m_pCondition);

    ComponentAnchor anchor;
    EXPECT_TRUE(Exactly(ReadRecord(87, base(87).U8(0), [&](Archive& ar) { anchor.Serialize(ar); })));
    EXPECT_EQ(anchor.m_Tests.m_dwFlags, 1) << "evaluated against the current contact, no conditions";
    EXPECT_TRUE(Exactly(ReadRecord(87, base(87).U8(3), [&](Archive& ar) { anchor.Serialize(ar); })));
    EXPECT_EQ(anchor.m_Tests.m_dwFlags, 13);
    EXPECT_TRUE(Exactly(ReadRecord(88, base(88).U16(0x1A2), [&](Archive& ar) { anchor.Serialize(ar); })));
    EXPECT_EQ(anchor.m_Tests.m_dwFlags, 0x1A2);

    const Rec tests = Rec().U32(1).U8(0x10).U32(2).S16(-1).S16(3);
    ComponentStateHistory before, after;
    EXPECT_TRUE(Exactly(ReadRecord(68, base(68).Append(tests), [&](Archive& ar) { before.Serialize(ar); })));
    EXPECT_EQ(before.m_Mode.m_dwFlags, 0);
    ASSERT_EQ(before.m_aTests.Count(), 1);
    EXPECT_EQ(before.m_aTests[0].m_TestFlags.m_dwFlags, 0x11) << "accepting on a match before 99";
    ASSERT_EQ(before.m_aTests[0].m_aiElements.Count(), 2);
    EXPECT_EQ(before.m_aTests[0].m_aiElements[1], 3);
    EXPECT_TRUE(Exactly(ReadRecord(99, base(99).U8(1).Append(tests), [&](Archive& ar) { after.Serialize(ar); })));
    EXPECT_EQ(after.m_Mode.m_dwFlags, 1);
    EXPECT_EQ(after.m_aTests[0].m_TestFlags.m_dwFlags, 0x10);

    const Rec items = base(106).U8(0).U32(2).U32(7).U8(1).U32(0xFFFFFFFF).U8(0);
    ComponentError error;
    EXPECT_TRUE(Exactly(ReadRecord(106, items, [&](Archive& ar) { error.Serialize(ar); })));
    ASSERT_EQ(error.m_aItems.Count(), 2);
    EXPECT_EQ(error.m_aItems[1].m_iCode, -1);
    EXPECT_EQ(WriteChunk(106, [&](Archive& ar) { error.Serialize(ar); }), ChunkOf(106, items.bytes()));

    ComponentEvent event;
    EXPECT_TRUE(Exactly(ReadRecord(106, base(106), [&](Archive& ar) { event.Serialize(ar); })));

    // Written at each version, read back alike.
    ComponentMaterial m2;
    m2.m_AnyOf = Flags(3);
    m2.m_AllOf = Flags(1);
    m2.m_NoneOf = Flags(4);
    for (const u16 v : {u16(43), u16(106)})
    {
        ComponentMaterial back;
        EXPECT_TRUE(Exactly(ReadChunk(v, WriteChunk(v, [&](Archive& ar) { m2.Serialize(ar); }), [&](Archive& ar) { back.Serialize(ar); })));
        EXPECT_EQ(back.m_AnyOf.m_dwFlags, 3u);
        EXPECT_EQ(back.m_NoneOf.m_dwFlags, v >= 44 ? 4u : 0u);
    }
    ComponentAnchor a2;
    a2.m_Tests = Flags16(0x29);
    for (const u16 v : {u16(87), u16(106)})
    {
        ComponentAnchor back;
        EXPECT_TRUE(Exactly(ReadChunk(v, WriteChunk(v, [&](Archive& ar) { a2.Serialize(ar); }), [&](Archive& ar) { back.Serialize(ar); })));
        EXPECT_EQ(back.m_Tests.m_dwFlags, 0x29);
    }
}
} // namespace conditiontest
