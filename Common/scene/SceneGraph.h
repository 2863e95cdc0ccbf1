#pragma once
// The scene graph as far as it is built: a scene holds one sub-scene whose one root node keeps
// the scene's objects in its list. An object's node tells its root ID and, through its sub-scene,
// its scene.

#include "Common/object/BaseObject.h"
#include "Common/object/SceneBase.h"

class Scene;
class SubScene;

// The objects held in a node: a list whose head the node keeps and whose links are the objects'
// m_hSceneNext.
class SceneGraphData
{
public:
    // Links the object at the front of the list (BaseObject::AddToSceneGraph).
    void AddObject(Handle<BaseObject> obj, SceneGraphNodeBase* pNode);
    // Unlinks the object from the list.
    void RemoveObject(BaseObject& obj);

    Handle<BaseObject> m_hObjects;
};

class SceneGraphNode : public SceneGraphNodeBase
{
public:
    SceneGraphNode(SubScene& subScene, u32 dwRootID) : m_rSubScene(subScene), m_dwRootID(dwRootID) {}

    u32 RootID() const override { return m_dwRootID; }
    Handle<SceneBase> Parent() const override;
    void RemoveObject(BaseObject& object) override { m_Data.RemoveObject(object); }

    SubScene& m_rSubScene;
    u32 m_dwRootID; // root << 16; low bits 0xFFFE for a portal crossing
    SceneGraphData m_Data;
};

class SubScene
{
public:
    explicit SubScene(Scene& scene) : m_rScene(scene), m_Root(*this, 0) {}

    // The scene that owns the sub-scene.
    Handle<Scene> Parent() const;

    Scene& m_rScene;
    SceneGraphNode m_Root;
};
