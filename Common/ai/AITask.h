#pragma once
// Tasks, actions and task generators: the pieces an AI controller runs. A task is a goal with a
// priority and an origin (who ordered it); it decides frame by frame what to do, usually through
// one action, a short-lived activity. Both write the controller's input state, the actor's virtual
// pad. A task generator decides by itself what the actor should do and orders it.
//
// Every kind is made from its ID through the registries here, which the kinds fill at start-up,
// so the controller includes none of them. Task and action IDs are a numbering of the AI's own,
// not engine class IDs.

#include "Common/base/Types.h"
#include "Common/object/Handle.h"
#include "Common/resource/Resource.h"

class Actor;
class Archive;
class ControlledObject;
class Entity;
class InputState;
class LockonController;
class Var;
class VarMessage;

enum AITaskStatus : u8
{
    AITASK_STATUS_FAILING = 0,
    AITASK_STATUS_SUCCEDED = 1,
    AITASK_STATUS_WORKING = 2,
    AITASK_STATUS_MAX = 3,
};

// The first modes of every task kind that keeps a mode byte; a kind numbers its own modes from 3
// on. Modes and statuses number the same ends differently.
enum AITaskMode : u8
{
    AITASK_MODE_UNINITIALISED = 0,
    AITASK_MODE_FAIL = 1,
    AITASK_MODE_SUCCEDED = 2,
};

enum AIActionStatus : u8
{
    AIACTION_STATUS_FAILING = 0,
    AIACTION_STATUS_SUCCEDED = 1,
    AIACTION_STATUS_WORKING = 2,
    AIACTION_STATUS_MAX = 3,
};

// A short-lived activity of a task; owned by its task.
class AIAction
{
public:
    enum : int
    {
        CLASS_AIACTION = 0,
        CLASS_AIACTION_IDLE = 1,
        CLASS_AIACTION_MOVE = 2, // the abstract move base: never made from a record
        CLASS_AIACTION_FACE = 3,
        CLASS_AIACTION_FIGHT = 4,
        CLASS_AIACTION_MANIPULATE = 5,
        CLASS_AIACTION_MOVETOOBJECT = 6,
        CLASS_AIACTION_MOVETOPOSITION = 7,
        CLASS_AIACTION_MAX = 8,
    };
    using Maker = AIAction* (*)();

    // Installs the maker of an action kind (1 and 3-7); false for another ID.
    static bool Register(int iClassID, Maker pfnMake);
    // The maker installed for a kind; null for none.
    static Maker Registered(int iClassID);
    // A new default action of a registered kind; null otherwise (0, 2, unregistered).
    static AIAction* Create(int iClassID);

    AIAction();
    virtual ~AIAction();

    // The owner and the status byte; kinds add their fields after it.
    virtual void Serialize(Archive& ar);
    virtual void Fixup(Archive&) {}
    virtual int GetClassID() const { return CLASS_AIACTION; }
    // Every kind answers it; the base reports and fails.
    virtual u8 EvaluateStatus();
    // Every kind steers; the base reports.
    virtual void Animate(float dt, InputState& input);
    virtual bool MessageProc(const VarMessage&, Var*&) { return false; }
    virtual void UseFlocking(bool) {}
    virtual void Reactivated() {}

    // Kinds call it from their typed Init: the owner, status WORKING.
    void Init(Handle<Actor> owner);
    // The owner's lock-on controller (class 2021), made and started on no entity when it has none;
    // null when the class cannot be made.
    Handle<LockonController> GetLockOnController();

    Handle<Actor> m_hOwner;
    u8 m_aiActionStatus;
};

// A goal of the actor with a priority and an origin; owned by the AI controller.
class AITask
{
public:
    enum : int
    {
        CLASS_AITASK = 0,
        CLASS_AITASK_IDLE = 1,
        CLASS_AITASK_FACE = 2,
        CLASS_AITASK_GOTOPOSITION = 3,
        CLASS_AITASK_MANIPULATE = 4,
        CLASS_AITASK_GOTOOBJECT = 5,
        CLASS_AITASK_FOLLOWLEADER = 6,
        CLASS_AITASK_FIGHT = 7,
        CLASS_AITASK_INVESTIGATE = 8,
        CLASS_AITASK_RUNAWAY = 9,
        CLASS_AITASK_DEFEND = 10,
        CLASS_AITASK_BOOST = 11,
        CLASS_AITASK_THROWSELF = 12,
        CLASS_AITASK_BRAIN = 13,
        CLASS_AITASK_LIFTUP = 14,
        CLASS_AITASK_HEAL = 15,
        CLASS_AITASK_MAX = 16,
    };
    using Maker = AITask* (*)();
    // The controller's own tasks: the idle task that never ends by itself (priority -1) and the
    // manipulation of the object the actor is locked to (priority 9999).
    using IdleMaker = AITask* (*)(Handle<Actor> owner);
    using LockMaker = AITask* (*)(Handle<Actor> owner, Handle<Entity> object);

    // Installs the maker of a task kind (1-15); false for another ID.
    static bool Register(int iClassID, Maker pfnMake);
    // The maker installed for a kind; null for none.
    static Maker Registered(int iClassID);
    // A new default task of a registered kind; null otherwise.
    static AITask* Create(int iClassID);
    // Made by the idle and the manipulate kinds when they register; null until then.
    static IdleMaker sm_pfnMakeIdle;
    static LockMaker sm_pfnMakeLock;
    // The status a kind's mode gives it: FAIL fails, SUCCEDED succeeds, every other mode works
    // toward its end.
    static u8 StatusOfMode(u8 iMode);

    AITask();
    virtual ~AITask();

    // Drops any action; owner, origin and priority; status WORKING, run time 0.
    virtual void Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority);
    // From an order (its sender becomes the origin); every orderable kind answers it, the base
    // reports and refuses.
    virtual bool Init(Handle<Actor> owner, const VarMessage& order);
    // When the controller makes the task current from its queue or makes its own task.
    virtual void Startup() {}
    virtual void Reactivated();
    // Owner, status, origin, priority, run time, then the action's ID and record; kinds add their
    // fields after it. No action (0) and the move base (2, never made on its own) load as no action;
    // another ID that names no kind fails the archive, naming it.
    virtual void Serialize(Archive& ar);
    virtual void Fixup(Archive& ar);
    virtual int GetClassID() const { return CLASS_AITASK; }
    virtual u8 EvaluateStatus() { return m_aiStatus; }
    virtual void UseFlocking(bool bOn);
    // Every kind runs; the base reports.
    virtual void Animate(float dt, InputState& input);
    // The action's answer; false without one.
    virtual bool MessageProc(const VarMessage& msg, Var*& result);

    // For kinds with modes: the status of the mode entered (a mode of iModeMax or above is
    // reported); the mode back, for the kind to store.
    u8 TakeMode(u8 iMode, u8 iModeMax);

    Handle<Actor> m_hOwner;
    u8 m_aiStatus;
    Handle<ControlledObject> m_hTaskOrigin; // receives the status reports; the owner for its own tasks
    int m_iPriority;                        // larger runs first
    f32 m_fRunTime;
    AIAction* m_pAction; // owned; null for none
};

// What the AI controller asks of its manipulate task (task class 4) beyond a task's operations.
class AIManipulateTaskOps
{
public:
    virtual ~AIManipulateTaskOps() = default;
    // Starts the manipulation the actor waits at.
    virtual void StartManipulate(bool bForce) = 0;
    // The synchronised manipulation ended.
    virtual void Exit() = 0;
};

// Decides by itself what the actor does, through orders to its own controller; owned by the
// controller.
class AITaskGen
{
public:
    enum : int
    {
        CLASS_AITASKGEN = 0,
        CLASS_AITASKGEN_BRAIN = 1,
    };
    static constexpr u32 MSG_RESET = 0x130001;
    using Maker = AITaskGen* (*)();

    // Installs the maker of a generator kind (1); false for another ID.
    static bool Register(int iClassID, Maker pfnMake);
    // The maker installed for a kind; null for none.
    static Maker Registered(int iClassID);
    static AITaskGen* Create(int iClassID);

    virtual ~AITaskGen() = default;
    virtual void Init(Handle<Actor> owner);
    // The owner's handle; kinds add their record.
    virtual void Serialize(Archive& ar);
    virtual int GetClassID() const { return CLASS_AITASKGEN; }
    // Every kind runs and resets; the base reports.
    virtual void Animate(float dt);
    // 0x130001 resets and is taken; nothing else.
    virtual bool MessageProc(const VarMessage& msg, Var*& result);
    virtual void Reset();
    // The brain generator's brain from a resource (null: none); other kinds have none.
    virtual void SetBrain(const ResourceHandle&) {}

    Handle<Actor> m_hOwner;
};
