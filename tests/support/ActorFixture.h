#pragma once
// Actors on a skeleton made for the test: ActorSkeletonBuilder fills a skeleton of Skeletons with
// bones, anchor points, animations whose root moves at a constant velocity (so that every root
// pose is known in closed form) and carry timed anchor and other events, and animation states that
// play them; FixtureActor is an actor that journals the events it is handed and may act on its
// anchor events; ScriptedInput is an input controller (registered under a test class ID) that
// plays a script of stick and buttons, one entry per step. Shared by the actor tests and the actor
// benchmark; nothing here needs the test framework.

#include <functional>
#include <utility>
#include <vector>

#include "Common/actor/Actor.h"
#include "Common/anim/AnimObjectRequester.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Memory.h"
#include "Common/input/InputController.h"

namespace actorfixture
{
// A timed event of a fixture animation: an anchor event (class 7000) at an anchor point, by
// default a transition point that may be entered; or an event of another class, which an actor
// handles as an animated object does (a cutback event does nothing).
struct EventDesc
{
    f32 m_fTime = 0.0f;
    u32 m_dwClass = EventClassID::kAnchor;
    u32 m_nAnchor = 0;
    u8 m_AnchorFlags = BaseAnchorEvent::AnchorStart | BaseAnchorEvent::AnchorEnd;
    // An anchor event's second and third times (negative: its time), where the animation holds
    // its anchor point (and where each of the four blend animations does), and its collision type.
    f32 m_fMidTime = -1.0f;
    f32 m_fEndTime = -1.0f;
    Vector3 m_vAnchor = Vector3::Zero;
    Vector3 m_avBlendAnchor[4] = {};
    u32 m_dwCollision = 0;
    // A cutback event's end time and blend time.
    f32 m_fCutEnd = 0.0f;
    f32 m_fCutBlend = 0.1f;
};

// An animation of the skeleton: its root moves from the origin at m_vRootVelocity (position v t,
// no turn), so its pose delta over one pass is v times the duration.
struct AnimDesc
{
    f32 m_fDuration = 1.0f;
    u32 m_dwFlags = Animation::Loops;
    Vector3 m_vRootVelocity = Vector3::Zero;
    std::vector<EventDesc> m_aEvents; // in time order
    s16 m_anBlend[4] = {-1, -1, -1, -1};
};

// An animation state: the animation it plays for attribute 0 (-1: none), its flags, procedural
// mask, parent and transitions.
struct StateDesc
{
    explicit StateDesc(s16 nAnim = 0) : m_nAnim(nAnim) {}

    s16 m_nAnim;
    u16 m_wFlags = 0;
    u16 m_wProcedural = 0;
    s16 m_nParent = -1;
    std::vector<AnimStateTransition> m_aTransitions;
};

class ActorSkeletonBuilder
{
public:
    static constexpr int kRoot = 0;
    static constexpr int kBody = 1;

    // Each returns the index of what it added.
    int AddAnimation(const AnimDesc& desc)
    {
        m_aAnims.push_back(desc);
        return int(m_aAnims.size()) - 1;
    }
    int AddState(const StateDesc& desc)
    {
        m_aStates.push_back(desc);
        return int(m_aStates.size()) - 1;
    }
    int AddAnchorPoint(s16 nBone, const Vector3& offset)
    {
        m_aAnchors.push_back({nBone, offset});
        return int(m_aAnchors.size()) - 1;
    }

    // Fills skeleton iSkeleton (Skeletons grows to hold it; one of its own when empty): a root and
    // a body 100 above it, one bone set of their rest poses, the anchor points (one on the root
    // when none was added), the animations and the states, and settings naming state 0 initial.
    bool Build(int iSkeleton = 0) const
    {
        if (Skeletons.Count() <= iSkeleton && !Skeletons.Resize(iSkeleton + 1))
            return false;
        Skeleton& s = Skeletons[iSkeleton];
        s.Destroy();
        if (!s.Bones.Allocate(2) || !s.BoneSets.Allocate(1) || !s.BoneSets[0].Poses.Allocate(2))
            return false;
        s.Bones[kRoot] = Bone{kRoot, -1, kBody, -1, kRoot, 0, Flags16(Bone::PositionAnimated | Bone::RotationAnimated), -1};
        s.Bones[kBody] = Bone{kBody, kRoot, -1, -1, kBody, 1, Flags16(Bone::PositionAnimated | Bone::RotationAnimated), -1};
        s.BoneSets[0].Poses[kRoot] = Pose::I;
        s.BoneSets[0].Poses[kBody] = Pose(Vector3(0.0f, 0.0f, 100.0f), Quat::I);
        std::vector<std::pair<s16, Vector3>> anchors = m_aAnchors;
        if (anchors.empty())
            anchors.push_back({s16(kRoot), Vector3::Zero});
        if (!s.AnchorPoints.Allocate(int(anchors.size())))
            return false;
        for (size_t i = 0; i < anchors.size(); ++i)
        {
            s.AnchorPoints[int(i)].mBone = anchors[i].first;
            s.AnchorPoints[int(i)].Offset = anchors[i].second;
        }
        if (!s.Animations.Allocate(int(m_aAnims.size())))
            return false;
        for (size_t i = 0; i < m_aAnims.size(); ++i)
            s.Animations[int(i)] = ResourceHandle(MakeAnimation(m_aAnims[i], s16(iSkeleton)));
        if (!s.AnimStates.Allocate(int(m_aStates.size())))
            return false;
        for (size_t i = 0; i < m_aStates.size(); ++i)
            if (!FillState(s.AnimStates[int(i)], m_aStates[i]))
                return false;
        s.m_pSettings = new SkeletonSettings;
        return true;
    }

    // The animation of a desc, loaded (a resource made in memory).
    static Animation* MakeAnimation(const AnimDesc& desc, s16 nSkeleton)
    {
        auto* anim = new Animation;
        anim->m_Flags.SetFlags(Resource::Dynamic);
        anim->mDuration = desc.m_fDuration;
        anim->SetFlags(desc.m_dwFlags);
        anim->mSkeleton = nSkeleton;
        anim->mPoseDelta = Pose(desc.m_vRootVelocity * desc.m_fDuration, Quat::I);
        for (int i = 0; i < 4; ++i)
            anim->BlendAnims[i] = desc.m_anBlend[i];
        AddRootTrack(*anim, desc);
        if (anim->m_apEvent.Allocate(int(desc.m_aEvents.size())))
            for (size_t i = 0; i < desc.m_aEvents.size(); ++i)
                anim->m_apEvent[int(i)] = MakeEvent(desc.m_aEvents[i]);
        return anim;
    }

private:
    static void AddRootTrack(Animation& anim, const AnimDesc& desc)
    {
        anim.pTracks = static_cast<Track*>(S_Mem::Alloc(sizeof(Track), true));
        anim.nTrack = 1;
        Track& root = anim.pTracks[0];
        root.m_nTarget = kRoot;
        root.m_nKeyType = Track::KEY_VECTOR_LINEAR;
        root.m_nType = DOFKind::kPosition;
        root.m_nKeys = 2;
        auto* pKeys = static_cast<Track::VectorKey*>(S_Mem::Alloc(2 * sizeof(Track::VectorKey), false));
        pKeys[0] = {0.0f, Vector3::Zero};
        pKeys[1] = {desc.m_fDuration, desc.m_vRootVelocity * desc.m_fDuration};
        root.m_pKeys = pKeys;
    }

    static Event* MakeEvent(const EventDesc& desc)
    {
        Event* e = Event::NewEvent(desc.m_dwClass);
        if (!e)
            return nullptr;
        e->m_fTime = desc.m_fTime;
        if (desc.m_dwClass == EventClassID::kAnchor)
        {
            auto* anchor = static_cast<AnchorEvent*>(e);
            anchor->m_nAnchor = desc.m_nAnchor;
            anchor->m_AnchorFlags = Flags8(desc.m_AnchorFlags);
            anchor->m_fMidTime = desc.m_fMidTime < 0.0f ? desc.m_fTime : desc.m_fMidTime;
            anchor->m_fEndTime = desc.m_fEndTime < 0.0f ? desc.m_fTime : desc.m_fEndTime;
            anchor->m_vA = desc.m_vAnchor;
            for (int i = 0; i < 4; ++i)
                anchor->m_avA[i] = desc.m_avBlendAnchor[i];
            anchor->m_dwValue = desc.m_dwCollision;
        }
        else if (desc.m_dwClass == EventClassID::kCutback)
        {
            auto* cutback = static_cast<CutbackEvent*>(e);
            cutback->m_fSecondTime = desc.m_fCutEnd;
            cutback->m_fDuration = desc.m_fCutBlend;
        }
        return e;
    }

    static bool FillState(AnimState& state, const StateDesc& desc)
    {
        state.m_Flags = Flags16(desc.m_wFlags);
        state.m_ProceduralFlags = Flags16(desc.m_wProcedural);
        state.m_nParentState = desc.m_nParent;
        if (desc.m_nAnim != -1)
        {
            if (!state.m_aAttribAnims.Allocate(1))
                return false;
            state.m_aAttribAnims[0].Attributes.SetIdx(0);
            state.m_aAttribAnims[0].m_nAnim = desc.m_nAnim;
        }
        if (!state.m_aTransitions.Allocate(int(desc.m_aTransitions.size())))
            return desc.m_aTransitions.empty();
        for (size_t i = 0; i < desc.m_aTransitions.size(); ++i)
            state.m_aTransitions[int(i)] = desc.m_aTransitions[i];
        return true;
    }

    std::vector<AnimDesc> m_aAnims;
    std::vector<StateDesc> m_aStates;
    std::vector<std::pair<s16, Vector3>> m_aAnchors;
};

// An actor (of class 1007, so that its animation hands it anchor events) that journals every
// event it is handed, with the animation time at that moment, and the procedural layers it
// requests, and runs m_onAnchor at each anchor event (where the transition evaluation would
// install actions).
class FixtureActor : public Actor
{
public:
    struct Handed
    {
        int m_iEvent;   // in the animation playing
        u32 m_dwClass;
        f32 m_fTime;    // the animation's time when handed
        f32 m_fElapsed; // the rest of the step after the event
    };

    void HandleEvent(const Event& e, f32 elapsed) override
    {
        const Animation* pAnim = LoadedAnimation(mSkel, mMajorAnim.mAnim);
        m_aHanded.push_back({pAnim ? pAnim->FindEvent(&e) : -1, e.ClassID(), mMajorAnim.mTime, elapsed});
        Actor::HandleEvent(e, elapsed);
    }
    Handle<BaseController> RequestProcedural(const ProceduralAnimRequester& r) override
    {
        m_aProceduralRequests.push_back(r.m_nKind);
        return Actor::RequestProcedural(r);
    }
    void OnAnchorEvent(const AnchorEvent& e, int index) override
    {
        ++m_nAnchorEvents;
        if (m_onAnchor)
            m_onAnchor(*this, e, index);
    }

    std::vector<Handed> m_aHanded;
    std::vector<int> m_aProceduralRequests; // the kinds requested
    int m_nAnchorEvents = 0;
    std::function<void(FixtureActor&, const AnchorEvent&, int)> m_onAnchor;
};

// An actor of the skeleton in state iState (not dynamic when iState is negative).
inline Handle<FixtureActor> MakeActor(int iSkeleton, int iState)
{
    Handle<FixtureActor> actor = BaseObject::Construct<FixtureActor>();
    actor->mSkel = u16(iSkeleton);
    if (iState >= 0)
        actor->InitialiseState(iState);
    return actor;
}

// The input of an actor played from a script: one entry per step (its Animate), holding the stick
// (magnitude 0: dead) and the command buttons down; a change of a button becomes a press or a
// release in the history at that step's time. Past the script's end the last entry stays.
class ScriptedInput : public InputController
{
public:
    static constexpr u32 kClassID = 2989;
    static inline const Class StaticClass = {kClassID, "ScriptedInput", "scripted input of the tests", 0,
                                             CLASSOF(InputController), nullptr, &Class::Factory<ScriptedInput>,
                                             nullptr};
    static inline const ClassRegistrar s_Register{&StaticClass};
    const Class* DynamicClass() const override { return &StaticClass; }
    static ScriptedInput* CreateObject() { return new ScriptedInput; }

    struct Entry
    {
        f32 m_fAngle = 0.0f;     // turns
        f32 m_fMagnitude = 0.0f; // 0: a dead stick
        u32 m_dwDown = 0;        // command buttons held
    };

    InputState* GetInput() override { return &m_Input; }
    void Animate(float dt) override
    {
        m_fTime += dt;
        m_Input.HistoryFlush(m_fTime);
        m_Input.m_fTime = dt;
        m_Input.m_Changes = Flags(0);
        if (m_aScript.empty())
            return;
        const Entry& e = m_aScript[m_nNext < m_aScript.size() ? m_nNext++ : m_aScript.size() - 1];
        for (int b = 0; b < 32; ++b)
        {
            const bool bDown = (e.m_dwDown >> b) & 1u;
            if (bDown != (m_Input.m_Down.TestFlags(1u << b) != 0) && b != 30)
                m_Input.ButtonEvent(b, bDown, m_fTime);
        }
        if (e.m_fMagnitude > 0.0f)
        {
            m_Input.m_Down.ClearFlags(INPUT_DEAD_STICK);
            m_Input.m_fAngle = e.m_fAngle;
            m_Input.m_fMagnitude = e.m_fMagnitude;
        }
        else
            m_Input.DeadStick();
    }

    // A new one attached to the actor at the common priority. (The controller factory makes only
    // the game's own controller classes.)
    static Handle<ScriptedInput> AttachTo(Handle<Actor> actor, std::vector<Entry> script)
    {
        Handle<ScriptedInput> input = BaseController::Construct<ScriptedInput>();
        input->m_aScript = std::move(script);
        input->SetOwner(Handle<ControlledObject>(actor), BaseController::kDefaultPriority);
        return input;
    }

    std::vector<Entry> m_aScript;
    size_t m_nNext = 0;
    f32 m_fTime = 0.0f;
};
} // namespace actorfixture
