#pragma once
// Animation: the resource class 8006, one animation of one skeleton, loaded by name from its
// skeleton's animation tree. It holds the keyframe tracks, the timed events, the duration, a
// pose delta, a scale and the chain of associated animations of other skeletons. Animated objects
// sample it into a DOF compositor, read single channels of its root, snap times through its time
// blocks and walk its events.
//
// AnimContext is one playing animation.

#include <string>

#include "Common/anim/Anim_Event.h"
#include "Common/anim/Anim_Track.h"
#include "Common/anim/DOFcompositor.h"
#include "Common/base/Flags.h"
#include "Common/math/Pose.h"
#include "Common/object/OneAllocPtrArray.h"
#include "Common/resource/Resource.h"

class Skeleton;

struct AnimContext
{
    enum : u16
    {
        Mirrored = 0x1, // sampled with left and right exchanged
        Held = 0x2,     // held at the end
    };

    // Flags u16, time f32, animation i16.
    void Serialize(Archive& ar);
    // A u8 presence flag, then the context; reading a present one allocates it (time 0, no
    // animation, no flags) before its fields are read, an absent one leaves the pointer null.
    static void SerializePtr(AnimContext*& pContext, Archive& ar);

    f32 mTime;
    s16 mAnim; // in the object's skeleton, -1 none
    Flags16 mFlags;
};

class Animation : public Resource, public Flags
{
    VEK_DECLARE_CLASS(Animation)

    static constexpr u32 kMagic = ArchiveMagic("an_e");
    static constexpr u16 kVersion = 16;

    // Animation flags.
    enum : u32
    {
        OldLoop = 0x10,   // chunks below version 4: a loop confirmed by the own index
        FirstForm = 0x80, // read from a chunk of version 1
        Loops = 0x100,    // wraps at the end
        MirrorNeutral = 0x200,    // may be played either way
        AuthoredSideA = 0x400,    // authored for side 2 (a state's MirrorSideA)
        AuthoredSideB = 0x800,    // authored for side 4
        AllAnchorsEntry = 0x1000, // every anchor event is searched for an entry, as in a loop
        InPlaceLoop = 0x2000, // a loop whose root movement counts as none at the wrap
    };
    static constexpr u32 kTimeBlockBit = 1u << (EventClassID::kTimeBlock - EventClassID::kFirst);

    Animation();
    ~Animation() override;

    // Releases the data (and its memory in use), then unloads.
    void Discard() override;
    // The chunk "an_e", versions 16 down to 1, written as 16. The own-index field is written as
    // the animation's index in its skeleton (-1 when it is not there); readers of version 4 on
    // ignore it. A refused header, a record that cannot be read, or an index that does not fit
    // the skeleton (skeleton, track targets of bone kinds, anchor indices, link bones, damage
    // bone groups), or numbers it cannot play (NumbersFault), fails the load with one line naming
    // the animation and leaves it empty. A state's animation read whole that offers no entry is
    // named in the log (ReportNoEntry).
    void Serialize(Archive& ar) override;
    // The event list: count, records (class ID then record), and from version 5 the mask, which
    // is written as the classes present. An event that cannot be made fails the archive; the
    // events read so far stay (Serialize frees them once the chunk has ended).
    void SerializeEvents(Archive& ar);
    // Bit (class ID - 7000) of each event class in the list.
    u32 EventMask() const;

    // The fields' defaults; the tracks must already be released.
    void Init();
    void DeleteAllEvents();
    void DeleteAllTracks();
    // The animation object, plus with bWithKeys its events' objects and its tracks with keys.
    u32 GetSizeof(bool bWithKeys) const;

    // Samples the tracks into the compositor's descriptors at its time (through the time blocks),
    // weight and mirror flag; a descriptor that no track feeds keeps its value.
    void CompositeDOF(DOFcompositor& rDOF) const;
    // t after the time blocks.
    f32 BlockTime(f32 t) const;
    // The first position (rotation) track of the target at t; false, leaving the value, when
    // there is none.
    bool GetPosition(u32 nTarget, f32 t, Vector3& v) const;
    bool GetRotation(u32 nTarget, f32 t, Quat& q) const;
    // The pose of bone 0 at the context's time: the rest pose of the skeleton's first bone set
    // where no track drives it, mirrored with the context.
    Pose GetPose(const AnimContext& context) const;
    // The time from start to end, wrapping at the end; equal times give the duration.
    static f32 GetTimeSpan(f32 fStart, f32 fEnd, f32 fAnimDuration);
    // Whether t lies in the window from start to end, which may wrap past the end.
    static bool WithinTimePeriod(f32 fTime, f32 fStart, f32 fEnd, f32 fAnimDuration);
    // The animation index of the first associated animation of a camera skeleton, or -1; its
    // skeleton index goes through pSkeleton when given. pbLost, when given, is set when an
    // animation on the way is named but does not load (refused as damaged).
    int FindAssociatedCameraAnim(int* pSkeleton, bool* pbLost = nullptr) const;

    // The position of the event in the list, or -1.
    int FindEvent(const Event* pEvent) const;
    // The n-th event (from 0) of the class, or null.
    Event* FindEvent(u32 dwClassID, int n) const;

    // The animation's skeleton, or null when its index lies outside the skeleton array.
    const Skeleton* GetSkeleton() const;
    // Whether a transition can enter it at some anchor: an anchor event flagged as an entry, any
    // of them in a loop or with AllAnchorsEntry, else the first, as the actor finds its target
    // anchor; false without anchor events.
    bool OffersEntry() const;

    Track* pTracks;
    OneAllocPtrArray<Event> m_apEvent; // ascending time
    Pose mPoseDelta;
    f32 mDuration;
    f32 mScale;
    Flags m_dwAllEvents; // bit (class ID - 7000) for each class present
    s16 BlendAnims[4];
    u16 mMeshSet;
    u16 nAssociated;
    s16 AssociatedSkel;
    s16 AssociatedAnim;
    s16 mSkeleton;
    s16 nTrack;

private:
    // The memory in use this animation added to its class's count when it was read; given back
    // when its data goes (data made in memory was never added).
    u32 m_dwAccounted;

    u32 DynamicSize() const { return GetSizeof(true) - GetSizeof(false); }
    // Deletes events and tracks and gives their memory back.
    void Release();
    void SerializeTracks(Archive& ar);
    void WriteEvents(Archive& ar);
    // Whether the indices read fit the skeleton; one report when they do not.
    bool Fits() const;
    // Why the numbers read cannot be played, worded to follow "could not be used: "; empty when
    // they can: a duration that is not a number, a scale that is not finite, a pose delta, anchor
    // vector or link offset not finite or beyond the reach of stored coordinates, an event time
    // not finite or outside 0 to the duration, or a track whose keys cannot be sampled.
    std::string NumbersFault() const;
    // Anchors and the striker's bone groups by the skeletons they belong to; a link bone by the
    // linked skeleton when the project has it.
    bool EventsFit(const Skeleton& rSkeleton) const;
    // The loop marker of chunks below version 4.
    void ConvertOldLoop(s16 nOwnIndex);
    // Names the file in the log when a state of the skeleton plays the animation and it has
    // anchor events but offers no entry: no transition can enter those states, which is otherwise
    // seen only as the character never taking them.
    void ReportNoEntry() const;
    const Track* FindTrack(u8 nType, u32 nTarget) const;
    const Track* FindMirroredTrack(const Skeleton* pSkeleton, const DOFdescriptor& dof) const;
};
