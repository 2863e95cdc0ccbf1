/*
 * Checks how a Var takes its value from another Var through Evaluate, from message parameters, and
 * through GUID resolution against a scene lookup. The Sources fixture builds one non-default value
 * of every kind, and ConversionTable evaluates a fresh default of each kind from each of them,
 * comparing log texts with kConversions. The GuidResolution fixture installs a TestScenes lookup
 * with two scenes whose objects share one GUID, so the tests can tell from which scene an object
 * was found. Its search counter shows when a cached handle was reused. Other tests cover null
 * sources, float saturation and rounding, array self-copies and message parameters read by index.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "Common/resource/VarResource.h"
#include "Common/object/VarTypes.h"
#include "tests/Common/object/VarTestSupport.h"

namespace
{
// Evaluates target from source for self, with no other party.
void Eval(Var& target, Var* source, Handle<ControlledObject> self = Handle<ControlledObject>())
{
    // The other party is a null handle in every call through Eval, so only self can give the scene
    // in which GUID sources are resolved.
    target.Evaluate(self, Handle<ControlledObject>(), source);
}

// A source value of each kind that differs from the kind's default, evaluated for an object
// placed in a scene that also holds the object the handle and GUID sources name.
struct Sources
{
    // Declared first so it is destroyed last: the resource value in values, declared after it,
    // lets go of its resource before the directory terminates.
    TestResources resources;
    // Installs itself as the scene lookup while the fixture lives and puts the previous lookup
    // back when destroyed.
    TestScenes scenes;
    Handle<VarTestObject> hScene{new VarTestObject};
    Handle<VarTestObject> hSelf{new VarTestObject};
    Handle<VarTestObject> hObject{new VarTestObject};
    std::map<u32, VarPtr> values;

    Sources()
    {
        scenes.MakeScene(hScene.Ptr());
        // hSelf and hObject share hScene, so the GUID source, which names hObject, resolves when
        // evaluated for hSelf.
        scenes.Place(hSelf.Ptr(), hScene.Ptr());
        scenes.Place(hObject.Ptr(), hScene.Ptr());
        // The handle and GUID sources both name hObject, and this is the GUID that kGuidText
        // spells, so both convert to the same logged GUID.
        hObject->m_GUID.Set(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
        for (u32 id : kVarKinds)
            values[id] = MakeVar(id);
        // Two slots with only the first set, which logs as "Var Array (2 Var Int 5, )".
        AsKind<VarArray>(values[VarClassID::kArray]).m_apVars.Resize(2);
        AsKind<VarArray>(values[VarClassID::kArray]).m_apVars[0] = new VarInt(5);
        AsKind<VarInt>(values[VarClassID::kInt]).m_nInt = 7;
        AsKind<VarFloat>(values[VarClassID::kFloat]).m_fFloat = 2.5f;
        AsKind<VarFlags>(values[VarClassID::kFlags]).m_Flags.m_dwFlags = 0x30;
        AsKind<VarMessage>(values[VarClassID::kMessage]).m_nID = 0x10005;
        AsKind<VarVarID>(values[VarClassID::kVarID]).m_nVarID = 12;
        AsKind<VarBool>(values[VarClassID::kBool]).m_bBool = 1;
        AsKind<VarHandle>(values[VarClassID::kHandle]).m_hBT = hObject;
        AsKind<VarAnim>(values[VarClassID::kAnim]) = VarAnim(3, 7);
        AsKind<VarPose>(values[VarClassID::kPose]).m_Pose = Pose(Vector3(1, 2, 3), Quat(0, 0, 1, 0));
        AsKind<VarVector3>(values[VarClassID::kVector3]).m_vValue = Vector3(4, 5, 6);
        AsKind<VarGUID>(values[VarClassID::kGUID]).m_GUID = hObject->m_GUID;
        // With indices 3 and 40 set, the table expects a Flags target to hold 8, which is bit 3
        // alone.
        AsKind<VarAttribute>(values[VarClassID::kAttribute]).m_Attribs.SetIdx(3);
        AsKind<VarAttribute>(values[VarClassID::kAttribute]).m_Attribs.SetIdx(40);
        // m_nSkel is the number the attribute's log text shows, "Var Attribute 9".
        AsKind<VarAttribute>(values[VarClassID::kAttribute]).m_nSkel = 9;
        AsKind<VarVector2>(values[VarClassID::kVector2]).m_vValue = Vector2(8, 9);
        // Added to the tree TestResources created; this name is what the resource value logs.
        AsKind<VarResource>(values[VarClassID::kResource]).m_hResource = resources.Add("intro.tmb");
    }
};

const char* const kGuidText = "01020304-0506-0708-090a-0b0c0d0e0f10";

// What a default value of the target kind holds after evaluation from each source kind; a
// source kind not listed leaves the target at its default.
const std::map<u32, std::map<u32, std::string>> kConversions = {
    {VarClassID::kArray, {{VarClassID::kArray, "Var Array (2 Var Int 5, )"}}},
    {VarClassID::kInt,
     {{VarClassID::kInt, "Var Int 7"}, {VarClassID::kFloat, "Var Int 2"}, {VarClassID::kBool, "Var Int 1"}}},
    {VarClassID::kFloat,
     {{VarClassID::kFloat, "Var Float 2.500"}, {VarClassID::kInt, "Var Float 7.000"}, {VarClassID::kBool, "Var Float 1.000"}}},
    {VarClassID::kFlags, {{VarClassID::kFlags, "Var Flags 48"}, {VarClassID::kAttribute, "Var Flags 8"}}},
    {VarClassID::kMessage, {}},
    {VarClassID::kVarID, {{VarClassID::kVarID, "Var ID 12"}}},
    {VarClassID::kBool,
     {{VarClassID::kBool, "Var Bool true"},
      {VarClassID::kInt, "Var Bool true"},
      {VarClassID::kFloat, "Var Bool true"},
      {VarClassID::kHandle, "Var Bool true"},
      {VarClassID::kGUID, "Var Bool true"},
      {VarClassID::kFlags, "Var Bool true"}}},
    {VarClassID::kHandle, {{VarClassID::kHandle, "Var Handle true"}, {VarClassID::kGUID, "Var Handle true"}}},
    {VarClassID::kAnim, {{VarClassID::kAnim, "Var Anim 3 7"}}},
    {VarClassID::kPose, {{VarClassID::kPose, "Var Pose 1.000 2.000 3.000 0.000 0.000 1.000 0.000"}}},
    {VarClassID::kVector3, {{VarClassID::kVector3, "Var Vector3 4.000 5.000 6.000"}}},
    {VarClassID::kGUID,
     {{VarClassID::kGUID, std::string("Var GUID ") + kGuidText}, {VarClassID::kHandle, std::string("Var GUID ") + kGuidText}}},
    {VarClassID::kAttribute, {{VarClassID::kAttribute, "Var Attribute 9"}}},
    {VarClassID::kVector2, {{VarClassID::kVector2, "Var Vector2 8.000 9.000"}}},
    {VarClassID::kResource, {{VarClassID::kResource, "Var Resource intro.tmb"}}},
};
}

// Runs all 15 by 15 pairs of kinds in kVarKinds, and reports the failing pair by target and source
// ID.
TEST(Var, ConversionTable)
{
    Sources sources;
    for (u32 target : kVarKinds)
    {
        // The text a target keeps when kConversions has no rule for the source.
        const std::string unchanged = LogText(*MakeVar(target));
        for (u32 source : kVarKinds)
        {
            // A fresh target for each source, so one conversion never carries into the next.
            VarPtr v = MakeVar(target);
            // Evaluated for hSelf, so the GUID source can be resolved in hScene.
            Eval(*v, sources.values[source].get(), sources.hSelf);
            // at() throws for a target with no row, so every kind needs an entry in kConversions,
            // even an empty one like kMessage's.
            const auto& rules = kConversions.at(target);
            const auto rule = rules.find(source);
            EXPECT_EQ(LogText(*v), rule == rules.end() ? unchanged : rule->second)
                << "target " << target << " from source " << source;
        }
    }
}

TEST(Var, NoSourceLeavesTheValue)
{
    VarInt v(4);
    Eval(v, nullptr);
    EXPECT_EQ(v.m_nInt, 4);
}

// Worked cases: 2.7 and -2.7 truncate toward zero to 2 and -2; 3e9 is above the s32 range and
// clamps to 0x7FFFFFFF, -3e9 clamps to the minimum; -2147483648.0f is exactly the minimum; NaN is
// expected to give the minimum as well.
TEST(Var, FloatToIntTruncatesAndSaturates)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, s32> cases[] = {
        {2.7f, 2}, {-2.7f, -2}, {3e9f, 0x7FFFFFFF}, {-3e9f, s32(0x80000000)}, {-2147483648.0f, s32(0x80000000)},
        {nan, s32(0x80000000)},
    };
    for (const auto& [f, n] : cases)
    {
        VarInt v;
        VarFloat source(f);
        Eval(v, &source);
        EXPECT_EQ(v.m_nInt, n) << f;
    }
}

// 2^24 + 1 = 16777217 has no float form; 16777216 and 16777218 are equally near, and the tie goes
// to the even mantissa, 16777216.
TEST(Var, IntToFloatRoundsToNearestEven)
{
    VarFloat v;
    VarInt source((1 << 24) + 1);
    Eval(v, &source);
    EXPECT_EQ(v.m_fFloat, 16777216.0f);
}

TEST(Var, BoolEdgeCases)
{
    // Evaluates a fresh VarBool from the source and reports its truth.
    auto truth = [](Var& source) {
        VarBool b;
        Eval(b, &source);
        return b.IsTrue();
    };
    VarFloat nan(std::numeric_limits<float>::quiet_NaN());
    // NaN is expected to count as true.
    EXPECT_TRUE(truth(nan));
    VarHandle nullHandle;
    EXPECT_FALSE(truth(nullHandle));
    VarGUID cachedButNull;
    // A cached target alone does not make a GUID value true, because its GUID is still null.
    cachedButNull.m_hBT = Handle<BaseTarget>(new VarTestTarget);
    EXPECT_FALSE(truth(cachedButNull));
    VarInt zero(0);
    EXPECT_FALSE(truth(zero));
}

TEST(Var, GuidFromNullHandleIsNull)
{
    VarGUID g;
    g.m_GUID.Set(1, 2, 3, 4);
    VarHandle none;
    // Evaluating from a null handle clears both the GUID set to 1, 2, 3, 4 and the cached handle.
    Eval(g, &none);
    EXPECT_TRUE(g.m_GUID.IsNull());
    EXPECT_TRUE(g.m_hBT.IsNull());
}

TEST(VarArray, EvaluationCopiesTheSourceDeeply)
{
    VarPtr one(MakeArray({new VarInt(1)}));
    VarPtr three(MakeArray({new VarInt(7), nullptr, new VarFloat(2.0f)}));
    // The three elements are replaced by one, and that element is a new object, not the source's.
    Eval(*three, one.get());
    VarArray& a = AsKind<VarArray>(three);
    ASSERT_EQ(a.Count(), 1);
    EXPECT_NE(a.Element(0), AsKind<VarArray>(one).Element(0));
    EXPECT_EQ(LogText(*a.Element(0)), "Var Int 1");

    VarArray empty;
    Eval(empty, one.get());
    EXPECT_EQ(LogText(empty), "Var Array (1 Var Int 1)");

    // Self-evaluation must leave the content intact, so the elements cannot be freed before they
    // are copied.
    Eval(a, &a); // from itself
    EXPECT_EQ(LogText(a), "Var Array (1 Var Int 1)");

    // From an array it holds: the copy is made before the element it came from goes.
    VarPtr outer(MakeArray({MakeArray({new VarInt(2)}), new VarInt(3), new VarInt(4)}));
    // The source is element 0 of outer, which this very evaluation replaces.
    Eval(*outer, AsKind<VarArray>(outer).Element(0));
    EXPECT_EQ(LogText(*outer), "Var Array (1 Var Int 2)");
}

// Objects placed in two scenes for the GUID resolution tests.
class GuidResolution : public ::testing::Test
{
protected:
    // hC and hElsewhere carry the same GUID in different scenes, so finding hC proves the search
    // ran in the context's scene.
    GuidResolution()
    {
        scenes.MakeScene(hScene.Ptr());
        scenes.MakeScene(hOtherScene.Ptr());
        scenes.Place(hSelf.Ptr(), hScene.Ptr());
        scenes.Place(hC.Ptr(), hScene.Ptr());
        scenes.Place(hElsewhere.Ptr(), hOtherScene.Ptr());
        hC->m_GUID.Set(0xC, 0xC, 0xC, 0xC);
        hElsewhere->m_GUID = hC->m_GUID;
        hScene->m_GUID.Set(0x5, 0x5, 0x5, 0x5);
    }
    // A GUID value naming guid, with no cached handle yet.
    VarGUID Naming(const VEK_GUID& guid)
    {
        VarGUID g;
        g.m_GUID = guid;
        return g;
    }

    TestScenes scenes;
    Handle<VarTestObject> hScene{new VarTestObject}, hOtherScene{new VarTestObject};
    Handle<VarTestObject> hSelf{new VarTestObject}, hC{new VarTestObject}, hElsewhere{new VarTestObject};
    Handle<VarTestObject> hLoose{new VarTestObject}; // in no scene
};

TEST_F(GuidResolution, FindsTheObjectOfTheGuidInTheContextsScene)
{
    VarGUID g = Naming(hC->m_GUID);
    g.SetImplicit(hSelf);
    EXPECT_EQ(g.m_hBT.Ptr(), hC.Ptr());
    // TestScenes counts each FindObject call; the first resolution needs one.
    EXPECT_EQ(scenes.m_nSearches, 1);
    g.SetImplicit(hSelf); // the cached object is in that scene: no new search
    EXPECT_EQ(g.m_hBT.Ptr(), hC.Ptr());
    EXPECT_EQ(scenes.m_nSearches, 1);

    g.m_hBT = hElsewhere; // cached in another scene: searched again
    g.SetImplicit(hSelf);
    EXPECT_EQ(g.m_hBT.Ptr(), hC.Ptr());
    EXPECT_EQ(scenes.m_nSearches, 2);
}

TEST_F(GuidResolution, TheScenesOwnGuidNamesTheScene)
{
    VarGUID g = Naming(hScene->m_GUID);
    g.SetImplicit(hSelf);
    EXPECT_EQ(g.m_hBT.Ptr(), hScene.Ptr());
    g.SetImplicit(hScene); // a scene is its own scene
    EXPECT_EQ(g.m_hBT.Ptr(), hScene.Ptr());
    // TestScenes::FindObject skips the scene itself, so a count of zero shows the scene was
    // matched by its own GUID without a search.
    EXPECT_EQ(scenes.m_nSearches, 0);
}

TEST_F(GuidResolution, NothingChangesWithoutGuidOrScene)
{
    VarGUID g = Naming(hC->m_GUID);
    g.m_hBT = hElsewhere;
    g.SetImplicit(hLoose); // context in no scene
    g.SetImplicit(Handle<BaseTarget>(new VarTestTarget)); // not a controlled object
    g.SetImplicit(Handle<BaseTarget>());
    // None of the three contexts gives a scene, so the cached hElsewhere stays even though it lies
    // in another scene.
    EXPECT_EQ(g.m_hBT.Ptr(), hElsewhere.Ptr());

    VarGUID none = Naming(VEK_GUID::Null);
    none.SetImplicit(hSelf);
    EXPECT_TRUE(none.m_hBT.IsNull());
    // A null GUID is never searched for.
    EXPECT_EQ(scenes.m_nSearches, 0);
}

TEST_F(GuidResolution, AGuidThatNamesNothingClearsTheCache)
{
    VEK_GUID unknown;
    unknown.Set(9, 9, 9, 9);
    VarGUID g = Naming(unknown);
    g.m_hBT = hElsewhere;
    g.SetImplicit(hSelf);
    // The search ran in hScene and found nothing, so the stale hElsewhere is dropped rather than
    // kept.
    EXPECT_TRUE(g.m_hBT.IsNull());
}

TEST_F(GuidResolution, HandleFromGuidResolvesForSelfElseOther)
{
    VarGUID g = Naming(hC->m_GUID);
    VarHandle h;
    h.Evaluate(hLoose, hSelf, &g); // self is in no scene: nothing found
    EXPECT_TRUE(h.m_hBT.IsNull());
    // With no self, the other party's scene is used, and hC is found in hScene.
    h.Evaluate(Handle<ControlledObject>(), hSelf, &g);
    EXPECT_EQ(h.m_hBT.Ptr(), hC.Ptr());
    EXPECT_EQ(g.m_hBT.Ptr(), hC.Ptr()); // the source's cache is updated
}

TEST_F(GuidResolution, ValuesReadFromAMessageUseItsObjectAsTheOtherParty)
{
    VarGUID* arg = new VarGUID;
    arg->m_GUID = hC->m_GUID;
    // hSelf becomes the message's object; the GUID argument at index 1 is resolved in hSelf's
    // scene even though the reading context has no self.
    VarMessage msg(hSelf, 0x10016, MakeArray({new VarInt(3), arg}), 0, 0.0f);
    EXPECT_EQ(VarHandle(Handle<ControlledObject>(), msg, 1).m_hBT.Ptr(), hC.Ptr());
    // A plain value ignores the context: index 0 reads 3 even for the loose object.
    EXPECT_EQ(VarInt(hLoose, msg, 0).m_nInt, 3);
}

TEST(Var, MessageParametersAreReadByIndexOnlyWhenThereIsSuchAnElement)
{
    const Handle<ControlledObject> none;
    VarMessage noParam;
    VarMessage single(none, 1, new VarInt(8), 0, 0.0f);
    VarMessage args(none, 1, MakeArray({new VarInt(5), nullptr, new VarFloat(2.5f)}), 0, 0.0f);

    EXPECT_EQ(VarInt(none, single).m_nInt, 8);
    EXPECT_EQ(VarInt(none, noParam).m_nInt, 0);
    EXPECT_EQ(VarInt(none, args, 0).m_nInt, 5);
    EXPECT_EQ(VarFloat(none, args, 2).m_fFloat, 2.5f);
    // Index 1 holds a null element, 3 is past the end, and -1 and 0x7FFFFFFF are out of range;
    // each leaves the default 0.
    for (int index : {1, 3, -1, 0x7FFFFFFF})
        EXPECT_EQ(VarInt(none, args, index).m_nInt, 0) << index;
    EXPECT_EQ(VarInt(none, single, 0).m_nInt, 0); // not an array
    // A VarVarID with no parameter keeps its default -1, not 0.
    EXPECT_EQ(VarVarID(none, noParam, 0).m_nVarID, -1);
    EXPECT_EQ(LogText(VarArray(none, args, 2)), "Var Array (0 )"); // an element that is not an array
}

TEST(Var, GuidFromAMessageStartsFromAFreshRuntimeGuid)
{
    VEK_GUID given;
    given.Set(1, 2, 3, 4);
    VarGUID* param = new VarGUID;
    param->m_GUID = given;
    VarMessage msg(Handle<ControlledObject>(), 1, param, 0, 0.0f);

    // Dynamic is a shared runtime GUID; taking a VarGUID from a message is expected to advance its
    // Data1 by one, while the parameter's GUID is what the value ends up holding.
    const VEK_GUID before = VEK_GUID::Dynamic;
    VarGUID fromMessage(Handle<ControlledObject>(), msg);
    EXPECT_EQ(fromMessage.m_GUID, given);
    EXPECT_EQ(VEK_GUID::Dynamic.Data1, before.Data1 + 1);

    VarMessage noParam;
    VarGUID fresh(Handle<ControlledObject>(), noParam);
    // With no parameter the value is expected to hold a GUID whose Data1 is the advanced one,
    // before + 1.
    EXPECT_EQ(fresh.m_GUID.Data1, before.Data1 + 1);
}

TEST(Var, BoolFromSourceForSelfAndOther)
{
    VarInt three(3);
    // A source still converts with no parties: 3 makes the bool true, and a null source leaves it
    // false.
    EXPECT_TRUE(VarBool(Handle<ControlledObject>(), Handle<ControlledObject>(), &three).IsTrue());
    EXPECT_FALSE(VarBool(Handle<ControlledObject>(), Handle<ControlledObject>(), nullptr).IsTrue());
}
