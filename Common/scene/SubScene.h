#pragma once
// A separately transformable part of a level. Sub-scene 0 is the static world; every other one
// is placed in its parent by a proxy object that gives it a transform. A sub-scene owns the trees
// of its part of the world (its roots), a portal root for the objects that straddle its portals,
// its portals, and a kd tree over its roots that keeps queries from visiting every root. It
// carries the world queries into its roots, converting between world space and its own space,
// finds the node holding the eye and orders the drawing of its roots.

#include "Common/base/Array.h"
#include "Common/math/Plane.h"
#include "Common/object/BaseCommon.h"
#include "Common/object/BaseObject.h"
#include "Common/object/Handle.h"
#include "Common/object/SceneLookup.h"

class ContainContext;
class RayCollisionContext;
class Scene;
class SceneGraphNode;
class SceneGraphRoot;
class SceneNode;
class ScenePortal;

// Partitions a range of items by a plane (the building of kd trees).
class Splitter
{
public:
    virtual ~Splitter() = default;
    virtual int Count() = 0;
    virtual Vector3 Center(int i) = 0;
    virtual int Base() = 0;
    // The score from which an item counts as in front.
    virtual int ClassifyMid() = 0;
    // The item's score for the plane: higher is more in front.
    virtual int Classify(const Plane& plane, int i) = 0;
    virtual void Swap(int i, int j) = 0;
    // Reports one side's range.
    virtual void Set(bool front, int start, int count) = 0;

    // Reorders the range so that the front items come first, then reports both sides.
    void PlanePartition(const Plane& plane);
    // The plane through centre across the axis along which the items' centres vary most (ties
    // to the later axis).
    void SplitVariance(Vector3 centre, Plane& out);
};

class SubScene : public BaseCommon
{
    VEK_DECLARE_CLASS(SubScene)

    enum : u32
    {
        IDENTITY = 0x1,  // the transform is the identity
        INNER_EYE = 0x2, // the eye lies in a root other than root 0
    };

    // A node of the root tree: a leaf names a root, an inner node has two children.
    struct SubNode : public HeapObject
    {
        SubNode();
        ~SubNode();
        bool IsLeaf() const { return !m_pFront && !m_pBack; }
        bool Collide(SubScene& subScene, RayCollisionContext& ctx);
        bool Contain(SubScene& subScene, ContainContext& ctx, const OrientedBoundingBox& worldBox,
                     const AxisAlignedBoundingBox& localBounds);
        Handle<BaseTarget> ContainObjects(SubScene& subScene, const Class* cls, SceneLookup::ContainCallback callback,
                                          void* data, const AxisAlignedBoundingBox* box);

        AxisAlignedBoundingBox m_Box; // the union of its roots' top-node boxes
        u16 m_wRootIdx;               // a leaf's root; 0xFFFF in inner nodes
        SubNode* m_pFront;            // owned
        SubNode* m_pBack;             // owned
    };

    // Partitions root indices by the boxes of their top nodes.
    class SubSceneSplitter : public Splitter
    {
    public:
        SubSceneSplitter(SubScene& subScene, int* indices, int base, int count);
        int Count() override { return m_nCount; }
        Vector3 Center(int i) override;
        int Base() override { return m_nBase; }
        int ClassifyMid() override { return 4; }
        // The number of the root box's corners on or in front of the plane.
        int Classify(const Plane& plane, int i) override;
        void Swap(int i, int j) override;
        void Set(bool front, int start, int count) override;

        SubScene& m_rSubScene;
        int* m_pIndices;
        int m_nBase;
        int m_nCount;
        int m_nFrontStart, m_nFrontCount;
        int m_nBackStart, m_nBackCount;
    };

    SubScene();
    ~SubScene() override;

    virtual void Init(Handle<Scene> scene);
    // Marks what the eye sees: from the eye's node when it is here, else from the node holding
    // the camera's centre.
    virtual void Visibility(SceneGraphNode* eyeNode, u32 proxyRootID);
    virtual void Audibility(const Vector3& listener);
    // Binds the proxy; false for sub-scene 0.
    virtual bool SetProxy(Handle<BaseObject> proxy);
    // Level record: roots, portals and the root trees; state record (archive flag 4): the
    // transform and the portals' flags.
    void Serialize(Archive& ar) override;
    virtual void Fixup(Archive& ar) {}

    Handle<Scene> Parent() const;
    void SetParent(Handle<Scene> scene);
    // Sets the number of roots (new entries empty), keeping or making the portal root.
    bool AllocRoots(int n);
    // Root i, or the portal root for 0xFFFE.
    SceneGraphRoot* GetRoot(int i) const;
    SceneGraphRoot* PortalRoot() const { return m_ppRoots ? m_ppRoots[m_wRootCount] : nullptr; }
    // The node holding p (world space) in root rootIdx (0 for none or the portal root).
    SceneGraphNode* FindEye(const Vector3& p, u16 rootIdx);
    // Draws the eye's root first without portal culling, then every other root through its portals.
    void Render();
    // Queries: rootIdx's low 16 bits name a root to try first (0xFFFE, 0xFFFF: none).
    bool Collide(RayCollisionContext& ctx, int rootIdx);
    bool Contain(ContainContext& ctx, int rootIdx);
    Handle<BaseTarget> ContainObjects(const Class* cls, SceneLookup::ContainCallback callback, void* data,
                                      const AxisAlignedBoundingBox* box);
    // Files the object from the hint node when it lies in the chosen root, else from the root's
    // top; the top keeps what no node takes.
    void AddObject(Handle<BaseObject> obj, SceneNode* hint, u32 rootID, const AxisAlignedBoundingBox& bounds);
    void ClearObjects();
    // Moves the sub-scene (null: identity); sub-scene 0 never moves. Every object is told.
    void SetTransform(const Matrix3* m);
    const Matrix3* Transform() const { return IsIdentity() ? nullptr : &m_Transform; }
    bool IsIdentity() const { return (m_dwFlags & IDENTITY) != 0; }
    // The world box of roots 0 to count - 1.
    void GetBounds(AxisAlignedBoundingBox& out) const;
    // The plane distance of corner `corner` of that box.
    float MaxFarDist(const Plane& plane, int corner) const;

    // Portals.
    void AddPortal(ScenePortal* portal);
    ScenePortal* GetPortal(int i) const;
    int GetPortalIdx(const ScenePortal* portal) const;
    ScenePortal* FindPortal(int index) const;
    int PortalCount() const { return m_aPortals.Count(); }
    void EnumeratePortals(int& counter);

    // Proxy.
    void ClearProxy(Handle<BaseObject> proxy);
    Handle<BaseObject> GetProxy() const { return m_hProxy; }
    u32 ProxyRootID() const;

    u32 m_dwFlags;
    Matrix3 m_Transform; // sub-scene space to world space
    Handle<Scene> m_hParent;
    u16 m_wSceneIdx;
    u16 m_wRootCount;
    SceneGraphRoot** m_ppRoots; // owned: m_wRootCount roots, then the portal root
    ReAllocArray<ScenePortal*> m_aPortals; // owned portals
    Matrix3 m_InverseTransform;
    u16 m_wEyeRootIdx;
    u32 m_dwVisibilityPass;
    Handle<BaseObject> m_hProxy; // the sub-scene proxy object (class 1022); null for sub-scene 0
    SubNode* m_pRootTree;        // owned

    // The sub-scene being read (old portal records join its list).
    static SubScene* sm_pLoadingSubScene;

private:
    SubNode* BuildRootTree_Recurse(int* indices, int start, int count);
    void BuildSplit(SubNode& node, int* indices, int start, int count);
    void BuildRootTree();
    bool WriteLevel(Archive& ar);
    bool ReadLevel(Archive& ar);
    bool ReadPortals(Archive& ar);
    void SerializeOldFields(Archive& ar, bool bState);
    bool SerializeState(Archive& ar);
    bool SerializePortalStates(Archive& ar);
    bool NewRoot(int i);
    void DeleteRoot(int i);
    void DeleteRoots();
    void SetTransformMatrices(const Matrix3* m);
    void SerializeTransform(Archive& ar);
    Vector3 EyePoint() const;
    // The top node of root i (the root count or 0xFFFE: the portal root).
    SceneGraphNode* TopNode(int i) const;
    // Calls fn on the top node of rootIdx's root first (when it is a real root), then on every
    // other up to and including the portal root; true when any answered true.
    template <class Fn>
    bool WalkRoots(int rootIdx, bool bStopAtHit, Fn fn);
};
