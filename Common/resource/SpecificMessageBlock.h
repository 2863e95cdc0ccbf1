#pragma once
// SpecificMessageBlock: the time-bar block that stores a parameter array instead of a finished
// message (block type 0). The message code belongs to its line (SpecificMessageLine), so every
// block of a line does the same kind of thing with its own parameters. When the block starts it
// translates code and parameters into one or more messages to the line's object (actor, camera,
// animated objects, entities, AI orders, object groups); a few codes act on a controller of the
// object directly. Codes of the time-bar group (0xA0001 to 0xA002E) are translated; any other
// code is passed through with a copy of the whole parameter array.

#include "Common/resource/MessageBlock.h"

class Var;
class VarArray;

class SpecificMessageBlock : public MessageBlock
{
public:
    SpecificMessageBlock() : m_pParams(nullptr) {}
    ~SpecificMessageBlock() override { Destroy(); }

    u8 GetClassID() const override { return kSpecific; }
    void Destroy() override;
    u32 GetSize() const override;
    bool Serialize(Archive& ar) override;
    // State 0: starts once time passes the start less the blend-in time, sending the line code's
    // messages, then state 1. State 1: finished once time passes the end plus the blend-out time
    // (code 0xA002B then sends its releases). A parameter array shorter than the code reads
    // sends nothing, and the block still runs its course.
    void Execute(float time, u8& state) const override;
    float FindBlendInTime() const override;
    float FindBlendOutTime() const override;

    // The line's message code.
    u32 MessageIndex() const;
    // Parameter i, or null when there is none.
    Var* GetVar(int i) const;
    VarArray* GetVarArray() const { return m_pParams; }

    VarArray* m_pParams; // owned

private:
    void Start() const;
    void Finish() const;
    // The float value of parameter i (0 when it is none or not a number).
    float FloatParam(int i) const;
};
