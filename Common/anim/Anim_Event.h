#pragma once
// The timed events of an animation (classes 7000-7020): anchors at which an actor may change
// state, cutscene anchors, links to other objects, sounds, portal transits, subtitle steps,
// particle effects, script messages, windows, damage strikes and time blocks. Each event is made
// by class ID and reads its own record inside the animation chunk; the chunk's version gates the
// fields. What an event does when it fires belongs to the animated object.

#include "Common/base/Flags.h"
#include "Common/math/Pose.h"
#include "Common/object/BaseCommon.h"
#include "Common/object/VarMessage.h"
#include "Common/resource/Resource.h"

namespace EventClassID
{
enum : u32
{
    kFirst = 7000,
    kAnchor = 7000,
    kOldAnchor = 7001,     // chunks below version 9: an anchor without anchor flags
    kOldMessage = 7002,    // chunks below version 9: a message event
    kLinkController = 7003,
    kVocal = 7004,
    kOldSound = 7006,      // chunks below version 9: a message event
    kSample = 7007,
    kPortal = 7008,
    kOldPortal = 7009,     // chunks below version 9: a portal event that sets the mark
    kTimeBlock = 7010,
    kOldSample = 7011,     // chunks below version 9: a sample event with flag 1
    kTextAdvance = 7012,
    kParticleSetup = 7013,
    kParticleStop = 7014,
    kCutback = 7015,
    kCutsceneAnchor = 7016,
    kOldCutsceneAnchor = 7017, // chunks below version 9: a cutscene anchor without index
    kVarMessage = 7018,
    kWindow = 7019,
    kDamage = 7020,
};
}

class Event : public BaseDataChunk
{
    VEK_DECLARE_ABSTRACT_CLASS(Event)

    // A new event of the class with its defaults, or null (reported) for an ID that names no
    // event class.
    static Event* NewEvent(u32 dwClassID);
    // Makes the event a stored class ID names and reads its record, converting the classes of
    // chunks below version 9. An ID that names no event leaves the rest of the list unreadable:
    // it is reported, the archive fails and null is returned.
    static Event* Read(Archive& ar, u32 dwClassID);

    // The time alone.
    void Serialize(Archive& ar) override;
    u32 ClassID() const { return DynamicClass()->m_dwID; }

    f32 m_fTime = 0.0f; // seconds from the start of the animation
};

// An actor's anchor window: from the event time through the mid time to the end time.
class BaseAnchorEvent : public Event
{
    VEK_DECLARE_ABSTRACT_CLASS(BaseAnchorEvent)

    enum : u8
    {
        AnchorStart = 0x1,
        AnchorEnd = 0x2,
    };

    // The mid time for 1, the end time for 2, the event time otherwise.
    f32 GetAnchorTime(int i) const;

    Flags8 m_AnchorFlags{0};
    f32 m_fMidTime = 0.0f;
    f32 m_fEndTime = 0.0f;
    u32 m_dwValue = 0;

protected:
    // Record version, time, mid and end time, anchor flags (record version 3 on) and the value
    // (chunk version 12 on); the record version read.
    u32 SerializeWindow(Archive& ar);
};

class AnchorEvent : public BaseAnchorEvent
{
    VEK_DECLARE_CLASS(AnchorEvent)
    void Serialize(Archive& ar) override;

    u32 m_nAnchor = 0; // into the skeleton's anchor points
    Vector3 m_vA = Vector3::Zero;
    Vector3 m_vB = Vector3::Zero;
    Vector3 m_avA[4] = {};
    Vector3 m_avB[4] = {};
};

class CutsceneAnchorEvent : public BaseAnchorEvent
{
    VEK_DECLARE_CLASS(CutsceneAnchorEvent)
    void Serialize(Archive& ar) override;
    // The window part alone, as chunks below version 9 store it.
    void SerializeOld(Archive& ar) { SerializeWindow(ar); }

    Flags m_CutsceneFlags{0};
    u32 m_nAnchor = 0;
};

class LinkControllerEvent : public Event
{
    VEK_DECLARE_CLASS(LinkControllerEvent)
    void Serialize(Archive& ar) override;

    s16 m_nLinkBone = -1; // -1 detaches
    s16 m_nSkeleton = -1;
    s16 m_nAnim = -1;
    Pose m_Offset = Pose::I;
};

class VocalEvent : public Event
{
    VEK_DECLARE_CLASS(VocalEvent)
    void Serialize(Archive& ar) override;

    u16 m_nBone = 0;
    u32 m_nVocal = 0xFFFFFFFF; // none
};

class SampleEvent : public Event
{
    VEK_DECLARE_CLASS(SampleEvent)
    void Serialize(Archive& ar) override;
    // Time and the sound named in the sample tree, as chunks below version 9 store it.
    void SerializeOld(Archive& ar);

    Flags16 m_SampleFlags{0};
    u16 m_wValue = 0;
    ResourceHandle m_hSoundMaterial; // class 8016

private:
    void SerializeSound(Archive& ar);
};

class PortalEvent : public Event
{
    VEK_DECLARE_CLASS(PortalEvent)
    void Serialize(Archive& ar) override;

    Flags8 m_PortalFlags{0}; // bit 0 chooses between setting and clearing the portal mark
};

// A span that is never shown: times strictly inside jump to the start before the switch time
// and to the end from it on. The event time is the start.
class TimeBlockEvent : public Event
{
    VEK_DECLARE_CLASS(TimeBlockEvent)
    void Serialize(Archive& ar) override;

    f32 m_fBlockEnd = 0.0f;
    f32 m_fSwitchTime = 0.0f;
};

class TextAdvanceEvent : public Event
{
    VEK_DECLARE_CLASS(TextAdvanceEvent)
};

class ParticleSetupEvent : public Event
{
    VEK_DECLARE_CLASS(ParticleSetupEvent)
    void Serialize(Archive& ar) override;

    ResourceHandle m_hParticleSystem; // class 8008
};

class ParticleStopEvent : public Event
{
    VEK_DECLARE_CLASS(ParticleStopEvent)
};

class CutbackEvent : public Event
{
    VEK_DECLARE_CLASS(CutbackEvent)
    void Serialize(Archive& ar) override;

    f32 m_fSecondTime = 0.0f;
    f32 m_fDuration = 0.1f;
};

class VarMessageEvent : public Event
{
    VEK_DECLARE_CLASS(VarMessageEvent)
    void Serialize(Archive& ar) override;

    VarMessage m_Message;
};

class WindowEvent : public Event
{
    VEK_DECLARE_CLASS(WindowEvent)
    void Serialize(Archive& ar) override;

    f32 m_fSecondTime = 0.0f;
    u8 m_nWindow = 0;
};

// A strike from the event time to the end time by a bone group of a skeleton (or, with no
// skeleton, the object the entity holds) on the object's bone.
class DamageEvent : public Event
{
    VEK_DECLARE_CLASS(DamageEvent)
    void Serialize(Archive& ar) override;

    enum : u16
    {
        SideA = 0x1,
        SideB = 0x2,
    };
    static constexpr u16 kNoSkeleton = 0xFFFF;

    // The side flags as seen in a mirrored animation: only one side bit survives.
    static Flags16 MirrorFlags(Flags16 sides);

    f32 m_fEndTime = 0.0f;
    f32 m_fAmount = 0.0f;
    u32 m_dwValue1 = 0xFFFFFFFF;
    s16 m_nBoneGroup = -1;
    s16 m_nBone = -1;
    u16 m_nSkeleton = kNoSkeleton;
    Flags16 m_SideFlags{0};
    u8 m_nExtra = 0;
    u32 m_dwValue2 = 0xFFFFFFFF;
};
