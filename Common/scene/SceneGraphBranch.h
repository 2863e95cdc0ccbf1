#pragma once
// The child links of scene-graph nodes. A binary branch holds two children (the box nodes and the
// geometry nodes that split space); a counted branch holds any number (the material-sorted
// geometry node). Both own their children and store them as nested records: per child its class
// ID less 4000 (0 for none), then the child's own record.

#include "Common/base/Types.h"
#include "Common/object/Handle.h"
#include "Common/object/SceneLookup.h"

class Archive;
class AxisAlignedBoundingBox;
class BaseObject;
class SceneNode;

// The deepest nesting of child records a reader accepts: far beyond the trees of any level, and
// well within the stack of the recursive reader and of the walks of the tree.
constexpr int kMaxSceneNodeDepth = 1024;

class SceneBinaryBranch
{
public:
    SceneBinaryBranch() : m_pBranch{nullptr, nullptr} {}
    // Deletes both children.
    ~SceneBinaryBranch();

    // Child 0 when i is 0, else child 1. A child takes the owner's root ID and, when it is a box
    // node, geometry root or instance, the owner as parent and the owner's sub-scene.
    void SetBranch(int i, SceneNode* child, SceneNode* owner);
    SceneNode* GetBranch(int i) const { return m_pBranch[i ? 1 : 0]; }
    // Offers the object to child 0 and then child 1 (not `from`); true when one filed it.
    bool AddObjectBranches(SceneNode* from, Handle<BaseObject> obj, SceneNode* owner,
                           const AxisAlignedBoundingBox& bounds);
    Handle<BaseTarget> ContainObjectsBranches(const Class* cls, SceneLookup::ContainCallback callback, void* data,
                                              const AxisAlignedBoundingBox* box);
    // The count (2), then each child. Reading fails on a count the chunk cannot hold or a class
    // that is not a scene node.
    bool SerializeBranches(Archive& ar, SceneNode* owner);

    SceneNode* m_pBranch[2]; // owned
};

class SceneNaryBranch
{
public:
    SceneNaryBranch() : m_ppBranch(nullptr), m_nBranches(0) {}
    ~SceneNaryBranch();

    // The count, then each child. On reading, children beyond the new count are deleted, new
    // entries start empty and each child read takes the owner's root ID.
    bool SerializeBranches(Archive& ar, SceneNode* owner);
    // Changes the number of children, deleting those beyond n.
    bool Resize(int n);

    SceneNode** m_ppBranch; // owned, m_nBranches entries
    int m_nBranches;
};

// Reads a child's class (stored less 4000) and makes the node: null with *ok true for an empty
// entry; null with *ok false (archive failed) for a class the scene cannot make.
SceneNode* ReadSceneNodeClass(Archive& ar, bool* ok);
// Writes a child's class less 4000 (0 for none) and then its record.
void WriteSceneNode(Archive& ar, SceneNode* node);
