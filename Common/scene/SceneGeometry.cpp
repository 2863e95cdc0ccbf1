/*
 * Maps the two geometry class IDs to the polygon and patch types for creation, lighting release
 * and lighting records; any other ID gives null or does nothing.
 */
#include "Common/scene/SceneGeometry.h"

#include <new>

#include "Common/scene/Patch.h"
#include "Common/scene/PolyGeometry.h"
#include "Common/scene/Scene.h"

VEK_DEFINE_ABSTRACT_CLASS(SceneGeometry, BaseCommon, "SceneGeometry")

SceneGeometry* SceneGeometry::CreateType(u32 classID)
{
    if (classID == CLASS_SCENE_GEOMETRY_POLY)
        return new PolyGeometry;
    if (classID == CLASS_SCENE_GEOMETRY_PATCH)
        return new Patch;
    return nullptr;
}

// Lighting sets carry no type of their own, so the caller passes the class ID the set was made
// for.
void SceneGeometry::FreeLighting(u32 classID, SceneGeometryLighting& set, Handle<Scene> hScene)
{
    if (classID == CLASS_SCENE_GEOMETRY_POLY)
        PolyGeometry::FreeLighting(set, hScene);
    else if (classID == CLASS_SCENE_GEOMETRY_PATCH)
        Patch::FreeLighting(set, hScene);
}

void SceneGeometry::SerializeLighting(u32 classID, Archive& ar, SceneGeometryLighting& set)
{
    if (classID == CLASS_SCENE_GEOMETRY_POLY)
        PolyGeometry::SerializeLighting(ar, set);
    else if (classID == CLASS_SCENE_GEOMETRY_PATCH)
        Patch::SerializeLighting(ar, set);
}
