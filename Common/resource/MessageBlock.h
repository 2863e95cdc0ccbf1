#pragma once
// MessageBlock: one timed action of a time-bar line within a section: a start time and a duration
// in seconds of the player's clock. The player keeps one byte of play state per block (0 not
// started, 1 running, 2 finished) and calls Execute with it every update while the section is
// current. GeneralMessageBlock runs a stored message; SpecificMessageBlock (its own header) turns
// the line's code and its parameters into messages.

#include "Common/base/Archive.h"
#include "Common/base/HeapObject.h"
#include "Common/object/Handle.h"
#include "Common/object/Var.h"

class ControlledObject;
class VarMessage;
struct LineSection;

class MessageBlock : public HeapObject
{
public:
    enum : u8
    {
        kSpecific = 0,
        kGeneral = 1,
    };

    // Play states kept by the player.
    enum : u8
    {
        kNotStarted = 0,
        kRunning = 1,
        kFinished = 2,
    };

    MessageBlock() : m_pSection(nullptr), m_fStart(0.0f), m_fDuration(3.0f) {}
    virtual ~MessageBlock() = default;

    // A new block of a stored type (null for an unknown type or when memory runs out).
    static MessageBlock* Create(u8 type);

    virtual u8 GetClassID() const { return 100; }
    // Frees what the block owns.
    virtual void Destroy() {}
    // The object of the block's object line.
    virtual Handle<ControlledObject> FindOwnerObject() const;
    virtual u32 GetSize() const { return sizeof(MessageBlock); }
    // f32 start, f32 duration; false when the data ran out.
    virtual bool Serialize(Archive& ar);
    virtual void Fixup() {}
    virtual float Duration() const { return m_fDuration; }
    // One step of the block at the player's clock time.
    virtual void Execute(float time, u8& state) const;
    // How long before its start the block begins, and how long after its end it still runs.
    virtual float FindBlendInTime() const { return 0.0f; }
    virtual float FindBlendOutTime() const { return 0.0f; }

    void SetParent(LineSection* pSection) { m_pSection = pSection; }

    LineSection* m_pSection; // the parent
    f32 m_fStart;
    f32 m_fDuration;

protected:
    // The value a block keeps after the base record: read into a new value of the kind, written
    // as held (a default value when there is none). False when the archive failed.
    template <class K>
    static bool SerializeValue(Archive& ar, K*& p, u32 classID)
    {
        if (ar.IsLoading())
        {
            delete p;
            p = static_cast<K*>(Var::Create(classID));
            if (!p)
                ar.Fail();
        }
        if (p)
            p->Serialize(ar);
        else if (ar.IsWriting())
            K().Serialize(ar);
        return !ar.IsFailed();
    }
};

// A block that runs a stored message (block type 1): sent in the first update after its start,
// finished in the first update after its end.
class GeneralMessageBlock : public MessageBlock
{
public:
    GeneralMessageBlock() : m_pMessage(nullptr) {}
    ~GeneralMessageBlock() override { Destroy(); }

    u8 GetClassID() const override { return kGeneral; }
    void Destroy() override;
    u32 GetSize() const override;
    bool Serialize(Archive& ar) override;
    void Execute(float time, u8& state) const override;
    VarMessage* GetVar() const { return m_pMessage; }

    VarMessage* m_pMessage; // owned
};
