/*
 * Makes scene objects from class IDs and keeps each one filed in the scene graph. Create and
 * LegacyCreate find the registered descriptor and call its factory with the creation guard open,
 * so the constructor's guard check passes. The scene graph links an object at the front of a
 * node's list through AddToSceneGraph, and RemoveFromScene and UnlinkFromSceneList take it out
 * again; each holds a local handle, because the list may own the last one. ForceValidate keeps
 * m_Bounds current and asks the scene to file the object again when they move. The culling and
 * measure overrides reach the scene through GetScene.
 */
#include "Common/object/BaseObject.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Timer.h"
#include "Common/math/Color.h"
#include "Common/math/MathFunctions.h"
#include "Common/object/Inventory.h"
#include "Common/object/SceneBase.h"
#include "Common/object/VarMessage.h"

VEK_DEFINE_ABSTRACT_CLASS(BaseObject, ControlledObject, "Object")

bool BaseObject::sm_Creatable = false;
bool BaseObject::sm_bRenderBounds = false;
BaseObject::BoxContainTest BaseObject::sm_pfnBoxContainTest = nullptr;

// The clock's seconds become milliseconds, are truncated through a signed 32-bit value, and then
// become the unsigned seed.
RandomNumberGenerator& BaseObj_RndNumGen()
{
    // Seeded at first use, after the program has chosen its clock, so that a fixed-step run
    // draws the same numbers every time.
    static RandomNumberGenerator s_Generator(u32(s32(Timer::Read() * 1000.0)));
    return s_Generator;
}

// The table holds 19 IDs and includes the legacy emitter ID, but Create sends that ID to
// LegacyCreate before it searches the table.
const u32 BaseObject::kClassIDs[] = {
    CLASS_ENTITY,          CLASS_WAYPOINT,          CLASS_TRIGGER,          CLASS_CAMERA,
    CLASS_ACTOR,           CLASS_VOLUME_BOX,        CLASS_LIGHT,            CLASS_HARD_POINT,
    CLASS_VOLUME_BOX_GROUP, CLASS_SCENE_SOUND,      CLASS_TEST_OBJECT,      CLASS_LEGACY_PARTICLE_EMITTER,
    CLASS_WATER_EFFECT,    CLASS_WATER_VOLUME_BOX,  CLASS_PARTICLE_EMITTER, CLASS_SUB_SCENE_PROXY,
    CLASS_MENU_OBJECT,     CLASS_MENU,              CLASS_WAYPOINT_2,
};

namespace
{
// The registered object class that makes objects of the ID: the second waypoint ID is made by
// the waypoint class. Null when no object class of the program has it.
const Class* ObjectClassOf(u32 dwClassID)
{
    // A class found under the ID is refused when it has no factory or does not derive from
    // BaseObject, so an abstract or unrelated descriptor never reaches Make.
    const Class* pClass = Class::Find(dwClassID == CLASS_WAYPOINT_2 ? u32(CLASS_WAYPOINT) : dwClassID);
    if (!pClass || !pClass->m_pfnFactory || !pClass->IsA(CLASSOF(BaseObject)))
        return nullptr;
    return pClass;
}

Handle<BaseObject> Make(const Class* pClass)
{
    // The constructor's CheckCreationGuard reads this flag, so only construction through this path
    // passes it.
    BaseObject::sm_Creatable = true;
    BaseObject* p = static_cast<BaseObject*>(pClass->m_pfnFactory());
    BaseObject::sm_Creatable = false; // also closed when the allocation failed
    return Handle<BaseObject>(p);
}
}

Handle<BaseObject> BaseObject::Create(unsigned long dwClassID)
{
    if (dwClassID == CLASS_LEGACY_PARTICLE_EMITTER)
        return LegacyCreate(dwClassID);
    // An ID of the family whose class is not in the program is refused like an unknown one.
    const Class* pClass = nullptr;
    // The loop does not stop at a match; the IDs are distinct, so at most one entry sets pClass.
    for (const u32 dwKnown : kClassIDs)
        if (dwKnown == dwClassID)
            pClass = ObjectClassOf(u32(dwClassID));
    if (!pClass)
    {
        ErrorDialog("Object being created has an invalid ClassID", __FILE__, __LINE__);
        return Handle<BaseObject>();
    }
    return Make(pClass);
}

Handle<BaseObject> BaseObject::LegacyCreate(unsigned long dwClassID)
{
    if (dwClassID != CLASS_LEGACY_PARTICLE_EMITTER)
        return Handle<BaseObject>();
    // The legacy ID 1015 is made by the class registered for 1019.
    const Class* pClass = ObjectClassOf(CLASS_PARTICLE_EMITTER);
    if (!pClass)
    {
        ErrorDialog("Object being created has an invalid ClassID", __FILE__, __LINE__);
        return Handle<BaseObject>();
    }
    return Make(pClass);
}

// Proximity starts at 3 and contribution at 0, in both the current and the previous slot; the slot
// is -1 because the object is in no node index.
BaseObject::BaseObject()
    : m_iSceneData(0), m_pSceneGraphNode(nullptr), m_pSceneLink(nullptr), m_iSceneSlot(-1),
      m_Bounds{Vector3::Zero, Vector3::Zero}, m_nProximity(3), m_nPrevProximity(3), m_nContribution(0),
      m_nPrevContribution(0), m_bMetWithinBounds(false)
{
    CheckCreationGuard(sm_Creatable, "BaseObject created by foul means!!");
}

BaseObject::~BaseObject()
{
    mAnimationListNext.SetHandle(nullptr);
    m_hSceneNext.SetHandle(nullptr);
}

void BaseObject::Serialize(Archive& ar)
{
    ControlledObject::Serialize(ar);
    // The field is written through a 4-byte signed copy, and only loading writes the copy back
    // into the field.
    s32 sceneData = s32(m_iSceneData);
    ar.Serialize(sceneData);
    if (ar.IsLoading())
        m_iSceneData = sceneData;
}

bool BaseObject::NumbersInReach() const
{
    return InReach(Transform());
}

// The scene graph's link may be the object's last handle: the object is kept until the end.
void BaseObject::Destroy()
{
    const Handle<ControlledObject> self = KeepAlive();
    RemoveFromScene(false);
    // The object leaves the animation lists through this flag; it is not unlinked from them here.
    mFlags.SetFlags(LEAVE_ANIM_LIST);
    ControlledObject::Destroy();
}

void BaseObject::Validate()
{
    if (!mFlags.TestFlag(UPDATE_PENDING))
        ForceValidate();
}

void BaseObject::ForceValidate()
{
    const AxisAlignedBoundingBox b = CalculateBounds();
    // Only an exact match on all six coordinates skips the scene call.
    const Vector3 d0 = b.m_vecMin - m_Bounds.m_vecMin, d1 = b.m_vecMax - m_Bounds.m_vecMax;
    if (d0.x == 0.0f && d0.y == 0.0f && d0.z == 0.0f && d1.x == 0.0f && d1.y == 0.0f && d1.z == 0.0f)
        return;
    // The centre before the change is kept for SGMoveBaseObject, because m_Bounds is overwritten
    // next.
    const Vector3 oldCentre = m_Bounds.Center();
    m_Bounds = b;
    // Outside a graph the new bounds are stored, but there is nothing to file again.
    if (!m_pSceneGraphNode)
        return;
    if (Handle<SceneBase> scene = GetScene(); scene.IsValid())
        scene->SGMoveBaseObject(Handle<BaseObject>(this), oldCentre, SceneRootID());
}

void BaseObject::AddToScene(Handle<SceneBase> scene, unsigned long dwRootID)
{
    m_Bounds = CalculateBounds();
    if (scene.IsValid())
        scene->SGAddBaseObject(Handle<BaseObject>(this), dwRootID);
}

void BaseObject::AddToSceneGraph(Handle<BaseObject>& hListHead, SceneGraphNodeBase* pNode, bool bQuiet)
{
    const bool bMoving = m_pSceneGraphNode != nullptr;
    // The old root must be read now, because RemoveFromScene clears m_pSceneGraphNode.
    const u32 oldRoot = bMoving ? m_pSceneGraphNode->RootID() : 0;
    // Kept alive while it is out of every list.
    const Handle<BaseObject> self(this);
    if (bMoving)
        RemoveFromScene(true);
    // This is a front insertion: if the list holds A, then afterwards hListHead names this object,
    // its m_hSceneNext names A, and A's m_pSceneLink points at this object's m_hSceneNext.
    m_hSceneNext = hListHead;
    if (m_hSceneNext.IsValid())
        m_hSceneNext->m_pSceneLink = &m_hSceneNext;
    hListHead = self;
    m_pSceneLink = &hListHead;
    m_pSceneGraphNode = pNode;
    if (!bMoving)
    {
        if (!bQuiet)
            SceneAdd();
    }
    else if (pNode && pNode->RootID() != oldRoot)
    {
        // The high 16 bits of a root ID select the sub-scene. A move from 0x00020005 to 0x00030001
        // tells both hooks, while a move to 0x00020007 tells only SceneRootChanged. A move to a
        // null node tells neither.
        if ((pNode->RootID() >> 16) != (oldRoot >> 16))
            SubSceneChanged();
        SceneRootChanged(oldRoot);
    }
}

void BaseObject::RemoveFromScene(bool bQuiet)
{
    if (!m_pSceneGraphNode)
        return;
    const Handle<BaseObject> self(this);
    // SceneDel and the scene are told first, while GetScene can still reach the scene through the
    // node.
    if (!bQuiet)
        SceneDel();
    if (Handle<SceneBase> scene = GetScene(); scene.IsValid())
        scene->SGRemoveBaseObject(self);
    m_pSceneGraphNode->RemoveObject(*this);
    m_hSceneNext.SetHandle(nullptr);
    m_pSceneGraphNode = nullptr;
}

void BaseObject::UnlinkFromSceneList()
{
    if (!m_pSceneLink)
        return;
    const Handle<BaseObject> self(this);
    // The successor takes over this object's back-link before the handle it names is replaced.
    // That replacement may drop the list's last handle, which is why self holds the object.
    if (m_hSceneNext.IsValid())
        m_hSceneNext->m_pSceneLink = m_pSceneLink;
    *m_pSceneLink = m_hSceneNext;
    m_hSceneNext.SetHandle(nullptr);
    m_pSceneLink = nullptr;
}

Handle<SceneBase> BaseObject::GetScene() const
{
    return m_pSceneGraphNode ? m_pSceneGraphNode->Parent() : Handle<SceneBase>();
}

Handle<SceneBase> BaseObject::FindScene()
{
    return GetScene();
}

unsigned long BaseObject::SceneRootID() const
{
    return m_pSceneGraphNode ? m_pSceneGraphNode->RootID() : 0xFFFFFFFFul;
}

bool BaseObject::CrossingAPortal() const
{
    // For example, root 0x0003FFFE with nonzero scene data answers true. Outside a graph the root
    // is 0xFFFFFFFF, whose low half fails the test.
    return m_iSceneData != 0 && (SceneRootID() & 0xFFFF) == 0xFFFE;
}

void BaseObject::Activate()
{
    if (Handle<SceneBase> scene = GetScene(); scene.IsValid())
        scene->ActivateAnimatingObject(Handle<BaseObject>(this));
}

void BaseObject::SetTransform(const Pose&, bool bNoAttach)
{
    // The carrier offset is applied first, so the bounds Validate recomputes follow the carried
    // position.
    if (!bNoAttach)
        UpdateInventoryOffset();
    Validate();
}

// A carried object without its child controller cannot be placed on its carrier: reported, and
// the bone step is left out.
void BaseObject::UpdateInventoryOffset()
{
    if (!mFlags.TestFlag(HAS_PARENT))
        return;
    Handle<BaseController> hICC = GetControllerIsA(CLASSOF(InventoryChildLink));
    if (!VEK_ASSERT(hICC.IsValid()))
        return;
    static_cast<InventoryChildLink*>(hICC.Ptr())->UpdateBoneTransform();
}

bool BaseObject::ContainBounds(ContainContext& ctx)
{
    // With no test installed, nothing is contained.
    return sm_pfnBoxContainTest && sm_pfnBoxContainTest(ctx, m_Bounds);
}

BaseObject::BoxContainTest BaseObject::InstallBoxContainTest(BoxContainTest test)
{
    const BoxContainTest previous = sm_pfnBoxContainTest;
    sm_pfnBoxContainTest = test;
    // The caller gets the previous test back and can restore it.
    return previous;
}

void BaseObject::CompositeDOF(DOFcompositor& dof) const
{
    // The chain is walked by raw pointer from the head, so controllers run in the chain's
    // descending priority.
    for (BaseController* c = mControllers.Ptr(); c; c = c->m_hNext.Ptr())
        c->CompositeDOF(dof);
}

void BaseObject::Render()
{
    if (!sm_bRenderBounds)
        return;
    Handle<SceneBase> scene = GetScene();
    if (scene.IsNull())
        return;
    // A copy is used, so widening a point never changes m_Bounds.
    AxisAlignedBoundingBox box = m_Bounds;
    // A point is drawn as a box big enough to see.
    if (box.m_vecMin.x == box.m_vecMax.x && box.m_vecMin.y == box.m_vecMax.y && box.m_vecMin.z == box.m_vecMax.z)
    {
        // A point at (5,5,5) is drawn as the box from (-5,-5,-5) to (15,15,15).
        box.m_vecMin = box.m_vecMin - Vector3(10.0f, 10.0f, 10.0f);
        box.m_vecMax = box.m_vecMax + Vector3(10.0f, 10.0f, 10.0f);
    }
    unsigned long clipFlags = 0;
    // A culled box is not drawn; the plane mask is the same one IsCulled passes.
    if (scene->Cull_VOP(SceneRootID(), box, &clipFlags, true, 63))
        return;
    // The box is red when the cull left any clip flag set, and green otherwise.
    scene->RenderBounds(box, clipFlags != 0 ? StdColor::Red : StdColor::Green);
}

bool BaseObject::InScene(bool& firstList) const
{
    Handle<SceneBase> scene = GetScene();
    firstList = scene.IsValid() && scene->m_bFirstListAnimate;
    return scene.IsValid();
}

bool BaseObject::IsCulled() const
{
    unsigned long planes = 0;
    // GetScene is used without a null check here and in the two measures below, so callers must
    // make sure the object is in a scene graph.
    return GetScene()->Cull_VOP(SceneRootID(), m_Bounds, &planes, true, 0x3F);
}

float BaseObject::SceneContribution() const
{
    return GetScene()->Contribution(m_Bounds);
}

u8 BaseObject::SceneProximity() const
{
    return GetScene()->Proximity(m_Bounds.Center());
}

void BaseObject::StoreSceneMeasures(u8 contribution, u8 proximity)
{
    // Each stored value moves to its previous slot first: storing (5,2) after (3,1) leaves the
    // previous values at 3 and 1.
    m_nPrevContribution = m_nContribution;
    m_nContribution = contribution;
    m_nPrevProximity = m_nProximity;
    m_nProximity = proximity;
}

bool BaseObject::MessageProc(const VarMessage& msg, Var*& result)
{
    switch (u32(msg.m_nID))
    {
    case MSG_LEAVE_ANIM_LIST:
        mFlags.SetFlags(LEAVE_ANIM_LIST);
        return true;
    case MSG_JOIN_SCENE_OF:
        JoinSceneOf(msg);
        return true;
    default:
        // Any other message goes to the controlled-object handler.
        return ControlledObject::MessageProc(msg, result);
    }
}

void BaseObject::JoinSceneOf(const VarMessage& msg)
{
    VarGUID guid(Handle<ControlledObject>(this), msg);
    guid.SetImplicit(Handle<BaseTarget>(this));
    Handle<BaseObject> other;
    other = guid.m_hBT;
    // A named object in no graph gives a null scene and root 0xFFFFFFFF, so AddToScene only
    // computes the bounds.
    if (other.IsValid())
        AddToScene(other->GetScene(), other->SceneRootID());
}
