#pragma once
// BaseObject: a controlled object that lives in a scene. It belongs to a scene-graph node of one
// of the scene's sub-scenes, keeps the world bounding box the scene culls, searches and measures
// it by, exposes a transform and answers a few scene-level messages. Every placeable thing of a
// level is one. BaseObject::Create makes an object from its class ID; each object class
// registers itself, whatever library holds it.

#include "Common/math/Bounds.h"
#include "Common/math/Pose.h"
#include "Common/math/Random.h"
#include "Common/object/ControlledObject.h"

class ContainContext;
struct DOFcompositor;
class Matrix3;
class RayCollisionContext;
class SceneGraphNodeBase;

// The object class IDs (the family Create makes, and the obsolete ones LegacyCreate knows).
enum ObjectClassID : u32
{
    CLASS_ENTITY = 1000,
    CLASS_WAYPOINT = 1001,
    CLASS_TRIGGER = 1003,
    CLASS_CAMERA = 1005,
    CLASS_ACTOR = 1007,
    CLASS_VOLUME_BOX = 1008,
    CLASS_LIGHT = 1010,
    CLASS_HARD_POINT = 1011,
    CLASS_VOLUME_BOX_GROUP = 1012,
    CLASS_SCENE_SOUND = 1013,
    CLASS_TEST_OBJECT = 1014,
    CLASS_LEGACY_PARTICLE_EMITTER = 1015,
    CLASS_WATER_EFFECT = 1016,
    CLASS_WATER_VOLUME_BOX = 1018,
    CLASS_PARTICLE_EMITTER = 1019,
    CLASS_SUB_SCENE_PROXY = 1022,
    CLASS_MENU_OBJECT = 1023,
    CLASS_MENU = 1025,
    CLASS_WAYPOINT_2 = 1026,
};

class BaseObject : public ControlledObject
{
    VEK_DECLARE_ABSTRACT_CLASS(BaseObject)

    // Messages a scene object answers itself.
    enum : u32
    {
        MSG_LEAVE_ANIM_LIST = 0xF0001,  // drop out of the scene's animation lists
        MSG_JOIN_SCENE_OF = 0xF0002,    // join the scene (and root) of the object a GUID names
        MSG_PLAY_MANIPULATE = 0xF0003,  // start a manipulation animation [a, b]
        MSG_ASK_SKELETON = 0x70001,     // an animated object asks: answered with MSG_SKELETON_ANSWER
        MSG_SKELETON_ANSWER = 0x70002,
        MSG_PLAY_SOUND_MATERIAL = 0x10018, // play a sound material at the object
    };

    // A new object of the class with its defaults; null for a refused ID (reported) or when
    // memory runs out. Objects of other libraries are made by the class registered with the ID.
    static Handle<BaseObject> Create(unsigned long dwClassID);
    // The obsolete IDs: 1015 makes a particle emitter; any other gives null without a report.
    static Handle<BaseObject> LegacyCreate(unsigned long dwClassID);
    // The IDs Create makes (1015 through LegacyCreate).
    static const u32 kClassIDs[19];

    // What Create does for one class: construct a T with the creation guard open.
    template <class T>
    static Handle<T> Construct()
    {
        sm_Creatable = true;
        T* p = new T;
        sm_Creatable = false;
        return Handle<T>(p);
    }

    BaseObject();
    // Lets go of the animation-list and scene-graph links, then the controlled-object part.
    ~BaseObject() override;

    // The controlled-object record, then the scene data as a 4-byte integer.
    void Serialize(Archive& ar) override;
    // Leaves the scene graph and the animation lists, then the controlled-object part.
    void Destroy() override;
    // Recomputes the bounds unless the object is still to be updated in this micro-step.
    void Validate() override;
    bool MessageProc(const VarMessage& msg, Var*& result) override;
    // The scene of the object's node.
    Handle<SceneBase> FindScene() override;

    // Debug drawing of the bounds (only while sm_bRenderBounds is set).
    virtual void Render();
    // Every controller's CompositeDOF in chain order.
    virtual void CompositeDOF(DOFcompositor& dof) const;
    // The world bounds; every concrete class computes its own.
    virtual AxisAlignedBoundingBox CalculateBounds() = 0;
    virtual Pose Transform() const { return Pose::I; }
    // The transform.
    bool NumbersInReach() const override;
    // No stored transform here: the carried object's offset follows it (unless bNoAttach), then
    // Validate.
    virtual void SetTransform(const Pose& pose, bool bNoAttach);
    // Whether the scene stores the object in level files, saved games and their changed part.
    virtual bool CanSave() const { return true; }
    virtual bool CanGameSave() const { return true; }
    virtual bool CanDynamicSave() const { return true; }
    // Told when the object first joins a scene graph, when it leaves, and when a move puts it
    // under another sub-scene's root.
    virtual void SceneAdd() {}
    virtual void SceneDel() {}
    virtual void SubSceneChanged() {}
    // Told when a move files it under another root, of its sub-scene or another (another room):
    // what an object registered with its root follows it.
    virtual void SceneRootChanged(u32 dwOldRootID) {}
    virtual void RenderStart() {}
    virtual void RenderStop() {}
    virtual void SubSceneMoved(const Matrix3* m) {}
    // Ray and containment queries: nothing is hit or found here. A class answering by its bounds
    // calls CollideBounds or ContainBounds.
    virtual bool Collide(RayCollisionContext& ctx) { return false; }
    // True when the ray query cannot hit the object, whatever its filter would say: the scene
    // then passes the object by without asking the filter, which may cost far more than this
    // (filters ask objects' variables by message). A class that answers true here must miss in
    // Collide too, and must change nothing. False here: every object may be hit.
    virtual bool RayPassesBy(RayCollisionContext& ctx) { return false; }
    virtual bool Contain(ContainContext& ctx) { return false; }
    // The same for the containment query: true when the box cannot find anything of the object
    // (ContainContext::m_bAskFilterOfAll says when the scene may pass it by unasked).
    virtual bool ContainPassesBy(ContainContext& ctx) { return false; }
    // Puts the object on its scene's animation lists.
    virtual void Activate();
    // True: the scene updates the object in its standard animation list, not the first one.
    virtual bool StandardAnimationList() const { return true; }
    // Records the current pose as the base the object's animation continues from; animated
    // objects do so when they leave an inventory parent. Nothing here.
    virtual void CaptureCentrePose() {}

    // Computes the bounds and enters the scene's graph under the root (bounds only when the
    // scene is null).
    void AddToScene(Handle<SceneBase> scene, unsigned long dwRootID);
    // Leaves the scene graph (SceneDel told unless quiet).
    void RemoveFromScene(bool bQuiet);
    // Links the object at the front of a node's list (called by the scene graph).
    void AddToSceneGraph(Handle<BaseObject>& hListHead, SceneGraphNodeBase* pNode, bool bQuiet);
    // Takes the object out of the node list it is linked into, at once (the list is not
    // walked), leaving the node it names alone; nothing when it is in no list. The list may hold
    // the caller's last handle to it. A scene-graph node keeps an index of its list: objects
    // leave its list through the node, which calls this.
    void UnlinkFromSceneList();
    // The scene of the object's node; null in no scene graph.
    Handle<SceneBase> GetScene() const;
    // The node's root ID; 0xFFFFFFFF in no scene graph.
    unsigned long SceneRootID() const;
    // True while the object crosses a portal.
    bool CrossingAPortal() const;
    // Recomputes the bounds and tells the scene when they changed.
    void ForceValidate();
    Vector3 Center() const { return m_Bounds.Center(); }

    // The ray test of the bounds: the bounds stop no ray.
    bool CollideBounds(RayCollisionContext& ctx) { return false; }
    // The containment test of the bounds: the faces of the bounds box that meet the query's box
    // go to the query (see BoxContainTest). True when any met it.
    bool ContainBounds(ContainContext& ctx);

    // The containment test of a world box against a query. The queries belong to a library above
    // the objects, which installs its test at start-up; until then no box contains anything.
    typedef bool (*BoxContainTest)(ContainContext& ctx, const AxisAlignedBoundingBox& box);
    // Installs the test (null: none) and returns the one it replaces.
    static BoxContainTest InstallBoxContainTest(BoxContainTest test);

    // The scene portal the object is crossing (0 none): a reference at run time, an index on disk.
    intptr_t m_iSceneData;
    SceneGraphNodeBase* m_pSceneGraphNode; // the node whose list holds the object; not owned
    Handle<BaseObject> m_hSceneNext;         // the next object of that list
    // The handle of that list that holds the object: the list's head or the m_hSceneNext of the
    // object before it; null in no list.
    Handle<BaseObject>* m_pSceneLink;
    // The object's place in its node's own index of that list (the node's business); -1 in none.
    int m_iSceneSlot;
    Handle<BaseObject> mAnimationListNext;   // the next object of the animation list holding it
    // The world bounds last computed; they change by ForceValidate, which files the object again.
    AxisAlignedBoundingBox m_Bounds;
    u8 m_nProximity, m_nPrevProximity;
    u8 m_nContribution, m_nPrevContribution;
    // Set by the constructor of a class that no ray or box query can meet outside m_Bounds (its
    // RayPassesBy and ContainPassesBy answer true for a query that misses them): the scene
    // graph's walks pass such an object by on its bounds, as they were when it was filed,
    // without reading the object. False here.
    bool m_bMetWithinBounds;

    static bool sm_Creatable;
    // A debug switch: Render draws the bounds.
    static bool sm_bRenderBounds;

protected:
    bool InScene(bool& firstList) const override;
    bool IsCulled() const override;
    float SceneContribution() const override;
    u8 SceneProximity() const override;
    void StoreSceneMeasures(u8 contribution, u8 proximity) override;

private:
    static BoxContainTest sm_pfnBoxContainTest;

    // The carried object's offset on its carrier follows a new transform.
    void UpdateInventoryOffset();
    void JoinSceneOf(const VarMessage& msg);
};

// The random source of the generic random-value message, seeded from the game clock's milliseconds.
RandomNumberGenerator& BaseObj_RndNumGen();
