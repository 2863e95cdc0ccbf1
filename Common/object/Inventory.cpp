// The inventory links and script-variable access of controlled objects.

#include "Common/object/Inventory.h"

#include "Common/base/Diagnostics.h"
#include "Common/object/BaseObject.h"
#include "Common/object/ControlledMessage.h"
#include "Common/object/ControlledObject.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarTypes.h"

// Both link types are abstract; AttachMe gets concrete controllers from BaseController::Create by
// class ID and reaches them through these interfaces.
VEK_DEFINE_ABSTRACT_CLASS(InventoryParentLink, BaseController, "Inventory parent link")
VEK_DEFINE_ABSTRACT_CLASS(InventoryChildLink, BaseController, "Inventory child link")

namespace
{
// The child-attached and child-left IDs are sent to the parent after a link changes; the variable
// IDs are asked of the object itself by AskVar.
enum : u32
{
    MSG_CHILD_ATTACHED = 0x10024,
    MSG_CHILD_LEFT = 0x10025,
    MSG_VAR_GET = 0x20001,
    MSG_VAR_SET = 0x20002,
    MSG_VAR_HAS = 0x20005,
};

// Tests with IsA, so a controller of any class derived from the parent link counts; any other
// controller gives null.
InventoryParentLink* AsParentLink(BaseController& c)
{
    return c.IsA(CLASSOF(InventoryParentLink)) ? static_cast<InventoryParentLink*>(&c) : nullptr;
}

// The first controller in the object's chain that is a child link.
InventoryChildLink* ChildLinkOf(const ControlledObject& object)
{
    return static_cast<InventoryChildLink*>(object.GetControllerIsA(CLASSOF(InventoryChildLink)).Ptr());
}

// The objects on the way down an inventory tree, so that a search never enters one twice.
struct TreePath
{
    // The object at this depth of the search.
    const ControlledObject* m_pObject;
    // The node one level up; null at the search's starting object.
    const TreePath* m_pUp;

    // Walks from this node up to the root, so the cost grows with the depth of the search.
    bool Holds(const ControlledObject* object) const
    {
        for (const TreePath* p = this; p; p = p->m_pUp)
            if (p->m_pObject == object)
                return true;
        return false;
    }
};

// The first object of the tree below object (not object itself) that match accepts, depth-first
// in chain order.
template <class Match>
Handle<ControlledObject> SearchTree(const ControlledObject& object, Match match, const TreePath* pUp)
{
    // The node lives in this call's frame; the recursive calls below take its address and finish
    // before the frame ends.
    const TreePath path{&object, pUp};
    for (BaseController* c = object.mControllers.Ptr(); c; c = c->m_hNext.Ptr())
    {
        InventoryParentLink* link = AsParentLink(*c);
        Handle<ControlledObject> child = link ? link->GetChild() : Handle<ControlledObject>();
        // Cleared links and objects already on the current path are skipped; without this, links
        // that form a loop would recurse without end.
        if (child.IsNull() || path.Holds(child.Ptr()))
            continue;
        // A child is tested before its own subtree, so for links A→B→C and A→D a search from A
        // tests B, C, then D.
        if (match(*child))
            return child;
        // The first match found in a subtree ends the whole search.
        if (Handle<ControlledObject> found = SearchTree(*child, match, &path); found.IsValid())
            return found;
    }
    return Handle<ControlledObject>();
}
}

// Fills only the bone and pose; the request stays a plain (non-surface) attachment with every
// surface field at its default.
void ControlledObject::AttachMe(Handle<ControlledObject> parent, int index, const Pose* pose)
{
    InventoryAttachRequester req;
    req.m_nBone = index;
    req.m_pPose = pose;
    AttachMe(parent, req);
}

void ControlledObject::AttachMe(Handle<ControlledObject> parent, const InventoryAttachRequester& req)
{
    // A null parent or the object itself as parent changes nothing, and any existing link is kept.
    if (parent.IsNull() || parent.Ptr() == this)
        return;
    // Carried by its own child, an object would update and place itself in a loop.
    if (Carries(parent.Ptr()))
    {
        WarningDialog("ControlledObject::AttachMe() the parent is carried by this object", __FILE__, __LINE__);
        return;
    }
    // The same handle names this object in both new links and in the message to the parent.
    const Handle<ControlledObject> self(this);
    // An object has one parent, so the old link is broken first and the old parent gets its
    // child-left message before the new parent hears anything.
    UnAttachMe();
    Handle<BaseController> ipc = BaseController::Create(CLASS_INVENTORY_PARENT_CONTROLLER);
    // The request's surface flag alone picks between the two child-side controller classes.
    Handle<BaseController> icc = BaseController::Create(req.m_bSurface ? CLASS_INVENTORY_CHILD_SURFACE_CONTROLLER
                                                                       : CLASS_INVENTORY_CHILD_CONTROLLER);
    if (!VEK_ASSERT(ipc.IsValid() and icc.IsValid()))
        return;
    static_cast<InventoryParentLink*>(ipc.Ptr())->Init(parent, self);
    // The flags are set together with the links so that UnAttachMe, GetParent and DropChildren can
    // skip the chain search when they are clear.
    parent->mFlags.SetFlags(HAS_CHILDREN);
    static_cast<InventoryChildLink*>(icc.Ptr())->Init(self, parent, req);
    mFlags.SetFlags(HAS_PARENT);
    // Sent last, after both links and flags exist, so the parent's handler can already find the
    // child through its links.
    parent->MessageSend(self, MSG_CHILD_ATTACHED, nullptr, false);
}

bool ControlledObject::Carries(const ControlledObject* object)
{
    // Pointer equality over the whole tree below this object, grandchildren included; this object
    // itself also counts as carried.
    return object == this ||
           SearchTree(*this, [object](const ControlledObject& o) { return &o == object; }, nullptr).IsValid();
}

void ControlledObject::UnAttachMe()
{
    // The flag is cleared before anything else, so a nested call made while this one runs returns
    // at once.
    if (!mFlags.TestFlag(HAS_PARENT))
        return;
    mFlags.ClearFlags(HAS_PARENT);
    const Handle<ControlledObject> self(this);
    const Handle<BaseController> icc(ChildLinkOf(*this));
    if (icc.IsNull())
    {
        WarningDialog("ControlledObject::UnAttachMe() HAS_PARENT flag set but no controller found!", __FILE__,
                      __LINE__);
        return;
    }
    // The parent is read from the child link before that link is destroyed.
    const Handle<ControlledObject> parent = static_cast<InventoryChildLink*>(icc.Ptr())->GetParent();
    icc->Destroy();
    if (parent.IsValid())
    {
        // Only the parent-side link that names this object is destroyed; links to the parent's
        // other children stay.
        parent->ForEachController(Successor::Saved, [this](BaseController& c) {
            InventoryParentLink* link = AsParentLink(c);
            if (!link || link->GetChild().Ptr() != this)
                return false;
            link->Destroy();
            return true;
        });
        // HAS_CHILDREN stays set while the parent still holds a link to any other child.
        if (parent->GetControllerIsA(CLASSOF(InventoryParentLink)).IsNull())
            parent->mFlags.ClearFlags(HAS_CHILDREN);
    }
    // Only a BaseObject captures its centre pose, and only once both links are gone.
    if (IsA(CLASSOF(BaseObject)))
        static_cast<BaseObject*>(this)->CaptureCentrePose();
    // Sent after the links and flags are updated, so the old parent's handler already sees the
    // child gone.
    if (parent.IsValid())
        parent->MessageSend(self, MSG_CHILD_LEFT, nullptr, false);
}

// Every inventory child lets go of this object.
void ControlledObject::DetachChildren()
{
    // Each child's UnAttachMe destroys the parent-side link being visited and clears HAS_CHILDREN
    // when the last one goes.
    ForEachController(Successor::Saved, [](BaseController& c) {
        InventoryParentLink* link = AsParentLink(c);
        Handle<ControlledObject> child = link ? link->GetChild() : Handle<ControlledObject>();
        if (child.IsValid())
            child->UnAttachMe();
        return false;
    });
}

Handle<ControlledObject> ControlledObject::GetParent() const
{
    // Without HAS_PARENT the chain is not searched at all.
    if (!mFlags.TestFlag(HAS_PARENT))
        return Handle<ControlledObject>();
    const Handle<BaseController> hICC(ChildLinkOf(*this));
    // HAS_PARENT set with no child link in the chain is reported through the assertion and gives
    // null.
    if (!VEK_ASSERT(hICC.IsValid()))
        return Handle<ControlledObject>();
    return static_cast<InventoryChildLink*>(hICC.Ptr())->GetParent();
}

// Counts only controllers whose exact class is the parent controller, in chain order; with a chain
// [link to a, other, link to b], GetChild(1) returns b. Derived link classes with another ID are
// skipped here but counted by NumInventoryChildren.
Handle<ControlledObject> ControlledObject::GetChild(int i) const
{
    if (i < 0)
        return Handle<ControlledObject>();
    for (BaseController* c = mControllers.Ptr(); c; c = c->m_hNext.Ptr())
    {
        if (c->DynamicClass()->m_dwID != CLASS_INVENTORY_PARENT_CONTROLLER || !AsParentLink(*c))
            continue;
        if (i-- == 0)
            return static_cast<InventoryParentLink*>(c)->GetChild();
    }
    return Handle<ControlledObject>();
}

Handle<ControlledObject> ControlledObject::FindChild(const VEK_GUID& guid)
{
    // Searches the whole tree below this object, not only its direct children; the object itself
    // never matches.
    return SearchTree(*this, [&guid](const ControlledObject& o) { return o.m_GUID == guid; }, nullptr);
}

void ControlledObject::ValidateAttach()
{
    // Both flags are rebuilt from the chain: a link whose counterpart names this object back sets
    // its flag, and a one-sided link is destroyed.
    mFlags.ClearFlags(HAS_CHILDREN | HAS_PARENT);
    ForEachController(Successor::Saved, [this](BaseController& c) {
        if (InventoryParentLink* link = AsParentLink(c))
        {
            const Handle<ControlledObject> child = link->GetChild();
            // The child's own child link must name this object; for example, a link to C whose
            // child link names D is destroyed.
            const InventoryChildLink* back = child.IsValid() ? ChildLinkOf(*child) : nullptr;
            if (back && back->GetParent().Ptr() == this)
                mFlags.SetFlags(HAS_CHILDREN);
            else
                c.Destroy();
        }
        else if (c.IsA(CLASSOF(InventoryChildLink)))
        {
            const Handle<ControlledObject> parent = static_cast<InventoryChildLink&>(c).GetParent();
            bool bLinked = false;
            // Scans the parent's whole chain for a parent link that names this object; the loop
            // stops at the first one.
            for (BaseController* p = parent.IsValid() ? parent->mControllers.Ptr() : nullptr; p && !bLinked;
                 p = p->m_hNext.Ptr())
                bLinked = AsParentLink(*p) && static_cast<InventoryParentLink*>(p)->GetChild().Ptr() == this;
            if (bLinked)
                mFlags.SetFlags(HAS_PARENT);
            else
                c.Destroy();
        }
        return false;
    });
}

// Sends a variable message to this object itself and returns the answer (the caller's). The
// parameter is only lent to the message: the handlers read it through a const message and none
// keeps it, so it need not be made on the heap for each read.
Var* ControlledObject::AskVar(unsigned long id, Var& param)
{
    // The message names this object as its object; the answer from ProcessMessage belongs to the
    // caller.
    ControlledMessage msg(Handle<ControlledObject>(this), id, &param, 0, 0.0f);
    Var* result = ProcessMessage(&msg);
    // Detached before msg goes out of scope, because param belongs to the caller.
    msg.m_pParam = nullptr;
    return result;
}

Var* ControlledObject::AskVar(unsigned long id, int varID)
{
    // The ID is narrowed to s16, so IDs outside -32768..32767 do not arrive unchanged.
    VarVarID key(static_cast<s16>(varID));
    return AskVar(id, key);
}

namespace
{
// The answer's value when it is of kind K; the answer is deleted either way.
template <class K, class V, class Get>
bool TakeAnswer(Var* answer, V& value, Get get)
{
    // A null answer or an answer of another kind leaves value untouched and gives false.
    const K* k = answer ? answer->As<K>() : nullptr;
    if (k)
        value = get(*k);
    // Deleted on every path, including a match, since the value was already copied out by get.
    delete answer;
    return k != nullptr;
}
}

bool ControlledObject::GetVarFlags(int id, Flags& value)
{
    // False, with value unchanged, when nothing answered or the answer is no VarFlags.
    return TakeAnswer<VarFlags>(AskVar(MSG_VAR_GET, id), value,
                                [](const VarFlags& v) { return v.m_Flags; });
}

bool ControlledObject::GetVarInt(int id, int& value)
{
    // The stored integer is converted to int; false when the answer is no VarInt.
    return TakeAnswer<VarInt>(AskVar(MSG_VAR_GET, id), value,
                              [](const VarInt& v) { return int(v.m_nInt); });
}

// False, with value unchanged, when the answer is no VarFloat.
bool ControlledObject::GetVarFloat(int id, float& value)
{
    return TakeAnswer<VarFloat>(AskVar(MSG_VAR_GET, id), value,
                                [](const VarFloat& v) { return v.m_fFloat; });
}

bool ControlledObject::SetVarFloat(int id, float value)
{
    // A two-element array holds the variable ID, then the value; if the resize fails, the message
    // goes out with an empty array.
    VarArray args;
    if (args.m_apVars.Resize(2))
    {
        args.m_apVars[0] = new VarVarID(s16(id));
        args.m_apVars[1] = new VarFloat(value);
    }
    // The answer is deleted unread, and the result is true whatever was answered.
    delete AskVar(MSG_VAR_SET, args);
    return true;
}

bool ControlledObject::HasVar(int id)
{
    // Stays false when nothing answered or the answer is no VarBool.
    bool bHas = false;
    TakeAnswer<VarBool>(AskVar(MSG_VAR_HAS, id), bHas,
                        [](const VarBool& v) { return v.IsTrue(); });
    return bHas;
}
