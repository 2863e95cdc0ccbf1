/*
 * Implements messages as values: construction from a sender, deep copies of the parameter,
 * delivery, storage and log text. Run resolves the target from the stored GUID, the cached handle
 * or the flags. It then passes the target to SendTo, which calls the target's MessageSend with a
 * parameter clone and returns the answer. Serialize chooses between the versioned GUID record and
 * an older handle form by the archive's current chunk header, then stores flags, ID, delay, object
 * and parameter in that order.
 */
#include "Common/object/VarMessage.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/LogStream.h"
#include "Common/object/ControlledObject.h"
#include "Common/object/SceneLookup.h"

VEK_DEFINE_CLASS(VarMessage, Var, VarClassID::kMessage, "Var Message")

namespace
{
constexpr u32 kRecordVersion = 1;

// The chunks whose older versions hold messages in the handle form: the object as a stored
// handle, no record version.
struct HandleFormChunk
{
    u32 m_dwMagic;
    u16 m_wFirstVersioned;
};

// A listed chunk uses the handle form below its version; any chunk not listed always uses the
// versioned record.
constexpr HandleFormChunk kHandleFormChunks[] = {
    {ArchiveMagic("GCXR"), 123}, {ArchiveMagic("GDXR"), 123}, {ArchiveMagic("SCXR"), 123},
    {ArchiveMagic("SDXR"), 123}, {ArchiveMagic("an_e"), 10},  {ArchiveMagic("ANIM"), 83},
};

const char* const kFlagNames[] = {"Broadcast", "Sender", "EarlyExecute", "Intercept"};
}

VarMessage::VarMessage() : m_Flags(0), m_nID(-1), m_fTime(0.0f), m_pParam(nullptr)
{
}

VarMessage::VarMessage(Handle<ControlledObject> sender, unsigned long id, Var* param, unsigned short flags, float delay)
    : m_Flags(flags), m_nID(s32(id)), m_fTime(delay), m_pParam(param)
{
    m_Object.m_hBT = sender;
    if (sender.IsValid())
        m_Object.m_GUID = sender->m_GUID;
}

VarMessage::VarMessage(const VarMessage& src) : Var(), m_pParam(nullptr)
{
    *this = src;
}

VarMessage& VarMessage::operator=(const VarMessage& src)
{
    if (this == &src)
        return *this;
    // Cloned before the old parameter goes: src may be part of it.
    Var* param = src.m_pParam ? src.m_pParam->Clone() : nullptr;
    m_Flags = src.m_Flags;
    m_nID = src.m_nID;
    m_fTime = src.m_fTime;
    m_Object = src.m_Object;
    delete m_pParam;
    m_pParam = param;
    return *this;
}

VarMessage::~VarMessage()
{
    delete m_pParam;
}

Var* VarMessage::Run(Handle<ControlledObject> self, Handle<ControlledObject> other)
{
    // The object is resolved anew only when a GUID is set and self is placed in a scene; otherwise
    // the handle cached earlier is used as it stands.
    if (!m_Object.m_GUID.IsNull() && self.IsValid() && SceneLookup::Get().IsPlaced(*self))
        m_Object.SetImplicit(self);
    // With no object, the flags decide the target through RunConst.
    if (m_Object.m_hBT.IsNull())
        return RunConst(self, other);
    // An object that is not a controlled object takes no messages.
    Handle<ControlledObject> target;
    target = m_Object.m_hBT;
    return SendTo(target, self);
}

Var* VarMessage::RunConst(Handle<ControlledObject> self, Handle<ControlledObject> other) const
{
    return SendTo(m_Flags.TestFlag(Sender) ? other : self, self);
}

Var* VarMessage::SendTo(const Handle<ControlledObject>& target, const Handle<ControlledObject>& self) const
{
    // A null target, including an object of another kind, sends nothing and answers null.
    if (target.IsNull())
        return nullptr;
    Var* result = nullptr;
    // Each send passes a fresh clone of the parameter, so the stored message keeps its own.
    target->MessageSend(self, u32(m_nID), m_pParam ? m_pParam->Clone() : nullptr, result, m_Flags.TestFlag(Broadcast));
    return result;
}

bool VarMessage::HasHandleForm(const Archive& ar) const
{
    const Archive::Header& header = ar.ChunkHeader();
    // Outside any chunk the handle form is used. For example, an ANIM chunk of version 82 holds
    // the handle form, and one of version 83 does not.
    if (header.m_dwMagic == Archive::NoneMagic)
        return true;
    for (const HandleFormChunk& chunk : kHandleFormChunks)
        if (header.m_dwMagic == chunk.m_dwMagic)
            return header.m_wVersion < chunk.m_wFirstVersioned;
    return false;
}

// The handle form stores the cached object instead of the GUID, which reads as null.
void VarMessage::SerializeObjectHandle(Archive& ar)
{
    if (ar.IsLoading())
    {
        m_Object.m_GUID = VEK_GUID::Null;
        m_Object.m_hBT = Handle<BaseTarget>();
    }
    m_Object.m_hBT.Serialize(ar);
}

void VarMessage::Serialize(Archive& ar)
{
    // Save and load must make the same choice, since the bytes carry no mark of which form
    // follows.
    const bool bHandleForm = HasHandleForm(ar);
    if (!bHandleForm)
    {
        u32 version = kRecordVersion;
        ar.Serialize(version);
        if (ar.IsLoading() && version != kRecordVersion && !ar.IsFailed())
        {
            // The record's size is not stored: what follows could only be read out of step.
            ErrorDialog("Unknown version in VarMessage::Serialize()", __FILE__, __LINE__);
            ar.Fail();
            return;
        }
    }
    m_Flags.Serialize(ar);
    ar.Serialize(m_nID);
    ar.Serialize(m_fTime);
    if (bHandleForm)
        SerializeObjectHandle(ar);
    else
        m_Object.m_GUID.Serialize(ar);
    // The parameter is stored with its class ID, so a nested message or array reads back through
    // Create under the nesting limit.
    SerializeOwned(ar, m_pParam);
}

void VarMessage::LogDesc(OutputStream& os) const
{
    LogClass(os) << *this;
}

void VarMessage::Assign(Var&, const Handle<ControlledObject>&, const Handle<ControlledObject>&)
{
    // A message never takes a value: evaluating into one only runs a message source.
}

OutputStream& operator<<(OutputStream& os, const VarMessage& msg)
{
    // A null GUID prints nothing, so the text then starts with " ID".
    if (!msg.m_Object.m_GUID.IsNull())
        os << "from " << msg.m_Object.m_GUID;
    os << " ID " << hex << int(msg.m_nID) << dec;
    if (msg.m_Flags.m_dwFlags != 0)
    {
        os << " flags (";
        const char* separator = "";
        // Only the four named bits are listed, so a word holding only higher bits prints " flags
        // ()".
        for (int bit = 0; bit < 4; ++bit)
            if (msg.m_Flags.TestFlag(u16(1u << bit)))
            {
                os << separator << kFlagNames[bit];
                separator = ",";
            }
        os << ")";
    }
    // A zero or negative delay is left out.
    if (msg.m_fTime > 0.0f)
        os << " time " << msg.m_fTime;
    if (msg.m_pParam)
    {
        os << " parameters (";
        msg.m_pParam->LogDesc(os);
        os << ")";
    }
    return os;
}
