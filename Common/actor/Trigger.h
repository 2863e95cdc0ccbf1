#pragma once
// Trigger (object class 1003): an invisible oriented box placed in a level that notices actors.
// Each update it finds the actors whose bounds' centre lies inside the box and sends itself one
// message per actor: entered, still inside, or left. It does nothing else with them; controllers
// attached to it turn the messages into game events. It searches for actors and keeps entities,
// so it lives with the actors.

#include "Common/base/HeapObject.h"
#include "Common/math/OrientedBoundingBox.h"
#include "Common/object/BaseObject.h"
#include "Common/scene/Entity.h"

class Trigger : public BaseObject
{
    VEK_DECLARE_CLASS(Trigger)

    // The messages the trigger sends itself, each with a VarHandle of the actor.
    enum : u32
    {
        MSG_ENTERED = 0x40001, // found inside, not inside in the previous update
        MSG_LEFT = 0x40002,    // inside in the previous update, not found in this one
        MSG_INSIDE = 0x40003,  // still inside
    };

    // An actor inside the box; owned by its trigger.
    struct ObjectNode : HeapObject
    {
        Handle<Entity> m_hEntity;
        u8 m_bSeen = 0; // found inside during the current update
        ObjectNode* m_pNext = nullptr;
        ObjectNode* m_pPrev = nullptr;
    };

    // A box of half extents 40 standing on the origin, no actors.
    Trigger();
    ~Trigger() override;

    // Below level version 115 an older kind of trigger stores 64 bytes first, which are dropped
    // with a warning; then the object record and the volume. The actors inside are not stored.
    void Serialize(Archive& ar) override;
    // Lets go of the actors without telling anyone, then the object part.
    void Destroy() override;
    // The search: every actor found inside is reported entered or inside, every listed actor not
    // found is reported left and forgotten. Out of any scene nothing is found, so every listed
    // actor leaves. A controller that destroys the trigger while handling one of these messages
    // ends the update there.
    void Animate(float dt) override;
    // The world box enclosing the volume.
    AxisAlignedBoundingBox CalculateBounds() override;
    // The volume's centre and rotation.
    Pose Transform() const override;
    // Moves and turns the volume, then the object steps.
    void SetTransform(const Pose& pose, bool bNoAttach) override;
    virtual bool IsCollider() const { return true; }
    // While the trigger is on an animation list.
    virtual bool ColliderActive() const { return mFlags.TestFlags(IN_ANIM_LIST) != 0; }

    // The scene's containment search calls it with each candidate actor (pTrigger: the trigger);
    // answers null, so every candidate is offered, until the trigger is destroyed.
    static Handle<BaseTarget> ContainCallBack(Handle<BaseTarget> hObject, const AxisAlignedBoundingBox* pBox,
                                              void* pTrigger);
    // The first node of the actor; null when it is not listed.
    ObjectNode* FindNode(Handle<Entity> h);
    // Unlinks the node, lets go of its actor and frees it.
    void DeleteNode(ObjectNode* p);

    OrientedBoundingBox m_Volume; // in world space; its centre is the trigger's position
    ObjectNode* m_pFirstNode;     // the actors inside, oldest first
    ObjectNode* m_pLastNode;

private:
    // A message about the actor, sent to the trigger itself at once.
    void Notify(u32 dwID, Handle<Entity> hEntity);
    void Found(Handle<Entity> hEntity);
    void DeleteAllNodes();
};
