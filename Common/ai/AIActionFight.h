#pragma once
// AIActionFight (action 4): how an AI-driven actor fights one opponent. It owns a private brain
// made from a fight brain resource; the brain's integrators post fight commands (group 0x18) to
// the owner, which reach the action through the controller and its task. Each accepted command
// becomes the one fight move (AIFightMove) that presses the pad. Commands carry priorities: one is
// taken only when its priority is above the running move's (-1 when none runs), so an urgent
// command cuts in and equals wait. A combo command queues up to four attacks that follow each
// other at the owner's animation windows (the senses' 0x150019). When a move ends the action
// tells the owner (0x180003 succeeded, 0x180002 failed, with the move's type), where the brain
// hears it.
//
// While it fights the owner carries AI attribute 7 and the opponent's attraction is halved, so
// that other fighters prefer another target. The task that made it decides when to stop.

#include "Common/ai/AIFightMove.h"
#include "Common/ai/AITask.h"
#include "Common/base/Array.h"

class AIBrain;
class BaseTarget;

class AIActionFight : public AIAction
{
public:
    enum AIActionFightMode : u8
    {
        UNINITIALISED = 0,
        FIGHT = 1,
        FAIL = 2,
        SUCCEDED = 3,
    };
    // Fight commands and reports (group 0x18).
    enum : u32
    {
        MSG_MACRO_STATE = 0x180001,   // [macro state]: forwarded to the move
        MSG_MOVE_FAILED = 0x180002,   // report: [move type]
        MSG_MOVE_SUCCEEDED = 0x180003, // report: [move type]
        MSG_STOP = 0x180004,
        MSG_ATTACK_FORWARD = 0x180005, // to 0x180008, ATTACK_RIGHT: [priority]
        MSG_ATTACK_RIGHT = 0x180008,
        MSG_BLOCK = 0x180009,          // [priority]
        MSG_MOVE_TO_PROX = 0x18000A,   // [priority, distance, tolerance]
        MSG_CIRCLE_LEFT = 0x18000B,    // [priority, steps]
        MSG_CIRCLE_RIGHT = 0x18000C,   // [priority, steps]
        MSG_ADVANCE = 0x18000D,        // [priority]
        MSG_RETREAT = 0x18000E,        // [priority]
        MSG_ATTACK = 0x18000F,         // [priority]
        MSG_COMBO = 0x180010,          // [priority, [0-based move numbers]]
        MSG_BLOCK_FOR = 0x180011,      // [priority, block time]
        MSG_WINDOW = 0x150019,         // the senses' window event: the combo's next move
    };
    static constexpr int MAX_COMBO_MOVES = 5; // slots; a combo holds 1 to 4 moves
    static constexpr int kFightingAttribute = 7;
    // The level version from which the action stores its fields.
    static constexpr u16 kRecord = 178;

    // A fight against the opponent with the fight brain the owner's AI controller gives the task
    // kind (its per-task brain table); null without a controller or brain.
    static AIActionFight* Make(Handle<Actor> owner, Handle<Actor> opponent, int iTaskClassID);

    AIActionFight();
    // Lets the owner stop fighting: attribute 7 off, the opponent's attraction back, no lock-on.
    ~AIActionFight() override;

    using AIAction::Init;
    // Fights the opponent with a brain of the resource (both asserted).
    void Init(Handle<Actor> hOwner, Handle<BaseTarget> hOpponent, const ResourceHandle& hAIBrainResource);
    // From level 178: the base, opponent, mode, brain resource and brain, the move, the combo.
    // Reading checks the combo's count against the bytes left and bounds the combo's index.
    void Serialize(Archive& ar) override;
    int GetClassID() const override { return CLASS_AIACTION_FIGHT; }
    u8 EvaluateStatus() override { return m_aiActionStatus; }
    // In FIGHT: the brain's step, the report of a finished move, the move's step.
    void Animate(float dt, InputState& input) override;
    // The fight commands and the combo's window step; the rest goes to the brain.
    bool MessageProc(const VarMessage& msg, Var*& result) override;

    // Entering FIGHT makes the brain; every mode drops a running move and the lock-on.
    void SetMode(u8 iMode);
    void ClearCombo();

    u8 m_iMode = UNINITIALISED;
    Handle<Actor> m_hOpponent;
    ResourceHandle m_hBrainResource;
    Handle<AIBrain> m_hBrain;
    AIFightMove m_Move;
    u8 m_bComboActive = 0;
    ReAllocArray<s32> m_aiComboMoves; // move types in order
    s32 m_iComboIndex = 0;           // the next to start
    s32 m_iComboCount = 0;

private:
    // The opponent is there and not unconscious.
    bool OpponentConscious() const;
    // The command's move when its priority beats the running move's; false otherwise.
    bool Start(u8 iType, int iPriority);
    // 0x180004-0x180011 but the combo: true when the command started (or stopped) a move.
    bool Command(const VarMessage& msg);
    void Combo(const VarMessage& msg);
    void ComboStep();
    void Report(u32 dwID, u8 iType);
};
