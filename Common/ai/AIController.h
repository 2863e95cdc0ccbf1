#pragma once
// AIController (2040): the controller that makes a computer-driven actor move. Its only output is
// its own input state, which the actor reads exactly as it reads the player's pad: a stick angle
// and magnitude, command bits pressed and released, and their history.
//
// Inside it runs one task at a time from a queue ordered by priority, beside an idle task that is
// the actor's default behaviour; tasks arrive as orders (group 0x0B) from the party leader, time
// bars and the actor's own brain, and each task's and action's outcome is reported to whoever
// ordered it (group 0x12). Scripts and brains also press, tap and release its virtual buttons,
// push its stick and query it directly (group 0x11). It keeps the actor's senses, an optional task
// generator, a lock that binds the actor to one manipulable object, and the taps still to be
// released.
//
// Task, action and generator kinds register their makers with AITask, AIAction and AITaskGen at
// start-up. What a task or the generator does while the controller runs it (a clear, a new
// generator, the controller's own removal) may end that very task or generator: those are
// deleted once the controller's step or message has ended.

#include <string>

#include "Common/actor/Actor.h"
#include "Common/ai/AISenses.h"
#include "Common/ai/AITask.h"
#include "Common/input/InputController.h"

class AILIntegrator;

// One queued task; owned by the controller.
struct AITaskNode
{
    Handle<Actor> m_hCommander; // the order's sender; null for a task pushed back by pre-emption
    AITask* m_pTask = nullptr;  // owned
    AITaskNode* m_pNext = nullptr;
    AITaskNode* m_pPrev = nullptr;
};

// Binds the actor to one manipulable object.
struct AILockInfo
{
    virtual ~AILockInfo() = default;
    // The flag and the two handles.
    virtual void Serialize(Archive& ar);

    u8 m_bLocked = 0;
    Handle<Entity> m_hObject;                  // manipulated while locked
    Handle<ControlledObject> m_hOrderedBy;     // the sender of the last manipulate order
};

// A pressed command waiting for its release.
struct AITappedButton
{
    int m_iButton = 0;
    f32 m_fPressTime = 0.0f; // the scene's total time at the press
};

// The brain resource the tasks of one kind run.
struct AITaskBrainRes
{
    virtual ~AITaskBrainRes() = default;
    // The task class, then the handle in the brain tree.
    virtual void Serialize(Archive& ar);
    ResourceHandle GetBrainResource() const { return m_hBrainRes; }

    int m_iTaskClassID = -1;
    ResourceHandle m_hBrainRes;
};

class AIController : public InputController
{
    VEK_DECLARE_CLASS(AIController)

    static constexpr u32 kBrainResourceClass = 8014;
    static constexpr f32 kStickHoldTime = 0.3f;   // how long a stick push stays
    static constexpr int kLockPriority = 9999;    // of the lock's manipulate task
    // Level versions from which parts of the record are stored.
    enum : u16
    {
        kRecordSenses = 140,
        kRecordTaps = 143,
        kRecordLock = 146,
        kRecordBrainFixup = 147,
        kRecordTaskGenActive = 169,
    };

    // Task status reports to a task's origin (group 0x12).
    enum : u32
    {
        MSG_TASK_SUCCEEDED = 0x120001,
        MSG_TASK_FAILED = 0x120002,
        MSG_TASK_WORKING = 0x120003,
        MSG_ACTION_SUCCEEDED = 0x120005,
        MSG_ACTION_FAILED = 0x120006,
        MSG_ACTION_WORKING = 0x120007,
    };
    // Group 0x0B messages other than orders.
    enum : u32
    {
        MSG_CLEAR = 0xB0004,
        MSG_START_MANIPULATE = 0xB000B,
        MSG_JOIN_GROUP = 0xB000C,
        MSG_LEAVE_GROUP = 0xB000D,
        MSG_STOP_FOLLOWING = 0xB000E,
        MSG_MANIPULATION_STARTED = 0x70004,
        MSG_MANIPULATION_ENDED = 0x70005,
        MSG_DEAD_CHANGED = 0x80011,
        MSG_REMOVE = 0x8001B,
    };

    // An empty queue, no task, active, senses bound to this controller.
    AIController();
    ~AIController() override;

    InputState* GetInput() override { return &m_Input; }
    int GetClassID() const { return CLASS_AI_CONTROLLER; }
    AISenses* GetSenses() { return &m_Senses; }
    const AISenses* GetSenses() const { return &m_Senses; }
    Handle<Actor> GetCommander() const { return m_hCommander; }
    // The current task's kind; 0 without one.
    int GetCurrentTaskID() const { return m_pTask ? m_pTask->GetClassID() : 0; }
    // The brain the tasks of a kind (1-15) run; null when none is given.
    ResourceHandle GetTaskBrainRes(int iTaskClassID) const;
    // Gives the brain generator its brain (null: none).
    void SetTaskGenBrainRes(const ResourceHandle& hBrain);
    static void SetCurrentLInt(AILIntegrator* pIntegrator) { sm_pAILIntegrator = pIntegrator; }
    // Whether the message ID is an order that makes a task (its parameter's element 0 the task's
    // priority).
    static bool IsTaskOrder(u32 dwID);

    // Ends the current task and starts the next: the lock's manipulation, the head of the queue or
    // the idle task. Always true.
    bool NextTask();
    // Queues a node behind the nodes of equal or higher priority.
    void InsertTaskNode(AITaskNode* pNode) { LinkTaskNode(pNode, false); }
    // Queues a node ahead of the nodes of equal priority.
    void PushTaskNode(AITaskNode* pNode) { LinkTaskNode(pNode, true); }
    void DeleteTaskNode(AITaskNode* pNode);
    void DeleteAllTaskNodes();
    int QueueLength() const;
    // Progress texts of the move actions and path following: not shown.
    static void DebugInfo(Handle<Actor>, const char*) {}
    static void DebugError(Handle<Actor>, const char*) {}

    // One step: the stick's hold, then (while active) the senses, the generator, the task advance,
    // the status reports and the task; then the taps released at the scene's time.
    void Animate(float dt) override;
    bool MessageProc(const VarMessage& msg, Var*& result) override;
    // The input controller's record, then from level 140 the senses, generator, brains and
    // active flag; from 143 the taps and the current task; from 146 the manipulation and the
    // lock; from 169 the generator's switch. A task, action or generator this build cannot make
    // fails the archive, naming its class.
    void Serialize(Archive& ar) override;
    void Fixup(Archive& ar) override;
    // Drops every task, the generator, the brains and the senses, then leaves the owner's chain.
    void Destroy() override;

    Handle<Actor> m_hCommander;
    AITask* m_pTask;
    AITaskNode* m_pTaskList;
    AITask* m_pIdleTask;
    AISenses m_Senses;
    AITaskGen* m_pTaskGen;
    ResourceHandle m_hTaskGenBrainRes;
    ReAllocArray<AITaskBrainRes> m_aTaskBrainRes;
    u8 m_bTaskGenActive;
    u8 m_bActive;
    u8 m_bManipulated;
    AILockInfo m_LockInfo;
    ReAllocArray<AITappedButton> m_aTappedButtons;
    f32 m_fStickHoldTime;

    // The integrator whose input is being run; null outside such a run.
    static AILIntegrator* sm_pAILIntegrator;

private:
    // Counts a step or message of the controller under way, and deletes what was retired during
    // it when the outermost one ends.
    class Calling
    {
    public:
        explicit Calling(AIController& controller) : m_rController(controller) { ++controller.m_nCalls; }
        ~Calling()
        {
            if (--m_rController.m_nCalls > 0)
                return;
            m_rController.m_apRetiredTasks.Clear();
            m_rController.m_apRetiredGens.Clear();
        }
        Calling(const Calling&) = delete;
        Calling& operator=(const Calling&) = delete;

    private:
        AIController& m_rController;
    };
    // Deletes a task or generator the controller let go: at once, or after the step or message
    // under way (it may be running the very one).
    void Retire(AITask* pTask);
    void Retire(AITaskGen* pTaskGen);

    // Links the node into the queue by its task's priority, ahead of or behind its equals.
    void LinkTaskNode(AITaskNode* pNode, bool bAheadOfEquals);
    Handle<Actor> OwnerActor() const;
    bool IsOwner(const Handle<BaseTarget>& h) const;
    // Once the record's handles are bound: the part of it a step needs whose handles name no
    // object (the senses' owner, found through their controller when not stored; the owner of a
    // generator that makes a brain; the task's owner; the object of a lock), described for the
    // log; null when every part has its object.
    const char* MissingPart() const;
    // The controller's actor for the log: its class and identity.
    std::string OwnerText() const;
    // The scene's total time, the time of every press and release; 0 outside a scene.
    f32 SceneTime() const;
    void ReportStatus(u32 dwMessage, int iClassID) const;
    void ReportActionStatus() const;
    // Deletes a task the controller holds; neither the idle nor the current task keeps it.
    void DiscardTask(AITask*& pTask);
    // Makes a new idle task both the idle and the current task; none when the kind is unregistered.
    void MakeIdleCurrent();
    // Makes the lock's manipulate task current in place of the idle task.
    void MakeLockCurrent();

    // Group 0x0B.
    bool HandleOrderGroup(const VarMessage& msg, Var*& result);
    void TakeOrder(const VarMessage& msg, int iTaskClassID);
    void Clear();
    bool AIManipulationMessage(const VarMessage& msg);
    // Group 0x11.
    bool HandleCommand(const VarMessage& msg, Var*& result);
    void Press(int iCommand, bool bDown);
    void Tap(int iCommand);
    void PushStick(f32 fAngle, f32 fMagnitude);
    Var* Proximity(const VarMessage& msg, int iDim);
    void SwapBrain(const VarMessage& msg);

    void SerializeCurrentTask(Archive& ar);
    void SerializeTaskGen(Archive& ar);

    int m_nCalls = 0;
    ReAllocPtrArray<AITask> m_apRetiredTasks;
    ReAllocPtrArray<AITaskGen> m_apRetiredGens;
};
