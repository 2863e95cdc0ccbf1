#pragma once
// Motion components: the ordered list of each animation state that decides whether a transition
// into the state succeeds and how it plays. Whenever the actor considers a transition into a
// state, the state's list runs as one chain, depth-first: each component that takes part tests
// the situation or adjusts the evaluation and then has the rest of the chain evaluated itself
// (NextComponent), so it may try the rest several times with different settings and keep the
// first success (backtracking). When the last component has passed, the driver builds the action
// (ComponentBuild.cpp) or, when the target animation's next anchor event is an intermediate
// anchor, evaluates the next segment with the same list, nested, and appends what that builds.
//
// Components are read with their state and never change: every piece of per-evaluation state
// lives in the contexts (Evaluator.h) and in component contexts on the stack. The states own them
// as data chunks (AnimState::m_apComponents); this library installs their maker.

#include <cstdint>

#include "Common/base/Archive.h"
#include "Common/base/Array.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Flags.h"
#include "Common/object/BaseCommon.h"
#include "Common/object/OneAllocPtrArray.h"

class ActorEventAction;
class ComponentListContext;
class Guard;

// The result of evaluating (the rest of) a chain: rejected, one of two markers, or the first
// action of the built chain, owned by the caller. Pointer-sized, so that an action always fits.
using EvalResult = std::intptr_t;
enum : EvalResult
{
    EVAL_REJECTED = 0, // the caller goes on with its next alternative
    EVAL_STOP = -1,    // the state's transition list stops with no new action
    EVAL_HANDLED = -2, // the list stops and the actor's current events play on
};
inline bool IsBuiltAction(EvalResult r)
{
    return r != EVAL_REJECTED && r != EVAL_STOP && r != EVAL_HANDLED;
}
// The built chain of a result; null for the markers and a rejection.
inline ActorEventAction* BuiltAction(EvalResult r)
{
    return IsBuiltAction(r) ? reinterpret_cast<ActorEventAction*>(r) : nullptr;
}
inline EvalResult ResultOf(ActorEventAction* pAction)
{
    return reinterpret_cast<EvalResult>(pAction);
}
// Deletes the chain a result holds, if any.
void DeleteResult(EvalResult r);

// The class IDs of the components (each class registers with the code that builds it).
namespace ComponentClassID
{
enum : u32
{
    kInputZone = 9000,
    kInputButton = 9001,
    kTurnAngle = 9002,
    kVelocity = 9003,
    kArcCutback = 9004,
    kArcCutbackArray = 9005,
    kRayHitBlend = 9006,
    kNoBlend = 9007,
    kManipulateBlend = 9008,
    kCompressBlend = 9009,
    kBallisticBlend = 9010,
    kRayGrabBlend = 9011,
    kBoxGrabBlend = 9012,
    kHorizontal = 9013,
    kPath = 9014,
    kAngle = 9015,
    kDirDiffBlend = 9016,
    kDirection = 9017,
    kSwimMotion = 9018,
    kAnimSpeedUp = 9019,
    kLeanSlip = 9020,
    kMaterial = 9021,
    kMessage = 9022,
    kError = 9023,
    kSlideBlend = 9024,
    kAnchor = 9025,
    kSameBlend = 9026,
    kWarpArray = 9027,
    kLockon = 9028,
    kStateHistory = 9029,
    kEvent = 9030,
    kDiveBlend = 9031,
    kCurrent = 9032,
    kWater = 9033,
    kFloat = 9034,
    kHealth = 9035,
    kWarpAdapt = 9036,
    kResidual = 9037,
    kTeleport = 9038,
    kFightAttack = 9039,
    kFightDefend = 9040,
    kCheapBlend = 9041,
    kWarpRayHit = 9042,
    kAlignment = 9043,
    kData = 9044,
    kGrappleInterrupt = 9045,
    kGrappleBlend = 9046,
    kGrappleTest = 9047,
    kNominate = 9048,
    kInterruptTest = 9049,
    kFightDamage = 9050,
};
}

class Component : public BaseDataChunk
{
    VEK_DECLARE_ABSTRACT_CLASS(Component)

    // When the component takes part (m_Flags).
    enum : u8
    {
        FIRST_SEGMENT = 0x1,   // in the first segment (nesting level 0)
        NESTED_SEGMENTS = 0x2, // in nested segments
        OTHER_STATE = 0x4,     // when the transition leads to another state (or mirroring)
        SAME_STATE = 0x8,      // when it leads to the same state with the same mirroring
        ALL = 0xF,
    };
    // Nested segments deeper than this reject the chain: a looping target whose later anchor
    // events are all intermediate would otherwise nest without end.
    static constexpr int kMaxNestLevel = 8;
    // Components that retry the rest of the chain (warps, cutbacks, several moves or assaults)
    // multiply their tries, once more in every nested segment: a transition whose chain has run
    // this many components rejects (reported once) rather than search on for ever.
    static constexpr u32 kMaxComponentSteps = 1u << 16;

    Component() = default;
    // The guard goes with the component.
    ~Component() override;
    Component& operator=(const Component&) = delete;

    // The base record: u8 version (0 written, ignored when read), u8 flags (projects of version 41
    // or lower then set bits 2 and 3, and bit 1 except for classes 9004, 9005 and 9017), and from
    // project version 105 the guard (Guard::SerializeGuardPtr). Classes with fields of their own
    // read them after it.
    void Serialize(Archive& ar) override;
    // A new component of the same class with equal fields and its own copy of the guard.
    virtual Component* Clone() const = 0;

    // Whether the component takes part in the depth-first pass; base: CheckEvaluateOrSkip.
    virtual bool WillEvaluate(ComponentListContext& clc) const;
    // Its work; then the rest of the chain through NextComponent. Base: NextComponent alone.
    virtual EvalResult Evaluate(ComponentListContext& clc) const;
    // Whether it takes part in the rejection passes before and after evaluation; base:
    // CheckEvaluateOrSkip.
    virtual bool WillReject(ComponentListContext& clc) const;
    // True rejects the transition before any component evaluates.
    virtual bool PreReject(ComponentListContext&) const { return false; }
    // True vetoes a chain that has passed every component.
    virtual bool PostReject(ComponentListContext&) const { return false; }
    // Whether Build is called while the action is built; base: CheckEvaluateOrSkip.
    virtual bool WillBuild(ComponentListContext& clc) const;
    // Adds the component's part to the action being built; nothing here.
    virtual void Build(ComponentListContext&, ActorEventAction&) const {}
    // The largest controller-map index the component names, checked against the skeleton's maps
    // when the project loads; -1 none.
    virtual int LargestControllerMap() const { return -1; }

    // The shared participation test: the segment's bit (0 at nesting level 0, else 1), the
    // state's bit (3 when the transition leads to the same state with the same mirroring, else
    // 2), then the guard, which may bypass the component.
    bool CheckEvaluateOrSkip(ComponentListContext& clc) const;
    u32 GetClassID() const { return DynamicClass()->m_dwID; }

    // A new component of the registered class, with its class's defaults; null after the report
    // "Invalid ClassID in Component::CreateComponent" for an ID that names no component class.
    static Component* CreateComponent(u32 dwClassID);
    // Component i of a state's list; null for an empty entry.
    static const Component* At(const OneAllocPtrArray<BaseDataChunk>& list, int i);

    // The driver. StartEvaluation: the entry of one chain (its rejection pass, then the first
    // component). NextComponent: the rest of the chain from the context's next component, which
    // returns with the context's index and cache mask as they were (rejected once the transition
    // has run kMaxComponentSteps components). EndEvaluation: the chain has
    // passed every component: the rejection pass after evaluation, then the action (or the next
    // segment). NextAnchor: the next segment of the target animation, nested.
    static EvalResult StartEvaluation(ComponentListContext& clc);
    static EvalResult NextComponent(ComponentListContext& clc);
    static EvalResult EndEvaluation(ComponentListContext& clc);
    static EvalResult NextAnchor(ComponentListContext& clc);
    // Whether the transition has run kMaxComponentSteps components: a component that retries on
    // counts of its own stops retrying.
    static bool OutOfSteps(const ComponentListContext& clc);
    // Counts a piece of work a component repeats by counts of its data (a step of a path, a cell
    // of a search) among the transition's steps; false once they have run out.
    static bool TakeStep(const ComponentListContext& clc);
    // The chain of events the context's state plays (ComponentBuild.cpp): a transition, or a
    // midblend when the target continues the same animation, then the cutback when one is set;
    // every component that takes part adds its own. Never null.
    static ActorEventAction* BuildAction(ComponentListContext& clc);

    Flags8 m_Flags{ALL};
    Guard* m_pGuard = nullptr; // owned; may let the component be skipped

protected:
    // For Clone: the flags and a copy of the guard.
    Component(const Component& other);
};

// The base of the blends (classes 9031, 9041, 9046): no field of its own.
class ComponentBlend : public Component
{
    VEK_DECLARE_ABSTRACT_CLASS(ComponentBlend)

protected:
    ComponentBlend() = default;
    ComponentBlend(const ComponentBlend&) = default;
};

// A component's scratch record while it has the rest of its chain evaluated, so that later
// components and the build step can find it. Made on the component's own stack frame: it joins
// the head of the transition's stack (TransContext::m_pContexts) and leaves it when destroyed.
class ComponentContext
{
public:
    explicit ComponentContext(ComponentListContext& clc);
    virtual ~ComponentContext();
    ComponentContext(const ComponentContext&) = delete;
    ComponentContext& operator=(const ComponentContext&) = delete;

    // The class ID of the component that owns this kind of context.
    virtual u32 GetComponentClassID() const = 0;
    // This context or the first older one of the class; null when none.
    ComponentContext* FindFirstComponentContext(u32 dwClassID);

    ComponentListContext* m_pCLC;
    ComponentContext* m_pNext = nullptr; // the next older context
};

// An array field of a component record: u32 count, then each element through fn(ar, element).
// Reading into a used component is reported ("m_paElement==0 and m_nElements==0" when a list
// meets the filled array, "m_paElement==0" when an empty one does) and what is read replaces the
// old elements; a count beyond the chunk's bytes fails the archive.
template <class T, class Fn>
void SerializeComponentArray(Archive& ar, ReAllocArray<T>& a, u32 minBytesEach, Fn fn)
{
    const bool bFilled = ar.IsLoading() && a.Count() != 0;
    u32 count = 0;
    if (!ArrayHelpers::SerializeCount(ar, count, a.Count(), minBytesEach))
        return;
    if (bFilled)
    {
        AssertDialog(count ? "m_paElement==0 and m_nElements==0" : "m_paElement==0", __FILE__, __LINE__);
        a.Clear();
    }
    if (ar.IsLoading() && !a.Resize(int(count)))
    {
        ar.Fail();
        return;
    }
    for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
        fn(ar, a[int(i)]);
}
