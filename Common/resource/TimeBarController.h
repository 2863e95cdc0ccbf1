#pragma once
// TimeBarController: plays one time bar on the scene object of a level. Each update it advances its
// clock, lets every message block of the current section execute, moves on when every block has
// finished, and loops or ends at the end of the bar. It answers the next-section message (0xA0007)
// and the time-bar parameter query (0x190001), and tells the actors the bar drives when it starts
// and when it ends. A bar started through an object runs in the scene's chain and survives the
// object; 0x10023 to the scene stops it.
//
// The controller belongs to the object model but plays a resource: it lives in the resource
// library, with the time bar.

#include "Common/base/Array.h"
#include "Common/object/BaseController.h"
#include "Common/object/ControlledObject.h"
#include "Common/object/SceneBase.h"
#include "Common/object/VarArray.h"
#include "Common/resource/Resource.h"

class TimeBar;

// What the starter of a bar gives the controller.
struct ParamterInfo
{
    u8 m_iType = 0;        // the time-bar type the starter expects
    VarArray m_vParams;    // parameter values, handed over to the controller
};

class TimeBarController : public BaseController
{
    VEK_DECLARE_CLASS(TimeBarController)

    // Messages the controller answers or sends.
    enum : u32
    {
        MSG_NEXT_SECTION = 0xA0007,     // ends the current section early when its flag allows
        MSG_TIME_BAR_PARAM = 0x190001,  // the object of parameter i, from the controller animated last
        MSG_STARTED = 0xB0004,          // the owner tells itself a bar started
        MSG_ENDED = 0x30007,            // the owner tells itself a bar ended
    };

    static constexpr u32 kActorClassID = 1007; // line objects of exactly this class are the bar's actors

    TimeBarController();
    ~TimeBarController() override;

    // Joins owner's chain, takes the bar, the parameters (params is left empty) and the number of
    // passes (0: endless), and tells the bar's actors. A bar that cannot be locked for the owner's
    // scene ends the controller at once.
    void Initialise(Handle<ControlledObject> owner, ResourceHandle timeBar, ParamterInfo& params, int repeat);
    // Starts a new controller on scene with type-0 parameters: the last step of playing a time bar
    // from an object message (ControlledObject::PlayTimeBar), installed by the game at start-up.
    static void Start(Handle<BaseController> controller, Handle<SceneBase> scene, const ResourceHandle& timeBar,
                      VarArray& params, int repeat);

    void Animate(float dt) override;
    bool MessageProc(const VarMessage& msg, Var*& result) override;
    // Ends the controller: 0x30007 to the owner, the actors told, out of the chain, the bar
    // discarded when no other player holds it. Inside the controller's own update the end waits
    // until the walk over the blocks is over.
    void Destroy() override;
    // Nothing below scene version 126; the base record; from 130 the actors; 172 to 176 an old
    // object list (read and dropped, written empty).
    void Serialize(Archive& ar) override;

    // Sets up the play states of the current section, all 0.
    void SetSection();
    // The next section; at the end of the bar the next pass, or the end after the last one.
    void MoveToNextSection();

    int Section() const { return m_nSection; }
    float Time() const { return m_fTime; }
    int Passes() const { return m_nPasses; }
    // Play state of block k of function line j of object line i in the current section.
    u8 BlockState(int i, int j, int k) const { return m_pExecuted[i].m_pLineStates[j].m_pBlockStates[k]; }

    // The controller that ran Animate most recently; the one that answers parameter queries.
    static Handle<TimeBarController> m_hCurrTimeBarCntrllr;

    ResourceHandle m_hTimeBar;
    int m_nSection;
    float m_fTime;
    int m_nRepeat;
    int m_nPasses;
    ReAllocArray<Handle<ControlledObject>> m_ahActors;
    VarArray m_vParameters;

private:
    struct ExecutedSectionMessages
    {
        OneAllocArray<u8> m_pBlockStates; // one per block of the function line in the section
    };
    struct MessageExecutedSections
    {
        OneAllocArray<ExecutedSectionMessages> m_pLineStates; // one per function line
    };

    // The bar loaded and bound for the owner's scene, or null.
    TimeBar* LockBar() const;
    // Runs every block of the current section; true when all have finished. Stops early when the
    // controller ends or leaves the section from inside a block.
    bool RunBlocks(const TimeBar& bar);
    void CollectActors(const TimeBar& bar);
    void End();
    void ReleaseBar();
    bool AnswerParameter(const VarMessage& msg, Var*& result);
    void SerializeActors(Archive& ar);

    OneAllocArray<MessageExecutedSections> m_pExecuted;
    Handle<ControlledObject> m_hPlayOwner; // the owner the bar plays for, kept until its end
    bool m_bWalking;      // inside RunBlocks
    bool m_bEndPending;   // Destroy was called inside RunBlocks
    bool m_bMovePending;  // the next-section message arrived inside RunBlocks
    bool m_bEnded;
};
