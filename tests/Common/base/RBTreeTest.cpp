/*
 * Walks an intrusive RBTree of StringKeyedRBNode keyed by m_pszKey through First and Next. It
 * checks in-order keys, lookups and removal of a two-child node, the root and a leaf until the
 * tree is empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/base/RBTree.h"

namespace
{
std::string Walk(const RBTree<StringKeyedRBNode>& tree)
{
    std::string keys;
    for (StringKeyedRBNode* n = tree.First(); n; n = RBTree<StringKeyedRBNode>::Next(n))
        keys += std::string(n->m_pszKey) + " ";
    return keys;
}
}

TEST(RBTree, WalksInByteOrderAndRemovesAnyNode)
{
    const char* keys[] = {"m", "c", "x", "a", "e", "d", "f", "Z", "y"};
    // The tree links these nodes without owning them, so the vector must outlive the tree.
    // Declaring it first makes it so.
    std::vector<StringKeyedRBNode> nodes(9);
    RBTree<StringKeyedRBNode> tree;
    for (int i = 0; i < 9; ++i)
    {
        nodes[i].m_pszKey = keys[i];
        tree.Insert(&nodes[i]);
    }
    // Keys compare by byte value, so "Z" comes before every lowercase key.
    EXPECT_EQ(Walk(tree), "Z a c d e f m x y ");
    EXPECT_EQ(tree.Find("e"), &nodes[4]);
    EXPECT_EQ(tree.Find("b"), nullptr);
    tree.Remove(&nodes[1]); // "c": two children, replaced by its successor "d"
    EXPECT_EQ(Walk(tree), "Z a d e f m x y ");
    tree.Remove(&nodes[0]); // the root
    tree.Remove(&nodes[8]); // a leaf
    EXPECT_EQ(Walk(tree), "Z a d e f x ");
    for (const char* k : {"Z", "a", "d", "e", "f", "x"})
        tree.Remove(tree.Find(k));
    EXPECT_EQ(tree.Root(), nullptr);
}
