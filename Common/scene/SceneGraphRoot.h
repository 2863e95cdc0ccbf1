#pragma once
// One tree of a sub-scene: the top box node and the lights that shine in it. The root's light
// list is what the lighter chooses from when the tree is drawn.

#include "Common/object/BaseCommon.h"
#include "Common/object/BaseObject.h"
#include "Common/object/Handle.h"
#include "Common/render/Light.h"

class SceneGraphNode;
class SubScene;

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
    // Level record (no archive flag 4): lights and the top node, whose tree is refused when a box
    // of it cannot be used (SceneBoxCheck); state record: nothing, except that a saved game read
    // over its level rebinds the lights (archive flag 0x400).
    void Serialize(Archive& ar) override;
    bool SerializeInternal(Archive& ar);

    void SubSceneMoved(const Matrix3* m);
    bool FindLight(const Handle<Light>& light) const;
    // Puts the light at the front unless listed.
    void AddLight(const Handle<Light>& light);
    // Unlinks the first item of the light.
    void DelLight(const Handle<Light>& light);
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
    // Fails the archive, naming the node, when a box of the tree just read cannot be used.
    void CheckBoxes(Archive& ar) const;
    void RebindLights(Archive& ar);
    void FreeLights();
    // Deletes an unlinked item (the lighter lets go of it first).
    static void DeleteItem(LightListItem* item);
};
