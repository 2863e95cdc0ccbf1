#pragma once
// AnimStateContext: one running instance of an animation state of an actor's skeleton: the
// state, whether it plays mirrored, its weights over the state's two blend axes (as set and as
// adjusted for composing), its playback rate, the cursor of the next animation event that may
// fire, and the animation it plays. It owns its animation context, except the actor's current
// context, whose animation is the actor's own major animation: the actor detaches it before the
// context is deleted or replaced.

#include "Common/anim/Animation.h"
#include "Common/base/Flags.h"

class AnimStateContext
{
public:
    enum : u8
    {
        Mirrored = 0x1, // the state plays mirrored
    };

    AnimStateContext() = default;
    // Frees the animation context when it holds one.
    ~AnimStateContext() { delete m_pAC; }
    AnimStateContext(const AnimStateContext&) = delete;
    AnimStateContext& operator=(const AnimStateContext&) = delete;

    // A state, its mirroring, and a weight on one axis (0 or 1; any other axis sets none); every
    // other weight 0.
    void Init(int iState, bool bMirror, int iAxis, f32 fWeight);
    // Everything of other's but the animation context: flags, state, weights, rate, event cursor.
    void CopyFrom(const AnimStateContext& other);
    // An owned copy of the given animation context replaces the held one.
    void CreateAC(const AnimContext& ac);
    // Lets go of an animation context the context does not own (the actor's major one).
    void DetachAC() { m_pAC = nullptr; }
    bool IsMirrored() const { return m_Flags.TestFlags(Mirrored) != 0; }
    // Whether its animation plays mirrored (false without one).
    bool IsAnimMirrored() const { return m_pAC && m_pAC->mFlags.TestFlags(AnimContext::Mirrored); }

    // u8 present; when present the flags, the state, the weights (set and adjusted of axis 0,
    // then of axis 1), the rate, the event cursor and the animation context. Reading a present
    // record makes a fresh context; an absent one leaves the pointer null. A context held before
    // reading is deleted with its animation context (never pass the actor's current one).
    static void SerializePtr(AnimStateContext*& pContext, Archive& ar);
    // The blends, the speed and the animation's time are finite and within reach.
    bool NumbersInReach() const;

    Flags8 m_Flags{0};
    s32 m_iState = -1;              // in the skeleton's states; -1 none
    f32 m_afBlend[2] = {0.0f, 0.0f}; // -1..1 per blend axis
    f32 m_afBlendAdjusted[2] = {0.0f, 0.0f};
    f32 m_fSpeed = 1.0f;
    s32 m_iNextEvent = 0; // the next event of the animation that may fire
    AnimContext* m_pAC = nullptr;
};
