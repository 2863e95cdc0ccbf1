#pragma once
// SceneExtra: the base of a scene's plug-ins, the services a scene carries besides its objects
// (volume-box data, global variables, readers of old data, morphs, water, subtitles, light-map
// pages). A plug-in keeps its scene, is stored with it and takes part in its frame through the
// hooks below, which do nothing here.

#include "Common/base/HeapObject.h"
#include "Common/object/Handle.h"
#include "Common/scene/Scene.h"

class SceneExtra : public HeapObject
{
public:
    explicit SceneExtra(Handle<Scene> hScene) : m_hScene(hScene) {}
    virtual ~SceneExtra() = default;
    Handle<Scene> GetScene() const { return m_hScene; }
    SceneExtra(const SceneExtra&) = delete;
    SceneExtra& operator=(const SceneExtra&) = delete;

    // The plug-in's part of the scene's record.
    virtual void Serialize(Archive&) {}
    // After the scene has been read.
    virtual void Fixup(bool) {}
    virtual void Animate(float) {}
    virtual void PreRender() {}
    virtual void Render() {}

    Handle<Scene> m_hScene;
};
