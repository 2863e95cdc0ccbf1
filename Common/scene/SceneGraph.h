#pragma once
// The box nodes of the scene graph. A SceneGraphNode is a region of a sub-scene: a box, the
// objects filed in it (its SceneGraphData), the portals and occluders of the region, and two
// children. Objects are filed in the deepest node whose box holds them; the walks of the frame and
// the world queries pass down these nodes (see SceneNode).

#include <vector>

#include "Common/object/BaseObject.h"
#include "Common/object/SceneBase.h"
#include "Common/scene/SceneGraphBranch.h"
#include "Common/scene/SceneNode.h"

class SceneOccluder;
class ScenePortal;
class SceneGraphNode;

// What a box node holds: its objects, linked through the objects themselves (BaseObject's
// m_hSceneNext, new ones in front; each object also knows the handle that holds it, and leaves
// without a walk of the list), with an index of the list for the query walks, the occluders it
// owns and the portals of its region (owned by the sub-scene).
class SceneGraphData
{
public:
    SceneGraphData();
    // Destroys the objects still listed, frees the portal array and deletes the occluders.
    virtual ~SceneGraphData();

    Handle<BaseObject> GetObjects() const { return m_hObjects; }
    // Links the object at the front of the list; the object learns its node.
    void AddObject(Handle<BaseObject> obj, SceneGraphNode* node);
    // Unlinks the object; a null handle or an object not listed is reported and changes nothing.
    void RemoveObject(Handle<BaseObject> obj);
    // Draws the listed objects; on a portal root only those whose portal leads to a visible node.
    virtual void RenderObjects(bool onPortalRoot);
    // Destroys every listed object.
    void DestroyObjects();

    // The record: old light list (before version 57), occluders, portals. The owner is the node
    // whose root the old lights belong to.
    bool SerializeData(Archive& ar, SceneNode* owner);

    // Calls test(object) for each listed object, in list order, that the query may meet, until a
    // test answers true (then true). An object met only within its bounds (m_bMetWithinBounds)
    // is passed by when misses(its bounds) answers true, any object when passesBy(object) does.
    // Those bounds are read from the index, packed in list order, so that most objects are
    // passed by without being read at all; those passed by take no reference, and nothing may
    // change the list while they are looked at. The object tested and the one after it are held
    // while its test runs; a test may change the list, and the walk then goes on along the list
    // itself from the object that came after it.
    template <class Misses, class PassesBy, class Test>
    bool WalkListed(Misses misses, PassesBy passesBy, Test test);

    Handle<BaseObject> m_hObjects;
    SceneOccluder** m_ppOccluders; // owned, with the occluders
    int m_nOccluders;
    ScenePortal** m_ppPortals; // the array owned, the portals not
    int m_nPortals;

protected:
    // Unlinks an object of the list and drops it from the index.
    void Unlink(BaseObject& obj);

private:
    // A listed object with its bounds as they were when it was linked: an object's bounds change
    // only as it moves (BaseObject::ForceValidate), and a move links it again.
    struct IndexEntry
    {
        AxisAlignedBoundingBox m_Bounds;
        BaseObject* m_pObject; // null: it left since the index was last packed
        bool m_bMetWithinBounds;
    };

    // Puts an object just linked at the front of the list at the front of the index.
    void Index(BaseObject& obj);
    // Drops the index's empty places once they are a quarter of it and no walk reads it.
    void PackIndex();

    // The listed objects, the last listed first (the list read backwards); each object knows its
    // place (m_iSceneSlot).
    std::vector<IndexEntry> m_aIndex;
    int m_nLeft;   // empty places
    int m_nWalks;  // walks reading the index now
    u32 m_nChanges; // links and unlinks so far: a walk that sees it move goes on along the list

    bool SerializeOldLights(Archive& ar, SceneNode* owner);
    bool SerializeOccluders(Archive& ar);
    bool SerializePortals(Archive& ar);
    bool ReadPortalEntry(Archive& ar, ScenePortal*& slot);
    void ClearOccluders();
};

class SceneGraphNode : public SceneGraphStateNode,
                       public SceneBinaryBranch,
                       public SceneGraphData,
                       public SceneGraphNodeBase
{
    VEK_DECLARE_CLASS(SceneGraphNode)

    // An empty box, no children, no objects.
    SceneGraphNode();
    // Destroys the listed objects, then deletes both children.
    ~SceneGraphNode() override;

    void DeleteNode() override { delete this; }
    void Serialize(Archive& ar) override;
    void Visibility(SceneNode* from, u32 planeMask) override { SceneGraphStateNode::Visibility(from, planeMask); }
    void VisibilityCheck(SceneNode* from, u32 planeMask) override;
    void Render() override;
    void Audibility(const Vector3& listener) override;
    bool Collide(RayCollisionContext& ctx, bool alreadyInside) override;
    bool Contain(ContainContext& ctx, const OrientedBoundingBox& worldBox,
                 const AxisAlignedBoundingBox& localBounds) override;
    Handle<BaseTarget> ContainObjects(const Class* cls, ContainCallback callback, void* data,
                                      const AxisAlignedBoundingBox* box) override;
    bool AddObject(SceneNode* from, Handle<BaseObject> obj, const AxisAlignedBoundingBox& bounds) override;
    using SceneGraphData::AddObject;
    void CalculateBounds(DualModeBounds& out) const override;
    void CalculateBounds(AxisAlignedBoundingBox& out) const override;

    // What the objects ask of their node.
    u32 RootID() const override { return m_dwRootID; }
    Handle<SceneBase> Parent() const override;
    void RemoveObject(BaseObject& object) override;
    using SceneGraphData::RemoveObject;

    // Stamps this node and every parent visible.
    void ForceVisible();
    // The deepest node of the subtree (box nodes only) whose box holds p; a top node answers for
    // itself when its box does not.
    SceneGraphNode* ContainPoint(const Vector3& p);
    // Destroys the objects of the subtree's box nodes.
    void ClearObjects();
    // Tells the objects of the subtree's box nodes that the sub-scene moved.
    void SubSceneMoved(const Matrix3* m);
    // Numbers the portals of the subtree's box nodes.
    void EnumeratePortals(int& counter);
    // The box node child i, or null.
    SceneGraphNode* BoxBranch(int i) const;

    AxisAlignedBoundingBox m_Box; // sub-scene space

private:
    void CheckOccluders();
    void CheckPortals();
    void LookThrough(ScenePortal& portal, const Matrix3* m);
    bool CollideObjects(RayCollisionContext& ctx);
    bool ContainListed(ContainContext& ctx, const OrientedBoundingBox& worldBox);
};

