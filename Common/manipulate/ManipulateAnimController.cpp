// The tables of a manipulate-anim controller: filling them from the owner's manipulation list,
// matching participants to slots, where they start and when they are ready.

#include "Common/manipulate/ManipulateAnimController.h"

#include <cfloat>

#include "Common/actor/Actor.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/GeneralLog.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "Common/particles/ParticleEmitter.h"

VEK_DEFINE_CLASS(ManipulateAnimController, BaseController, CLASS_MANIPULATE_ANIM_CONTROLLER,
                 "ManipulateAnimController")

namespace
{
constexpr u32 kMsgGetVariable = 0x20001;
constexpr u32 kMsgTransition = 0xA0005;
// The elements of a manipulation and of a slot description.
enum : int
{
    // Element 0 of a manipulation holds its slot descriptions, and element 1 holds its centre.
    kSlotsElement,
    kCentreElement,
};
enum : int
{
    // Positions within one slot description. The animations after the idle one are read at
    // kIdleElement + 1 and + 2, and element 6 holds the slot flags.
    kMatchElement,
    kObjectElement,
    kAnimElement,
    kIdleElement,
    kFlagsElement = 6,
};

// A missing element or one of another type gives null, so callers chain lookups without checking
// each step.
const VarArray* ArrayOf(const Var* v)
{
    return v ? v->As<VarArray>() : nullptr;
}

const VarAnim* AnimOf(const VarArray& description, int element)
{
    const Var* v = description.Element(element);
    return v ? v->As<VarAnim>() : nullptr;
}

s16 AnimIndexOf(const VarArray& description, int element)
{
    const VarAnim* anim = AnimOf(description, element);
    // -1 marks no animation, both for a missing element and for one of another type.
    return anim ? anim->m_nAnim : s16(-1);
}

// The slot descriptions of manipulation manip of a list; null for a manipulation that is not
// there or of another shape.
const VarArray* Descriptions(const VarArray* list, int manip)
{
    const VarArray* manipulation = list ? ArrayOf(list->Element(manip)) : nullptr;
    return manipulation ? ArrayOf(manipulation->Element(kSlotsElement)) : nullptr;
}

// A description made only of props: no attribute, no object, and no idle or further animation.
bool IsProp(const VarArray& description)
{
    const Var* match = description.Element(kMatchElement);
    const VarAttribute* attribs = match ? match->As<VarAttribute>() : nullptr;
    const Var* object = description.Element(kObjectElement);
    const VarGUID* guid = object ? object->As<VarGUID>() : nullptr;
    // A null attribute set or null GUID counts the same as an absent one.
    return (!attribs || attribs->m_Attribs.IsNull()) && (!guid || guid->m_GUID.IsNull()) &&
           AnimIndexOf(description, kIdleElement) == -1 && AnimIndexOf(description, kIdleElement + 1) == -1 &&
           AnimIndexOf(description, kIdleElement + 2) == -1;
}

bool IsActor(const Handle<AnimObject>& object)
{
    // Only actors are given positions, animations and transitions; other animated objects in slots
    // are passed over by those steps.
    return object.IsValid() && object->IsA(CLASSOF(Actor));
}

// The skeleton and attributes of a description's first element.
void MatchOf(const VarArray& description, u16& skeleton, Attributes& attribs)
{
    const Var* match = description.Element(kMatchElement);
    // Without an attribute element the outputs keep the caller's values, such as kAnySkeleton in
    // FindMatchSlot.
    if (const VarAttribute* a = match ? match->As<VarAttribute>() : nullptr)
    {
        skeleton = a->m_nSkel;
        attribs = a->m_Attribs;
    }
}

// The GUID of a description's second element, null when it has none.
VEK_GUID GuidOf(const VarArray& description)
{
    const Var* object = description.Element(kObjectElement);
    const VarGUID* guid = object ? object->As<VarGUID>() : nullptr;
    return guid ? guid->m_GUID : VEK_GUID::Null;
}

// The slot flags: the low byte of the last element's value.
u8 SlotFlagsOf(const Handle<ControlledObject>& owner, const VarArray& description)
{
    VarInt value;
    // The element is evaluated with the owner as both context arguments, and only the low 8 bits
    // are kept: 0x1A3 gives 0xA3.
    value.Evaluate(owner, owner, description.Element(kFlagsElement));
    return u8(value.m_nInt);
}
}

// ---------------------------------------------------------------------------------------------
// Tables

ManipulateAnimController::Table* ManipulateAnimController::TableAt(int table)
{
    // Out-of-range indices give null, and every table method checks for it.
    return table >= 0 && table < m_aTables.Count() ? &m_aTables[table] : nullptr;
}

const ManipulateAnimController::Table* ManipulateAnimController::TableAt(int table) const
{
    return table >= 0 && table < m_aTables.Count() ? &m_aTables[table] : nullptr;
}

void ManipulateAnimController::Init(Handle<BaseObject> owner, int state, int tableCount)
{
    SetOwner(Handle<ControlledObject>(owner), kDefaultPriority);
    m_nState = state;
    // A negative tableCount leaves no tables.
    m_aTables.Resize(tableCount > 0 ? tableCount : 0);
}

void ManipulateAnimController::AddManip(int table, int manip, int loops)
{
    Table* t = TableAt(table);
    if (!t)
        return;
    // The loop count is stored even when SetTable leaves the table empty because manip is not in
    // the list.
    t->m_nLoop = loops;
    SetTable(*t, manip);
}

// The list arrives as a new value in the owner's reply, and callers delete it. A reply of another
// type is deleted here and null is returned.
VarArray* ManipulateAnimController::ReadList() const
{
    const Handle<ControlledObject> owner = GetOwner();
    if (owner.IsNull())
        return nullptr;
    Var* value = nullptr;
    owner->MessageSend(owner, kMsgGetVariable, new VarVarID(s16(kManipulationListVar)), value, false);
    if (VarArray* list = value ? value->As<VarArray>() : nullptr)
        return list;
    delete value;
    return nullptr;
}

void ManipulateAnimController::ClearTable(Table& table)
{
    for (int i = 0; i < table.m_aProps.Count(); ++i)
    {
        const Handle<BaseObject> prop = table.m_aProps[i].m_hAO;
        // Props that are already gone are skipped; the table is cleared either way.
        if (prop.IsNull() || prop->IsDestroyed())
            continue;
        // An emitter runs out its particles and then goes by itself.
        if (prop->IsA(CLASSOF(ParticleEmitter)) && prop->GetController(CLASS_PARTICLE_SYSTEM).IsValid())
            static_cast<ParticleEmitter&>(*prop).Stop(true);
        else
            prop->Destroy();
    }
    // Both arrays are emptied after the props are dealt with, so no slot still refers to a
    // destroyed prop.
    table.m_aProps.Clear();
    table.m_aData.Free();
}

void ManipulateAnimController::SetTable(Table& table, int manip)
{
    // The table is emptied first, so a failed lookup leaves it empty, with m_nManip -1 and no
    // centre, instead of keeping the old contents.
    ClearTable(table);
    table.m_nManip = -1;
    table.m_hCenter.SetHandle(nullptr);

    const Handle<ControlledObject> owner = GetOwner();
    VarArray* list = ReadList();
    const VarArray* manipulation = list ? ArrayOf(list->Element(manip)) : nullptr;
    const VarArray* descriptions = Descriptions(list, manip);
    if (!descriptions)
    {
        Common::M_Log << "ManipulateAnimController: manipulation " << manip
                      << " is not in the object's manipulation list; its table stays empty" << endl;
        delete list;
        return;
    }
    table.m_nManip = manip;
    // The centre falls back to the owner when the manipulation names no handle or a null one.
    if (const Var* centre = manipulation->Element(kCentreElement); centre && centre->As<VarHandle>())
        table.m_hCenter = centre->As<VarHandle>()->m_hBT;
    if (table.m_hCenter.IsNull())
        table.m_hCenter = owner;
    // The table's own skeleton and animation come from the first description's animation.
    if (const VarArray* first = ArrayOf(descriptions->Element(0)))
        if (const VarAnim* anim = AnimOf(*first, kAnimElement))
        {
            table.m_nSkel = s16(anim->m_nSkel);
            table.m_nAnim = anim->m_nAnim;
        }

    const int count = descriptions->Count();
    // A single prop-only description gets no slots: m_aData stays empty, so matching finds nothing
    // in this table. An Allocate failure also leaves no slots.
    const bool bPropsOnly = count == 1 && ArrayOf(descriptions->Element(0)) && IsProp(*ArrayOf(descriptions->Element(0)));
    if (!bPropsOnly && count > 0 && table.m_aData.Allocate(count))
        for (int i = 0; i < count; ++i)
        {
            const VarArray* description = ArrayOf(descriptions->Element(i));
            // An element that is not a description leaves its slot unfilled.
            if (!description)
                continue;
            ManipulateObjectData& slot = table.m_aData[i];
            MatchOf(*description, slot.m_nSkel, slot.m_Attribs);
            if (const Var* object = description->Element(kObjectElement); object && object->As<VarGUID>())
            {
                VarGUID guid = *object->As<VarGUID>();
                // The GUID is resolved with the owner as reference, and its handle is the slot's
                // participant from the start; slots matched by skeleton and attributes are bound
                // later by FindAnimation.
                guid.SetImplicit(Handle<BaseTarget>(owner));
                slot.m_GUID = guid.m_GUID;
                slot.m_hAO = guid.m_hBT;
            }
            slot.m_nAnim = AnimIndexOf(*description, kAnimElement);
            slot.m_nIdleAnim = AnimIndexOf(*description, kIdleElement);
            slot.m_SlotFlags = Flags8(SlotFlagsOf(owner, *description));
            // Only slots already bound to an actor get a start here; the others get theirs when
            // FindAnimation binds them.
            CalculatePos(table, i);
        }
    // The slots keep only values copied out of the list, so it can be deleted now.
    delete list;
}

void ManipulateAnimController::FindTableAnimation(Table& table) const
{
    VarArray* list = ReadList();
    // When the list or manipulation is missing, the table keeps its old animation.
    const VarArray* descriptions = Descriptions(list, table.m_nManip);
    const VarArray* first = descriptions ? ArrayOf(descriptions->Element(0)) : nullptr;
    if (const VarAnim* anim = first ? AnimOf(*first, kAnimElement) : nullptr)
    {
        table.m_nSkel = s16(anim->m_nSkel);
        table.m_nAnim = anim->m_nAnim;
    }
    delete list;
}

int ManipulateAnimController::FindManip(int manip) const
{
    // When two tables hold the same manipulation, the first wins. A table left empty by a failed
    // SetTable holds -1, so FindManip(-1) finds it.
    for (int i = 0; i < m_aTables.Count(); ++i)
        if (m_aTables[i].m_nManip == manip)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Matching

bool ManipulateAnimController::MatchSlot(const VEK_GUID& guid, u16 skeleton, const Attributes& attribs,
                                         const Handle<AnimObject>& participant)
{
    // A named GUID decides alone, without checking skeleton or attributes. Otherwise only actors
    // of the slot's skeleton whose attributes pass TestAndEqual match.
    if (participant.IsNull())
        return false;
    if (!guid.IsNull())
        return participant->m_GUID == guid;
    if (!IsActor(participant) || participant->mSkel != skeleton)
        return false;
    return static_cast<const Actor&>(*participant).m_Attribs.TestAndEqual(attribs);
}

bool ManipulateAnimController::MatchSlot(const ManipulateObjectData& slot, const Handle<AnimObject>& participant)
{
    return MatchSlot(slot.m_GUID, slot.m_nSkel, slot.m_Attribs, participant);
}

s16 ManipulateAnimController::FindAnimation(Handle<AnimObject> participant, u16& table, const Vector3& position)
{
    // Among the tables that have a slot for the participant, this picks the one whose slot start
    // is closest to position, by squared distance.
    f32 best = FLT_MAX;
    int chosenTable = -1;
    int chosenSlot = -1;
    for (int i = 0; i < m_aTables.Count(); ++i)
    {
        Table& t = m_aTables[i];
        int found = -1;
        // Only the first fitting slot of each table is considered, and a slot already holding this
        // participant counts without matching.
        for (int j = 0; j < t.m_aData.Count() && found < 0; ++j)
        {
            ManipulateObjectData& slot = t.m_aData[j];
            const bool bHeld = participant.IsValid() && slot.m_hAO == participant;
            if (!bHeld && !MatchSlot(slot, participant))
                continue;
            // Matching binds the participant into an empty slot and recomputes its start, so this
            // search changes slots even in tables that lose.
            if (!bHeld && slot.m_hAO.IsNull() && participant.IsValid())
                slot.m_hAO = participant;
            if (!bHeld)
                CalculatePos(t, j);
            found = j;
        }
        if (found < 0)
            continue;
        Vector3 start;
        TableCenterRelPos(t, t.m_aData[found].m_vOffset, start);
        // Squared distances order the same as distances: starts 3 and 4 units away give 9 and 16.
        // On a tie the earlier table stays, because the test is strict.
        const f32 d = (position - start).DotProduct(position - start);
        if (d < best)
        {
            best = d;
            chosenTable = i;
            chosenSlot = found;
        }
    }
    if (chosenTable < 0)
    {
        // 0xFFFF tells the caller that no table matched, and -1 is returned for the animation.
        table = 0xFFFF;
        return -1;
    }
    table = u16(chosenTable);
    return m_aTables[chosenTable].m_aData[chosenSlot].m_nAnim;
}

// Without bAuto, the result is true when any slot holds or would match the participant. With
// bAuto, it is false as soon as a bound actor sits in a slot without SLOTF_AUTO. Otherwise it is
// true, with lead set to the object of the last bound SLOTF_LEAD slot.
bool ManipulateAnimController::FindMatchSlot(Handle<AnimObject> participant, int table, bool bAuto,
                                             Handle<Actor>& lead) const
{
    const Table* t = TableAt(table);
    if (!t)
        return false;
    for (int j = 0; j < t->m_aData.Count(); ++j)
    {
        const ManipulateObjectData& slot = t->m_aData[j];
        if (!bAuto)
        {
            if ((participant.IsValid() && slot.m_hAO == participant) || MatchSlot(slot, participant))
                return true;
            continue;
        }
        // Empty slots neither block nor lead.
        if (slot.m_hAO.IsNull())
            continue;
        if (IsActor(slot.m_hAO) && !slot.m_SlotFlags.TestFlags(ManipulateObjectData::SLOTF_AUTO))
            return false;
        if (slot.m_SlotFlags.TestFlags(ManipulateObjectData::SLOTF_LEAD))
            lead = slot.m_hAO;
    }
    // Reaching here means no slot matched without bAuto (false), or no actor blocked with bAuto
    // (true).
    return bAuto;
}

// Runs the same test on the descriptions in object's own manipulation list instead of filled
// slots, so it reads no table of this controller.
bool ManipulateAnimController::FindMatchSlot(Handle<BaseObject> object, Handle<AnimObject> participant, int manip,
                                             bool bAuto, Handle<Actor>& lead)
{
    if (object.IsNull())
        return false;
    Var* value = nullptr;
    const Handle<ControlledObject> owner(object);
    object->MessageSend(owner, kMsgGetVariable, new VarVarID(s16(kManipulationListVar)), value, false);
    const VarArray* descriptions = Descriptions(ArrayOf(value), manip);
    // With bAuto, a list that has the manipulation starts as matched, and only a blocking actor
    // slot clears it. With no descriptions the answer is false either way.
    bool bMatched = bAuto && descriptions;
    for (int i = 0; descriptions && i < descriptions->Count(); ++i)
    {
        const VarArray* description = ArrayOf(descriptions->Element(i));
        if (!description)
            continue;
        // Descriptions without an attribute element keep kAnySkeleton and empty attributes.
        u16 skeleton = ManipulateObjectData::kAnySkeleton;
        Attributes attribs;
        MatchOf(*description, skeleton, attribs);
        if (!bAuto)
        {
            if (MatchSlot(GuidOf(*description), skeleton, attribs, participant))
            {
                bMatched = true;
                break;
            }
            continue;
        }
        const u8 flags = SlotFlagsOf(owner, *description);
        // An actor slot is recognised from its skeleton's class here, since no participant is
        // bound yet.
        if (Skeletons.Valid(skeleton) && Skeletons[skeleton].m_dwClassID == CLASS_ACTOR &&
            !(flags & ManipulateObjectData::SLOTF_AUTO))
        {
            bMatched = false;
            break;
        }
        if (flags & ManipulateObjectData::SLOTF_LEAD)
        {
            VarGUID guid;
            guid.m_GUID = GuidOf(*description);
            // The lead's GUID is resolved relative to object, and later lead descriptions
            // overwrite earlier ones.
            guid.SetImplicit(Handle<BaseTarget>(object));
            lead = guid.m_hBT;
        }
    }
    // The reply is deleted whatever its type, once the loop has finished reading it.
    delete value;
    return bMatched;
}

// ---------------------------------------------------------------------------------------------
// Positions

void ManipulateAnimController::CalculatePos(Table& table, int slot)
{
    // Out-of-range slots and slots not bound to an actor are skipped, leaving MODF_POSITION unset,
    // so GetPosition passes them over.
    if (slot < 0 || slot >= table.m_aData.Count())
        return;
    ManipulateObjectData& data = table.m_aData[slot];
    if (!IsActor(data.m_hAO))
        return;
    const Animation* anim = AnimObject::LoadedAnimation(data.m_nSkel, data.m_nAnim);
    if (!anim)
        return;
    // Only the first anchor event is read, and only a start anchor sets the offset. Any other case
    // is logged, and the position flag is left as it was.
    const Event* e = anim->FindEvent(EventClassID::kAnchor, 0);
    const AnchorEvent* anchor = e ? static_cast<const AnchorEvent*>(e) : nullptr;
    if (anchor && anchor->m_AnchorFlags.TestFlags(BaseAnchorEvent::AnchorStart))
    {
        data.m_vOffset = anchor->m_vA;
        data.m_nAnchor = anchor->m_nAnchor;
        data.m_Flags.SetFlags(ManipulateObjectData::MODF_POSITION);
        return;
    }
    Common::M_Log << "Error: Manipulate animation (" << (anim->m_pszName ? anim->m_pszName : "")
                  << ") found without anchors..." << endl;
}

namespace
{
// The centre's own slot of the table, when the centre is an animated object taking part.
const ManipulateObjectData* CentreSlot(const ManipulateAnimController::Table& table)
{
    // When the centre is not animated or holds no slot of its own, the callers fall back to its
    // plain transform.
    if (table.m_hCenter.IsNull() || !table.m_hCenter->IsA(CLASSOF(AnimObject)))
        return nullptr;
    for (int j = 0; j < table.m_aData.Count(); ++j)
        if (table.m_aData[j].m_hAO.Ptr() == table.m_hCenter.Ptr())
            return &table.m_aData[j];
    return nullptr;
}

// R, the centre's first bone (unscaled), and P, the pose its slot animation starts with.
bool CentreFrames(const ManipulateAnimController::Table& table, Matrix3& R, Pose& P)
{
    const ManipulateObjectData* slot = CentreSlot(table);
    if (!slot)
        return false;
    AnimObject& centre = static_cast<AnimObject&>(*table.m_hCenter);
    const Matrix3* bones = centre.Matrices();
    if (!bones)
        return false;
    // Scale is removed from the bone, and the start pose P is read at time 0 of the centre's slot
    // animation.
    R = bones[0];
    R.RemoveScale();
    P = AnimObject::GetAnimPose(centre.mSkel, AnimContext{0.0f, slot->m_nAnim, Flags16(0)}, centre.Scale());
    return true;
}
}

void ManipulateAnimController::TableCenterPose(const Table& table, Pose& out) const
{
    Matrix3 R;
    Pose P;
    if (CentreFrames(table, R, P))
    {
        // Built from the inverse of the centre's start rotation and position, then premultiplied
        // by its first bone, so poses given relative to the animation's start follow the centre's
        // current bone.
        Matrix3 m = Matrix3::I;
        m.Rotate(P.Qrot.GetConjugate());
        m.Translate(-P.Pos);
        m.PreMultiply(R);
        out = m.GetTransform();
        return;
    }
    out = table.m_hCenter.IsValid() ? table.m_hCenter->Transform() : Pose::I;
}

void ManipulateAnimController::TableCenterRelPos(const Table& table, const Vector3& in, Vector3& out) const
{
    Matrix3 R;
    Pose P;
    if (CentreFrames(table, R, P))
    {
        // The frame of TableCenterPose applied to a point: the offset is taken relative to the
        // start position, turned by the inverse start rotation and R, then added to R's
        // translation. With P at the origin and unrotated, the result is R applied to in.
        Matrix3 m = Matrix3::FromPose(Pose(Vector3::Zero, P.Qrot.GetConjugate()));
        m.PreMultiply(R);
        out = R.GetTranslation() + m.TransformVector(in - P.Pos);
        return;
    }
    // Without a centre slot, the offset is read in the centre's own frame, or in world space when
    // there is no centre.
    const Pose centre = table.m_hCenter.IsValid() ? table.m_hCenter->Transform() : Pose::I;
    out = Matrix3::FromPose(centre).TransformPoint(in);
}

bool ManipulateAnimController::GetPosition(int table, Handle<Actor> actor, u32& anchor, Vector3& position) const
{
    const Table* t = TableAt(table);
    for (int j = 0; t && j < t->m_aData.Count(); ++j)
    {
        const ManipulateObjectData& slot = t->m_aData[j];
        // Only slots of this actor whose start was computed by CalculatePos give a position, and
        // the first such slot wins.
        if (slot.m_hAO.Ptr() != actor.Ptr() || actor.IsNull() ||
            !slot.m_Flags.TestFlags(ManipulateObjectData::MODF_POSITION))
            continue;
        anchor = slot.m_nAnchor;
        TableCenterRelPos(*t, slot.m_vOffset, position);
        return true;
    }
    return false;
}

s16 ManipulateAnimController::GetAnimation(Handle<AnimObject> participant, int table) const
{
    const Table* t = TableAt(table);
    for (int j = 0; t && participant.IsValid() && j < t->m_aData.Count(); ++j)
        if (t->m_aData[j].m_hAO == participant && IsActor(t->m_aData[j].m_hAO))
            return t->m_aData[j].m_nAnim;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Readiness

bool ManipulateAnimController::Ready(Handle<Actor> actor, int table, Handle<BaseController> controller,
                                     bool transition)
{
    // Marks actor ready in the table and reports whether every actor slot is ready. The first time
    // an actor marks itself with transition true, it alone is sent its transition. When all actors
    // are ready, the others are sent theirs under the MACF_ALLREADY guard.
    Table* t = TableAt(table);
    if (!t || actor.IsNull())
        return false;
    int own = -1;
    bool bAllReady = true;
    for (int j = 0; j < t->m_aData.Count(); ++j)
    {
        ManipulateObjectData& slot = t->m_aData[j];
        if (!IsActor(slot.m_hAO))
            continue;
        const bool bReady = slot.m_Flags.TestFlags(ManipulateObjectData::MODF_READY) != 0;
        if (slot.m_hAO.Ptr() != actor.Ptr())
        {
            bAllReady = bAllReady && bReady;
            continue;
        }
        own = j;
        // A repeated call for an actor that is already ready sends no second transition and keeps
        // the first controller.
        if (bReady)
            transition = false;
        else
        {
            slot.m_Flags.SetFlags(ManipulateObjectData::MODF_READY);
            slot.m_hMOC = controller;
        }
    }
    // An actor with no slot in the table is not marked and gets false.
    if (own < 0)
        return false;
    if (transition)
        TransitionActor(*t, actor, t->m_aData[own].m_nAnim);
    // Some other actor is not ready yet, so the caller has to wait.
    if (!bAllReady)
        return false;
    // MACF_ALLREADY is on the controller, not the table, so the others are sent transitions only
    // the first time any table becomes all ready.
    if (!m_Flags.TestFlags(MACF_ALLREADY))
    {
        m_Flags.SetFlags(MACF_ALLREADY);
        for (int j = 0; j < t->m_aData.Count(); ++j)
        {
            const Handle<AnimObject> other = t->m_aData[j].m_hAO;
            // The calling actor is skipped because it was handled above.
            if (j != own && IsActor(other))
                TransitionActor(*t, Handle<Actor>(static_cast<Actor*>(other.Ptr())), t->m_aData[j].m_nAnim);
        }
    }
    return true;
}

void ManipulateAnimController::TransitionActor(const Table& table, Handle<Actor> actor, s16 anim)
{
    const Handle<ControlledObject> owner = GetOwner();
    if (actor.IsNull() || owner.IsNull())
        return;
    // The parameter pairs the actor's skeleton and animation with the handle of the table's
    // centre.
    VarArray* param = new VarArray;
    if (param->m_apVars.Resize(2))
    {
        param->m_apVars[0] = new VarAnim(actor->mSkel, anim);
        VarHandle* centre = new VarHandle;
        centre->m_hBT = table.m_hCenter;
        param->m_apVars[1] = centre;
    }
    actor->MessagePost(owner, kMsgTransition, param, false, 0.0f);
}

// Follows the chain of associated animations. Index 0 gives the first animation's associate A1;
// index 2 loads A1 and A2 and gives A2's associate A3. The bound is the first animation's
// nAssociated, and the result is false for a negative index or for any link that is not loaded.
bool ManipulateAnimController::GetAssociatedInfo(u16 skeleton, s16 anim, int index, u16& skeletonOut, s16& animOut)
{
    const Animation* a = index >= 0 ? AnimObject::LoadedAnimation(skeleton, anim) : nullptr;
    if (!a || index >= a->nAssociated)
        return false;
    skeletonOut = u16(a->AssociatedSkel);
    animOut = a->AssociatedAnim;
    for (int i = 0; i < index; ++i)
    {
        const Animation* link = AnimObject::LoadedAnimation(skeletonOut, animOut);
        if (!link)
            return false;
        skeletonOut = u16(link->AssociatedSkel);
        animOut = link->AssociatedAnim;
    }
    return true;
}
