#include "tools/sampledata/SampleTimeBar.h"

#include "Common/base/Archive.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarTypes.h"
#include "Common/resource/MessageBlock.h"
#include "Common/resource/SpecificMessageBlock.h"
#include "Common/resource/TimeBar.h"

namespace
{
constexpr int kSections = 2;

// The object the bar names: only its class and GUID are written.
class SampleObject : public ControlledObject
{
public:
    const Class* DynamicClass() const override { return &kClass; }
    static inline const Class kClass = {SampleTimeBar::kObjectClassID, "Actor", nullptr, 0, CLASSOF(ControlledObject),
                                        nullptr, nullptr, nullptr};
};

// Gives a line its sections, one block in each from make(section).
template <class Make>
void AddBlocks(GeneralMessageLine& line, Make make)
{
    line.m_pSections.Allocate(kSections);
    for (int s = 0; s < kSections; ++s)
    {
        LineSection& section = line.m_pSections[s];
        section.m_pLine = &line;
        section.m_ppBlocks.Allocate(1);
        MessageBlock* block = make(s);
        block->SetParent(&section);
        section.m_ppBlocks[0] = block;
    }
}

// Gives the bar its sections (each after the first may be ended early by the next-section
// message) and its one object line, on object, with room for nLines function lines; the line.
ObjectFunctionLine& OneObjectLine(TimeBar& bar, const Handle<ControlledObject>& object, int nSections, int nLines)
{
    bar.m_aSections.Resize(nSections);
    for (int s = 0; s < nSections; ++s)
        bar.m_aSections[s] = {u8(s > 0), 0};
    bar.m_pLines.Allocate(1);
    ObjectFunctionLine& line = bar.m_pLines[0];
    line.m_pTimeBar = &bar;
    line.m_hObject = object;
    line.m_ppLines.Allocate(nLines);
    return line;
}

MessageBlock* Order(int s)
{
    SpecificMessageBlock* block = new SpecificMessageBlock;
    block->m_fStart = s ? 2.0f : 0.25f;
    block->m_fDuration = 0.5f;
    block->m_pParams = new VarArray;
    *block->m_pParams->m_apVars.Append() = new VarInt(s + 1);
    return block;
}

MessageBlock* Message(int s)
{
    GeneralMessageBlock* block = new GeneralMessageBlock;
    block->m_fStart = s ? 2.5f : 1.0f;
    block->m_fDuration = 0.25f;
    block->m_pMessage = new VarMessage(Handle<ControlledObject>(), 0x30001, new VarInt(s ? 8 : 7), 0, 0.0f);
    return block;
}
}

bool SampleTimeBar::Write(Archive& ar)
{
    Handle<ControlledObject> object(new SampleObject);
    object->m_GUID.Set(kObjectGuid, 0, 0, 0);
    TimeBar bar;
    ObjectFunctionLine& line = OneObjectLine(bar, object, kSections, 2);
    SpecificMessageLine* orders = new SpecificMessageLine;
    orders->m_dwMessageID = 0xA0006;
    GeneralMessageLine* messages = new GeneralMessageLine;
    line.m_ppLines[0] = orders;
    line.m_ppLines[1] = messages;
    for (GeneralMessageLine* each : {static_cast<GeneralMessageLine*>(orders), messages})
        each->m_pObjectLine = &line;
    AddBlocks(*orders, Order);
    AddBlocks(*messages, Message);
    bar.Serialize(ar);
    line.m_hObject = Handle<ControlledObject>();
    object->Destroy();
    return !ar.IsFailed();
}

namespace
{
// A bar of one section of the given length on the actor: one general line, one block at the
// start sending the message.
bool WriteOneBlock(Archive& ar, const VEK_GUID& actor, u8 type, float fLength, u32 dwMessage)
{
    Handle<ControlledObject> object(new SampleObject);
    object->m_GUID = actor;
    TimeBar bar;
    bar.m_byType = type;
    ObjectFunctionLine& line = OneObjectLine(bar, object, 1, 1);
    auto* messages = new GeneralMessageLine;
    messages->m_pObjectLine = &line;
    line.m_ppLines[0] = messages;
    messages->m_pSections.Allocate(1);
    LineSection& section = messages->m_pSections[0];
    section.m_pLine = messages;
    section.m_ppBlocks.Allocate(1);
    auto* block = new GeneralMessageBlock;
    block->m_fStart = 0.0f;
    block->m_fDuration = fLength;
    block->m_pMessage = new VarMessage(Handle<ControlledObject>(), dwMessage, nullptr, 0, 0.0f);
    block->SetParent(&section);
    section.m_ppBlocks[0] = block;
    bar.Serialize(ar);
    line.m_hObject = Handle<ControlledObject>();
    object->Destroy();
    return !ar.IsFailed();
}
}

bool SampleTimeBar::WriteResponse(Archive& ar, const VEK_GUID& actor)
{
    return WriteOneBlock(ar, actor, kResponseType, kResponseLength, kResponseMessage);
}
