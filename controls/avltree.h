// AVL tree: a height-balanced binary search tree of pointer-sized values, ordered by a
// comparison that the owning class supplies.
#ifndef CONTROLS_AVLTREE_H
#define CONTROLS_AVLTREE_H

#include <stdint.h>

struct AvlNode {
    intptr_t value;
    uint32_t height;  // 1 for a leaf; an absent child counts 0
    AvlNode* left;    // values ordering before
    AvlNode* right;   // values ordering after
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(AvlNode) == 16, "AVL node is four 32-bit words");
#endif

// Nodes come from the module's allocator.
AvlNode* AvlNodeCreate(intptr_t value);
void AvlNodeDelete(AvlNode* node);

class AvlVisitor {
public:
    // Receives a node's value; returns non-zero to go on.
    virtual int Visit(intptr_t value) = 0;

protected:
    ~AvlVisitor() = default;
};

class AvlTree {
public:
    AvlTree() = default;
    AvlTree(const AvlTree&) = delete;
    AvlTree& operator=(const AvlTree&) = delete;
    virtual ~AvlTree();

    // Positive when the node's value orders after the key, negative before, 0 when equal.
    virtual int32_t Compare(intptr_t nodeValue, intptr_t key) const = 0;

    // Removes and deletes the node that compares equal; returns its value, 0 when none does.
    intptr_t Remove(intptr_t key);
    // Like Remove, and tells whether a node was found (a stored value may be 0).
    bool Remove(intptr_t key, intptr_t* value);

    // Adds a value that no node compares equal to; 0 when one does or memory runs out.
    int Insert(intptr_t value);

    // 1 when every node was visited, 0 when the visitor stopped the walk.
    int Walk(AvlVisitor& visitor, int reverse, int preOrder) const;

    const AvlNode* Root() const { return root_; }

protected:
    AvlNode* root_ = nullptr;
    int32_t tieSide_ = 0;

private:
    bool RemoveAt(AvlNode** link, intptr_t key, intptr_t* value);
    int InsertAt(AvlNode** link, AvlNode* node);
};

#endif
