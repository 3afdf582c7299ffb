/*
 * Keeps the height-balanced tree over nodes taken from QHeapAlloc. Insert and remove recurse
 * through a link (the parent's child field or root_), so a subtree's root can be replaced in
 * place, and each level calls Rebalance on the way back. A node with two children is not moved: it
 * takes the value of its in-order neighbour from the taller side, and that neighbour is freed.
 */
#include "controls/avltree.h"

#include "qheap.h"

namespace {

uint32_t Height(const AvlNode* n) {
    return n ? n->height : 0;
}

void UpdateHeight(AvlNode* n) {
    uint32_t l = Height(n->left), r = Height(n->right);
    n->height = 1 + (l > r ? l : r);
}

// The right child becomes the subtree's root.
void RotateLeft(AvlNode** link) {
    // Needs a right child. root's height is recomputed before pivot's because root has just become
    // pivot's child.
    AvlNode* root = *link;
    AvlNode* pivot = root->right;
    root->right = pivot->left;
    pivot->left = root;
    UpdateHeight(root);
    UpdateHeight(pivot);
    *link = pivot;
}

void RotateRight(AvlNode** link) {
    AvlNode* root = *link;
    AvlNode* pivot = root->left;
    root->left = pivot->right;
    pivot->right = root;
    UpdateHeight(root);
    UpdateHeight(pivot);
    *link = pivot;
}

// Assumes both children are already balanced and their heights differ by at most two. When the
// left side is two taller and its inner grandchild is the taller one (left 3, right 1, left->left
// 1, left->right 2), the left child is first turned left, so the single right turn that follows
// balances it; otherwise only the height is refreshed.
void Rebalance(AvlNode** link) {
    AvlNode* n = *link;
    uint32_t l = Height(n->left), r = Height(n->right);
    if (l >= r + 2) {
        if (Height(n->left->left) < Height(n->left->right)) RotateLeft(&n->left);
        RotateRight(link);
    } else if (r >= l + 2) {
        if (Height(n->right->right) < Height(n->right->left)) RotateRight(&n->right);
        RotateLeft(link);
    } else {
        UpdateHeight(n);
    }
}

// Detaches the node with the greatest value, rebalancing on the way back.
AvlNode* DetachGreatest(AvlNode** link) {
    // Needs a non-empty subtree; the node returned is unlinked, its left subtree taking its place,
    // and is not freed.
    AvlNode* n = *link;
    if (!n->right) {
        *link = n->left;
        return n;
    }
    AvlNode* found = DetachGreatest(&n->right);
    Rebalance(link);
    return found;
}

AvlNode* DetachLeast(AvlNode** link) {
    AvlNode* n = *link;
    if (!n->left) {
        *link = n->right;
        return n;
    }
    AvlNode* found = DetachLeast(&n->left);
    Rebalance(link);
    return found;
}

void FreeAll(AvlNode* n) {
    while (n) {
        FreeAll(n->left);
        AvlNode* right = n->right;
        AvlNodeDelete(n);
        n = right;
    }
}

// reverse swaps the children; with preOrder a forward walk visits the node before its children and
// a reversed one after both, which gives the forward pre-order backwards. The first visitor that
// answers 0 stops the whole walk.
int WalkNode(const AvlNode* n, AvlVisitor& visitor, int reverse, int preOrder) {
    if (!n) return 1;
    const AvlNode* first = reverse ? n->right : n->left;
    const AvlNode* second = reverse ? n->left : n->right;
    if (preOrder && !reverse && !visitor.Visit(n->value)) return 0;
    if (!WalkNode(first, visitor, reverse, preOrder)) return 0;
    if (!preOrder && !visitor.Visit(n->value)) return 0;
    if (!WalkNode(second, visitor, reverse, preOrder)) return 0;
    if (preOrder && reverse && !visitor.Visit(n->value)) return 0;
    return 1;
}

}  // namespace

AvlNode* AvlNodeCreate(intptr_t value) {
    AvlNode* node = static_cast<AvlNode*>(QHeapAlloc(sizeof(AvlNode), QHEAP_ZERO));
    if (node) {
        node->value = value;
        // Height 1 marks a leaf; the child links are not set here and rely on the QHEAP_ZERO
        // request.
        node->height = 1;
    }
    return node;
}

void AvlNodeDelete(AvlNode* node) {
    QHeapFree(node);
}

AvlTree::~AvlTree() {
    FreeAll(root_);
}

bool AvlTree::RemoveAt(AvlNode** link, intptr_t key, intptr_t* value) {
    AvlNode* n = *link;
    if (!n) return false;
    int32_t order = Compare(n->value, key);
    bool found;
    if (order > 0) {
        found = RemoveAt(&n->left, key, value);
    } else if (order < 0) {
        found = RemoveAt(&n->right, key, value);
    } else {
        *value = n->value;
        // A node with at most one child is spliced out; the level above does the rebalancing.
        if (!n->left || !n->right) {
            *link = n->left ? n->left : n->right;
            AvlNodeDelete(n);
            return true;
        }
        uint32_t l = Height(n->left), r = Height(n->right);
        bool fromLeft;
        if (l != r) {
            fromLeft = l > r;
        } else {
            // tieSide_ starts at 0, so the first tie takes from the left, the next from the right,
            // and so on.
            tieSide_ = !tieSide_;
            fromLeft = tieSide_ == 1;
        }
        AvlNode* replacement = fromLeft ? DetachGreatest(&n->left) : DetachLeast(&n->right);
        n->value = replacement->value;
        AvlNodeDelete(replacement);
        found = true;
    }
    // A separate flag, not the value, says whether the ancestors need rebalancing.
    if (found) Rebalance(link);
    return found;
}

bool AvlTree::Remove(intptr_t key, intptr_t* value) {
    intptr_t v = 0;
    bool found = RemoveAt(&root_, key, &v);
    if (value) *value = v;
    return found;
}

intptr_t AvlTree::Remove(intptr_t key) {
    intptr_t v = 0;
    Remove(key, &v);
    return v;
}

int AvlTree::InsertAt(AvlNode** link, AvlNode* node) {
    AvlNode* n = *link;
    if (!n) {
        *link = node;
        return 1;
    }
    int32_t order = Compare(n->value, node->value);
    // A duplicate answers 0 without touching the tree, so no level rebalances and Insert frees the
    // unused node.
    if (order == 0) return 0;
    if (!InsertAt(order > 0 ? &n->left : &n->right, node)) return 0;
    Rebalance(link);
    return 1;
}

int AvlTree::Insert(intptr_t value) {
    AvlNode* node = AvlNodeCreate(value);
    if (!node) return 0;
    if (!InsertAt(&root_, node)) {
        AvlNodeDelete(node);
        return 0;
    }
    return 1;
}

int AvlTree::Walk(AvlVisitor& visitor, int reverse, int preOrder) const {
    return WalkNode(root_, visitor, reverse, preOrder);
}
