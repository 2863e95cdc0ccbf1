// The records of components and guards inside the animation project: written and read back, the
// forms of older projects, and the class IDs a project names that no class of the family answers.
// Also what each guard lets through.
#include <gtest/gtest.h>

#include <memory>

#include "Common/actor/Component.h"
#include "Common/actor/ComponentInput.h"
#include "Common/actor/Guard.h"
#include "Common/actor/Interruption.h"
#include "Common/anim/Skeleton.h"
#include "tests/Common/anim/SkeletonTestSupport.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/ProbeComponent.h"

using namespace actorfixture;
using namespace animtest;

namespace componentrecordtest
{
constexpr u32 kNone = 0xFFFFFFFF;

// A component of the given stored class ID (a descriptor of its own, not registered), to show
// what the fix-ups of old projects do per class.
class StoredAs : public Component
{
public:
    explicit StoredAs(u32 dwID) : m_Class{dwID, "StoredAs", "", 0, CLASSOF(Component), nullptr, nullptr, nullptr} {}
    const Class* DynamicClass() const override { return &m_Class; }
    Component* Clone() const override { return nullptr; }

    Class m_Class;
};

// Reads the record bytes into the component at the project version; Exactly when the record was
// read to its end.
ReadResult ReadInto(Component& c, u16 version, const Rec& rec)
{
    return ReadRecord(version, rec, [&](Archive& ar) { c.Serialize(ar); });
}

// Written at the version and read back into a fresh component.
Component* RoundTrip(Component& c, u16 version)
{
    const Bytes chunk = WriteChunk(version, [&](Archive& ar) { c.Serialize(ar); });
    Component* pRead = Component::CreateComponent(c.GetClassID());
    EXPECT_TRUE(Exactly(ReadChunk(version, chunk, [&](Archive& ar) { pRead->Serialize(ar); })));
    return pRead;
}

Attributes Bits(std::initializer_list<u32> bits)
{
    Attributes a;
    for (u32 b : bits)
        a.SetIdx(b);
    return a;
}
} // namespace componentrecordtest

using namespace componentrecordtest;

// The base record and each guard come back through the component's own Serialize; a project
// older than 105 stores no guard.
TEST(ComponentRecord, RecordsComeBack)
{
    auto* attribute = new GuardAttribute;
    attribute->m_Required = Bits({0, 5});
    attribute->m_Excluded = Bits({3, 40});
    auto* subsequent = new GuardSubsequent;
    subsequent->m_Segments = Flags(0x6);
    auto* blend = new GuardBlend;
    blend->m_Mode = Flags8(1);
    for (Guard* pGuard : {static_cast<Guard*>(attribute), static_cast<Guard*>(subsequent), static_cast<Guard*>(blend),
                          static_cast<Guard*>(nullptr)})
    {
        ProbeComponent probe;
        probe.m_Flags = Flags8(0x6);
        probe.m_pGuard = pGuard;
        Component* pRead = RoundTrip(probe, 106);
        EXPECT_EQ(pRead->m_Flags.m_dwFlags, 0x6);
        ASSERT_EQ(pRead->m_pGuard != nullptr, pGuard != nullptr);
        if (pGuard)
        {
            EXPECT_EQ(pRead->m_pGuard->DynamicClass(), pGuard->DynamicClass());
            // The guard's own record, written again, is the same bytes.
            auto bytesOf = [](Guard* g) { return WriteChunk(106, [&](Archive& ar) { Guard::SerializeGuardPtr(ar, g); }); };
            EXPECT_EQ(bytesOf(pRead->m_pGuard), bytesOf(pGuard));
        }
        delete pRead;
        // Cloned, the component has a guard of its own.
        Component* pClone = probe.Clone();
        EXPECT_TRUE(!pGuard || (pClone->m_pGuard && pClone->m_pGuard != pGuard));
        delete pClone;

        Component* pOld = RoundTrip(probe, 104);
        EXPECT_EQ(pOld->m_pGuard, nullptr) << "no guard before 105";
        delete pOld;
    }
    const GuardAttribute fresh;
    EXPECT_TRUE(fresh.m_Required.TestIdx(0));
}

// Hand-made records: the version byte is read and ignored; up to project 41 the flags of the
// later segments and of both kinds of state were implied (the segment bit not for the arc
// cutbacks and the direction modifier); a guard from 105.
TEST(ComponentRecord, OlderProjectsAndTheirFixUps)
{
    const struct
    {
        u32 classID;
        u16 version;
        Rec rec;
        u8 flags;
        u32 guard; // class, 0 none
    } cases[] = {
        {ProbeComponent::kClassID, 41, Rec().U8(7).U8(1), 15, 0},
        {ComponentClassID::kArcCutback, 41, Rec().U8(0).U8(1), 13, 0},
        {ComponentClassID::kArcCutbackArray, 41, Rec().U8(0).U8(1), 13, 0},
        {ComponentClassID::kDirection, 41, Rec().U8(0).U8(0), 12, 0},
        {ProbeComponent::kClassID, 42, Rec().U8(0).U8(1), 1, 0},
        {ProbeComponent::kClassID, 104, Rec().U8(0).U8(3), 3, 0},
        {ProbeComponent::kClassID, 105, Rec().U8(0).U8(3).U32(kNone), 3, 0},
        {ProbeComponent::kClassID, 105, Rec().U8(0).U8(3).U32(13009).U8(9).U32(2), 3, 13009},
        {ProbeComponent::kClassID, 106, Rec().U8(0).U8(2).U32(13010).U8(0).U8(1), 2, 13010},
        {ProbeComponent::kClassID, 106, Rec().U8(0).U8(2).U32(13008).U8(0).U32(0).U32(0), 2, 13008},
    };
    for (const auto& c : cases)
    {
        StoredAs component(c.classID);
        EXPECT_TRUE(Exactly(ReadInto(component, c.version, c.rec))) << c.classID << " " << c.version;
        EXPECT_EQ(component.m_Flags.m_dwFlags, c.flags) << c.classID << " " << c.version;
        EXPECT_EQ(component.m_pGuard ? component.m_pGuard->DynamicClass()->m_dwID : 0u, c.guard);
    }
}

// An ID that names no class of the family, or a class of another family, makes nothing: it is
// reported, and a guard record that cannot be made fails the archive (nothing after it can be
// located).
TEST(ComponentRecord, IDsOfNoneOrAnotherFamilyAreRefused)
{
    for (u32 id : {9051u, 13008u, 14000u, 0u})
    {
        DialogRecorder dialogs;
        EXPECT_EQ(Component::CreateComponent(id), nullptr) << id;
        EXPECT_EQ(DialogRecorder::Texts(), std::vector<std::string>{"Invalid ClassID in Component::CreateComponent"});
    }
    {
        DialogRecorder dialogs;
        EXPECT_EQ(Interruption::CreateInterruption(9001), nullptr);
        EXPECT_EQ(DialogRecorder::Texts(), std::vector<std::string>{"Invalid ClassID in ReAllocPtrArray::Serialize"});
    }
    for (u32 id : {13011u, ProbeComponent::kClassID, 14001u})
    {
        DialogRecorder dialogs;
        ProbeComponent probe;
        const ReadResult r = ReadInto(probe, 106, Rec().U8(0).U8(15).U32(id).U8(0).U32(0).U32(0));
        EXPECT_TRUE(r.failed) << id;
        EXPECT_EQ(probe.m_pGuard, nullptr);
        EXPECT_EQ(DialogRecorder::Texts(), std::vector<std::string>{"Invalid ClassID in Guard::CreateGuard"});
    }
}

// A project that names a component, guard or interruption no class of its family answers fails
// to load, with a report naming the skeleton, where the record lies and the record.
TEST(ComponentRecord, AProjectNamingAnUnknownRecordIsRefused)
{
    const std::string component = "Skeleton::Serialize: skeleton 'Hero' state 0: component 0 (class %u) cannot be "
                                  "read; the project cannot be read past it";
    const std::string interruption = "Skeleton::Serialize: skeleton 'Hero' interruption list 0: interruption 0 (class "
                                     "%u) cannot be read; the project cannot be read past it";
    const struct
    {
        const char* what;
        Knobs knobs;
        const char* invalid;
        const std::string& named;
        u32 classID;
    } rows[] = {
        {"unknown component", {.component = 9051}, "Invalid ClassID in Component::CreateComponent", component, 9051},
        {"guard as component", {.component = 13009}, "Invalid ClassID in Component::CreateComponent", component, 13009},
        {"rule as component", {.component = 14001}, "Invalid ClassID in Component::CreateComponent", component, 14001},
        {"unknown guard",
         {.component = ProbeComponent::kClassID, .componentBody = Rec().U8(0).U8(15).U32(13011)},
         "Invalid ClassID in Guard::CreateGuard",
         component,
         ProbeComponent::kClassID},
        {"component as guard",
         {.component = ProbeComponent::kClassID, .componentBody = Rec().U8(0).U8(15).U32(ProbeComponent::kClassID)},
         "Invalid ClassID in Guard::CreateGuard",
         component,
         ProbeComponent::kClassID},
        {"unknown rule", {.interruption = 14007}, "Invalid ClassID in ReAllocPtrArray::Serialize", interruption, 14007},
        {"guard as rule", {.interruption = 13010}, "Invalid ClassID in ReAllocPtrArray::Serialize", interruption, 13010},
        {"component as rule",
         {.interruption = ProbeComponent::kClassID},
         "Invalid ClassID in ReAllocPtrArray::Serialize",
         interruption,
         ProbeComponent::kClassID},
    };
    for (const auto& row : rows)
    {
        DialogRecorder dialogs;
        SkeletonArray read;
        EXPECT_TRUE(ReadRecord(106, OneHero(106, row.knobs), [&](Archive& ar) { read.Serialize(ar); }).failed)
            << row.what;
        char named[256];
        std::snprintf(named, sizeof named, row.named.c_str(), unsigned(row.classID));
        EXPECT_EQ(DialogRecorder::Texts(), (std::vector<std::string>{row.invalid, named})) << row.what;
    }
    // The same skeleton with a readable rule loads.
    SkeletonArray read;
    const Knobs readable{.interruption = 14003, .interruptionBody = Rec().U16(0).U32(0).U16(1).S16(0)};
    EXPECT_TRUE(Exactly(ReadRecord(106, OneHero(106, readable), [&](Archive& ar) { read.Serialize(ar); })));
    ASSERT_EQ(read.Count(), 1);
    ASSERT_EQ(read[0].m_aInterruptionList.Count(), 1);
    EXPECT_EQ(read[0].m_aInterruptionList[0].m_apInterruption[0]->DynamicClass()->m_dwID, 14003u);
}

// A guard decides whether its component takes part: by the actor's attributes (at least one
// required, none excluded), by the segment (bit n: nesting level n; none at 32 and beyond), by
// whether the target animation has a loaded blend animation.
TEST(ComponentRecord, GuardsLetTheirComponentThrough)
{
    AnimDesc plain;
    AnimDesc blended;
    blended.m_anBlend[1] = 0;
    AnimDesc blendedElsewhere;
    blendedElsewhere.m_anBlend[2] = 40; // no such animation
    ActorSkeletonBuilder b;
    b.AddAnimation(plain);
    b.AddAnimation(blended);
    b.AddAnimation(blendedElsewhere);
    b.AddState(StateDesc(0));
    ASSERT_TRUE(b.Build(0));
    Handle<FixtureActor> actor = MakeActor(0, 0);
    TransListContext tlc;
    tlc.m_hActor = Handle<Actor>(actor.Ptr());
    tlc.m_iSkeleton = 0;
    TransContext tc(&tlc);
    AnimStateContext to;
    ComponentListContext clc(&tc);
    clc.m_pToASC = &to;

    GuardAttribute attribute;
    attribute.m_Required = Bits({2, 7});
    attribute.m_Excluded = Bits({9});
    const struct
    {
        Attributes actor;
        bool bypass;
    } actors[] = {{Bits({2}), false}, {Bits({7, 1}), false}, {Bits({1}), true}, {Bits({2, 9}), true}, {Bits({}), true}};
    for (const auto& a : actors)
    {
        actor->m_Attribs = a.actor;
        EXPECT_EQ(attribute.Bypass(clc), a.bypass);
    }
    GuardAttribute none;
    none.m_Required = Attributes();
    actor->m_Attribs = Bits({0, 1, 2});
    EXPECT_TRUE(none.Bypass(clc)) << "nothing required: always skipped";

    GuardSubsequent subsequent;
    const struct
    {
        u32 mask;
        int level;
        bool bypass;
    } segments[] = {{0, 0, true}, {1, 0, false}, {1, 1, true}, {2, 1, false}, {2, 0, true}, {0xFFFFFFFF, 32, true}};
    for (const auto& s : segments)
    {
        subsequent.m_Segments = Flags(s.mask);
        tc.m_iNestLevel = s.level;
        EXPECT_EQ(subsequent.Bypass(clc), s.bypass) << s.mask << " " << s.level;
    }

    GuardBlend blend;
    const struct
    {
        s16 anim;
        u8 mode;
        bool bypass;
    } blends[] = {{0, 0, false}, {0, 1, true}, {1, 0, true}, {1, 1, false}, {2, 0, false}, {2, 1, true}};
    for (const auto& c : blends)
    {
        to.CreateAC(AnimContext{0.0f, c.anim, Flags16(0)});
        blend.m_Mode = Flags8(c.mode);
        EXPECT_EQ(blend.Bypass(clc), c.bypass) << c.anim << " " << int(c.mode);
    }
    actor->Destroy();
    Skeletons.Free();
}

// The input tests' fields at both sides of their project version gates; each record read to its
// end, and written back at that version unchanged.
TEST(InputComponentRecords, FieldsAtTheirGates)
{
    using namespace componentrecordtest;
    // The base part; from version 105 with no guard.
    auto base = [](u16 v) { return v >= 105 ? Rec().U8(0).U8(15).U32(kNone) : Rec().U8(0).U8(15); };
    {
        ComponentInputButton before, after;
        EXPECT_TRUE(Exactly(ReadInto(before, 36, base(36).U32(1).U32(2).U32(4))));
        EXPECT_EQ(before.m_fWindow, 0.0f);
        EXPECT_TRUE(Exactly(ReadInto(after, 37, base(37).U32(1).U32(2).U32(4).F32(0.5f))));
        EXPECT_EQ(after.m_fWindow, 0.5f);
        EXPECT_EQ(after.m_dwExcludedButtons.m_dwFlags, 4u);
    }
    {
        ComponentVelocity before, after;
        before.m_VelocityFlags = Flags8(6);
        EXPECT_TRUE(Exactly(ReadInto(before, 35, base(35).F32(1.0f).F32(2.0f))));
        EXPECT_EQ(before.m_VelocityFlags.m_dwFlags, 1) << "the source velocity alone";
        EXPECT_TRUE(Exactly(ReadInto(after, 36, base(36).F32(1.0f).F32(2.0f).U8(4))));
        EXPECT_EQ(after.m_VelocityFlags.m_dwFlags, 4);
    }
    {
        ComponentHorizontal before, after;
        EXPECT_TRUE(Exactly(ReadInto(before, 50, base(50).F32(0.1f).F32(0.2f))));
        EXPECT_EQ(before.m_SlopeFlags.m_dwFlags, 2);
        EXPECT_TRUE(Exactly(ReadInto(after, 51, base(51).F32(0.1f).F32(0.2f).U8(1))));
        EXPECT_EQ(after.m_SlopeFlags.m_dwFlags, 1);
    }
    {
        ComponentTurnAngle before, after;
        EXPECT_TRUE(Exactly(ReadInto(before, 138, base(138).F32(0.3f))));
        EXPECT_EQ(before.m_fTurnAngle, 0.3f);
        EXPECT_TRUE(Exactly(ReadInto(after, 139, base(139).U8(1).F32(0.3f))));
        EXPECT_EQ(after.m_TurnFlags.m_dwFlags, 1);
    }
    {
        ComponentAngle before, after;
        EXPECT_TRUE(Exactly(ReadInto(before, 29, base(29).F32(9.0f).F32(0.4f))));
        ASSERT_EQ(before.m_aCones.Count(), 1);
        EXPECT_EQ(before.m_aCones[0].m_fMaxAngle, 0.4f);
        EXPECT_EQ(before.m_aCones[0].m_vAxis.y, 1.0f);
        EXPECT_TRUE(Exactly(ReadInto(
            after, 30, base(30).U32(2).F32(7).F32(7).F32(7).F32(1).F32(0).F32(0).U8(1).F32(0.2f).Zeros(12).F32(0).F32(0).F32(1).U8(0).F32(0.3f))));
        ASSERT_EQ(after.m_aCones.Count(), 2);
        EXPECT_EQ(after.m_aCones[0].m_vAxis.x, 1.0f);
        EXPECT_EQ(after.m_aCones[0].m_ConeFlags.m_dwFlags, 1);
        EXPECT_EQ(after.m_aCones[1].m_fMaxAngle, 0.3f);
        EXPECT_TRUE(ReadInto(after, 30, base(30).U32(1000)).failed) << "a count beyond the record";
    }
    {
        ComponentInputZone zone;
        EXPECT_TRUE(Exactly(ReadInto(zone, 106, Rec().U8(0).U8(15).U32(kNone).U8(2).U8(0xFD).U8(3))));
        EXPECT_EQ(zone.m_MapZone.m_iMap, 2);
        EXPECT_EQ(zone.m_MapZone.m_iZone, -3);
        EXPECT_EQ(zone.m_ZoneFlags.m_dwFlags, 3);
        ComponentLockon lockon;
        EXPECT_TRUE(Exactly(ReadInto(lockon, 106, Rec().U8(0).U8(15).U32(kNone).U8(0x23))));
        EXPECT_EQ(lockon.m_LockonFlags.m_dwFlags, 0x23);
    }
    // Round trips at the newest version and clones keep every field.
    ComponentAngle cones;
    ASSERT_TRUE(cones.m_aCones.Resize(2));
    cones.m_aCones[1].m_fMaxAngle = 0.1f;
    std::unique_ptr<Component> read(RoundTrip(cones, 157));
    std::unique_ptr<Component> copy(cones.Clone());
    for (const Component* p : {read.get(), copy.get()})
    {
        const auto* a = dynamic_cast<const ComponentAngle*>(p);
        ASSERT_TRUE(a);
        ASSERT_EQ(a->m_aCones.Count(), 2);
        EXPECT_EQ(a->m_aCones[1].m_fMaxAngle, 0.1f);
    }
}
