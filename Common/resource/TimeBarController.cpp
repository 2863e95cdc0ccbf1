/*
 * Plays a TimeBar for one owner object. Start or Initialise binds the bar, counts this controller
 * as one of its players, collects the actor objects and sends MSG_STARTED. Each Animate adds the
 * elapsed time, locks the bar against the owner's scene and runs every block of the current
 * section on its own state byte in m_pExecuted. It moves to the next section when every block has
 * finished or MSG_NEXT_SECTION asked for it. A Destroy during that walk only marks the end, which
 * happens after the walk; End sends MSG_ENDED, tells the actors and gives the bar back, discarding
 * it when this was its last player.
 */
#include "Common/resource/TimeBarController.h"

#include <algorithm>
#include <cstring>

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/SceneLookup.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "Common/resource/MessageBlock.h"
#include "Common/resource/TimeBar.h"
#include "Common/resource/TimeBarServices.h"

VEK_DEFINE_CLASS(TimeBarController, BaseController, CLASS_TIME_BAR_CONTROLLER, "TimeBarController")

Handle<TimeBarController> TimeBarController::m_hCurrTimeBarCntrllr;

namespace
{
// Scene versions of the stored controller.
constexpr u16 kFirstStoredVersion = 126;
// From this scene version the actor handles are stored.
constexpr u16 kActorsVersion = 130;
// Versions 172 to 176 also store a list of handles, which reading skips.
constexpr u16 kOldListFirst = 172;
constexpr u16 kOldListLast = 176;

// Bounds a stored handle count against the bytes left in the archive.
constexpr u32 kHandleBytes = 4; // a stored handle is at least its class ID

// Moves the values of from to the end of to; from is left empty.
void TakeValues(VarArray& to, VarArray& from)
{
    // Each pointer moves, and its slot in from is nulled so from no longer refers to it.
    for (int i = 0; i < from.Count(); ++i)
        if (Var** slot = to.m_apVars.Append())
        {
            *slot = from.m_apVars[i];
            from.m_apVars[i] = nullptr;
        }
    from.m_apVars.Clear();
}

TimeBar* AsTimeBar(Resource* resource)
{
    // Null for a null resource or one of another class.
    return resource && resource->IsA(CLASSOF(TimeBar)) ? static_cast<TimeBar*>(resource) : nullptr;
}
}

TimeBarController::TimeBarController()
    : m_nSection(0), m_fTime(0.0f), m_nRepeat(0), m_nPasses(0), m_bWalking(false), m_bEndPending(false),
      m_bMovePending(false), m_bEnded(false)
{
}

TimeBarController::~TimeBarController()
{
    // Only the player count is given back here; unlike ReleaseBar, nothing is discarded.
    if (TimeBar* bar = AsTimeBar(m_hTimeBar.m_pResource))
        bar->RemovePlayer();
}

void TimeBarController::Start(Handle<BaseController> controller, Handle<SceneBase> scene,
                              const ResourceHandle& timeBar, VarArray& params, int repeat)
{
    Handle<TimeBarController> player;
    player = controller;
    // Without both handles nothing starts, and params keeps its values.
    if (player.IsNull() || scene.IsNull())
        return;
    ParamterInfo info;
    TakeValues(info.m_vParams, params);
    player->Initialise(scene, timeBar, info, repeat);
}

void TimeBarController::Initialise(Handle<ControlledObject> owner, ResourceHandle timeBar, ParamterInfo& params,
                                   int repeat)
{
    if (!VEK_ASSERT(owner.IsValid()))
        return;
    SetOwner(owner, kDefaultPriority);
    m_hPlayOwner = owner;
    // The player count moves from the old bar to the new one, so each bar counts only the
    // controllers that hold it.
    if (TimeBar* old = AsTimeBar(m_hTimeBar.m_pResource))
        old->RemovePlayer();
    m_hTimeBar = timeBar;
    if (TimeBar* bar = AsTimeBar(m_hTimeBar.m_pResource))
        bar->AddPlayer();
    SetSection();
    m_nRepeat = repeat;
    m_nPasses = 0;
    TakeValues(m_vParameters, params.m_vParams);
    // A bar that cannot be locked for the owner's scene ends the controller at once.
    const TimeBar* bar = LockBar();
    if (!bar)
    {
        Destroy();
        return;
    }
    // A type mismatch is only reported; playing goes on.
    if (params.m_iType != bar->TimeBarType())
        AssertDialog("rParams.m_iType == pTB->TimeBarType()", __FILE__, __LINE__);
    CollectActors(*bar);
    owner->MessageSend(owner, MSG_STARTED, nullptr, false);
    for (int i = 0; i < m_ahActors.Count(); ++i)
        TimeBarServices::Get().OnTimebarStart(*m_ahActors[i]);
}

void TimeBarController::CollectActors(const TimeBar& bar)
{
    for (int i = 0; i < bar.NumLines(); ++i)
    {
        const Handle<ControlledObject> object = bar.Line(i).GetObject();
        // Lines whose object is missing are reported; only objects of the actor class are kept,
        // for the start and end notifications.
        if (object.IsNull())
            ErrorDialog("Object in time bar doesn't exist!", __FILE__, __LINE__);
        else if (object->DynamicClass()->m_dwID == kActorClassID)
            if (Handle<ControlledObject>* slot = m_ahActors.Append())
                *slot = object;
    }
}

TimeBar* TimeBarController::LockBar() const
{
    if (m_hTimeBar.IsNull() || m_hPlayOwner.IsNull())
        return nullptr;
    // Locking binds the bar's object handles to the objects of the scene that holds the owner.
    const Handle<ControlledObject> scene = SceneLookup::Get().FindScene(*m_hPlayOwner);
    return AsTimeBar(m_hTimeBar.SceneLock(scene));
}

void TimeBarController::SetSection()
{
    const TimeBar* bar = LockBar();
    // One entry per object line, each holding one entry per function line, each holding one state
    // byte per block of the current section, all set to kNotStarted. A failed allocation leaves an
    // entry empty, and RunBlocks then skips those blocks.
    m_pExecuted.Free();
    if (!bar || !m_pExecuted.Allocate(bar->NumLines()))
        return;
    for (int i = 0; i < bar->NumLines(); ++i)
    {
        const ObjectFunctionLine& line = bar->Line(i);
        OneAllocArray<ExecutedSectionMessages>& lineStates = m_pExecuted[i].m_pLineStates;
        if (!lineStates.Allocate(line.NumLines()))
            continue;
        for (int j = 0; j < line.NumLines(); ++j)
        {
            const LineSection* section = line.Line(j)->Section(m_nSection);
            OneAllocArray<u8>& blockStates = lineStates[j].m_pBlockStates;
            if (section && section->NumBlocks() > 0 && blockStates.Allocate(section->NumBlocks()))
                std::memset(blockStates.Elements(), MessageBlock::kNotStarted, std::size_t(blockStates.Count()));
        }
    }
}

void TimeBarController::Animate(float dt)
{
    // Holds this controller alive until Animate returns.
    const Handle<BaseController> keep(this); // a block may end the controller and drop its last handle
    // Marks the controller whose blocks are running, the only one that answers MSG_TIME_BAR_PARAM.
    m_hCurrTimeBarCntrllr = Handle<TimeBarController>(this);
    m_fTime += dt;
    const TimeBar* bar = LockBar();
    // A bar that is gone or has no sections ends playing.
    if (!bar || bar->NumSections() == 0)
    {
        Destroy();
        return;
    }
    m_bWalking = true;
    const bool finished = RunBlocks(*bar);
    m_bWalking = false;
    // An end asked for during the walk wins over a pending section move.
    if (m_bEndPending)
        End();
    else if (finished || m_bMovePending)
    {
        m_bMovePending = false;
        MoveToNextSection();
    }
}

bool TimeBarController::RunBlocks(const TimeBar& bar)
{
    // True only when every block that ran is finished; a section without blocks counts as
    // finished, so the move happens in this same Animate.
    bool finished = true;
    const int lines = std::min(bar.NumLines(), m_pExecuted.Count());
    for (int i = 0; i < lines; ++i)
    {
        const ObjectFunctionLine& line = bar.Line(i);
        if (line.GetObject().IsNull())
            continue; // a missing object holds no section open
        OneAllocArray<ExecutedSectionMessages>& lineStates = m_pExecuted[i].m_pLineStates;
        for (int j = 0; j < std::min(line.NumLines(), lineStates.Count()); ++j)
        {
            const LineSection* section = line.Line(j)->Section(m_nSection);
            OneAllocArray<u8>& states = lineStates[j].m_pBlockStates;
            const int blocks = section ? std::min(section->NumBlocks(), states.Count()) : 0;
            for (int k = 0; k < blocks; ++k)
            {
                section->Block(k)->Execute(m_fTime, states[k]);
                // A block that ended the controller or asked for the next section stops the walk,
                // and that section is not counted as finished.
                if (m_bEndPending || m_bMovePending)
                    return false;
                finished = finished && states[k] == MessageBlock::kFinished;
            }
        }
    }
    return finished;
}

void TimeBarController::MoveToNextSection()
{
    ++m_nSection;
    const TimeBar* bar = LockBar();
    if (!bar)
        return; // the next update ends the controller
    // After the last section a pass is counted. Example: with m_nRepeat 2, the first wrap sets
    // passes to 1 and restarts at time 0; the second wrap reaches 2 and ends. A repeat of 0 loops
    // without end.
    if (m_nSection >= bar->NumSections())
    {
        ++m_nPasses;
        if (m_nRepeat != 0 && m_nPasses == m_nRepeat)
        {
            Destroy();
            return;
        }
        // The time is reset only here, so block times count from the start of a pass, not of a
        // section.
        m_fTime = 0.0f;
        m_nSection = 0;
    }
    SetSection();
}

bool TimeBarController::MessageProc(const VarMessage& msg, Var*& result)
{
    switch (u32(msg.m_nID))
    {
    case MSG_NEXT_SECTION:
    {
        const TimeBar* bar = LockBar();
        // Only a section stored with the end-on-message flag gives way to this message.
        if (!bar || m_nSection >= bar->NumSections() || !bar->Section(m_nSection).m_bEndOnMessage)
            break;
        // Inside the walk over the blocks the move waits for the walk's end.
        if (m_bWalking)
            m_bMovePending = true;
        else
            MoveToNextSection();
        break;
    }
    case MSG_TIME_BAR_PARAM:
        // Only the controller running its blocks answers, since the answer comes from its own
        // parameters.
        if (m_hCurrTimeBarCntrllr.Ptr() == this)
            return AnswerParameter(msg, result);
        break;
    default:
        break;
    }
    return false;
}

bool TimeBarController::AnswerParameter(const VarMessage& msg, Var*& result)
{
    // The message gives a parameter index into the values handed over at start.
    const VarInt index(m_hPlayOwner, msg);
    if (index.m_nInt < 0 || index.m_nInt >= m_vParameters.Count())
    {
        AssertDialog("m_vParameters.m_apVars.Count() > viIndex.m_nInt", __FILE__, __LINE__);
        return false;
    }
    const Var* param = m_vParameters.Element(index.m_nInt);
    const VarGUID* guid = param ? param->As<VarGUID>() : nullptr;
    // The parameter has to be an object reference that names an object.
    if (!guid || guid->m_hBT.IsNull())
    {
        ErrorDialog("Time-bar parameter names no object", __FILE__, __LINE__);
        return false;
    }
    VarGUID* answer = new VarGUID;
    if (!answer)
        return false;
    // The answer is a new reference to the same object, with its GUID.
    answer->m_GUID = guid->m_hBT->m_GUID;
    answer->m_hBT = guid->m_hBT;
    result = answer;
    return true;
}

void TimeBarController::Destroy()
{
    // A second Destroy, or one after End, does nothing.
    if (m_bEnded || m_bEndPending)
        return;
    if (!m_bWalking)
    {
        End();
        return;
    }
    // Inside the walk: out of the chain now (so whoever ends every player sees this one gone),
    // the rest once the walk is over.
    m_bEndPending = true;
    // Leaves the controller chain now; the rest of End runs once the walk is over.
    BaseController::Destroy();
}

void TimeBarController::End()
{
    // Ending may drop the last handle, so one is held meanwhile; a player ended because its last
    // handle went (nothing refers to it any more) needs none.
    const Handle<BaseController> keep(m_RefCnt >= 2 ? this : nullptr);
    m_bEnded = true;
    // MSG_ENDED goes to the play owner or, when that is gone, to the controlled owner.
    const Handle<ControlledObject> owner = m_hPlayOwner.IsValid() ? m_hPlayOwner : m_hOwner;
    if (owner.IsValid())
        owner->MessageSend(owner, MSG_ENDED, nullptr, false);
    for (int i = 0; i < m_ahActors.Count(); ++i)
        if (m_ahActors[i].IsValid())
            TimeBarServices::Get().OnTimebarEnd(*m_ahActors[i]);
    m_ahActors.Clear();
    // BaseController::Destroy runs only if the deferred path has not already run it.
    if (!IsDestroyed())
        BaseController::Destroy();
    m_pExecuted.Free();
    ReleaseBar();
    m_hPlayOwner = Handle<ControlledObject>();
    // An ended player answers nothing more, so the current-player handle need not keep it.
    if (m_hCurrTimeBarCntrllr.Ptr() == this)
        m_hCurrTimeBarCntrllr = Handle<TimeBarController>();
}

void TimeBarController::ReleaseBar()
{
    Resource* resource = m_hTimeBar.m_pResource;
    TimeBar* bar = AsTimeBar(resource);
    // A resource that is not a TimeBar, or a bar losing its last player, is discarded.
    if (resource && (!bar || bar->RemovePlayer()))
        resource->Discard();
    m_hTimeBar = ResourceHandle();
}

void TimeBarController::Serialize(Archive& ar)
{
    const u16 version = ar.Version();
    // Older scene versions store nothing for this controller.
    if (version < kFirstStoredVersion)
        return;
    BaseController::Serialize(ar);
    if (version >= kActorsVersion)
        SerializeActors(ar);
    if (version < kOldListFirst || version > kOldListLast)
        return;
    u32 count = 0;
    ar.Serialize(count);
    // Counts the data cannot hold skip nothing.
    if (ar.IsLoading() && ar.CheckCount(count, kHandleBytes))
        for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
            ar.SkipHandle();
}

void TimeBarController::SerializeActors(Archive& ar)
{
    u32 count = u32(m_ahActors.Count());
    ar.Serialize(count);
    if (ar.IsLoading())
    {
        m_ahActors.Clear();
        // A count the data cannot hold leaves no actors.
        if (!ar.CheckCount(count, kHandleBytes))
            return;
        if (!m_ahActors.Resize(int(count)))
        {
            ar.Fail();
            return;
        }
    }
    for (int i = 0; i < m_ahActors.Count(); ++i)
        m_ahActors[i].Serialize(ar);
}
