// The object state machine of an animated object: object variable 2 holds the machine (its type,
// the internal state, the action of each internal state and, for a stored machine, its
// transition rows and requestable lists); requests step it, and an actor's manipulation of the
// object is chosen from the states requestable now.

#include "Common/anim/AnimObject.h"
#include "Common/anim/ManipulationServices.h"
#include "Common/anim/StateMachines.h"
#include "Common/object/ObjectMessageHandlers.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarController.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "Common/resource/TimeBar.h"
#include "Common/resource/VarResource.h"

namespace
{
// Object variables read here.
constexpr int kMachineVar = 2;
// Variable 20 is read only for its flags, in CanManipulate.
constexpr int kManipulateVar = 20;
constexpr u32 kManipulateWithoutMachine = 0x20; // in variable 20's flags

// The machine's elements.
enum : int
{
    kType = 0,
    kState = 1,
    kActions = 2,
    kRows = 3,   // built-in machines: the per-state locks
    kLocks = 3,
    kRequestable = 4,
};
// Machine type for a machine kept in the variable itself, with its own rows and requestable lists;
// the built-in types are 0 to 6.
constexpr int kStoredMachine = -2;

// Messages the machine sends its object.
constexpr u32 MSG_FORCE_STATE = 0x30006; // [request]: a forced request, retried after a transition
constexpr u32 MSG_ASK_LOCK = 0x30008;    // [state, actor]: answer whether the state is unlocked
constexpr f32 kRetryDelay = 0.25f;

const VarArray* ArrayOf(const Var* v)
{
    return v ? v->As<VarArray>() : nullptr;
}

const VarInt* IntOf(const Var* v)
{
    return v ? v->As<VarInt>() : nullptr;
}

// An internal state's action entry: a VarArray with an element 1; null for none, for a state
// outside the list and for a state carrying the alternatives bit.
VarArray* ActionEntry(const AnimObject::StateMachineContext& ctx, int state)
{
    // A state with the alternatives bit, such as 0x42, has no entry of its own; callers strip the
    // bit first.
    if (state < 0 || (state & StateMachines::kAlternatives))
        return nullptr;
    const VarArray* actions = ArrayOf(ctx.m_pSM->Element(kActions));
    VarArray* entry = actions ? const_cast<VarArray*>(ArrayOf(actions->Element(state))) : nullptr;
    return entry && entry->Element(1) ? entry : nullptr;
}

// The physical states of a requestable list (a VarInt or a VarArray of them), in order; entries
// of other kinds are passed over.
template <class Visit>
void ForEachRequestable(const Var& list, Visit visit)
{
    // A single state is visited regardless of the visitor's answer; in an array, false stops the
    // walk.
    if (const VarInt* one = IntOf(&list))
    {
        visit(one->m_nInt);
        return;
    }
    if (const VarArray* many = ArrayOf(&list))
        for (int i = 0; i < many->Count(); ++i)
            if (const VarInt* r = IntOf(many->Element(i)))
                if (!visit(r->m_nInt))
                    return;
}

// A built-in requestable list as a value: one state as a VarInt, more as a VarArray.
Var* MakeRequestable(const s8* list)
{
    int n = 0;
    // Counts up to the 0 terminator: the list 1, 2, 0 gives an array of two. The list -1, 0 gives
    // a single VarInt -1, which GetNextInternalState then answers with -1.
    while (list[n] != 0)
        ++n;
    if (n == 1)
    {
        VarInt* one = new VarInt;
        one->m_nInt = list[0];
        return one;
    }
    VarArray* many = new VarArray;
    if (many->m_apVars.Resize(n))
        for (int i = 0; i < n; ++i)
        {
            VarInt* r = new VarInt;
            r->m_nInt = list[i];
            many->m_apVars[i] = r;
        }
    return many;
}
}

AnimObject::StateMachineContext::~StateMachineContext()
{
    Release();
}

void AnimObject::StateMachineContext::Release()
{
    delete m_pSM;
    m_pSM = nullptr;
}

bool AnimObject::GetStateMachine(StateMachineContext& ctx)
{
    // Any machine held from an earlier call is freed first.
    ctx.Release();
    VarVarID* id = new VarVarID;
    id->m_nVarID = kMachineVar;
    Var* answer = nullptr;
    // The reply is owned here: freed when refused, otherwise kept in ctx until Release.
    MessageSend(Handle<ControlledObject>(this), VarController::MSG_GET, id, answer, false);
    VarArray* sm = answer ? answer->As<VarArray>() : nullptr;
    const VarInt* type = sm ? IntOf(sm->Element(kType)) : nullptr;
    const VarInt* state = sm ? IntOf(sm->Element(kState)) : nullptr;
    // Only a machine of exactly 4 or 6 elements is accepted, with integer type and state, neither
    // of them -1.
    if (!type || !state || (sm->Count() != 4 && sm->Count() != 6) || type->m_nInt == -1 || state->m_nInt == -1)
    {
        delete answer;
        return false;
    }
    ctx.m_pSM = sm;
    ctx.m_iMachineType = type->m_nInt;
    ctx.m_iInternalState = state->m_nInt;
    return true;
}

int AnimObject::GetNextInternalState(StateMachineContext& ctx, int current, int request)
{
    // Built-in types go to the byte tables. Only kStoredMachine reads the rows in the variable,
    // selecting the row by request and the column by current state.
    if (StateMachines::Valid(ctx.m_iMachineType))
        return StateMachines::Next(ctx.m_iMachineType, current, request);
    if (ctx.m_iMachineType != kStoredMachine || !ctx.m_pSM)
        return -1;
    const VarArray* rows = ArrayOf(ctx.m_pSM->Element(kRows));
    const VarArray* row = rows ? ArrayOf(rows->Element(request)) : nullptr;
    const VarInt* next = row ? IntOf(row->Element(current)) : nullptr;
    // The stored value must lie between -1 and the row's length; in a row of 3 entries, a value of
    // 5 gives -1.
    return next && next->m_nInt >= -1 && next->m_nInt < row->Count() ? next->m_nInt : -1;
}

Var* AnimObject::GetNextStates(StateMachineContext& ctx)
{
    if (StateMachines::Valid(ctx.m_iMachineType))
    {
        // A built-in list is made anew and the caller owns it; a stored one belongs to the
        // machine.
        const s8* list = StateMachines::Physicals(ctx.m_iMachineType, ctx.m_iInternalState);
        return list ? MakeRequestable(list) : nullptr;
    }
    if (ctx.m_iMachineType != kStoredMachine || !ctx.m_pSM)
        return nullptr;
    const VarArray* requestable = ArrayOf(ctx.m_pSM->Element(kRequestable));
    return requestable ? requestable->Element(ctx.m_iInternalState) : nullptr;
}

void AnimObject::SetInternalState(int state)
{
    VarArray* param = new VarArray;
    if (param->m_apVars.Resize(3))
    {
        VarVarID* id = new VarVarID;
        id->m_nVarID = kMachineVar;
        VarInt* element = new VarInt;
        element->m_nInt = kState;
        VarInt* value = new VarInt;
        // The alternatives bit is stripped, so 0x43 stores state 3.
        value->m_nInt = state & ~StateMachines::kAlternatives;
        param->m_apVars[0] = id;
        param->m_apVars[1] = element;
        param->m_apVars[2] = value;
    }
    MessageSend(Handle<ControlledObject>(this), VarController::MSG_SET_ELEMENT, param, false);
}

int AnimObject::GetInternalState(VarArray* machine)
{
    const VarInt* state = machine ? IntOf(machine->Element(kState)) : nullptr;
    return state ? state->m_nInt : -1;
}

namespace
{
// Retries the request once the transition under way has ended (the newest retry replaces any
// pending one).
void RetryLater(AnimObject& obj, int request)
{
    obj.MessagePurge(MSG_FORCE_STATE);
    VarInt* param = new VarInt;
    param->m_nInt = request;
    obj.MessagePost(Handle<ControlledObject>(&obj), MSG_FORCE_STATE, param, false, kRetryDelay);
}

void PlayStateTimeBar(AnimObject& obj, const VarArray& entry, const VarResource& timeBar)
{
    // Only a resource that is a TimeBar plays. Element 0 of the entry gives its type, or 0 when it
    // is not an integer.
    if (timeBar.m_hResource.IsNull() || !timeBar.m_hResource->IsA(CLASSOF(TimeBar)))
        return;
    const VarInt* type = IntOf(entry.Element(0));
    VarArray params;
    obj.PlayTimeBar(timeBar.m_hResource, params, type ? type->m_nInt : 0);
}
}

void AnimObject::SetState(int request, bool bForce)
{
    StateMachineContext ctx;
    if (!GetStateMachine(ctx))
        return;
    const int next = GetNextInternalState(ctx, ctx.m_iInternalState, request);
    if (next < 0)
    {
        // A refused request other than 0 is retried only while the current state has a continue
        // transition; otherwise it is dropped.
        if (request > 0 && GetNextInternalState(ctx, ctx.m_iInternalState, kContinueRequest) >= 0)
            RetryLater(*this, request);
        return;
    }
    const VarArray* entry = ActionEntry(ctx, next);
    const Var* action = entry ? entry->Element(1) : nullptr;
    // The target's action picks the path: an animation, a time bar, or no action or an integer,
    // which needs a manipulation when forced.
    if (const VarAnim* anim = action ? action->As<VarAnim>() : nullptr)
    {
        SetInternalState(next);
        // An animation index of -1 changes the state without playing anything.
        if (anim->m_nAnim != -1)
        {
            mGeneralFlags.SetFlags(GF_STATE_ANIM);
            PlayAnimation(AnimContext{0.0f, anim->m_nAnim, Flags16(0)}, true, false, false);
        }
    }
    else if (const VarResource* timeBar = action ? action->As<VarResource>() : nullptr)
    {
        SetInternalState(next);
        PlayStateTimeBar(*this, *entry, *timeBar);
    }
    else if (!action || action->As<VarInt>())
    {
        if (!bForce)
        {
            SetInternalState(next);
            return;
        }
        int physical = -1;
        // A forced request needs a manipulation offered for this very request. Without one, the
        // state stays and the request is retried.
        const VarArray* manip = ArrayOf(EnumerateManips(ctx, physical, true, request, Handle<BaseController>()));
        if (!manip)
        {
            RetryLater(*this, request);
            return;
        }
        SetInternalState(next);
        // EnumerateManips returns only an entry whose element 1 is an integer; element 0 is
        // optional and defaults to 0.
        ManipulationServices::Get().PlayManipulate(Handle<BaseObject>(this), IntOf(manip->Element(1))->m_nInt,
                                                   IntOf(manip->Element(0)) ? IntOf(manip->Element(0))->m_nInt : 0);
    }
}

bool AnimObject::IsStateLockOpen(StateMachineContext& ctx, int state)
{
    const VarArray* locks = ctx.m_pSM ? ArrayOf(ctx.m_pSM->Element(kLocks)) : nullptr;
    const Var* lock = locks ? locks->Element(state) : nullptr;
    // A stored machine keeps transition rows here: a row is no lock.
    const VarBool* locked = lock ? lock->As<VarBool>() : nullptr;
    // No lock, or a lock that is not a true VarBool, is open without asking the object.
    if (!locked || !locked->m_bBool)
        return true;
    VarArray* param = new VarArray;
    if (param->m_apVars.Resize(2))
    {
        VarInt* s = new VarInt;
        s->m_nInt = state;
        VarHandle* actor = new VarHandle;
        actor->m_hBT = ctx.m_hAO;
        param->m_apVars[0] = s;
        param->m_apVars[1] = actor;
    }
    Var* reply = nullptr;
    const Handle<ControlledObject> self(this);
    MessageSend(self, MSG_ASK_LOCK, param, reply, false);
    // If the object does not answer, the state stays locked.
    if (!reply)
        return false;
    const bool bOpen = VarBool(self, self, reply).m_bBool != 0;
    // The reply is owned here and freed after its value is read.
    delete reply;
    return bOpen;
}

bool AnimObject::IsManipulate(StateMachineContext& ctx, Var* entry, int state, bool bForce)
{
    const VarArray* pairs = ArrayOf(entry);
    // Entries are pairs with the manipulation in each odd element. Count() / 2 ignores a trailing
    // unpaired element, so 5 elements give 2 pairs.
    if (!pairs || !IntOf(pairs->Element(1)))
        return false;
    // Unforced, the lock is asked about the given actor first; forced, it is asked about the
    // matched actor.
    if (!bForce && !IsStateLockOpen(ctx, state))
        return false;
    const ManipulationServices& services = ManipulationServices::Get();
    const Handle<BaseController> mac = GetController(CLASS_MANIPULATE_ANIM_CONTROLLER);
    for (int k = 0; k < pairs->Count() / 2; ++k)
    {
        const VarInt* manip = IntOf(pairs->Element(2 * k + 1));
        if (!manip)
            continue;
        Handle<AnimObject> out;
        bool bMatched = false;
        // Without a manipulate controller the object matches by manipulation ID; with one, the ID
        // must first map to a table in that controller.
        if (mac.IsNull())
            bMatched = services.FindMatchSlot(Handle<BaseObject>(this), ctx.m_hAO, manip->m_nInt, bForce, out);
        else if (const int table = services.FindManip(mac, manip->m_nInt); table >= 0)
            bMatched = services.FindMatchSlot(mac, ctx.m_hAO, table, bForce, out);
        if (!bMatched)
            continue;
        if (bForce)
        {
            // A forced match replaces the actor in ctx, which the lock check and the caller then
            // use.
            ctx.m_hAO = out;
            return IsStateLockOpen(ctx, state);
        }
        return true;
    }
    return false;
}

Var* AnimObject::EnumerateManips(StateMachineContext& ctx, int& physicalState, bool bForce, int wanted,
                                 Handle<BaseController> controller)
{
    Var* list = GetNextStates(ctx);
    if (!list)
        return nullptr;
    // Only built-in lists were made by GetNextStates, so only they are freed here.
    const bool bOwnList = StateMachines::Valid(ctx.m_iMachineType);
    physicalState = -1;
    VarArray* chosen = nullptr;
    bool bSeveral = false;
    ForEachRequestable(*list, [&](int r) {
        int next = GetNextInternalState(ctx, ctx.m_iInternalState, r);
        int stop = -1;
        // An alternatives run starts at the stripped state and goes on through following states
        // whose continue leads to the same stop. For 0x43 with a stop of 5, it tries 3, then 4 if
        // 4 also continues to 5.
        const bool bAlternatives = next >= 0 && (next & StateMachines::kAlternatives);
        if (bAlternatives)
        {
            next &= ~StateMachines::kAlternatives;
            stop = GetNextInternalState(ctx, next, kContinueRequest);
        }
        while (next >= 0)
        {
            VarArray* entry = ActionEntry(ctx, next);
            if (controller.IsNull() && IsManipulate(ctx, entry, next, bForce))
            {
                // Once a state has been chosen, a further manipulable state makes the choice
                // ambiguous: the walk ends and nothing is returned.
                if (physicalState >= 0)
                {
                    bSeveral = true;
                    return false;
                }
                // A negative wanted takes the first manipulable state; otherwise only the wanted
                // request can be chosen.
                if (wanted < 0 || r == wanted)
                {
                    physicalState = r;
                    chosen = entry;
                }
            }
            // Alternatives run on while they continue to the same state.
            if (!bAlternatives || stop < 0)
                break;
            ++next;
            if (GetNextInternalState(ctx, next, kContinueRequest) != stop)
                break;
        }
        return true;
    });
    if (bOwnList)
        delete list;
    // The chosen entry must hold an integer manipulation in element 1.
    if (bSeveral || physicalState < 0 || !chosen || chosen->Count() < 2 || !IntOf(chosen->Element(1)))
        return nullptr;
    return chosen;
}

bool AnimObject::CanManipulate(Handle<AnimObject> actor)
{
    Flags flags(0);
    // The kManipulateWithoutMachine flag allows manipulation with no machine at all.
    if (GetVarFlags(kManipulateVar, flags) && flags.TestFlags(kManipulateWithoutMachine))
        return true;
    StateMachineContext ctx;
    if (!GetStateMachine(ctx))
        return false;
    // The actor set here is the one the lock checks ask about.
    ctx.m_hAO = actor;
    int physical = -1;
    // The check is unforced and open to any request: true when exactly one requestable state
    // offers a manipulation.
    return EnumerateManips(ctx, physical, false, -1, Handle<BaseController>()) != nullptr;
}
