/*
 * Reads the timed events of an animation chunk, one per stored class ID. Event::Read is the entry
 * point. For chunks below version 9 it goes through ReadConverted, which maps the old class IDs
 * onto current classes and drops the fields those classes no longer keep. For later chunks it
 * builds the class from its ID and calls that class's Serialize. Every Serialize starts with the
 * base time. The fields after it are gated either by the chunk version (ar.Version()) or, for
 * anchors, by the record version that SerializeWindow returns. An event that cannot be made fails
 * the archive.
 */
#include "Common/anim/Anim_Event.h"

#include "Common/anim/RecordList.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/resource/ResourceSystem.h"

VEK_DEFINE_ABSTRACT_CLASS(Event, BaseDataChunk, "Event")
VEK_DEFINE_ABSTRACT_CLASS(BaseAnchorEvent, Event, "BaseAnchorEvent")
VEK_DEFINE_CLASS(AnchorEvent, BaseAnchorEvent, EventClassID::kAnchor, "Anchor")
VEK_DEFINE_CLASS(CutsceneAnchorEvent, BaseAnchorEvent, EventClassID::kCutsceneAnchor, "CutsceneAnchor")
VEK_DEFINE_CLASS(LinkControllerEvent, Event, EventClassID::kLinkController, "LinkController")
VEK_DEFINE_CLASS(SampleEvent, Event, EventClassID::kSample, "Sample")
VEK_DEFINE_CLASS(VocalEvent, Event, EventClassID::kVocal, "Vocal")
VEK_DEFINE_CLASS(TextAdvanceEvent, Event, EventClassID::kTextAdvance, "Text Advance")
VEK_DEFINE_CLASS(PortalEvent, Event, EventClassID::kPortal, "Portal")
VEK_DEFINE_CLASS(TimeBlockEvent, Event, EventClassID::kTimeBlock, "TimeBlock")
VEK_DEFINE_CLASS(ParticleSetupEvent, Event, EventClassID::kParticleSetup, "ParticleSetup")
VEK_DEFINE_CLASS(ParticleStopEvent, Event, EventClassID::kParticleStop, "ParticleStop")
VEK_DEFINE_CLASS(CutbackEvent, Event, EventClassID::kCutback, "Cutback")
VEK_DEFINE_CLASS(VarMessageEvent, Event, EventClassID::kVarMessage, "VarMessage")
VEK_DEFINE_CLASS(WindowEvent, Event, EventClassID::kWindow, "Window")
VEK_DEFINE_CLASS(DamageEvent, Event, EventClassID::kDamage, "Damage")

namespace
{
constexpr u16 kSoundMaterialClass = 8016;
constexpr u16 kSampleClass = 8001;
constexpr u16 kParticleSystemClass = 8008;

// Reads and drops count values of width bytes each.
void Skip(Archive& ar, u32 width)
{
    // The value is read into a scratch word and thrown away, so the archive moves past it and
    // nothing of it reaches an event.
    u32 dwDropped = 0;
    ar.Serialize(&dwDropped, width, 1);
}

// Makes an event of a class whose record starts with the time, reads the time and gives it.
template <class E>
E* NewWithTime(Archive& ar, u32 dwClassID)
{
    // NewEvent already reports an unknown ID. On null the time is not read, and Event::Read then
    // fails the archive.
    E* pEvent = static_cast<E*>(Event::NewEvent(dwClassID));
    if (pEvent)
        ar.Serialize(pEvent->m_fTime);
    return pEvent;
}

// The classes of chunks below version 9 in their current form; null for an ID that names no
// event class.
Event* ReadConverted(Archive& ar, u32 dwClassID)
{
    using namespace EventClassID;
    switch (dwClassID)
    {
    case kAnchor:
    case kOldAnchor:
    {
        // Both anchor IDs become an AnchorEvent that is read with the current anchor record.
        AnchorEvent* pAnchor = static_cast<AnchorEvent*>(Event::NewEvent(kAnchor));
        if (!pAnchor)
            return nullptr;
        // Chunks below version 4 give every anchor both ends; the record may override them.
        pAnchor->m_AnchorFlags.m_dwFlags = dwClassID == kAnchor && ar.Version() < 4 ? 3 : 0;
        // SerializeWindow reads the anchor flags only from record version 3 on, so an older record
        // keeps the value just set. That value is 3 (AnchorStart | AnchorEnd) for a kAnchor in a
        // chunk below version 4, and 0 otherwise.
        pAnchor->Serialize(ar);
        return pAnchor;
    }
    case kOldMessage:
    {
        // The old message becomes a VarMessageEvent holding only its time. The 4-byte field that
        // follows is dropped, so the message keeps its default.
        Event* pEvent = NewWithTime<VarMessageEvent>(ar, kVarMessage);
        Skip(ar, 4);
        return pEvent;
    }
    case kOldSound:
    {
        // The same as the old message, but 8 bytes follow the time (4, 2, 1 and 1), and all of
        // them are dropped.
        Event* pEvent = NewWithTime<VarMessageEvent>(ar, kVarMessage);
        Skip(ar, 4);
        Skip(ar, 2);
        Skip(ar, 1);
        Skip(ar, 1);
        return pEvent;
    }
    case kOldPortal:
    {
        PortalEvent* pPortal = NewWithTime<PortalEvent>(ar, kPortal);
        // Old portal records store no flags, so bit 0 of the portal flags is set here in their
        // place.
        if (pPortal)
            pPortal->m_PortalFlags.SetFlags(1);
        return pPortal;
    }
    case kOldSample:
    {
        SampleEvent* pSample = static_cast<SampleEvent*>(Event::NewEvent(kSample));
        if (pSample)
            pSample->SerializeOld(ar);
        return pSample;
    }
    case kOldCutsceneAnchor:
    {
        CutsceneAnchorEvent* pAnchor = static_cast<CutsceneAnchorEvent*>(Event::NewEvent(kCutsceneAnchor));
        // Only the window part is read, so m_nAnchor and the cutscene flags keep their defaults.
        if (pAnchor)
            pAnchor->SerializeOld(ar);
        return pAnchor;
    }
    default:
    {
        // Any other ID, including current ones, is read with its own current record.
        Event* pEvent = Event::NewEvent(dwClassID);
        if (pEvent)
            pEvent->Serialize(ar);
        return pEvent;
    }
    }
}
}

Event* Event::NewEvent(u32 dwClassID)
{
    // The class is found by ID among the registered records. The dialog is only a report; failing
    // the archive is left to the caller.
    Event* pEvent = MakeRegisteredRecord<Event>(dwClassID);
    if (!pEvent)
        ErrorDialog("Undefined classID in Event::NewEvent()", __FILE__, __LINE__);
    return pEvent;
}

Event* Event::Read(Archive& ar, u32 dwClassID)
{
    Event* pEvent = nullptr;
    // The chunk version, not a record version, picks the path.
    if (ar.Version() < 9)
        pEvent = ReadConverted(ar, dwClassID);
    else if ((pEvent = NewEvent(dwClassID)))
        pEvent->Serialize(ar);
    // A null from either path fails the archive here, so callers only need to check the return
    // value.
    if (!pEvent)
        ar.Fail();
    return pEvent;
}

void Event::Serialize(Archive& ar)
{
    ar.Serialize(m_fTime);
}

f32 BaseAnchorEvent::GetAnchorTime(int i) const
{
    // Any index other than 1 or 2, such as 0, 3 or -1, gives the event time.
    return i == 1 ? m_fMidTime : i == 2 ? m_fEndTime : m_fTime;
}

u32 BaseAnchorEvent::SerializeWindow(Archive& ar)
{
    // On writing, version 3 is stored. On loading, this value is replaced by the stored version,
    // which decides whether the flags follow.
    u32 dwVersion = 3;
    ar.Serialize(dwVersion);
    Event::Serialize(ar);
    ar.Serialize(m_fMidTime);
    ar.Serialize(m_fEndTime);
    if (dwVersion >= 3)
        m_AnchorFlags.Serialize(ar);
    // The value is gated by the chunk version. Below 12 it keeps what it held before, which is 0
    // for a new event.
    if (ar.Version() >= 12)
        ar.Serialize(m_dwValue);
    return dwVersion;
}

void AnchorEvent::Serialize(Archive& ar)
{
    const u32 dwVersion = SerializeWindow(ar);
    ar.Serialize(m_nAnchor);
    // Records below version 2 number the anchor one lower, so a stored 0 is loaded as 1. Writing
    // stores the current numbering.
    if (ar.IsLoading() && dwVersion < 2)
        ++m_nAnchor;
    m_vA.Serialize(ar);
    m_vB.Serialize(ar);
    // m_avB is stored before m_avA; this order has to match the file.
    for (Vector3& v : m_avB)
        v.Serialize(ar);
    for (Vector3& v : m_avA)
        v.Serialize(ar);
}

void CutsceneAnchorEvent::Serialize(Archive& ar)
{
    // A record below version 3 is only asserted on, and reading goes on.
    if (SerializeWindow(ar) < 3)
        AssertDialog("Version > 2", __FILE__, __LINE__);
    ar.Serialize(m_nAnchor);
    if (ar.Version() >= 13)
        m_CutsceneFlags.Serialize(ar);
}

void LinkControllerEvent::Serialize(Archive& ar)
{
    Event::Serialize(ar);
    ar.Serialize(m_nSkeleton);
    ar.Serialize(m_nAnim);
    ar.Serialize(m_nLinkBone);
    // Chunk version 1 stores no offset, so the offset becomes the identity pose and nothing
    // further is read.
    if (ar.Version() == 1)
    {
        m_Offset = Pose::I;
        return;
    }
    m_Offset.Pos.Serialize(ar);
    m_Offset.Qrot.Serialize(ar);
}

void VocalEvent::Serialize(Archive& ar)
{
    Event::Serialize(ar);
    ar.Serialize(m_nBone);
    ar.Serialize(m_nVocal);
}

void SampleEvent::Serialize(Archive& ar)
{
    Event::Serialize(ar);
    SerializeSound(ar);
    // The flags and the value exist only in the current form.
    m_SampleFlags.Serialize(ar);
    ar.Serialize(m_wValue);
}

void SampleEvent::SerializeOld(Archive& ar)
{
    Event::Serialize(ar);
    SerializeSound(ar);
    // Old records carry no flags, so flag 1 is set in their place.
    m_SampleFlags.SetFlags(1);
}

void SampleEvent::SerializeSound(Archive& ar)
{
    // Writing always uses the current form, so a chunk loaded in the old form is written back with
    // the sound material handle.
    if (ar.IsWriting() || ar.Version() >= 14)
    {
        m_hSoundMaterial.SerializeInClassTree(ar, kSoundMaterialClass);
        return;
    }
    // Older chunks name the sample; the sound material of the same name stands for it.
    ResourceHandle hSample;
    hSample.SerializeInClassTree(ar, kSampleClass);
    // The handle is cleared first so that an invalid sample leaves no material.
    m_hSoundMaterial.SetHandle(nullptr);
    if (hSample.IsValid())
        m_hSoundMaterial = G_ResourceDirectory.Add(kSoundMaterialClass, hSample->m_pszName);
}

void PortalEvent::Serialize(Archive& ar)
{
    Event::Serialize(ar);
    // Below chunk version 8 the flags keep their prior value, which is bit 0 set when
    // ReadConverted made the event.
    if (ar.Version() >= 8)
        m_PortalFlags.Serialize(ar);
}

void TimeBlockEvent::Serialize(Archive& ar)
{
    Event::Serialize(ar);
    ar.Serialize(m_fBlockEnd);
    ar.Serialize(m_fSwitchTime);
}

void ParticleSetupEvent::Serialize(Archive& ar)
{
    Event::Serialize(ar);
    m_hParticleSystem.SerializeInClassTree(ar, kParticleSystemClass);
}

void CutbackEvent::Serialize(Archive& ar)
{
    Event::Serialize(ar);
    ar.Serialize(m_fSecondTime);
    // Below chunk version 6 the duration keeps its default of 0.1.
    if (ar.Version() >= 6)
        ar.Serialize(m_fDuration);
}

void VarMessageEvent::Serialize(Archive& ar)
{
    Event::Serialize(ar);
    m_Message.Serialize(ar);
}

void WindowEvent::Serialize(Archive& ar)
{
    Event::Serialize(ar);
    ar.Serialize(m_fSecondTime);
    ar.Serialize(m_nWindow);
}

Flags16 DamageEvent::MirrorFlags(Flags16 sides)
{
    // SideA is tested first. A set holding SideA yields SideB even when SideB is also set; a set
    // with neither yields 0.
    return Flags16(sides.TestFlags(SideA) ? SideB : sides.TestFlags(SideB) ? SideA : 0);
}

void DamageEvent::Serialize(Archive& ar)
{
    Event::Serialize(ar);
    ar.Serialize(m_fEndTime);
    ar.Serialize(m_fAmount);
    ar.Serialize(m_dwValue1);
    ar.Serialize(m_nBone);
    ar.Serialize(m_nBoneGroup);
    ar.Serialize(m_nSkeleton);
    // Below chunk version 11 the sides are stored as 32 bits, of which the low 16 are kept. No
    // extra byte is stored, so m_nExtra becomes 0.
    if (ar.IsLoading() && ar.Version() < 11)
    {
        u32 dwSides = 0;
        ar.Serialize(dwSides);
        m_SideFlags.m_dwFlags = u16(dwSides);
        m_nExtra = 0;
    }
    else
    {
        m_SideFlags.Serialize(ar);
        ar.Serialize(m_nExtra);
    }
    // Older loads get 0xFFFFFFFF, the same value as the default.
    if (ar.IsWriting() || ar.Version() >= 16)
        ar.Serialize(m_dwValue2);
    else
        m_dwValue2 = 0xFFFFFFFF;
}
