/*
 * Trigger keeps a doubly linked list of the actors inside its oriented box. Each Animate clears
 * every node's seen mark and has the scene offer the actors within the box's world bounds to
 * ContainCallBack. That callback tests each actor's bounds centre against the exact volume and
 * calls Found, which marks an existing node or adds a new one; unmarked nodes are then reported
 * left and deleted. Every report goes through Notify as a message to the trigger itself, and any
 * handler may destroy the trigger, so each step after a message checks IsDestroyed.
 */
#include "Common/actor/Trigger.h"

#include "Common/actor/Actor.h"
#include "Common/base/GeneralLog.h"
#include "Common/object/SceneBase.h"
#include "Common/object/VarObject.h"

VEK_DEFINE_CLASS(Trigger, BaseObject, CLASS_TRIGGER, "Trigger")

namespace
{
// The first level version whose triggers are of the present kind.
constexpr u16 kCurrentKindVersion = 115;
// What the older kind stores before the object record: a word, a name, two words, three words.
constexpr u32 kOldKindBytes = 64;
constexpr f32 kDefaultHalfSize = 40.0f;
}

Trigger::Trigger() : m_pFirstNode(nullptr), m_pLastNode(nullptr)
{
    // The box is lifted by its half size, so its centre sits 40 above the origin and its base lies
    // on the origin plane.
    m_Volume.m = Matrix3::I;
    m_Volume.m.TranslateZ(kDefaultHalfSize);
    m_Volume.size = Vector3(kDefaultHalfSize, kDefaultHalfSize, kDefaultHalfSize);
}

Trigger::~Trigger()
{
    DeleteAllNodes();
}

void Trigger::Serialize(Archive& ar)
{
    // Older files put 64 bytes of the older kind first; reading them into a scratch buffer keeps
    // the stream in step for the object record.
    if (ar.IsLoading() && ar.Version() < kCurrentKindVersion)
    {
        Common::M_Log << "WARNING: Trigger::Serialize() - Unsupported Trigger type found, things may get weird!\n";
        u8 abOld[kOldKindBytes];
        ar.Serialize(abOld, 1, kOldKindBytes);
    }
    BaseObject::Serialize(ar);
    m_Volume.Serialize(ar);
}

void Trigger::Destroy()
{
    DeleteAllNodes();
    BaseObject::Destroy();
}

// A controller handling one of the messages may destroy the trigger, which lets go of every
// actor listed and may drop the trigger's last handle: the trigger is held meanwhile and stops
// at once.
void Trigger::Animate(float)
{
    const Handle<BaseObject> keep(this);
    // Marks are cleared before the search, so only the actors found this time end up marked.
    for (ObjectNode* p = m_pFirstNode; p; p = p->m_pNext)
        p->m_bSeen = 0;
    const Handle<SceneBase> hScene = GetScene();
    if (hScene.IsValid())
        hScene->ContainObjects(CLASSOF(Actor), &ContainCallBack, this, &m_Bounds);
    for (ObjectNode* p = m_pFirstNode; p;)
    {
        // Saved first because DeleteNode frees p.
        ObjectNode* pNext = p->m_pNext;
        if (!p->m_bSeen)
        {
            Notify(MSG_LEFT, p->m_hEntity);
            if (IsDestroyed())
                return; // every node is gone
            DeleteNode(p);
        }
        p = pNext;
    }
}

Handle<BaseTarget> Trigger::ContainCallBack(Handle<BaseTarget> hObject, const AxisAlignedBoundingBox*, void* pTrigger)
{
    Handle<Entity> hEntity;
    hEntity = hObject;
    Trigger* pThis = static_cast<Trigger*>(pTrigger);
    if (hEntity.IsValid() && pThis->m_Volume.Intersect(hEntity->m_Bounds.Center()))
        pThis->Found(hEntity);
    // A destroyed trigger ends the search.
    return pThis->IsDestroyed() ? hObject : Handle<BaseTarget>();
}

void Trigger::Found(Handle<Entity> hEntity)
{
    // Matched by pointer, so an actor that is already listed is marked and reported inside rather
    // than entered a second time.
    if (ObjectNode* p = FindNode(hEntity))
    {
        p->m_bSeen = 1;
        Notify(MSG_INSIDE, hEntity);
        return;
    }
    Notify(MSG_ENTERED, hEntity);
    // A handler that destroyed the trigger on entry gets no node added.
    if (IsDestroyed())
        return;
    ObjectNode* p = new ObjectNode;
    if (!p)
        return;
    p->m_hEntity = hEntity;
    p->m_bSeen = 1;
    p->m_pPrev = m_pLastNode;
    (m_pLastNode ? m_pLastNode->m_pNext : m_pFirstNode) = p;
    m_pLastNode = p;
}

Trigger::ObjectNode* Trigger::FindNode(Handle<Entity> h)
{
    for (ObjectNode* p = m_pFirstNode; p; p = p->m_pNext)
        if (p->m_hEntity.Ptr() == h.Ptr())
            return p;
    return nullptr;
}

void Trigger::DeleteNode(ObjectNode* p)
{
    (p->m_pPrev ? p->m_pPrev->m_pNext : m_pFirstNode) = p->m_pNext;
    (p->m_pNext ? p->m_pNext->m_pPrev : m_pLastNode) = p->m_pPrev;
    delete p;
}

void Trigger::DeleteAllNodes()
{
    while (m_pFirstNode)
        DeleteNode(m_pFirstNode);
}

void Trigger::Notify(u32 dwID, Handle<Entity> hEntity)
{
    // Each message gets a fresh VarHandle carrying the actor, which is handed to MessageSend.
    VarHandle* pActor = new VarHandle;
    if (!pActor)
        return;
    pActor->m_hBT = hEntity;
    MessageSend(Handle<ControlledObject>(this), dwID, pActor, false);
}

AxisAlignedBoundingBox Trigger::CalculateBounds()
{
    AxisAlignedBoundingBox box;
    box.Set(m_Volume);
    return box;
}

Pose Trigger::Transform() const
{
    return Pose(m_Volume.m.GetTranslation(), m_Volume.m.GetRotation());
}

void Trigger::SetTransform(const Pose& pose, bool bNoAttach)
{
    m_Volume.m.SetRotation(pose.Qrot);
    m_Volume.m.SetTranslation(pose.Pos);
    BaseObject::SetTransform(pose, bNoAttach);
}
