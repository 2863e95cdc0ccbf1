#pragma once
// One tree of a sub-scene: the top box node and the lights that shine in it. The root's light
// list is what the lighter chooses from when the tree is drawn. Lights are objects of class 1010;
// until the light class exists the list holds them by their object handle.

#include "Common/object/BaseCommon.h"
#include "Common/object/BaseObject.h"
#include "Common/object/Handle.h"

class SceneGraphNode;
class SubScene;

// One link of a root's light chain.
struct LightListItem : public HeapObject
{
    LightListItem(Handle<BaseObject> light, LightListItem* next) : m_hLight(light), m_pNext(next), m_dwLink(0) {}

    Handle<BaseObject> m_hLight;
    LightListItem* m_pNext;
    u32 m_dwLink; // for the lighter's own chaining
};

class SceneGraphRoot : public BaseCommon
{
    VEK_DECLARE_CLASS(SceneGraphRoot)

    // Makes the top node (class 4001).
    SceneGraphRoot();
    // Deletes the top node and frees the light list.
    ~SceneGraphRoot() override;

    // Binds the top node to the sub-scene as its last root.
    virtual void Init(SubScene* subScene);
    // Draws the tree when its top node was reached by the visibility pass, lit by the list.
    virtual void Render();
    virtual void Audibility(const Vector3& listener);
    // Level record (no archive flag 4): lights and the top node; state record: nothing, except
    // that a saved game read over its level rebinds the lights (archive flag 0x400).
    void Serialize(Archive& ar) override;
    bool SerializeInternal(Archive& ar);

    void SubSceneMoved(const Matrix3* m);
    bool FindLight(Handle<BaseObject> light) const;
    // Puts the light at the front unless listed.
    void AddLight(Handle<BaseObject> light);
    // Unlinks the first item of the light.
    void DelLight(Handle<BaseObject> light);
    // Drops the items whose light is gone or destroyed.
    void ValidateLights();
    void ActivateLights(bool clearFirst, float weight);
    int LightCount() const;

    LightListItem* m_pLights; // owned
    SceneGraphNode* m_pNode;  // the top node, owned

    // The root whose record is being read or written (old light records join it).
    static SceneGraphRoot* sm_pLoadingRoot;

private:
    bool SerializeLights(Archive& ar);
    void RebindLights(Archive& ar);
    void FreeLights();
};
