/*
 * Keeps the entries as heap nodes linked both ways, with head_, tail_ and count_ updated together
 * by each insert and removal. A POSITION is the node's own address, so following it costs nothing,
 * and it stays usable until that entry is removed. Only AddTail fills an empty list. AddHead,
 * InsertBefore and InsertAfter hand an empty list or a null position on to AddHead or AddTail.
 */
#include "platform/mfc/mfcplist.h"

#include <new>

struct MfcListPosition {
    MfcListPosition* next;
    MfcListPosition* prev;
    void* value;
};

CPtrList::~CPtrList() {
    RemoveAll();
}

void*& CPtrList::GetHead() {
    return head_->value;
}

void* CPtrList::GetHead() const {
    return head_->value;
}

void*& CPtrList::GetTail() {
    return tail_->value;
}

void* CPtrList::GetTail() const {
    return tail_->value;
}

POSITION CPtrList::AddHead(void* value) {
    // On an empty list AddTail is used, since it alone sets both ends to the one new node.
    if (!head_) return AddTail(value);
    return InsertBefore(head_, value);
}

POSITION CPtrList::AddTail(void* value) {
    if (tail_) return InsertAfter(tail_, value);
    // A failed allocation returns before head_, tail_ or count_ change, so the list is untouched.
    auto* node = new (std::nothrow) MfcListPosition{nullptr, nullptr, value};
    if (!node) return nullptr;
    head_ = tail_ = node;
    count_ = 1;
    return node;
}

void* CPtrList::RemoveHead() {
    void* value = head_->value;
    RemoveAt(head_);
    return value;
}

void* CPtrList::RemoveTail() {
    void* value = tail_->value;
    RemoveAt(tail_);
    return value;
}

void CPtrList::RemoveAll() {
    for (MfcListPosition* n = head_; n;) {
        // The next link is read before the node is deleted, because it cannot be read afterwards.
        MfcListPosition* next = n->next;
        delete n;
        n = next;
    }
    head_ = tail_ = nullptr;
    count_ = 0;
}

POSITION CPtrList::GetHeadPosition() const {
    return head_;
}

POSITION CPtrList::GetTailPosition() const {
    return tail_;
}

void*& CPtrList::GetNext(POSITION& pos) {
    MfcListPosition* n = pos;
    pos = n->next;
    return n->value;
}

void* CPtrList::GetNext(POSITION& pos) const {
    MfcListPosition* n = pos;
    pos = n->next;
    return n->value;
}

void*& CPtrList::GetPrev(POSITION& pos) {
    MfcListPosition* n = pos;
    pos = n->prev;
    return n->value;
}

void* CPtrList::GetPrev(POSITION& pos) const {
    MfcListPosition* n = pos;
    pos = n->prev;
    return n->value;
}

void*& CPtrList::GetAt(POSITION pos) {
    return pos->value;
}

void* CPtrList::GetAt(POSITION pos) const {
    return pos->value;
}

void CPtrList::SetAt(POSITION pos, void* value) {
    pos->value = value;
}

void CPtrList::RemoveAt(POSITION pos) {
    // Each neighbour's link is re-pointed past the node, or the list end when there is no
    // neighbour; removing the only node sets both head_ and tail_ to null.
    MfcListPosition* n = pos;
    (n->prev ? n->prev->next : head_) = n->next;
    (n->next ? n->next->prev : tail_) = n->prev;
    delete n;
    --count_;
}

POSITION CPtrList::InsertBefore(POSITION pos, void* value) {
    if (!pos) return AddHead(value);
    // The node is born linked to pos and to pos's old previous node, so only the two links that
    // point at it need changing afterwards.
    auto* node = new (std::nothrow) MfcListPosition{pos, pos->prev, value};
    if (!node) return nullptr;
    (pos->prev ? pos->prev->next : head_) = node;
    pos->prev = node;
    ++count_;
    return node;
}

POSITION CPtrList::InsertAfter(POSITION pos, void* value) {
    if (!pos) return AddTail(value);
    auto* node = new (std::nothrow) MfcListPosition{pos->next, pos, value};
    if (!node) return nullptr;
    (pos->next ? pos->next->prev : tail_) = node;
    pos->next = node;
    ++count_;
    return node;
}

POSITION CPtrList::Find(void* value, POSITION startAfter) const {
    // Starting after startAfter lets a caller pass the last result back in to reach the next entry
    // holding the same value.
    for (MfcListPosition* n = startAfter ? startAfter->next : head_; n; n = n->next)
        if (n->value == value) return n;
    return nullptr;
}

POSITION CPtrList::FindIndex(int index) const {
    if (index < 0 || index >= count_) return nullptr;
    // The index is checked against count_ first, so the walk never runs off the end; index 2 in a
    // list of three steps twice and lands on the tail.
    MfcListPosition* n = head_;
    while (index-- > 0) n = n->next;
    return n;
}
