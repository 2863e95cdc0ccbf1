#pragma once
// The check of a scene-graph tree's boxes once a level has read it. The walks of the frame and of
// the world queries cull a node, and everything below it, by its box: a box that is not finite,
// lies beyond any level's reach or does not hold what it bounds hides a room without a word, and
// only damage makes one. The check names the first such node; the level is refused with it.
//
// A box node's box holds the boxes of its branches; a geometry root's box holds its polygon
// geometry's faces and each geometry node's box (its parent's box moved in by its insets) the
// faces drawn below it, each within a step of the insets. The box a new node is made with (empty:
// the largest float as minimum and its negative as maximum) stands for a node that bounds nothing:
// it is kept as it is, and holds nothing. Patch geometry and instances are bounded by their boxes'
// reach alone: a patch's surface need not pass through its control points, and an instance's
// root is bound only when the level's references are.

#include <string>

class SceneGraphNode;

class SceneBoxCheck
{
public:
    // The reason the tree under the top node cannot be used, naming the node (numbered in the
    // order the level stores the tree's nodes, 0 the top node) and its root; empty when every box
    // is sound.
    static std::string Check(const SceneGraphNode& top);
};
