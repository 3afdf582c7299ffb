/*
 * Tests an AVL tree of integer keys against a std::set model. IntTree supplies the three-way
 * comparison, and Collector records each value that Walk hands it and can stop the walk after a
 * set count. CheckNode and CheckTree check the key order, each node's stored height, the balance
 * rule and the in-order contents after changes. Several tests compare QHeapLiveBlocks before and
 * after to show that the nodes allocated by inserts are released again by removals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "controls/avltree.h"
#include "qheap.h"

namespace {

// Compare orders nodes by plain comparison of the stored intptr_t and returns 1, -1 or 0, so
// Insert, Remove and Root work on integers directly.
class IntTree : public AvlTree {
public:
    int32_t Compare(intptr_t nodeValue, intptr_t key) const override {
        // Two comparisons instead of a subtraction, so keys near the intptr_t limits cannot
        // overflow the result.
        return nodeValue > key ? 1 : nodeValue < key ? -1 : 0;
    }
};

class Collector : public AvlVisitor {
public:
    explicit Collector(size_t stopAfter = size_t(-1)) : stopAfter_(stopAfter) {}
    int Visit(intptr_t value) override {
        values.push_back(value);
        // Nonzero keeps the walk going. Once stopAfter_ values are held it returns 0, and
        // WalkOrders shows that Walk then returns 0 too. The default size_t(-1) never stops.
        return values.size() < stopAfter_;
    }
    std::vector<intptr_t> values;

private:
    size_t stopAfter_;
};

// Checks order, stored heights and balance; returns the height.
uint32_t CheckNode(const AvlNode* n, const intptr_t* low, const intptr_t* high, size_t* count) {
    // An empty subtree has height 0. low and high are exclusive bounds inherited from the
    // ancestors, and null means unbounded on that side.
    if (!n) return 0;
    ++*count;
    if (low) {
        EXPECT_GT(n->value, *low);
    }
    if (high) {
        EXPECT_LT(n->value, *high);
    }
    // The left subtree takes this node's value as its upper bound and the right subtree takes it
    // as its lower bound, so every descendant is checked against all its ancestors, not only its
    // parent.
    uint32_t l = CheckNode(n->left, low, &n->value, count);
    uint32_t r = CheckNode(n->right, &n->value, high, count);
    // Larger minus smaller keeps the unsigned difference from wrapping; the AVL rule allows at
    // most 1.
    EXPECT_LE(l > r ? l - r : r - l, 1u) << "unbalanced at " << n->value;
    EXPECT_EQ(n->height, 1 + std::max(l, r)) << "height at " << n->value;
    return 1 + std::max(l, r);
}

void CheckTree(const IntTree& tree, const std::set<intptr_t>& model) {
    size_t count = 0;
    // The node count must equal the model's size, so a lost or duplicated node shows even when the
    // order is right.
    CheckNode(tree.Root(), nullptr, nullptr, &count);
    EXPECT_EQ(count, model.size());
    Collector all;
    // A non-stopping visitor must finish the walk (return 1), and the forward in-order result must
    // equal the set's sorted order.
    EXPECT_EQ(tree.Walk(all, 0, 0), 1);
    EXPECT_EQ(all.values, std::vector<intptr_t>(model.begin(), model.end()));
}

TEST(AvlTree, RemoveOnlyNodeAndFromEmptyTree) {
    size_t live = QHeapLiveBlocks();
    IntTree tree;
    // The one-argument Remove returns the removed value, or 0 when the key is absent.
    EXPECT_EQ(tree.Remove(5), 0);
    ASSERT_EQ(tree.Insert(5), 1);
    EXPECT_EQ(tree.Insert(5), 0);  // already there
    EXPECT_EQ(tree.Remove(5), 5);
    EXPECT_EQ(tree.Root(), nullptr);
    EXPECT_EQ(tree.Remove(5), 0);
    EXPECT_EQ(QHeapLiveBlocks(), live);
}

TEST(AvlTree, TiesTakeTheReplacementFromAlternatingSides) {
    IntTree tree;
    // This insertion order needs no rotation and builds a perfect tree of height 3 rooted at 4.
    for (intptr_t v : {4, 2, 6, 1, 3, 5, 7}) tree.Insert(v);
    ASSERT_EQ(tree.Root()->value, 4);
    // Equal heights: first the left side's greatest value moves up...
    EXPECT_EQ(tree.Remove(4), 4);
    // Before the first removal both subtrees of 4 have height 2. Afterwards the root 3 has {1,2}
    // (height 2) on the left and {5,6,7} (height 2) on the right, so the next tie takes 5 from the
    // right.
    EXPECT_EQ(tree.Root()->value, 3);
    // ...then, with equal heights again, the right side's least.
    EXPECT_EQ(tree.Remove(3), 3);
    EXPECT_EQ(tree.Root()->value, 5);
    CheckTree(tree, {1, 2, 5, 6, 7});
}

TEST(AvlTree, WalkOrders) {
    IntTree tree;
    for (intptr_t v : {4, 2, 6, 1, 3, 5, 7}) tree.Insert(v);
    struct Case {
        int reverse, preOrder;
        std::vector<intptr_t> order;
    } cases[] = {
        {0, 0, {1, 2, 3, 4, 5, 6, 7}},
        {0, 1, {4, 2, 1, 3, 6, 5, 7}},
        {1, 0, {7, 6, 5, 4, 3, 2, 1}},
        {1, 1, {7, 5, 6, 3, 1, 2, 4}},  // the exact reverse of the pre-order
    };
    // Each order is walked twice: fully, returning 1, and with a visitor that stops at three
    // values, returning 0 with exactly the first three of the same order.
    for (const Case& c : cases) {
        Collector all;
        EXPECT_EQ(tree.Walk(all, c.reverse, c.preOrder), 1);
        EXPECT_EQ(all.values, c.order) << c.reverse << c.preOrder;
        Collector three(3);
        EXPECT_EQ(tree.Walk(three, c.reverse, c.preOrder), 0);
        EXPECT_EQ(three.values, std::vector<intptr_t>(c.order.begin(), c.order.begin() + 3));
    }
    IntTree empty;
    Collector none;
    // An empty tree visits nothing and still reports a completed walk.
    EXPECT_EQ(empty.Walk(none, 0, 0), 1);
    EXPECT_TRUE(none.values.empty());
}

TEST(AvlTree, ZeroValueStillRebalancesItsAncestors) {
    // Removing the value 0 from the short side of the root must rotate the root.
    IntTree tree;
    // Root 10 has 0 on the left and 20 (with 15 and 30) on the right. Removing 0 leaves heights 0
    // against 2, so a rotation makes 20 the root with 10 and 15 under its left side.
    for (intptr_t v : {10, 0, 20, 15, 30}) tree.Insert(v);
    ASSERT_EQ(tree.Root()->value, 10);
    intptr_t removed = -1;
    // The two-argument Remove returns whether the key was found and writes the value through the
    // pointer, so removing 0 can be told apart from a miss.
    ASSERT_TRUE(tree.Remove(0, &removed));
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(tree.Root()->value, 20);
    CheckTree(tree, {10, 15, 20, 30});
    EXPECT_FALSE(tree.Remove(0, &removed));
}

TEST(AvlTree, RandomRemovalsKeepTheTreeBalanced) {
    size_t live = QHeapLiveBlocks();
    // A fixed seed gives the same sequence on every run.
    std::mt19937 random(99);
    for (int round = 0; round < 20; ++round) {
        IntTree tree;
        std::set<intptr_t> model;
        for (int i = 0; i < 300; ++i) {
            // Values run from -100 to 899, so 300 draws repeat some keys, and Insert must return 0
            // for each repeat.
            intptr_t v = static_cast<intptr_t>(random() % 1000) - 100;  // includes 0 and negatives
            EXPECT_EQ(tree.Insert(v), model.insert(v).second ? 1 : 0);
        }
        CheckTree(tree, model);
        for (int i = 0; i < 400 && !model.empty(); ++i) {
            intptr_t v = static_cast<intptr_t>(random() % 1000) - 100;
            intptr_t removed = -1;
            bool present = model.erase(v) > 0;
            EXPECT_EQ(tree.Remove(v, &removed), present);
            // A failed Remove still writes 0 through the pointer, overwriting the -1.
            EXPECT_EQ(removed, present ? v : 0);
            // A full check every tenth removal, with another check after the loop.
            if (i % 10 == 0) CheckTree(tree, model);
        }
        CheckTree(tree, model);
        while (!model.empty()) {  // empty it completely in a random order
            auto it = model.begin();
            std::advance(it, random() % model.size());
            EXPECT_EQ(tree.Remove(*it), *it);
            model.erase(it);
            CheckTree(tree, model);
        }
        EXPECT_EQ(tree.Root(), nullptr);
    }
    // Compared once, after all 20 rounds have been emptied.
    EXPECT_EQ(QHeapLiveBlocks(), live);
}

}  // namespace
