/*
 * Turns a time-bar block whose line is a specific message line into messages sent to the line's
 * object. Execute moves the block from not started to running to finished as the bar's time
 * advances, and for some codes it widens that window by blend times read from the parameters.
 * Start looks the code up in the row table, which gives the message to send and the parameter form
 * to build; a code not in the table goes to Starting::Translate. Either way, a minimum parameter
 * count must be met. Finish only releases the AI buttons pressed at the start. The block owns its
 * parameter array, and every message gets copies or new values.
 */
#include "Common/resource/SpecificMessageBlock.h"

#include <initializer_list>

#include "Common/base/Archive.h"
#include "Common/object/ControlledObject.h"
#include "Common/object/SceneLookup.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "Common/resource/TimeBar.h"
#include "Common/resource/TimeBarServices.h"

namespace
{
// The line codes the block translates by hand; the others go through the row table.
enum : u32
{
    kNoCode = 0xFFFFFFFF, // a line without a code (or not a specific line): nothing is sent
    kAnimBlend = 0x80004,
    kAIBlend = 0xB000C,
    kLookAtCentre = 0x80005,
    kSnapAndPlay = 0xA0005,
    kCameraBlend = 0xA0008,
    kSnapAndMove = 0xA000E,
    kToHardPoint = 0xA001A,
    kCameraPath = 0xA0024,
    kLookAtTarget = 0xA0026,
    kPointAtTarget = 0xA0027,
    kAIButtons = 0xA002B,
    // Codes whose parameters give blend times only.
    kFade = 0x50001,
    kAnimFade = 0x80008,
    kCameraFade = 0xA0025,
};

// What the messages the block sends are.
enum : u32
{
    MSG_REACHED = 0xB0004,       // AI: the line's object got where it was sent
    MSG_PLAY_ANIM = 0x80009,
    MSG_LOOK_AT = 0x80003,
    MSG_SET_POSE = 0x80007,
    MSG_CAMERA_BLEND = 0x80006,
    MSG_CAMERA_PATH = 0x80013,
    MSG_MOVE_ALONG = 0x3000E,
};

// The AI button presses of 0xA002B (start) and their releases (finish), one per input command.
constexpr u32 kButtonPress[3] = {0x110006, 0x110007, 0x110019};
constexpr u32 kButtonRelease[3] = {0x110008, 0x110009, 0x11001A};

constexpr s32 kOrderPriority = 100; // the priority of every AI order a time bar gives

// The parameter a row of the table sends.
enum class Form : u8
{
    kNone,      // no parameter
    kFirst,     // a copy of p0
    kWhole,     // a copy of the whole parameter array
    kZero,      // VarInt 0
    kOrder,     // [VarInt 100, p0, VarFloat 1.0, duration]
    kOrderOne,  // [VarInt 100, p0]
    kMove,      // [VarInt 100, p0, p3 (VarFloat 1.0 when there are exactly 3), duration, p1, p2, VarBool true]
    kMoveHeld,  // kMove with VarFloat -1.0 (held until told) in place of the duration
    kGroup,     // [VarGUID of the line's object, p0]
    kWait,      // [VarInt 100, duration]
    kWaitHeld,  // [VarInt 100, VarFloat -1.0]
    kPair,      // [VarInt 100, p0, p1]
};

// A row can send a different id from the code it matches, so 0xA0001 sends 0xB0003, while most
// kFirst rows send their own code.
struct Row
{
    u32 m_dwCode; // the line's code
    u32 m_dwSent; // the message sent to the line's object
    Form m_eForm;
};

// Several codes share one sent id and differ only in form; for example, 0xA0009 and 0xA001B both
// send 0xB0006, the second with a held duration.
const Row kRows[] = {
    {0x10017, 0x10017, Form::kFirst},  {0x30001, 0x30001, Form::kFirst},   {0x50002, 0x50002, Form::kFirst},
    {0x50003, 0x50003, Form::kFirst},  {0x50004, 0x50004, Form::kFirst},   {0x50005, 0x50005, Form::kFirst},
    {0x50006, 0x50006, Form::kFirst},  {0x50007, 0x50007, Form::kFirst},   {0x50008, 0x50008, Form::kFirst},
    {0x50009, 0x50009, Form::kFirst},  {0x5000A, 0x5000A, Form::kFirst},   {0x5000B, 0x5000B, Form::kFirst},
    {0x80003, 0x80003, Form::kFirst},  {0x80007, 0x80007, Form::kFirst},   {0xB000B, 0xB000B, Form::kNone},
    {0xB000D, 0xB000D, Form::kNone},   {0xB000E, 0xB000E, Form::kNone},    {0xB000F, 0xB000F, Form::kNone},
    {0xB0010, 0xB0010, Form::kNone},   {0xA0001, 0xB0003, Form::kOrder},   {0xA0002, 0xB0002, Form::kOrder},
    {0xA0003, 0x100001, Form::kWhole}, {0xA0004, 0xB0005, Form::kOrder},   {0xA0006, 0xB0001, Form::kOrderOne},
    {0xA0009, 0xB0006, Form::kMove},   {0xA000A, 0xB0008, Form::kMove},    {0xA000B, 0xB0007, Form::kMove},
    {0xA000C, 0xB000A, Form::kMove},   {0xA001B, 0xB0006, Form::kMoveHeld}, {0xA001C, 0xB0008, Form::kMoveHeld},
    {0xA002C, 0xB0007, Form::kMoveHeld}, {0xA002D, 0xB000A, Form::kMoveHeld}, {0xA000D, 0x3000B, Form::kZero},
    {0xA000F, 0x90002, Form::kFirst},  {0xA0010, 0xF0001, Form::kNone},    {0xA0011, 0xF0002, Form::kFirst},
    {0xA0012, 0x10018, Form::kWhole},  {0xA0013, 0xB000F, Form::kNone},    {0xA0014, 0xB0010, Form::kNone},
    {0xA0015, 0xB000C, Form::kFirst},  {0xA0016, 0xB000D, Form::kNone},    {0xA0017, 0xB0009, Form::kWhole},
    {0xA0018, 0xB000E, Form::kNone},   {0xA0019, 0xB000B, Form::kNone},    {0xA001D, 0x1001F, Form::kGroup},
    {0xA001E, 0x10020, Form::kGroup},  {0xA001F, 0x10021, Form::kGroup},   {0xA0020, 0xB0011, Form::kOrderOne},
    {0xA0021, 0x110014, Form::kFirst}, {0xA0022, 0x110013, Form::kNone},   {0xA0023, 0x110015, Form::kWhole},
    {0xA0025, 0x8000A, Form::kWhole},  {0xA0028, 0xB0012, Form::kWait},    {0xA0029, 0xB0012, Form::kWaitHeld},
    {0xA002A, 0xB0017, Form::kPair},   {0xA002E, 0x8001B, Form::kNone},
};

// Linear search; the first match wins. Null sends the code to Translate, which handles the
// hand-made codes and forwards any other code unchanged.
const Row* FindRow(u32 code)
{
    for (const Row& row : kRows)
        if (row.m_dwCode == code)
            return &row;
    return nullptr;
}

// The parameters a form reads.
int Needs(Form form)
{
    // Only forms that index into the parameters need a count. kMove reads up to p3 but needs only
    // 3, because Move puts VarFloat 1.0 in place of a missing p3.
    switch (form)
    {
    case Form::kFirst:
    case Form::kOrder:
    case Form::kOrderOne:
    case Form::kGroup:
        return 1;
    case Form::kPair:
        return 2;
    case Form::kMove:
    case Form::kMoveHeld:
        return 3;
    default:
        return 0;
    }
}

// The parameters the hand-translated codes read (every other code reads none).
int Needs(u32 code)
{
    // Each count covers the highest index the case reads, except kAnimBlend and kAIBlend: they
    // need 7 and read p7 only when more than 7 are given.
    switch (code)
    {
    case kAnimBlend:
    case kAIBlend:
    case kCameraPath:
        return 7;
    case kSnapAndMove:
        return 5;
    case kCameraBlend:
        return 4;
    case kSnapAndPlay:
    case kLookAtTarget:
    case kPointAtTarget:
        return 2;
    case kLookAtCentre:
    case kToHardPoint:
    case kAIButtons:
        return 1;
    default:
        return 0;
    }
}

VarArray* MakeArray(std::initializer_list<Var*> elements)
{
    // An appended element belongs to the array; an element that gets no slot, including every
    // element when the array is null, is deleted at once.
    VarArray* array = new VarArray;
    for (Var* element : elements)
    {
        Var** slot = array ? array->m_apVars.Append() : nullptr;
        if (slot)
            *slot = element;
        else
            delete element;
    }
    return array;
}

Var* Copy(const Var* p)
{
    // Messages get their own copies, so the block's parameters stay intact for later starts.
    return p ? p->Clone() : nullptr;
}

// The object a GUID parameter names for owner; null for any other parameter.
Handle<BaseTarget> GuidObject(Var* p, const Handle<ControlledObject>& owner)
{
    VarGUID* guid = p ? p->As<VarGUID>() : nullptr;
    if (!guid)
        return Handle<BaseTarget>();
    guid->SetImplicit(owner);
    return guid->m_hBT;
}

float FloatOf(const Var* p)
{
    // Integers widen, so a stored 2 reads as 2.0; any other type, or a missing parameter, gives 0.
    if (const VarFloat* f = p ? p->As<VarFloat>() : nullptr)
        return f->m_fFloat;
    if (const VarInt* n = p ? p->As<VarInt>() : nullptr)
        return float(n->m_nInt);
    return 0.0f;
}

// The object a parameter refers to: a handle's object, or the object a GUID names for owner.
Handle<BaseTarget> ObjectOf(Var* p, const Handle<ControlledObject>& owner)
{
    if (VarHandle* handle = p ? p->As<VarHandle>() : nullptr)
        return handle->m_hBT;
    return GuidObject(p, owner);
}

s32 IntOf(const Var* p)
{
    // A flags parameter gives its raw bit word taken as signed.
    if (const VarInt* n = p ? p->As<VarInt>() : nullptr)
        return n->m_nInt;
    if (const VarFlags* flags = p ? p->As<VarFlags>() : nullptr)
        return s32(flags->m_Flags.m_dwFlags);
    return 0;
}

// Bit b of word, no bit for a button number outside the word.
bool ButtonBit(s32 word, u8 b)
{
    // Word 5 (binary 101) has b = 2 pressed and b = 1 not; b of 32 or more is never pressed, which
    // also keeps the shift defined.
    return b < 32 && ((u32(word) >> b) & 1) != 0;
}

// Where the block's messages go: the line's object, from its scene.
class Delivery
{
public:
    // The scene is found once, so every message of one delivery goes through the same scene.
    explicit Delivery(Handle<ControlledObject> owner) : m_hOwner(owner)
    {
        if (m_hOwner.IsValid())
            m_hScene = SceneLookup::Get().FindScene(*m_hOwner);
    }

    void Send(u32 id, Var* param) const
    {
        // Send always consumes param: with no valid owner nothing is sent and the parameter is
        // deleted.
        if (m_hOwner.IsValid())
            m_hOwner->MessageSend(m_hScene, id, param, false);
        else
            delete param;
    }

    Handle<ControlledObject> m_hOwner;
    Handle<ControlledObject> m_hScene;
};

// One start of a block: its parameters, where its messages go, and what each code sends.
struct Starting
{
    // Param gives the block's own variable for reading; P gives a copy that the message then owns.
    Var* Param(int i) const { return m_rBlock.GetVar(i); }
    Var* P(int i) const { return Copy(Param(i)); }
    float F(int i) const { return FloatOf(Param(i)); }
    Var* Duration() const { return new VarFloat(m_rBlock.m_fDuration); }
    static Var* Order() { return new VarInt(kOrderPriority); }
    Var* Move(Var* time) const
    {
        return MakeArray({Order(), P(0), m_nCount == 3 ? new VarFloat(1.0f) : P(3), time, P(1), P(2), new VarBool(true)});
    }
    Var* OwnerGUID() const;
    Var* RowParam(Form form) const;
    void Translate(u32 code) const;
    void Snap(int i) const;
    void SetPACTarget(u32 classID) const;
    void ToHardPoint() const;
    void LookAtCentre() const;

    const SpecificMessageBlock& m_rBlock;
    Delivery m_To;
    int m_nCount;
};

// An empty VarGUID is still returned when the owner is invalid, so kGroup arrays keep their two
// elements.
Var* Starting::OwnerGUID() const
{
    VarGUID* self = new VarGUID;
    if (self && m_To.m_hOwner.IsValid())
    {
        self->m_GUID = m_To.m_hOwner->m_GUID;
        self->m_hBT = m_To.m_hOwner;
    }
    return self;
}

// Each case builds a new parameter for Send to consume; kNone reaches the default and sends none.
Var* Starting::RowParam(Form form) const
{
    switch (form)
    {
    case Form::kFirst:
        return P(0);
    case Form::kWhole:
        return Copy(m_rBlock.GetVarArray());
    case Form::kZero:
        return new VarInt(0);
    case Form::kOrder:
        return MakeArray({Order(), P(0), new VarFloat(1.0f), Duration()});
    case Form::kOrderOne:
        return MakeArray({Order(), P(0)});
    case Form::kMove:
        return Move(Duration());
    case Form::kMoveHeld:
        return Move(new VarFloat(-1.0f));
    case Form::kGroup:
        return MakeArray({OwnerGUID(), P(0)});
    case Form::kWait:
        return MakeArray({Order(), Duration()});
    case Form::kWaitHeld:
        return MakeArray({Order(), new VarFloat(-1.0f)});
    case Form::kPair:
        return MakeArray({Order(), P(0), P(1)});
    default:
        return nullptr;
    }
}

void Starting::Translate(u32 code) const
{
    switch (code)
    {
    case kAnimBlend:
    case kAIBlend:
        // kAIBlend is sent under the kAnimBlend id. Both blend times are scaled by p5: p1 = 0.5,
        // p2 = 1.0 and p5 = 2.0 send 1.0 and 2.0.
        m_To.Send(kAnimBlend, MakeArray({P(0), new VarFloat(F(1) * F(5)), new VarFloat(F(2) * F(5)), P(3), P(4), P(5),
                                         P(6), m_nCount == 7 ? new VarBool(false) : P(7)}));
        break;
    case kLookAtCentre:
        LookAtCentre();
        break;
    case kSnapAndPlay:
        // The object is snapped to the object p1 refers to before it is told to play p0 and that
        // it has arrived.
        Snap(1);
        m_To.Send(MSG_PLAY_ANIM, P(0));
        m_To.Send(MSG_REACHED, nullptr);
        break;
    case kCameraBlend:
        m_To.Send(MSG_CAMERA_BLEND,
                  MakeArray({Duration(), P(2), P(3), new VarFloat(1.0f), new VarFloat(1.0f), P(0), P(1)}));
        break;
    case kSnapAndMove:
    {
        // p1 serves only as the snap target; the path sent carries p0, 0.0, false, p2, p3 and p4.
        Var* path = MakeArray({P(0), new VarFloat(0.0f), new VarBool(false), P(2), P(3), P(4)});
        Snap(1);
        m_To.Send(MSG_MOVE_ALONG, path);
        m_To.Send(MSG_REACHED, nullptr);
        break;
    }
    case kToHardPoint:
        ToHardPoint();
        break;
    case kCameraPath:
        m_To.Send(MSG_CAMERA_PATH, MakeArray({Duration(), P(0), P(1), P(2), P(3), P(4), P(5), P(6)}));
        break;
    case kLookAtTarget:
        SetPACTarget(CLASS_PAC_LOOK_AT);
        break;
    case kPointAtTarget:
        SetPACTarget(CLASS_PAC_POINT_AT);
        break;
    case kAIButtons:
        // Each of the 3 input commands gives a button number, and its press is sent when that bit
        // of p0 is set: with p0 = 5 and commands 0, 1 and 2, the first and third are pressed.
        for (int i = 0; i < 3; ++i)
            if (ButtonBit(IntOf(Param(0)), TimeBarServices::Get().AIInputCommand(i)))
                m_To.Send(kButtonPress[i], nullptr);
        break;
    default:
        // An unknown code is forwarded under its own id with a copy of the whole array; Needs
        // gives it 0, so a block without parameters still sends, with a null parameter.
        m_To.Send(code, Copy(m_rBlock.GetVarArray()));
        break;
    }
}

// Snaps the line's object to the object parameter i refers to, when there is one.
void Starting::Snap(int i) const
{
    const Handle<BaseTarget> target = ObjectOf(Param(i), m_To.m_hOwner);
    if (target.IsValid() && m_To.m_hOwner.IsValid())
        TimeBarServices::Get().SnapToObject(*m_To.m_hOwner, target);
}

void Starting::SetPACTarget(u32 classID) const
{
    const Handle<BaseController> pac =
        m_To.m_hOwner.IsValid() ? m_To.m_hOwner->GetController(classID) : Handle<BaseController>();
    // Nothing happens when the owner has no controller of that class.
    if (pac.IsNull())
        return;
    const Handle<BaseTarget> target = GuidObject(Param(0), m_To.m_hOwner);
    // The index is the upper half of p1: p1 = 0x00030001 gives index 3.
    const s16 index = s16(u32(IntOf(Param(1))) >> 16);
    TimeBarServices::Get().SetControllerTarget(*pac, target, index);
}

void Starting::ToHardPoint() const
{
    const Handle<BaseTarget> object = GuidObject(Param(0), m_To.m_hOwner);
    Pose pose;
    // Both messages are sent only when the GUID names an object and that object's hard-point pose
    // is found.
    if (object.IsNull() || !TimeBarServices::Get().HardPointPose(*object, pose))
        return;
    m_To.Send(MSG_SET_POSE, new VarPose(pose));
    m_To.Send(MSG_REACHED, nullptr);
}

void Starting::LookAtCentre() const
{
    const Handle<BaseTarget> object = ObjectOf(Param(0), m_To.m_hOwner);
    Vector3 centre;
    // As with ToHardPoint, the look and the arrival are sent only when the object's bounds centre
    // is found.
    if (object.IsNull() || !TimeBarServices::Get().BoundsCentre(*object, centre))
        return;
    m_To.Send(MSG_LOOK_AT, new VarVector3(centre));
    m_To.Send(MSG_REACHED, nullptr);
}
}

void SpecificMessageBlock::Destroy()
{
    // The block owns its parameter array; Start and Finish only read it or send copies.
    delete m_pParams;
    m_pParams = nullptr;
}

u32 SpecificMessageBlock::GetSize() const
{
    return sizeof(SpecificMessageBlock) + (m_pParams ? m_pParams->DynamicClass()->m_dwSize : 0);
}

bool SpecificMessageBlock::Serialize(Archive& ar)
{
    // The parameters are read only when the base block read succeeded, and they are read as an
    // array value.
    return MessageBlock::Serialize(ar) && SerializeValue(ar, m_pParams, VarClassID::kArray);
}

u32 SpecificMessageBlock::MessageIndex() const
{
    // Only a specific message line carries a code; no section, no line or any other line class
    // gives kNoCode, so nothing is sent.
    const GeneralMessageLine* line = m_pSection ? m_pSection->m_pLine : nullptr;
    if (!line || line->GetClassID() != GeneralMessageLine::kSpecific)
        return kNoCode;
    return static_cast<const SpecificMessageLine*>(line)->m_dwMessageID;
}

Var* SpecificMessageBlock::GetVar(int i) const
{
    return m_pParams ? m_pParams->Element(i) : nullptr;
}

float SpecificMessageBlock::FloatParam(int i) const
{
    return FloatOf(GetVar(i));
}

float SpecificMessageBlock::FindBlendInTime() const
{
    // The blend-in time lets a block start early: kAnimBlend with p1 = 0.5 and m_fStart = 10
    // starts once time passes 9.5.
    switch (MessageIndex())
    {
    case kFade:
    case kAnimBlend:
    case kAnimFade:
    case kCameraFade:
        return FloatParam(1);
    case kCameraBlend:
        return FloatParam(2);
    case kCameraPath:
        return FloatParam(0);
    default:
        return 0.0f;
    }
}

float SpecificMessageBlock::FindBlendOutTime() const
{
    // The blend-out time extends the end: kCameraBlend with start 10, duration 2 and p3 = 1
    // finishes after 13. Fades have a blend-in time only.
    switch (MessageIndex())
    {
    case kAnimBlend:
        return FloatParam(2);
    case kCameraBlend:
        return FloatParam(3);
    case kCameraPath:
        return FloatParam(1);
    default:
        return 0.0f;
    }
}

void SpecificMessageBlock::Execute(float time, u8& state) const
{
    // The state moves one step per call, so the call that starts a block cannot also finish it;
    // the finish waits for a later call.
    if (state == kNotStarted)
    {
        if (time > m_fStart - FindBlendInTime())
        {
            Start();
            state = kRunning;
        }
    }
    else if (state == kRunning && time > m_fStart + m_fDuration + FindBlendOutTime())
    {
        state = kFinished;
        Finish();
    }
}

void SpecificMessageBlock::Start() const
{
    const u32 code = MessageIndex();
    const Row* row = FindRow(code);
    const int count = m_pParams ? m_pParams->Count() : 0;
    // The minimum count comes from the row's form for table codes and from the code itself
    // otherwise; kCameraBlend with only 3 parameters sends nothing.
    if (code == kNoCode || count < (row ? Needs(row->m_eForm) : Needs(code)))
        return;
    // The owner and its scene are looked up once here for every message this start sends.
    const Starting start{*this, Delivery(FindOwnerObject()), count};
    if (row)
        start.m_To.Send(row->m_dwSent, start.RowParam(row->m_eForm));
    else
        start.Translate(code);
}

void SpecificMessageBlock::Finish() const
{
    // Only kAIButtons has anything to undo; releases are chosen from the current p0 and input
    // commands by the same test Translate used for the presses.
    if (MessageIndex() != kAIButtons || !GetVar(0))
        return;
    const Delivery to(FindOwnerObject());
    for (int i = 0; i < 3; ++i)
        if (ButtonBit(IntOf(GetVar(0)), TimeBarServices::Get().AIInputCommand(i)))
            to.Send(kButtonRelease[i], nullptr);
}
