/*
 * Message blocks are timed entries with a start time and a duration. Create makes the concrete
 * kind from a stored type byte and returns null for an unknown type. GeneralMessageBlock runs its
 * message once, when the time first passes the start, using the object that owns the block's line
 * as both arguments. It then moves a caller-held state byte from not started, to running, to
 * finished once start plus duration has passed.
 */
#include "Common/resource/MessageBlock.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/VarMessage.h"
#include "Common/resource/SpecificMessageBlock.h"
#include "Common/resource/TimeBar.h"

MessageBlock* MessageBlock::Create(u8 type)
{
    switch (type)
    {
    case kSpecific:
        return new SpecificMessageBlock;
    case kGeneral:
        return new GeneralMessageBlock;
    default:
        return nullptr;
    }
}

Handle<ControlledObject> MessageBlock::FindOwnerObject() const
{
    const GeneralMessageLine* line = m_pSection ? m_pSection->m_pLine : nullptr;
    if (!line || !line->m_pObjectLine)
        return Handle<ControlledObject>();
    return line->m_pObjectLine->GetObject();
}

bool MessageBlock::Serialize(Archive& ar)
{
    // The values go through locals so that the members change only when loading.
    f32 start = m_fStart;
    f32 duration = m_fDuration;
    ar.Serialize(start);
    ar.Serialize(duration);
    if (ar.IsLoading())
    {
        m_fStart = start;
        m_fDuration = duration;
    }
    return !ar.IsFailed();
}

void MessageBlock::Execute(float, u8&) const
{
    AssertDialog("0", __FILE__, __LINE__);
}

void GeneralMessageBlock::Destroy()
{
    delete m_pMessage;
    m_pMessage = nullptr;
}

u32 GeneralMessageBlock::GetSize() const
{
    // The message counts only as sizeof(VarMessage).
    return sizeof(GeneralMessageBlock) + (m_pMessage ? sizeof(VarMessage) : 0);
}

bool GeneralMessageBlock::Serialize(Archive& ar)
{
    return MessageBlock::Serialize(ar) && SerializeValue(ar, m_pMessage, VarClassID::kMessage);
}

void GeneralMessageBlock::Execute(float time, u8& state) const
{
    if (state == kNotStarted)
    {
        if (time <= m_fStart)
            return;
        const Handle<ControlledObject> owner = FindOwnerObject();
        if (m_pMessage)
            delete m_pMessage->Run(owner, owner);
        state = kRunning;
    }
    else if (state == kRunning && time > m_fStart + m_fDuration)
        state = kFinished;
}
