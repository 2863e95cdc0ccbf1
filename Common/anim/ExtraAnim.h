#pragma once
// Extra-animation programs as data: each skeleton owns short programs of instructions that give
// an actor secondary animation (idle gestures, fidgets) while it stays in a state. An instruction
// is made by class ID (15000-15006) and reads its own record; the project's version gates the
// sleep fields. Each instruction runs itself for one thread of the actor's extra-animation
// processor (EAProcessor.h), keeping per-thread state in instance data of its own.

#include "Common/anim/OverlayAnimController.h"
#include "Common/base/Array.h"
#include "Common/base/Attributes.h"
#include "Common/base/Flags.h"
#include "Common/math/Random.h"
#include "Common/object/BaseCommon.h"
#include "Common/object/BaseController.h"
#include "Common/object/OneAllocPtrArray.h"

class BaseObject;
class EAContext;
class EAThread;
class Var;

// The value as a truth for the object; no value is false.
bool EvaluateVar(Var* pVar, Handle<BaseObject> hObject);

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

    // The state one thread keeps for an instruction that needs one, made on its first run.
    class EAII
    {
    public:
        virtual ~EAII() = default;
        // The class ID of the instruction the data belongs to.
        virtual u32 GetClassID() const = 0;
        // The data's record in the actor's detailed state.
        virtual void Serialize(Archive&) {}
        // The thread ends: lets go of what the data started.
        virtual void Terminate() {}
        // Once per frame before the thread's instructions run.
        virtual void Animate(f32) {}

        // New data of the instruction class; null (reported) for a class that keeps none.
        static EAII* Create(u32 dwClassID);
    };

    // Runs the instruction once for the thread. fTime is the frame's time the thread has left,
    // pData the thread's data slot of this instruction. True: the thread goes on with its next
    // instruction in this frame; false: it rests until the next frame.
    virtual bool Execute(f32&, EAII*&, EAThread&, const EAContext&) const { return false; }
    u32 GetClassID() const { return DynamicClass()->m_dwID; }

protected:
    // The thread's data of this instruction, made when the slot is empty; null when it cannot be.
    EAII* Data(EAII*& pData) const;
    // Moves the thread on to the next instruction.
    static void Next(EAThread& thread);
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
    bool Execute(f32& fTime, EAII*& pData, EAThread& thread, const EAContext& ctx) const override;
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
    // Requests the overlay of the last attribute choice the actor's attributes satisfy; the
    // started controller, or null when no choice fits or the actor refuses.
    Handle<OverlayAnimController> Play(const EAContext& ctx) const;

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

    // A thread's overlays: the one waited for and those started without waiting.
    class EAIIAnim : public EAII
    {
    public:
        u32 GetClassID() const override;
        void Serialize(Archive& ar) override;
        // Fades every overlay still running with its own blend-out time and forgets them.
        void Terminate() override;
        // Forgets the started overlays that have ended.
        void Animate(f32 dt) override;

        Handle<OverlayAnimController> m_hCurrent; // null: not waiting
        ReAllocArray<Handle<OverlayAnimController>> m_ahStarted;
        s32 m_nIndex = 0; // the last selection
    };

    bool Execute(f32& fTime, EAII*& pData, EAThread& thread, const EAContext& ctx) const override;
    // The candidate to play by the selection mode, nIndex the last selection; -1 for none.
    s32 Select(s32& nIndex) const;

    // The draws of every anim instruction's random selections.
    static RandomNumberGenerator sm_Random;

    Flags8 m_Flags{0};
    OneAllocArray<EAAnim> m_aAnims;
};

class EAIGoto : public CopyableEAI<EAIGoto>
{
    VEK_DECLARE_CLASS(EAIGoto)
    void Serialize(Archive& ar) override;
    bool Execute(f32& fTime, EAII*& pData, EAThread& thread, const EAContext& ctx) const override;

    u32 m_nTarget = 0; // instruction index
};

class EAISleep : public CopyableEAI<EAISleep>
{
    VEK_DECLARE_CLASS(EAISleep)
    void Serialize(Archive& ar) override;

    static constexpr u16 kModeVersion = 113; // projects from this version store mode and duration B

    class EAIISleep : public EAII
    {
    public:
        u32 GetClassID() const override;
        void Serialize(Archive& ar) override;

        f32 m_fRemaining = -1.0f; // seconds; negative: no sleep in progress
    };

    // Sleeps out a duration chosen by the mode, across frames; the rest of the frame in which it
    // ends goes to the next instructions.
    bool Execute(f32& fTime, EAII*& pData, EAThread& thread, const EAContext& ctx) const override;
    // A new duration by the mode.
    f32 ChooseDuration() const;

    // The draws of every sleep's random durations.
    static RandomNumberGenerator sm_Random;

    Flags8 m_Flags{0}; // bits 0-3 duration mode
    f32 m_fDurationA = 1.0f;
    f32 m_fDurationB = 1.0f;
};

class EAIPause : public CopyableEAI<EAIPause>
{
    VEK_DECLARE_CLASS(EAIPause)
    // The thread rests here until it is ended.
    bool Execute(f32&, EAII*&, EAThread&, const EAContext&) const override { return false; }
};

class EAILoop : public CopyableEAI<EAILoop>
{
    VEK_DECLARE_CLASS(EAILoop)
    void Serialize(Archive& ar) override;

    class EAIILoop : public EAII
    {
    public:
        u32 GetClassID() const override;
        void Serialize(Archive& ar) override;

        s32 m_nCounter = -1; // jumps left; negative: loop not in progress
    };

    // Jumps to the target m_nCount times, then goes on (and starts afresh next time).
    bool Execute(f32& fTime, EAII*& pData, EAThread& thread, const EAContext& ctx) const override;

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
    // Jumps to the target when the condition holds for the actor.
    bool Execute(f32& fTime, EAII*& pData, EAThread& thread, const EAContext& ctx) const override;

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
