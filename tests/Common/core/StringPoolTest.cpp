/*
 * Tests the StringKeyedTree template, whose static Insert, Find, Remove, First and Next work on a
 * root pointer the caller keeps, plus StringPool's shared counted copies. Insert and Remove take
 * the root by reference because either can change which node is the root. Key order is plain byte
 * order, so std::sort on the same strings predicts the walk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Common/core/Memory.h"
#include "Common/core/StringPool.h"

namespace
{
// The tree is keyed by the node's m_pszKey member, named here through a member pointer.
typedef StringKeyedTree<StringKeyedRBNode, &StringKeyedRBNode::m_pszKey> Tree;

std::vector<std::string> InOrder(StringKeyedRBNode* root)
{
    std::vector<std::string> keys;
    for (StringKeyedRBNode* n = Tree::First(root); n; n = Tree::Next(n))
        keys.push_back(n->m_pszKey);
    return keys;
}
}

TEST(StringKeyedTree, WalksInByteOrderThroughInsertsAndRemovals)
{
    const std::vector<std::string> names = {"m", "c", "x", "a", "e", "d", "f", "z", "Z", "b", "w", "y"};
    std::vector<StringKeyedRBNode> nodes(names.size());
    StringKeyedRBNode* root = nullptr;
    for (size_t i = 0; i < names.size(); ++i)
    {
        // Keys point into names, which outlive the nodes and the tree.
        nodes[i].m_pszKey = names[i].c_str();
        Tree::Insert(root, &nodes[i]);
    }
    std::vector<std::string> expected = names;
    // std::sort on std::string is byte order too, so "Z" precedes "a" as it does in the tree.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(InOrder(root), expected);
    // The root (two children), an inner node with two children, a leaf, one with one child.
    for (const char* gone : {"m", "c", "b", "x"})
    {
        StringKeyedRBNode* node = Tree::Find(root, gone);
        ASSERT_NE(node, nullptr);
        Tree::Remove(root, node);
        expected.erase(std::find(expected.begin(), expected.end(), gone));
        EXPECT_EQ(InOrder(root), expected);
        // A removed key must no longer be found, as well as vanishing from the walk.
        EXPECT_EQ(Tree::Find(root, gone), nullptr);
    }
    EXPECT_EQ(Tree::Find(root, "e")->m_pszKey, std::string("e"));
}

TEST(StringPool, SharesCountedCopies)
{
    const u32 chunks = S_Mem::Chunks;
    {
        StringPool pool;
        std::string name = "wall.s3t";
        // Add copies the text, so the pooled pointer differs from the caller's string.
        const char* a = pool.Add(name.c_str());
        const char* b = pool.Add("wall.s3t");
        EXPECT_EQ(a, b);
        EXPECT_NE(a, name.c_str());
        const char* c = pool.Add("rock.s3t");
        EXPECT_NE(a, c);
        pool.Release(a);
        EXPECT_EQ(pool.Add("wall.s3t"), a); // one count was left
        pool.Release(a);
        // "wall.s3t" was added three times in all, so the third release frees it.
        pool.Release(a);
        EXPECT_EQ(S_Mem::Chunks, chunks + 1); // only rock.s3t is left
    }
    // The pool's destructor frees the strings still held.
    EXPECT_EQ(S_Mem::Chunks, chunks); // the pool frees what is left
}
