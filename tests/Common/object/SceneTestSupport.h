#pragma once
// A scene for the scene-object tests: two scene-graph roots and a portal-crossing node, each
// keeping its objects in a list; it journals what the objects ask of it and answers the view
// questions from its fields. Box is a positional object whose bounds are a cube about its
// position.

#include <tuple>

#include "Common/math/Color.h"
#include "Common/object/PositionalObjects.h"
#include "Common/object/SceneBase.h"
#include "tests/Common/object/ObjectTestSupport.h"

class TestScene;

class TestNode : public SceneGraphNodeBase
{
public:
    TestNode(TestScene& scene, u32 rootID) : m_rScene(scene), m_dwRootID(rootID) {}

    u32 RootID() const override { return m_dwRootID; }
    Handle<SceneBase> Parent() const override;
    void RemoveObject(BaseObject& object) override { object.UnlinkFromSceneList(); }
    int Count() const
    {
        int n = 0;
        for (BaseObject* o = m_hObjects.Ptr(); o; o = o->m_hSceneNext.Ptr())
            ++n;
        return n;
    }

    TestScene& m_rScene;
    u32 m_dwRootID;
    Handle<BaseObject> m_hObjects;
};

class TestScene : public SceneBase
{
public:
    static inline const Class StaticClass = TestClass(2996, "TestScene", CLASSOF(SceneBase));
    const Class* DynamicClass() const override { return &StaticClass; }

    TestScene() : m_Root0(*this, 0x00000000), m_Root1(*this, 0x00010000), m_Portal(*this, 0x0000FFFE) {}

    // Root IDs name the node: the root in the high half, 0xFFFE in the low half for the portal.
    TestNode& NodeOf(unsigned long rootID)
    {
        if ((rootID & 0xFFFF) == 0xFFFE)
            return m_Portal;
        return (rootID >> 16) == 1 ? m_Root1 : m_Root0;
    }
    void SGAddBaseObject(Handle<BaseObject> obj, unsigned long rootID) override
    {
        Note("SGAdd");
        TestNode& node = NodeOf(rootID);
        obj->AddToSceneGraph(node.m_hObjects, &node, false);
    }
    void SGMoveBaseObject(Handle<BaseObject> obj, const Vector3& oldCentre, unsigned long rootID) override
    {
        Note("SGMove");
        m_vOldCentre = oldCentre;
    }
    void SGRemoveBaseObject(Handle<BaseObject> obj) override { Note("SGRemove"); }
    void ActivateAnimatingObject(Handle<BaseObject> obj) override { Note("Activate"); }
    bool Cull_VOP(unsigned long rootID, const AxisAlignedBoundingBox& box, unsigned long* planes, bool portals,
                  unsigned long planeMask) override
    {
        Note("Cull");
        m_CulledBox = box;
        *planes = m_dwPlanes;
        return m_bCull;
    }
    float Contribution(const AxisAlignedBoundingBox& box) override { return m_fContribution; }
    u8 Proximity(const Vector3& p) override { return m_nProximity; }
    void RenderBounds(const AxisAlignedBoundingBox& box, const Vector3& colour) override
    {
        Note("RenderBounds");
        m_DrawnBox = box;
        m_vDrawnColour = colour;
    }
    Handle<BaseTarget> FindObject(const VEK_GUID& guid) override
    {
        for (TestNode* node : {&m_Root0, &m_Root1, &m_Portal})
            for (BaseObject* o = node->m_hObjects.Ptr(); o; o = o->m_hSceneNext.Ptr())
                if (o->m_GUID == guid)
                    return Handle<BaseTarget>(o);
        return Handle<BaseTarget>();
    }
    Handle<BaseTarget> ContainObjects(const Class*, ContainCallback, void*, const AxisAlignedBoundingBox*) override
    {
        return Handle<BaseTarget>();
    }
    // Takes every object out of the nodes (they point at them).
    void Clear()
    {
        for (TestNode* node : {&m_Root0, &m_Root1, &m_Portal})
            while (node->m_hObjects.IsValid())
                Handle<BaseObject>(node->m_hObjects)->RemoveFromScene(true);
    }
    void Note(const char* what) { Journal().push_back(std::string("scene.") + what); }

    TestNode m_Root0, m_Root1, m_Portal;
    bool m_bCull = false;
    unsigned long m_dwPlanes = 0;
    float m_fContribution = 0.0f;
    u8 m_nProximity = 0;
    Vector3 m_vOldCentre = Vector3::Zero;
    AxisAlignedBoundingBox m_CulledBox{Vector3::Zero, Vector3::Zero};
    AxisAlignedBoundingBox m_DrawnBox{Vector3::Zero, Vector3::Zero};
    Vector3 m_vDrawnColour = Vector3::Zero;
};

inline Handle<SceneBase> TestNode::Parent() const
{
    return Handle<SceneBase>(&m_rScene);
}

// A positional object with a cube of half side m_fHalf about its position as its bounds; it
// journals the scene's notices.
class Box : public P_Object
{
public:
    static inline const Class StaticClass = TestClass(2995, "Box", CLASSOF(P_Object));
    const Class* DynamicClass() const override { return &StaticClass; }

    AxisAlignedBoundingBox CalculateBounds() override
    {
        const Vector3 h(m_fHalf, m_fHalf, m_fHalf);
        return AxisAlignedBoundingBox{m_vPosition - h, m_vPosition + h};
    }
    void SceneAdd() override { Note("SceneAdd"); }
    void SceneDel() override { Note("SceneDel"); }
    void SubSceneChanged() override { Note("SubSceneChanged"); }
    void SceneRootChanged(u32) override { Note("SceneRootChanged"); }
    void CaptureCentrePose() override { Note("CaptureCentrePose"); }
    bool MessageProc(const VarMessage& msg, Var*& result) override
    {
        Journal().push_back(MessageLine(m_name, msg));
        return P_Object::MessageProc(msg, result);
    }
    void Note(const char* what) { Journal().push_back(m_name + "." + what); }

    std::string m_name = "box";
    float m_fHalf = 1.0f;
};

// Scene objects and scenes made for one test, all destroyed at its end.
class SceneObjectTest : public ObjectTest
{
protected:
    void TearDown() override
    {
        for (Handle<TestScene>& scene : m_scenes)
        {
            scene->Clear();
            scene->Destroy();
        }
        for (Handle<Box>& box : m_boxes)
            box->Destroy();
        m_boxes.clear();
        m_scenes.clear();
        ObjectTest::TearDown();
    }
    Box* MakeBox(const char* name = "box", const Vector3& at = Vector3::Zero)
    {
        m_boxes.push_back(BaseObject::Construct<Box>());
        m_boxes.back()->m_name = name;
        m_boxes.back()->m_vPosition = at;
        return m_boxes.back().Ptr();
    }
    TestScene* MakeScene()
    {
        m_scenes.emplace_back(new TestScene);
        return m_scenes.back().Ptr();
    }

    std::vector<Handle<Box>> m_boxes;
    std::vector<Handle<TestScene>> m_scenes;
};
