#pragma once
// AIFightMove: one elementary fighting move of an AI-driven actor against its opponent: an attack
// in one of five stick directions, a block, a walk to a distance band around the opponent, one
// step toward or away from it, or circling it. The fight action holds one and starts, replaces and
// resets it as its brain commands. Every AI frame the move presses the virtual pad; it follows the
// owner's macro state through the changes the senses forward (0x180001) and ends succeeded or
// failed:
//   - an attack when the owner has entered the attack state (8) and then left it;
//   - a block when it was held for the block time after the owner started blocking (9);
//   - a walk to the band when a state change finds the owner inside it;
//   - an advance or retreat after one locomotion state (0, 1, 2 or 10), circling after the given
//     number of them; each locomotion state re-arms the one-second start timer.
// A move that does not get going within its start time fails, and so does one whose step has no
// room (its pad is released at once).

#include "Common/base/Types.h"
#include "Common/object/Handle.h"

class Actor;
class Archive;
class InputState;
class Var;
class VarMessage;

class AIFightMove
{
public:
    enum AIFightMoveType : u8
    {
        NO_MOVE = 0,
        ATTACK = 1,
        ATTACK_FORWARD = 2,
        ATTACK_BACK = 3,
        ATTACK_LEFT = 4,
        ATTACK_RIGHT = 5,
        BLOCK = 6,
        MOVE_TO_PROX = 7,
        ADVANCE = 8,
        RETREAT = 9,
        CIRCLE_LEFT = 10,
        CIRCLE_RIGHT = 11,
        MOVE_TYPE_MAX = 12,
    };
    enum AIFightMoveStatus : u8
    {
        MOVE_UNINITIALISED = 0,
        MOVE_STARTING = 1, // pressing, waiting for the owner to enter the move's macro state
        MOVE_UNDER_WAY = 2, // pad released, waiting for the owner's next macro-state change
        MOVE_FAILED = 3,
        MOVE_SUCCEDED = 4,
    };
    enum : u32
    {
        MSG_MACRO_STATE = 0x180001, // [the macro state the owner has just entered]
        MSG_HIT = 0x150017,         // the senses' data event
    };
    // The macro states the moves wait for.
    enum : u8
    {
        MACRO_ATTACK = 8,
        MACRO_BLOCK = 9,
        MACRO_LOCOMOTION = 10, // with every state below 3
    };
    static constexpr f32 kStartTime = 1.0f;            // seconds a move has to get going
    static constexpr f32 kBlockNotStarted = 9999.4375f; // the block hold before the owner blocks
    static constexpr f32 kBlockTime = 0.75f;
    static constexpr f32 kDefaultStepLength = 150.0f; // without a macro-state speed
    // The AI input commands the moves press.
    static constexpr int kAttackCommand = 0;
    static constexpr int kBlockCommand = 3;

    virtual ~AIFightMove() = default;

    // The two actors (asserted), every other field at its reset value.
    void Init(Handle<Actor> hOwner, Handle<Actor> hOpponent);
    // No move: every field but the actors at its reset value.
    void Reset();
    // Starts a move: the type and priority, status MOVE_STARTING, the rest reset.
    void SetCommonData(u8 iType, int iPriority);
    // Whether the first step of a move of the type has room (types without a step: true).
    bool MoveSpaceClear(u8 iType) const;
    // The same for a walk to the band fDesired +- fTolerance.
    bool MoveSpaceClear(u8 iType, f32 fDesired, f32 fTolerance) const;
    // The owner inside the band fDesired +- fTolerance around the opponent; *pfSurplus (when given)
    // gets the distance minus the desired one.
    bool InBand(f32 fDesired, f32 fTolerance, f32* pfSurplus = nullptr) const;
    // Presses the pad for one AI frame.
    void Animate(float dt, InputState& input);
    // Follows the owner's macro state and the senses' hits; never takes a message.
    bool MessageProc(const VarMessage& msg, Var*& result);
    // The actors, then type, status (u32 each), priority, band, steps, timers and hit flag.
    void Serialize(Archive& ar);

    bool IsAttack() const { return m_iType >= ATTACK && m_iType <= ATTACK_RIGHT; }
    bool IsStep() const { return m_iType >= ADVANCE && m_iType <= CIRCLE_RIGHT; }

    Handle<Actor> m_hOwner;
    Handle<Actor> m_hOpponent;
    u8 m_iType = NO_MOVE;
    u8 m_iStatus = MOVE_UNINITIALISED;
    int m_iPriority = -1; // of the command that started the move
    f32 m_fDesiredDistance = -1.0f;
    f32 m_fTolerance = 0.0f;
    int m_iSteps = -1; // circling: locomotion states still to go
    f32 m_fStartTimer = kStartTime;
    f32 m_fBlockHold = kBlockNotStarted;
    f32 m_fBlockTime = kBlockTime;
    u8 m_bHit = 0; // kept for the record; nothing reads it

private:
    // Releases every command of the owner's AI controller at once, without a history event.
    void ReleasePad();
    // Release the pad and take the status.
    void End(u8 iStatus);
    void PressCommand(InputState& input, int iCommand) const;
    void OnMacroState(int iMacroState);
    void Press(float dt, InputState& input);
};
