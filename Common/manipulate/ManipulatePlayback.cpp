// A manipulate-anim controller's playback: the start of a table (every participant placed and
// started in the same update, the props made, the camera told), and its end.

#include "Common/actor/Actor.h"
#include "Common/actor/LockonController.h"
#include "Common/anim/AnimObjectRequester.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Diagnostics.h"
#include "Common/manipulate/ManipulateAnimController.h"
#include "Common/manipulate/ManipulateObjectController.h"
#include "Common/manipulate/ManipulateTargetController.h"
#include "Common/manipulate/PlayerLockonController.h"
#include "Common/object/SceneBase.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "Common/scene/Camera.h"
#include "Common/scene/CameraTargetController.h"
#include "Common/scene/Entity.h"

namespace
{
enum : u32
{
    MSG_STARTED = 0x70004,
    MSG_ENDED = 0x70005,
    MSG_OWNER_ENDED = 0x30007,
    MSG_TAKE_POSE = 0x3000A,
    MSG_HOLD = 0x3000B,
    MSG_RETARGET = 0x60005,
};
// The camera mode that plays a participant's camera animation, and its blend.
constexpr f32 kCameraBlend = 0.4f;
// An actor's general flag set while it re-enters dynamic movement: its manipulation did not end
// in place.
constexpr u32 kReEnteredDynamic = 0x10;
constexpr u32 kCameraSkeletonClass = 1005;

bool IsActor(const Handle<AnimObject>& object)
{
    return object.IsValid() && object->IsA(CLASSOF(Actor));
}

bool Exists(const Handle<AnimObject>& object)
{
    return object.IsValid() && !object->IsDestroyed();
}

Handle<Actor> AsActor(const Handle<AnimObject>& object)
{
    return IsActor(object) ? Handle<Actor>(static_cast<Actor*>(object.Ptr())) : Handle<Actor>();
}

PlayerLockonController* PlayerLockonOf(const AnimObject& object)
{
    const Handle<BaseController> c = object.GetController(CLASS_PLAYER_LOCKON_CONTROLLER);
    return c.IsValid() ? static_cast<PlayerLockonController*>(c.Ptr()) : nullptr;
}
}

// Returns PlayManipulate's result. The owner's state is set to m_nState only when this call moved
// the controller from not playing to playing, and only if the owner is an AnimObject. If the
// controller was already playing, PlayManipulate returns true at once and the state is not set
// again.
bool ManipulateAnimController::Manipulate(Handle<Actor> actor, int table, bool fromActor)
{
    const bool bWasPlaying = m_Flags.TestFlags(MACF_PLAYING) != 0;
    if (!PlayManipulate(actor, table, fromActor))
        return false;
    const Handle<ControlledObject> owner = GetOwner();
    if (!bWasPlaying && owner.IsValid() && owner->IsA(CLASSOF(AnimObject)))
        static_cast<AnimObject&>(*owner).SetState(m_nState, false);
    return true;
}

// The first call wins. Once MACF_PLAYING is set, later calls return true without looking at the
// table argument.
bool ManipulateAnimController::PlayManipulate(Handle<Actor> actor, int table, bool fromActor)
{
    if (m_Flags.TestFlags(MACF_PLAYING))
        return true;
    // An index with no table gives false, and nothing is changed.
    const Table* t = TableAt(table);
    if (!t)
        return false;
    // m_nPlayTable is written before the readiness check. Destroy reads it only while MACF_PLAYING
    // is set, which happens below.
    m_nPlayTable = table;
    for (int j = 0; j < t->m_aData.Count(); ++j)
    {
        const ManipulateObjectData& slot = t->m_aData[j];
        // Every actor slot that is neither auto nor optional must be MODF_READY. One slot that is
        // not ready aborts the start before any participant is touched.
        if (IsActor(slot.m_hAO) &&
            !slot.m_SlotFlags.TestFlags(ManipulateObjectData::SLOTF_AUTO | ManipulateObjectData::SLOTF_OPTIONAL) &&
            !slot.m_Flags.TestFlags(ManipulateObjectData::MODF_READY))
            return false;
    }
    // Set before any participant starts, so a call re-entering from the messages below returns
    // early at the playing test.
    m_Flags.SetFlags(MACF_PLAYING);
    if (actor.IsValid())
        actor->mMajorAnim.mFlags.SetFlags(AnimContext::Held);
    // The handle is held to the end of the call, across the messages StartParticipants and
    // PlayProps send.
    const Handle<BaseController> self = KeepAlive();
    StartParticipants(table, actor, fromActor);
    // Fetched again because those messages may have changed the tables. PlayProps receives the
    // table's own skeleton and animation.
    if ((t = TableAt(table)) != nullptr)
        PlayProps(table, t->m_nSkel, t->m_nAnim, false);
    return true;
}

void ManipulateAnimController::StartParticipants(int table, const Handle<Actor>& starter, bool fromActor)
{
    const Handle<ControlledObject> owner = GetOwner();
    Table* t = TableAt(table);
    // Every participant is snapped to the centre's pose in the centre's scene and root. With no
    // centre, the root is 0xFFFFFFFF and the scene is empty.
    const Handle<BaseObject> centre = t->m_hCenter;
    const Handle<SceneBase> scene = centre.IsValid() ? centre->GetScene() : Handle<SceneBase>();
    const u32 root = centre.IsValid() ? u32(centre->SceneRootID()) : 0xFFFFFFFF;
    Pose pose;
    TableCenterPose(*t, pose);
    if (centre.IsValid() && centre->IsA(CLASSOF(AnimObject)))
        static_cast<AnimObject&>(*centre).SnapToPose(pose, scene, root);

    // Messages sent at once may change the tables: each slot is read again by index.
    for (int j = 0; (t = TableAt(table)) != nullptr && j < t->m_aData.Count(); ++j)
    {
        const Handle<AnimObject> p = t->m_aData[j].m_hAO;
        // A slot still open when its table starts has nobody to start.
        if (!Exists(p))
            continue;
        const s16 anim = t->m_aData[j].m_nAnim;
        const Flags8 slotFlags = t->m_aData[j].m_SlotFlags;
        const bool bReady = t->m_aData[j].m_Flags.TestFlags(ManipulateObjectData::MODF_READY) != 0;
        const bool bActor = IsActor(p);
        const bool bStarter = starter.IsValid() && p.Ptr() == starter.Ptr();
        const bool bAuto = slotFlags.TestFlags(ManipulateObjectData::SLOTF_AUTO) != 0;
        // A non-actor is always snapped. An actor is snapped when the start did not come from an
        // actor. When it did, only an auto slot that is not the starter is snapped. Example:
        // fromActor true, slot is the starter, so it is not snapped and plays from where it
        // stands.
        if (!(fromActor && bActor) || (bActor && !bStarter && bAuto))
            p->SnapToPose(pose, scene, root);
        // An optional actor slot that is not ready gets no animation, but it still receives
        // MSG_STARTED, the STARTED flag and a controller.
        if (!(bActor && slotFlags.TestFlags(ManipulateObjectData::SLOTF_OPTIONAL) && !bReady))
            PlayCutsceneOnObject(p, anim, bActor, !bStarter);
        p->MessagePost(owner, MSG_STARTED, nullptr, false, 0.0f);
        // The post may have changed the tables, so the slot index is checked again before it is
        // flagged.
        if ((t = TableAt(table)) != nullptr && j < t->m_aData.Count())
            t->m_aData[j].m_Flags.SetFlags(ManipulateObjectData::MODF_STARTED);
        if (PlayerLockonController* lockon = PlayerLockonOf(*p))
            lockon->TargetEffect(false);
        // Each actor without a ManipulateObjectController gets one. It names the owner, the slot's
        // animation and the table, and is made not current. Nothing is made if creation yields no
        // valid handle.
        if (bActor && p->GetController(CLASS_MANIPULATE_OBJECT_CONTROLLER).IsNull())
        {
            Handle<ManipulateObjectController> moc;
            moc = BaseController::Create(CLASS_MANIPULATE_OBJECT_CONTROLLER);
            if (moc.IsValid())
            {
                Handle<BaseObject> object;
                object = owner;
                moc->Init(AsActor(p), object, anim, u16(table));
                moc->SetCurrent(false);
            }
        }
    }
}

void ManipulateAnimController::PlayManipulate(int manip, int loops)
{
    // An existing table for this manipulation is played as it is, and loops is ignored. Otherwise
    // a new table is appended at the end with loops set.
    int table = FindManip(manip);
    if (table < 0)
    {
        Table* t = m_aTables.Append();
        if (!t)
            return;
        t->m_nLoop = loops;
        SetTable(*t, manip);
        table = m_aTables.Count() - 1;
    }
    PlayManipulate(Handle<Actor>(), table, false);
}

void ManipulateAnimController::PlayManipulate(Handle<BaseObject> object, int manip, int loops)
{
    if (object.IsNull())
        return;
    // An object that already has a controller of this exact class plays the manipulation through
    // it.
    if (Handle<BaseController> c = object->GetController(CLASS_MANIPULATE_ANIM_CONTROLLER); c.IsValid())
    {
        static_cast<ManipulateAnimController&>(*c).PlayManipulate(manip, loops);
        return;
    }
    Handle<ManipulateAnimController> mac;
    mac = Create(CLASS_MANIPULATE_ANIM_CONTROLLER);
    if (mac.IsNull())
        return;
    mac->Init(object, -1, 1);
    // Init is expected to leave exactly one table. With any other count, the new controller plays
    // nothing.
    if (mac->m_aTables.Count() != 1)
        return;
    mac->m_aTables[0].m_nLoop = loops;
    mac->SetTable(mac->m_aTables[0], manip);
    mac->PlayManipulate(Handle<Actor>(), 0, false);
}

void ManipulateAnimController::PlayCutsceneOnObject(Handle<AnimObject> p, s16 anim, bool isActor, bool notStarter)
{
    const Handle<ControlledObject> owner = GetOwner();
    // param holds [the skeleton's animation, notStarter]. If the resize fails, it is sent without
    // elements.
    p->mGeneralFlags.SetFlags(AnimObject::GF_STATE_ANIM);
    VarArray* param = new VarArray;
    if (param->m_apVars.Resize(2))
    {
        param->m_apVars[0] = new VarAnim(p->mSkel, anim);
        param->m_apVars[1] = new VarBool(notStarter);
    }
    // The starter and props have their pose request posted. Every other participant takes the pose
    // at once through a send, followed by a posted MSG_HOLD carrying false.
    if (!notStarter)
        p->MessagePost(owner, MSG_TAKE_POSE, param, false, 0.0f);
    else
    {
        p->MessageSend(owner, MSG_TAKE_POSE, param, false);
        p->MessagePost(owner, MSG_HOLD, new VarBool(false), false, 0.0f);
    }
    // Only a participant whose camera-target controller names a valid camera has that camera
    // switched into animation mode.
    if (Handle<BaseController> c = p->GetController(CLASS_CAMERA_TARGET_CONTROLLER); c.IsValid())
        if (const Handle<Camera> camera = static_cast<CameraTargetController&>(*c).m_hCamera; camera.IsValid())
        {
            VarArray* mode = new VarArray;
            if (mode->m_apVars.Resize(2))
            {
                mode->m_apVars[0] = new VarInt(Camera::MODE_ANIMATION);
                mode->m_apVars[1] = new VarFloat(kCameraBlend);
            }
            camera->MessagePost(Handle<ControlledObject>(p), Camera::MSG_SET_MODE, mode, false, 0.0f);
        }
    // Actors never get a ManipulateTargetController. A non-actor gets one only when its loaded
    // animation has a link-controller event, so link events can find this controller from it.
    const Animation* a = isActor ? nullptr : AnimObject::LoadedAnimation(p->mSkel, anim);
    if (a && a->FindEvent(EventClassID::kLinkController, 0))
    {
        Handle<ManipulateTargetController> target;
        target = Create(CLASS_MANIPULATE_TARGET_CONTROLLER);
        if (target.IsValid())
            target->Init(p, Handle<ManipulateAnimController>(this));
    }
}

void ManipulateAnimController::PlayProps(int table, int skeleton, int anim, bool all)
{
    const Animation* a = AnimObject::LoadedAnimation(skeleton, anim);
    // With the animation not loaded, n is 0 and no associated props are played.
    const int n = a ? a->nAssociated : 0;
    const Table* t = TableAt(table);
    // A table with no slots plays its own animation as the first prop. That prop becomes this
    // controller's owner, and PlayProp clears attach when it does.
    bool attach = t && t->m_aData.Count() == 0;
    if (attach)
        PlayProp(table, skeleton, anim, attach);
    for (int i = 0; i < n; ++i)
    {
        u16 s = 0;
        s16 sa = -1;
        if (!GetAssociatedInfo(u16(skeleton), s16(anim), i, s, sa))
            continue;
        bool bPlayed = false;
        // Unless all is set, an associated (skeleton, animation) pair that a slot's object already
        // plays is not made again as a prop.
        for (int j = 0; !all && (t = TableAt(table)) != nullptr && j < t->m_aData.Count() && !bPlayed; ++j)
        {
            const ManipulateObjectData& slot = t->m_aData[j];
            bPlayed = slot.m_hAO.IsValid() && slot.m_hAO->mSkel == s && slot.m_nAnim == sa;
        }
        if (!bPlayed)
            PlayProp(table, s, sa, attach);
    }
    // The assertion fires when attach is still set, meaning no prop took ownership. Example: an
    // empty table whose animation is not loaded returns early in PlayProp, and n is 0.
    if (attach)
        AssertDialog("!bAttach", "ManipulateController", 810);
}

void ManipulateAnimController::PlayProp(int table, int skeleton, int anim, bool& attach)
{
    const Animation* a = AnimObject::LoadedAnimation(skeleton, anim);
    // No object is made when the animation is not loaded or the skeleton's class is
    // kCameraSkeletonClass.
    if (!a || Skeletons[skeleton].m_dwClassID == kCameraSkeletonClass)
        return;
    const Handle<BaseObject> object = BaseObject::Create(Skeletons[skeleton].m_dwClassID);
    Table* t = TableAt(table);
    // The prop is recorded before the AnimObject test, so a created object of another class is
    // still listed in m_aProps.
    Prop* prop = object.IsValid() && t ? t->m_aProps.Append() : nullptr;
    if (!prop)
        return;
    prop->m_hAO = object;
    if (attach)
    {
        // Only the first created prop becomes owner. Clearing the caller's attach flag stops later
        // props from taking ownership.
        SetOwner(Handle<ControlledObject>(object), kDefaultPriority);
        attach = false;
    }
    if (!object->IsA(CLASSOF(AnimObject)))
        return;
    const Handle<AnimObject> p(static_cast<AnimObject*>(object.Ptr()));
    const Handle<BaseObject> centre = t->m_hCenter;
    if (centre.IsValid())
        p->SnapToObject(centre, u32(centre->SceneRootID()));
    p->Activate();
    AnimObjectRequester look{};
    // The skeleton and the animation's scale are requested first. An Entity then gets a second
    // request that adds the animation's mesh set.
    look.m_dwFlags = AnimObjectRequester::Skeleton | AnimObjectRequester::Scale;
    look.m_iSkeleton = u16(skeleton);
    look.m_fScale = a->mScale;
    p->RequestAnimObject(look);
    if (p->IsA(CLASSOF(Entity)))
    {
        look.m_dwFlags |= AnimObjectRequester::MeshSet;
        look.m_iMeshSet = a->mMeshSet;
        p->RequestAnimObject(look);
    }
    // notStarter is false here, so the prop's pose request is posted and it is sent no MSG_HOLD.
    PlayCutsceneOnObject(p, s16(anim), p->IsA(CLASSOF(Actor)), false);
}

// ---------------------------------------------------------------------------------------------
// The end

void ManipulateAnimController::SendEnd(ManipulateObjectData& slot)
{
    // Each start is ended once. The STARTED flag is cleared before the existence test, so a
    // vanished object is not ended later.
    if (!slot.m_Flags.TestFlags(ManipulateObjectData::MODF_STARTED))
        return;
    slot.m_Flags.ClearFlags(ManipulateObjectData::MODF_STARTED);
    const Handle<AnimObject> p = slot.m_hAO;
    if (!Exists(p))
        return;
    // bInPlace is false only when the object carries kReEnteredDynamic.
    const bool bInPlace = !p->mGeneralFlags.TestFlags(kReEnteredDynamic);
    p->MessagePost(GetOwner(), MSG_ENDED, new VarBool(bInPlace), false, 0.0f);
}

void ManipulateAnimController::AnimEnd()
{
    // With no tables, nothing is ended and the controller is not destroyed.
    if (m_aTables.Count() == 0)
        return;
    const Handle<BaseController> self = KeepAlive();
    const Handle<ControlledObject> owner = GetOwner();
    // The owner is sent MSG_OWNER_ENDED from itself before any slot ends.
    if (owner.IsValid())
        owner->MessageSend(owner, MSG_OWNER_ENDED, nullptr, false);
    for (int i = 0; i < m_aTables.Count(); ++i)
        for (int j = 0; j < m_aTables[i].m_aData.Count(); ++j)
        {
            ManipulateObjectData& slot = m_aTables[i].m_aData[j];
            const Handle<AnimObject> p = slot.m_hAO;
            if (!Exists(p))
                continue;
            SendEnd(slot);
            if (IsActor(p))
                continue;
            // next is read before Destroy, so destroying c does not lose the walk. Only target
            // controllers that name this controller go.
            for (Handle<BaseController> c = p->GetFirstController(), next; c.IsValid(); c = next)
            {
                next = c->GetNext();
                if (c->DynamicClass()->m_dwID == CLASS_MANIPULATE_TARGET_CONTROLLER &&
                    static_cast<ManipulateTargetController&>(*c).GetMAC().Ptr() == this)
                    c->Destroy();
            }
        }
    Destroy();
}

void ManipulateAnimController::ActorQuit(int table, Handle<Actor> actor)
{
    Table* t = TableAt(table);
    if (!t)
        return;
    const Handle<BaseController> self = KeepAlive();
    const Handle<ControlledObject> owner = GetOwner();
    bool bActorRemains = false;
    bool bOwnerTakesPart = false;
    for (int j = 0; j < t->m_aData.Count(); ++j)
    {
        ManipulateObjectData& slot = t->m_aData[j];
        const Handle<AnimObject> p = slot.m_hAO;
        if (p.IsNull())
            continue;
        if (actor.IsValid() && p.Ptr() == actor.Ptr())
        {
            slot.m_Flags.SetFlags(ManipulateObjectData::MODF_QUIT);
            SendEnd(slot);
        }
        else if (IsActor(p) && !slot.m_Flags.TestFlags(ManipulateObjectData::MODF_QUIT))
            bActorRemains = true;
        else if (owner.IsValid() && p.Ptr() == owner.Ptr())
            bOwnerTakesPart = true;
    }
    // Example: actors A and B. A quits, B has not, so the controller stays. B quits later, A is
    // marked QUIT, so it is destroyed, unless the owner is a participant and the table is still
    // playing.
    if (!bActorRemains && !(bOwnerTakesPart && m_Flags.TestFlags(MACF_PLAYING)))
        Destroy();
}

void ManipulateAnimController::Destroy()
{
    const Handle<BaseController> self = KeepAlive();
    const Handle<ControlledObject> owner = GetOwner();
    // The base is destroyed first. The play table's slots are read afterwards, while owner and
    // self are held.
    BaseController::Destroy();
    Table* t = m_Flags.TestFlags(MACF_PLAYING) ? TableAt(m_nPlayTable) : nullptr;
    for (int j = 0; t && j < t->m_aData.Count(); ++j)
    {
        ManipulateObjectData& slot = t->m_aData[j];
        const Handle<AnimObject> p = slot.m_hAO;
        // Only lead slots whose object exists, is an actor and has a player lock-on are retargeted
        // at the owner. The GUID is null when there is no owner.
        if (!slot.m_SlotFlags.TestFlags(ManipulateObjectData::SLOTF_LEAD) || !Exists(p) || !IsActor(p) ||
            !PlayerLockonOf(*p))
            continue;
        VarGUID* guid = new VarGUID;
        guid->m_GUID = owner.IsValid() ? owner->m_GUID : VEK_GUID::Null;
        p->MessagePost(owner, MSG_RETARGET, guid, false, 0.0f);
        // A live object controller is flagged to keep its lock-on. A destroyed one's handle is
        // dropped.
        if (slot.m_hMOC.IsValid() && !slot.m_hMOC->IsDestroyed())
            slot.m_hMOC->m_Flags.SetFlags(ManipulateObjectController::MOCF_KEEPLOCKON);
        else
            slot.m_hMOC.SetHandle(nullptr);
    }
    for (int i = 0; i < m_aTables.Count(); ++i)
        ClearTable(m_aTables[i]);
    m_aTables.Clear();
}

void ManipulateAnimController::RemoveLockon(Handle<AnimObject> participant, Handle<ManipulateObjectController> controller)
{
    if (participant.IsNull())
        return;
    // next is read before Destroy. Every LockonController on the participant whose manipulation is
    // this controller goes.
    for (Handle<BaseController> c = participant->GetFirstController(), next; c.IsValid(); c = next)
    {
        next = c->GetNext();
        if (c->IsA(CLASSOF(LockonController)) &&
            static_cast<LockonController&>(*c).GetManipulate().Ptr() == controller.Ptr())
            c->Destroy();
    }
}

Handle<AnimObject> ManipulateAnimController::FindObject(int skeleton, int anim) const
{
    // Tables are searched in order, slots before props, and the first match is returned. A slot
    // matches on its recorded skeleton and animation, and its handle is returned as stored. A prop
    // matches on its object's skeleton and current major animation.
    for (int i = 0; i < m_aTables.Count(); ++i)
    {
        const Table& t = m_aTables[i];
        for (int j = 0; j < t.m_aData.Count(); ++j)
            if (t.m_aData[j].m_nSkel == skeleton && t.m_aData[j].m_nAnim == anim)
                return t.m_aData[j].m_hAO;
        for (int k = 0; k < t.m_aProps.Count(); ++k)
        {
            const Handle<BaseObject> prop = t.m_aProps[k].m_hAO;
            if (prop.IsNull() || !prop->IsA(CLASSOF(AnimObject)))
                continue;
            const AnimObject& object = static_cast<const AnimObject&>(*prop);
            if (object.mSkel == skeleton && object.mMajorAnim.mAnim == anim)
                return Handle<AnimObject>(static_cast<AnimObject*>(prop.Ptr()));
        }
    }
    return Handle<AnimObject>();
}
