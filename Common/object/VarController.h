#pragma once
// VarController: an object's table of numbered script variables, each a typed value the
// controller owns. Which variables an object has, and their kinds and starting values, come from
// the level; all access goes through the variable messages (group 0x0002) sent to the object.
// Every variable message is consumed, also when the variable is missing or of another kind.

#include <string>

#include "Common/base/Array.h"
#include "Common/object/BaseController.h"

class VarController : public BaseController
{
    VEK_DECLARE_CLASS(VarController)

    enum : u32
    {
        MSG_GET = 0x20001,            // answer: a copy of the variable
        MSG_SET = 0x20002,            // [id, value]: the variable takes the value by its own kind
        MSG_GET_ELEMENT = 0x20003,    // [id, i]: a copy of element i of an array variable
        MSG_SET_ELEMENT = 0x20004,    // [id, i, value]
        MSG_HAS = 0x20005,            // answer: whether the variable exists
        MSG_ARRAY_ELEMENT = 0x20006,  // [array, i]: a copy of element i (no variable)
        MSG_FLAGS_SET = 0x20007,      // [id, mask]: word | mask
        MSG_FLAGS_CLEAR = 0x20008,    // word & ~mask
        MSG_FLAGS_TOGGLE = 0x20009,   // word ^ mask
        MSG_FLAGS_SWITCH = 0x2000A,   // [id, mask, on]
        MSG_FLAGS_TEST = 0x2000B,     // answer: word & mask
        MSG_FLAGS_ASSIGN = 0x2000C,   // word = mask
        MSG_COUNT = 0x2000D,          // answer: the element count of an array variable (0 missing)
    };

    // One variable: its ID (-1 in a slot not filled) and its value (owned; null for none).
    struct VarPair
    {
        s16 m_nID = -1;
        Var* m_pVar = nullptr;

        // u16 ID, then the value as class ID and its own form.
        void Serialize(Archive& ar);
    };

    VarController() = default;
    ~VarController() override;

    // Only the table: u32 count, then the pairs. The holder stores the class ID and attaches the
    // controller before the table is read. A float variable read as no number fails the read,
    // naming the variable and the owner, as does a life or oxygen infinite over an infinite
    // maximum (their ratio is no number): the gauges, damage and the scripts' comparisons take the
    // values as numbers.
    void Serialize(Archive& ar) override;
    // Brings variable 15 of older levels to the present shape (levels before 123 and 132).
    void Fixup(Archive& ar) override;
    // Deletes the values (last first) and frees the table, then leaves the owner.
    void Destroy() override;
    // Attaches to newOwner a new variable controller with copies of every value.
    void Clone(Handle<ControlledObject> newOwner) override;
    bool MessageProc(const VarMessage& msg, Var*& result) override;

    // Attaches the controller to owner at the class default priority.
    void Init(Handle<ControlledObject> owner);
    // The value of variable id (the first pair with the ID), or null when it is missing.
    Var* Find(int id) const;

    OneAllocArray<VarPair> m_aVars;

private:
    void DeleteVars();
    // Fails the read at the first float variable that is not a number, or a value and its
    // maximum that are both infinite.
    void CheckNumbers(Archive& ar) const;
    static void RefuseNumbers(Archive& ar, std::string reason);
    // The flag messages (0x20007-0x2000C) on the flag word of a VarFlags variable.
    void FlagMessage(u32 id, Var* var, const VarMessage& msg, Var*& result);
    // The array messages (0x20003, 0x20004, 0x2000D) on an array variable.
    void ArrayMessage(u32 id, Var* var, const VarMessage& msg, Var*& result);
};
