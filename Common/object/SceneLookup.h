#pragma once
// SceneLookup: what finding an object by its GUID asks of the scene system: which objects are
// placed in a scene (the scene objects), the scene an object belongs to, and the object of a GUID
// within a scene. The lookup in place answers from the objects themselves (BaseObject, SceneBase);
// tools and tests may install another.

#include "Common/base/Guid.h"
#include "Common/object/Handle.h"

class AxisAlignedBoundingBox;
class ControlledObject;

class SceneLookup
{
public:
    virtual ~SceneLookup() = default;

    // True for an object made to be placed in a scene (a scene object), in one now or not.
    virtual bool IsPlaced(const ControlledObject& object) const;
    // The scene of the object: for a placed object the scene holding it, for a scene the object
    // itself; null otherwise.
    virtual Handle<ControlledObject> FindScene(ControlledObject& object) const;
    // The object of the scene whose GUID is guid; null when there is none.
    virtual Handle<BaseTarget> FindObject(ControlledObject& scene, const VEK_GUID& guid) const;

    // Called for each object of a scene walk; a non-null result ends the walk.
    typedef Handle<BaseTarget> (*ContainCallback)(Handle<BaseTarget> hObject, const AxisAlignedBoundingBox* pBox,
                                                  void* pData);
    // Calls callback(object, null, data) for each object of the scene until one gives a non-null
    // handle, which is returned; null when the walk ends (or the object is no scene).
    virtual Handle<BaseTarget> ContainObjects(ControlledObject& scene, ContainCallback callback, void* pData) const;

    static const SceneLookup& Get() { return *sm_pLookup; }
    // Installs a lookup (null: the one of the objects themselves) and returns the one it replaces.
    static const SceneLookup* Install(const SceneLookup* lookup);

private:
    static const SceneLookup* sm_pLookup;
};
