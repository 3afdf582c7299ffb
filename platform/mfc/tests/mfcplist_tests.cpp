/*
 * Exercises the doubly linked pointer list: tail and head adds, removals at both ends and in the
 * middle, inserts relative to a position or at the ends, in-place replacement, and emptying. After
 * each edit, the head-to-tail and tail-to-head walks must give the same values, and the count,
 * emptiness, head and tail must agree with them. Find and FindIndex are checked for duplicates,
 * for a start position, and for indexes out of range.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/mfc/mfcplist.h"

namespace {

// Stores an integer as a pointer value so that list contents compare as plain numbers.
void* P(intptr_t v) {
    return reinterpret_cast<void*>(v);
}

// The values head to tail and tail to head; both walks must agree.
std::vector<intptr_t> Forward(const CPtrList& list) {
    std::vector<intptr_t> out;
    // GetNext returns the value at `pos` and moves `pos` on toward the tail, leaving it null after
    // the last entry.
    for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(reinterpret_cast<intptr_t>(list.GetNext(pos)));
    return out;
}

std::vector<intptr_t> Backward(const CPtrList& list) {
    std::vector<intptr_t> out;
    // GetPrev moves `pos` toward the head; inserting each value at the front restores head-to-tail
    // order, so the result compares directly with Forward.
    for (POSITION pos = list.GetTailPosition(); pos;) out.insert(out.begin(), reinterpret_cast<intptr_t>(list.GetPrev(pos)));
    return out;
}

TEST(MfcPtrList, EditsKeepBothDirectionsAndTheCountInStep) {
    struct Case {
        const char* what;
        void (*edit)(CPtrList&);
        std::vector<intptr_t> want;
    };
    const Case cases[] = {
        {"tail appends keep their order", [](CPtrList& l) { l.AddTail(P(1)); l.AddTail(P(2)); l.AddTail(P(3)); },
         {1, 2, 3}},
        {"head adds come first", [](CPtrList& l) { l.AddHead(P(1)); l.AddHead(P(2)); l.AddTail(P(3)); }, {2, 1, 3}},
        {"removing the head, the tail and a middle entry",
         [](CPtrList& l) {
             for (int i = 1; i <= 5; ++i) l.AddTail(P(i));
             EXPECT_EQ(l.RemoveHead(), P(1));
             EXPECT_EQ(l.RemoveTail(), P(5));
             // From 1 to 5, removing the head (1), the tail (5) and 3 leaves 2 and 4.
             l.RemoveAt(l.Find(P(3)));
         },
         {2, 4}},
        {"inserts on both sides of an entry and at the ends",
         [](CPtrList& l) {
             POSITION mid = l.AddTail(P(5));
             l.InsertBefore(mid, P(4));
             l.InsertAfter(mid, P(6));
             l.InsertBefore(l.GetHeadPosition(), P(3));
             l.InsertAfter(l.GetTailPosition(), P(7));
             // A null position inserts at the head for InsertBefore and at the tail for
             // InsertAfter, which is why 2 comes first and 8 last.
             l.InsertBefore(nullptr, P(2));
             l.InsertAfter(nullptr, P(8));
         },
         {2, 3, 4, 5, 6, 7, 8}},
        {"the last entry removed leaves an empty list that grows again",
         [](CPtrList& l) {
             l.AddTail(P(9));
             // Removing the only entry must leave both end positions null before the list grows
             // again.
             l.RemoveAt(l.GetHeadPosition());
             EXPECT_EQ(l.GetHeadPosition(), nullptr);
             EXPECT_EQ(l.GetTailPosition(), nullptr);
             l.AddHead(P(10));
         },
         {10}},
        {"set replaces a value in place",
         [](CPtrList& l) {
             l.AddTail(P(1));
             l.AddTail(P(2));
             // FindIndex(1) is the second entry; GetHead returns a reference, so assigning to it
             // replaces the first value.
             l.SetAt(l.FindIndex(1), P(20));
             l.GetHead() = P(10);
         },
         {10, 20}},
        {"remove all empties the list", [](CPtrList& l) { l.AddTail(P(1)); l.AddTail(P(2)); l.RemoveAll(); }, {}},
    };
    for (const Case& c : cases) {
        CPtrList list;
        c.edit(list);
        EXPECT_EQ(Forward(list), c.want) << c.what;
        EXPECT_EQ(Backward(list), c.want) << c.what;
        EXPECT_EQ(list.GetCount(), static_cast<int>(c.want.size())) << c.what;
        EXPECT_EQ(list.IsEmpty(), c.want.empty()) << c.what;
        if (!c.want.empty()) {
            EXPECT_EQ(list.GetHead(), P(c.want.front())) << c.what;
            EXPECT_EQ(list.GetTail(), P(c.want.back())) << c.what;
        }
    }
}

TEST(MfcPtrList, FindAndFindIndex) {
    CPtrList list;
    POSITION first = list.AddTail(P(7));
    list.AddTail(P(8));
    POSITION third = list.AddTail(P(7));
    // Find with a start position searches only after that position: from `first` it finds `third`,
    // and from `third` it finds nothing.
    EXPECT_EQ(list.Find(P(7)), first);
    EXPECT_EQ(list.Find(P(7), first), third);
    EXPECT_EQ(list.Find(P(7), third), nullptr);
    EXPECT_EQ(list.Find(P(99)), nullptr);
    EXPECT_EQ(list.FindIndex(0), first);
    EXPECT_EQ(list.FindIndex(2), third);
    // An index past the last entry, or a negative one, gives a null position.
    EXPECT_EQ(list.FindIndex(3), nullptr);
    EXPECT_EQ(list.FindIndex(-1), nullptr);
    EXPECT_EQ(list.GetAt(list.FindIndex(1)), P(8));
}

}  // namespace
