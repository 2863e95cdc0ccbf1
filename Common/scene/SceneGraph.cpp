#include "Common/scene/SceneGraph.h"

#include "Common/scene/Scene.h"

void SceneGraphData::AddObject(Handle<BaseObject> obj, SceneGraphNodeBase* pNode)
{
    obj->AddToSceneGraph(m_hObjects, pNode, false);
}

void SceneGraphData::RemoveObject(BaseObject& obj)
{
    Handle<BaseObject>* link = &m_hObjects;
    while (link->IsValid() && link->Ptr() != &obj)
        link = &(*link)->m_hSceneNext;
    if (link->IsValid())
        *link = obj.m_hSceneNext;
}

Handle<SceneBase> SceneGraphNode::Parent() const
{
    return m_rSubScene.Parent();
}

Handle<Scene> SubScene::Parent() const
{
    return Handle<Scene>(&m_rScene);
}
