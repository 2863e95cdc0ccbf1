// What animated objects and actors ask of the manipulation controllers (the animation library's
// ManipulationServices), answered by this library's controllers and installed when the program
// starts: the object's answer to a manipulate request, its state machine's questions and starts,
// the link events' partners, the actor's acceptance of an offer and the end of a manipulation.

#include "Common/actor/Actor.h"
#include "Common/anim/ManipulationServices.h"
#include "Common/manipulate/ManipulateAnimController.h"
#include "Common/manipulate/ManipulateObjectController.h"
#include "Common/manipulate/ManipulateTargetController.h"
#include "Common/object/ObjectMessageHandlers.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarTypes.h"

namespace
{
ManipulateAnimController* MAC(const Handle<BaseController>& c)
{
    // The exact class ID is compared, not IsA, so a subclass of the controller gives null.
    return c.IsValid() && c->DynamicClass()->m_dwID == CLASS_MANIPULATE_ANIM_CONTROLLER
               ? static_cast<ManipulateAnimController*>(c.Ptr())
               : nullptr;
}

ManipulateObjectController* MOC(const Handle<BaseController>& c)
{
    return c.IsValid() && c->DynamicClass()->m_dwID == CLASS_MANIPULATE_OBJECT_CONTROLLER
               ? static_cast<ManipulateObjectController*>(c.Ptr())
               : nullptr;
}

class ManipulateServices : public ManipulationServices
{
public:
    Handle<BaseController> GetMAC(Handle<BaseController> target) const override
    {
        // Any controller other than a ManipulateTargetController gives an empty handle.
        if (target.IsNull() || target->DynamicClass()->m_dwID != CLASS_MANIPULATE_TARGET_CONTROLLER)
            return {};
        return Handle<BaseController>(static_cast<ManipulateTargetController&>(*target).GetMAC());
    }
    Handle<BaseObject> GetManipObject(Handle<BaseController> manip) const override
    {
        const ManipulateObjectController* moc = MOC(manip);
        return moc ? moc->m_hManipObject : Handle<BaseObject>();
    }
    Handle<AnimObject> FindObject(Handle<BaseController> mac, int nSkeleton, int nAnim) const override
    {
        const ManipulateAnimController* m = MAC(mac);
        return m ? m->FindObject(nSkeleton, nAnim) : Handle<AnimObject>();
    }
    int FindManip(Handle<BaseController> mac, int nManipulation) const override
    {
        const ManipulateAnimController* m = MAC(mac);
        return m ? m->FindManip(nManipulation) : -1;
    }
    bool FindMatchSlot(Handle<BaseController> mac, Handle<AnimObject> actor, int nTable, bool bForce,
                       Handle<AnimObject>& out) const override
    {
        const ManipulateAnimController* m = MAC(mac);
        Handle<Actor> lead;
        // With mac not a manipulate-anim controller, lead stays empty, so out is cleared and false
        // is returned.
        const bool bMatched = m && m->FindMatchSlot(actor, nTable, bForce, lead);
        out = lead;
        return bMatched;
    }
    bool FindMatchSlot(Handle<BaseObject> obj, Handle<AnimObject> actor, int nManipulation, bool bForce,
                       Handle<AnimObject>& out) const override
    {
        Handle<Actor> lead;
        // Matched against the object's controller through the class's static overload. The lead
        // actor is widened into out.
        const bool bMatched = ManipulateAnimController::FindMatchSlot(obj, actor, nManipulation, bForce, lead);
        out = lead;
        return bMatched;
    }
    void PlayManipulate(Handle<BaseObject> obj, int nManipulation, int nLoops) const override
    {
        ManipulateAnimController::PlayManipulate(obj, nManipulation, nLoops);
    }
    void AnimEnd(Handle<BaseController> mac) const override
    {
        if (ManipulateAnimController* m = MAC(mac))
            m->AnimEnd();
    }
    int ManipAnimation(Handle<BaseController> manip) const override
    {
        const ManipulateObjectController* moc = MOC(manip);
        return moc ? moc->m_nAnim : -1;
    }
    void InitManipulateObject(Handle<BaseController> manip, Handle<AnimObject> actor, Handle<BaseObject> obj, int nAnim,
                              u16 nTable) const override
    {
        ManipulateObjectController* moc = MOC(manip);
        Handle<Actor> owner;
        // The participant goes into an actor handle. Init runs only when both that handle and the
        // object controller are valid.
        owner = actor;
        if (moc && owner.IsValid())
            moc->Init(owner, obj, s16(nAnim), nTable);
    }
    void InitManip(Handle<BaseController> mac, Handle<BaseObject> obj, int nState, int nTables) const override
    {
        if (ManipulateAnimController* m = MAC(mac))
            m->Init(obj, nState, nTables);
    }
    void AddManip(Handle<BaseController> mac, int nTable, int nManipulation, int nLoops) const override
    {
        if (ManipulateAnimController* m = MAC(mac))
            m->AddManip(nTable, nManipulation, nLoops);
    }
    int FindAnimation(Handle<BaseController> mac, Handle<AnimObject> actor, u16& table,
                      const Vector3& position) const override
    {
        ManipulateAnimController* m = MAC(mac);
        if (!m)
        {
            // table is set to 0xFFFF and -1 is returned when mac is not a manipulate-anim
            // controller.
            table = 0xFFFF;
            return -1;
        }
        return m->FindAnimation(actor, table, position);
    }
};

const ManipulateServices s_Services;
// The comma expression makes the static initialiser call Install with the one services object when
// the program starts.
[[maybe_unused]] const bool s_bInstalled = (ManipulationServices::Install(&s_Services), true);

// 0xF0003 [manipulation, loop count] to a scene object: plays the manipulation on it. An array
// shorter than two elements is not handled.
bool PlayManipulateMessage(ControlledObject& self, const VarMessage& msg, Var*& result)
{
    // A missing parameter, a non-array parameter or fewer than two elements leaves the message
    // unhandled, as does an object that is not a BaseObject.
    const VarArray* args = msg.m_pParam ? msg.m_pParam->As<VarArray>() : nullptr;
    if (!self.IsA(CLASSOF(BaseObject)) || !args || args->Count() < 2)
        return false;
    const Handle<ControlledObject> owner(&self);
    const int manip = VarInt(owner, msg, 0).m_nInt;
    const int loops = VarInt(owner, msg, 1).m_nInt;
    ManipulateAnimController::PlayManipulate(Handle<BaseObject>(static_cast<BaseObject*>(&self)), manip, loops);
    return true;
}

// Registers the handler for BaseObject::MSG_PLAY_MANIPULATE at static initialisation.
const ObjectMessageRegistrar s_PlayManipulate(BaseObject::MSG_PLAY_MANIPULATE, PlayManipulateMessage);
}
