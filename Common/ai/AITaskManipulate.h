#pragma once
// The AI's part in a synchronised manipulation: AITaskManipulate (task 4; orders 0xB0005, 0xB0007
// and the held 0xB000A, and the controller's own while the actor is locked to an object) asks the
// object for the actor's ticket into its manipulation (the handshake 0x70001), walks the actor's
// anchor to the place the object assigns (or warps it there), hands the ticket to the actor's
// lock-on controller through AIActionManipulate (action 5), starts the manipulation, and ends
// once the object has reported it over (0x70005) and the ticket is gone. It takes the walk's
// magnitude, time limit, pacing and warp from the goto-object task.

#include "Common/ai/AITaskGoto.h"
#include "Common/math/Vector.h"

class BaseTarget;
class ManipulateController;

class AIActionManipulate : public AIAction
{
public:
    // The owner's lock-on controller (made when it has none) takes the ticket.
    void Init(Handle<Actor> owner, Handle<BaseTarget> target, f32 fMaxMagnitude, Handle<ManipulateController> moc);
    // The action's record, the object, the ticket and the magnitude.
    void Serialize(Archive& ar) override;
    int GetClassID() const override { return CLASS_AIACTION_MANIPULATE; }
    // SUCCEDED once the ticket is gone, FAILING when it offers no anchor, WORKING otherwise.
    u8 EvaluateStatus() override;
    // The actor stands still while its state machine performs the approach.
    void Animate(float dt, InputState& input) override;

    // 1 without a ticket (released), 2 while it offers an anchor, 0 when it offers none.
    int EvaluateMode();
    void StartManipulate(bool bHold);

    Handle<BaseTarget> m_hTarget;
    Handle<ManipulateController> m_hMOC;
    f32 m_fMaxMagnitude = 0.0f; // kept and stored only
};

class AITaskManipulate : public AITaskGotoObject, public AIManipulateTaskOps
{
public:
    static constexpr u32 MSG_ORDER_SHORT = 0xB0005; // [priority, object, magnitude, limit]
    static constexpr u32 MSG_ORDER = 0xB0007;       // [priority, object, magnitude, limit, slow-down, mask, clear]
    static constexpr u32 MSG_ORDER_HELD = 0xB000A;  // as MSG_ORDER; the start waits for 0xB000B
    static constexpr u32 MSG_MANIPULATE_REQUEST = 0x70001;
    static constexpr u32 kShortOrderAnchorMask = 6; // anchor points 1 and 2
    // Record gates (scene versions): the anchor mask, the slow-down radius of 145-150 (the goto
    // record holds it from 151), the goal.
    static constexpr u16 kRecordAnchorMask = 145;
    static constexpr u16 kRecordGoal = 181;

    enum AITaskManipulateMode : u8
    {
        FAILED,
        GOTO_OBJECT,
        READY,
        MANIPULATING,
        EXITED,
    };

    // Destroys the ticket it still holds (the actor leaves the object's table).
    ~AITaskManipulate() override;
    using AITaskGotoObject::Init;
    // Refused when the object does not resolve; another order ID is reported and taken as it is.
    bool Init(Handle<Actor> owner, const VarMessage& order) override;
    void Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority, Handle<BaseObject> object,
              f32 fMaxMagnitude, f32 fTimeLimit, f32 fSlowDownRadius, u32 dwAnchorMask);
    // Asks the object for a ticket (a ticket held before is destroyed first), then fails, warps to
    // the assigned place, or walks there.
    void Startup() override;
    void Serialize(Archive& ar) override;
    int GetClassID() const override { return CLASS_AITASK_MANIPULATE; }
    u8 EvaluateStatus() override;
    void Animate(float dt, InputState& input) override;
    Vector3 GetPosition() const override { return m_vGoal; }

    // From the controller: the start order 0xB000B (bHold false) and the end of the manipulation.
    void StartManipulate(bool bHold) override;
    void Exit() override { m_Mode = EXITED; }
    void NextAction();

    u8 m_bHold = 0;
    Handle<ManipulateController> m_hMOC;
    u8 m_Mode = FAILED;
    u32 m_dwAnchorMask = 0;
    Vector3 m_vGoal = Vector3::Zero;

private:
    // The action becomes a new one of the kind (the old one deleted).
    void Become(AIAction* pAction);
    AIAction* NewIdle() const;
    AIAction* NewManipulate() const;
    // The ticket's place for the owner's active anchor.
    bool Heading(Vector3& vPos, u32& dwAnchors) const;
    bool TicketPresent() const;
};
