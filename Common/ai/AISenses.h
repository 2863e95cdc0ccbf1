#pragma once
// AISenses: what a computer-controlled actor perceives, held by its AI controller. It keeps the
// actor and the controller it belongs to, the current target and the entities it knows of.
//
// For now it keeps and stores its handles and answers what it holds: the scans of the scene,
// the choice of target and the reports to the controller come with the AI's perception, so until
// then it knows nothing and has no target.

#include "Common/base/Array.h"
#include "Common/base/Types.h"
#include "Common/object/Handle.h"

class Actor;
class AIController;
class Archive;
class Entity;
class Var;
class VarMessage;

// One entity the senses know of.
struct KnownObjectInfo
{
    enum : u16
    {
        VISIBLE = 0x1, // seen when last met in range
        NEW = 0x2,     // not met again since it was recorded
    };
    u16 m_wFlags = 0;
    Handle<Entity> m_hEntity;
};

class AISenses
{
public:
    // No owner, controller or target; the first update scans.
    AISenses();

    // The owner (null: taken from the controller at the first update) and the controller.
    void Init(Handle<Actor> owner, Handle<AIController> controller);
    // Lets go of every handle and forgets every entity.
    void Destroy();
    // The time since the last scan, then the owner's, the controller's and the target's handles.
    // What is known is not stored.
    void Serialize(Archive& ar);
    // The step of the senses: the owner taken from the controller when it has none yet.
    void Animate(float dt);
    // Events and queries of group 0x12 handed to the senses: none is answered yet.
    bool MessageProc(const VarMessage& msg, Var*& result);

    Handle<Entity> GetTarget() const { return m_hTarget; }
    // The record of the entity; null when it is not known.
    KnownObjectInfo* GetEntityKnowledgeInfo(Handle<Entity> entity);

    f32 m_fTimeSinceScan;
    Handle<Actor> m_hOwner;
    Handle<AIController> m_hController;
    Handle<Entity> m_hTarget;
    ReAllocArray<KnownObjectInfo> m_aKnownObjects;
    f32 m_fTargetPull;
};
