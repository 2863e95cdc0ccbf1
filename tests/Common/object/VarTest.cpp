/*
 * Registers VarTestTarget and VarTestObject under class IDs 1401 and 1402, then checks the basics
 * of Var: which class Var::Create makes for each ID, the default log text of every kind, bounds
 * checks on array elements, deep clones and log formats.
 */
#include <gtest/gtest.h>

#include <map>

#include "Common/object/VarMessage.h"
#include "Common/resource/VarResource.h"
#include "Common/object/VarTypes.h"
#include "tests/Common/object/VarTestSupport.h"

VEK_DEFINE_CLASS(VarTestTarget, BaseTarget, 1401, "value test target")
VEK_DEFINE_CLASS(VarTestObject, ControlledObject, 1402, "value test object")

TEST(Var, CreateMakesTheKindEachIdNames)
{
    // Each ID maps to the class ID of the value Create makes; several IDs make the class of
    // another ID, such as 11013, 11014, 11015 and 11022, which all make 11002.
    const std::map<u32, u32> made = {
        {11001, 11001}, {11002, 11002}, {11003, 11003}, {11004, 11004}, {11005, 11005}, {11006, 11006},
        {11007, 11007}, {11008, 11008}, {11009, 11009}, {11010, 11010}, {11011, 11011}, {11012, 11012}, {11013, 11002},
        {11014, 11002}, {11015, 11002}, {11016, 11001}, {11017, 11001}, {11018, 11003}, {11019, 11019},
        {11020, 11020}, {11021, 11004}, {11022, 11002}, {11023, 11023}, {11024, 11004},
    };
    for (const auto& [id, kind] : made)
    {
        VarPtr v = MakeVar(id);
        ASSERT_NE(v, nullptr) << id;
        EXPECT_EQ(v->DynamicClass()->m_dwID, kind) << id;
        EXPECT_TRUE(v->IsA(CLASSOF(Var)));
    }
    // 0, 11000 and 11025 lie just outside the 11001 to 11024 range, and 1001 is another number;
    // each gives null.
    for (u32 id : {0u, 11000u, 11025u, 1001u})
        EXPECT_EQ(MakeVar(id), nullptr) << id;
    // 11013 makes a VarInt whose value starts at 0.
    EXPECT_EQ(AsKind<VarInt>(MakeVar(11013)).m_nInt, 0);
}

TEST(Var, KindsHoldTheirDefaults)
{
    const std::map<u32, std::string> defaults = {
        {VarClassID::kArray, "Var Array (0 )"},
        {VarClassID::kInt, "Var Int 0"},
        {VarClassID::kFloat, "Var Float 0.000"},
        {VarClassID::kFlags, "Var Flags 0"},
        {VarClassID::kMessage, "Var Message  ID ffffffff"},
        {VarClassID::kVarID, "Var ID -1"},
        {VarClassID::kBool, "Var Bool false"},
        {VarClassID::kHandle, "Var Handle false"},
        {VarClassID::kAnim, "Var Anim 65535 -1"},
        {VarClassID::kPose, "Var Pose 0.000 0.000 0.000 0.000 0.000 0.000 1.000"},
        {VarClassID::kVector3, "Var Vector3 0.000 0.000 0.000"},
        {VarClassID::kGUID, "Var GUID Null GUID"},
        {VarClassID::kAttribute, "Var Attribute 65535"},
        {VarClassID::kVector2, "Var Vector2 0.000 0.000"},
        {VarClassID::kResource, "Var Resource "},
    };
    for (u32 id : kVarKinds)
        EXPECT_EQ(LogText(*MakeVar(id)), defaults.at(id)) << id;
}

TEST(VarArray, ElementAccessChecksTheIndex)
{
    VarPtr a(MakeArray({new VarInt(1), nullptr}));
    const VarArray& array = AsKind<VarArray>(a);
    EXPECT_NE(array.Element(0), nullptr);
    // Index 1 exists but holds null, while 2 and -1 are out of range; all three give null.
    EXPECT_EQ(array.Element(1), nullptr);
    EXPECT_EQ(array.Element(2), nullptr);
    EXPECT_EQ(array.Element(-1), nullptr);
}

TEST(Var, ClonesAreIndependentOfTheOriginal)
{
    Handle<VarTestObject> object(new VarTestObject);
    VarMessage* msg = new VarMessage(object, 0x10005, new VarInt(3), 0, 0.0f);
    VarArray* inner = MakeArray({new VarFloat(1.5f)});
    VarPtr original(MakeArray({new VarInt(5), inner, nullptr, msg}));
    const std::string text = LogText(*original);
    const u32 countBefore = object->m_RefCnt;

    VarPtr copy(original->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(LogText(*copy), text);
    EXPECT_EQ(object->m_RefCnt, countBefore + 2); // the message's cached handle is counted

    // Changing the original's nested float and message parameter must not reach the copy.
    static_cast<VarFloat*>(inner->Element(0))->m_fFloat = 9.0f;
    static_cast<VarInt*>(msg->m_pParam)->m_nInt = 4;
    original.reset();
    EXPECT_EQ(LogText(*copy), text);
    // The original held two counts as well, and freeing it drops exactly those, leaving the copy's
    // two.
    EXPECT_EQ(object->m_RefCnt, countBefore);
}

TEST(Var, LogTexts)
{
    EXPECT_EQ(LogText(VarBool(true)), "Var Bool true");
    EXPECT_EQ(LogText(VarAnim(3, -1)), "Var Anim 3 -1");
    VarPtr a(MakeArray({new VarInt(5), new VarFloat(1.5f)}));
    // An array logs its count, then its elements separated by commas.
    EXPECT_EQ(LogText(*a), "Var Array (2 Var Int 5, Var Float 1.500)");
}
