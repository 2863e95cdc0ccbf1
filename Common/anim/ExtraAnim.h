#pragma once
// Extra-animation programs as data: each skeleton owns short programs of instructions that give
// an actor secondary animation (idle gestures, fidgets) while it stays in a state. An instruction
// is made by class ID (15000-15006) and reads its own record; the project's version gates the
// sleep fields. Running a program on an actor is the actor's extra-animation processor's work.

#include "Common/base/Array.h"
#include "Common/base/Attributes.h"
#include "Common/base/Flags.h"
#include "Common/object/BaseCommon.h"
#include "Common/object/OneAllocPtrArray.h"

class Var;

class EAI : public BaseDataChunk
{
    VEK_DECLARE_ABSTRACT_CLASS(EAI)

    // The maker of a stored program: a new instruction of a registered instruction class, or null
    // after the report "Invalid ClassID in ReAllocPtrArray::Serialize".
    static EAI* CreateStored(u32 dwClassID);

    // The record's version byte (0) and the instruction's fields.
    void Serialize(Archive& ar) override;
    // An independent copy of the same class with the same settings.
    virtual EAI* Clone() const = 0;
};

// An instruction whose copy is its plain copy.
template <class X>
class CopyableEAI : public EAI
{
public:
    EAI* Clone() const override { return new X(static_cast<const X&>(*this)); }
};

class EAINoOp : public CopyableEAI<EAINoOp>
{
    VEK_DECLARE_CLASS(EAINoOp)
};

// One candidate of an anim instruction.
struct EAAnim
{
    enum : u8
    {
        Mirror = 0x1,
        MirrorAbsolute = 0x2, // the mirror bit is not relative to the actor's mirror state
        Additive = 0x4,
    };

    struct EAAttribAnim
    {
        EAAttribAnim() { m_RequiredAttribs.SetIdx(0); }
        Attributes m_RequiredAttribs;
        s32 m_nAnim = -1;
    };

    // Flags, blend-in, blend-out, weight, speed, priority, then the attribute choices.
    void Serialize(Archive& ar);
    // Copies another candidate into this empty one; false when memory is short.
    bool CopyFrom(const EAAnim& other);

    Flags8 m_Flags{0};
    u16 m_nPriority = 0; // overlay priority bits
    f32 m_fBlendInTime = 0.1f;
    f32 m_fBlendOutTime = 0.1f;
    f32 m_fWeight = 1.0f;
    f32 m_fSpeed = 1.0f;
    OneAllocArray<EAAttribAnim> m_aAttribAnims;
};

class EAIAnim : public EAI
{
    VEK_DECLARE_CLASS(EAIAnim)
    void Serialize(Archive& ar) override;
    EAI* Clone() const override;

    enum : u8
    {
        SelectionMask = 0x0F,
        WaitForOverlay = 0x10,
    };

    Flags8 m_Flags{0};
    OneAllocArray<EAAnim> m_aAnims;
};

class EAIGoto : public CopyableEAI<EAIGoto>
{
    VEK_DECLARE_CLASS(EAIGoto)
    void Serialize(Archive& ar) override;

    u32 m_nTarget = 0; // instruction index
};

class EAISleep : public CopyableEAI<EAISleep>
{
    VEK_DECLARE_CLASS(EAISleep)
    void Serialize(Archive& ar) override;

    static constexpr u16 kModeVersion = 113; // projects from this version store mode and duration B

    Flags8 m_Flags{0}; // bits 0-3 duration mode
    f32 m_fDurationA = 1.0f;
    f32 m_fDurationB = 1.0f;
};

class EAIPause : public CopyableEAI<EAIPause>
{
    VEK_DECLARE_CLASS(EAIPause)
};

class EAILoop : public CopyableEAI<EAILoop>
{
    VEK_DECLARE_CLASS(EAILoop)
    void Serialize(Archive& ar) override;

    s32 m_nCount = 2; // jumps back
    u32 m_nTarget = 0;
};

class EAIBranch : public EAI
{
    VEK_DECLARE_CLASS(EAIBranch)
    EAIBranch() = default;
    ~EAIBranch() override;
    EAIBranch(const EAIBranch&) = delete;
    EAIBranch& operator=(const EAIBranch&) = delete;
    void Serialize(Archive& ar) override;
    EAI* Clone() const override;

    u32 m_nTarget = 0;
    Var* m_pCondition = nullptr; // owned; null: none
};

class EAProgram
{
public:
    static constexpr u8 kDefaultPriority = 5;

    // The name (not kept), the priority and the instructions. An instruction class that cannot be
    // made leaves the rest unreadable: reported and the archive fails; the instructions read so
    // far stay until the owner frees them after the chunk ends.
    void Serialize(Archive& ar);

    OneAllocPtrArray<EAI> m_apInstructions; // an entry may be empty
    u8 m_nPriority = kDefaultPriority;      // orders an actor's threads, ascending
};
