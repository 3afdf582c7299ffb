// CDynTable, CDynArray and the call-functions.
#include "foundation/CCmFunction.h"
#include "store_env.h"

#include <cstring>
#include <vector>

namespace {

// Forty bytes, matching the entry size every table in these tests is built with, so one Row is
// exactly one entry.
struct Row { char bytes[40]; };

// Fills every byte with c, so a row can be identified from any byte; the tests read bytes 0, 1, 5
// and 39.
Row MakeRow(char c) {
    Row r;
    std::memset(r.bytes, c, sizeof(r.bytes));
    return r;
}

// A search procedure taking (row, key) that compares only the first bytes and answers 0 on a
// match, so a one-character string such as "b" can serve as the key for a 40-byte row.
long FirstByteMinus(const char* row, const char* key) { return static_cast<long>(row[0]) - static_cast<long>(key[0]); }

int gCalls = 0;
// Never answers 0, so it never reports a match; gCalls shows whether Search called it at all.
long CountingProc(const char*, const char*) {
    ++gCalls;
    return 1;
}

struct ArrayProbe : CDynArray {
    // Reaches DefaultSortP through a derived class; the test expects Default(5, 7) to be 5 - 7 =
    // -2.
    static long Default(long a, long b) { return DefaultSortP(&a, &b); }
};

}  // namespace

TEST(DynTable, GrowthFollowsTheExpansion) {
    // With 8 allocated and 7 used, adding 3 needs 10: expansion 8 grows to 8 + 8 = 16, while
    // expansion 1 grows only to the 10 needed. Expansion 0 refuses to grow a full table of 16 but
    // still fills its last free slot.
    struct Case { unsigned long initial, used, expansion, add, allocatedAfter; unsigned char ok; } cases[] = {
        {8, 7, 8, 3, 16, 1},  // grows by the expansion
        {8, 7, 1, 3, 10, 1},  // grows by what is needed
        {16, 16, 0, 1, 16, 0},  // expansion 0 never grows
        {16, 15, 0, 1, 16, 1},
        {0, 0, 4, 1, 4, 1},   // initial 0 grows on the first append
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expansion);
        CDynTable t(40, c.expansion, c.initial, nullptr);
        ASSERT_TRUE(t.IsValid());
        // Skipped when used is 0, so the last case starts empty and checks that initial 0
        // allocates on the first append.
        if (c.used) {
            ASSERT_TRUE(t.Grow(nullptr, c.used));
        }
        EXPECT_EQ(t.Grow(nullptr, c.add), c.ok);
        EXPECT_EQ(t.Allocated(), c.allocatedAfter);
        // A refused Grow must leave Used unchanged.
        EXPECT_EQ(t.Used(), c.ok ? c.used + c.add : c.used);
    }
}

TEST(DynTable, GrowInsertAndRemoveMoveRows) {
    CDynTable t(40, 4, 0, nullptr);
    Row a = MakeRow('a'), b = MakeRow('b'), x = MakeRow('x');
    ASSERT_TRUE(t.Grow(a.bytes, 3));
    ASSERT_TRUE(t.Grow(b.bytes, 2));
    ASSERT_EQ(t.Used(), 5u);
    // Two copies of x go in at index 1, pushing the rest of "aaabb" right to give "axxaabb".
    ASSERT_TRUE(t.Insert(1, x.bytes, 2));
    std::string order;
    for (unsigned long k = 0; k < t.Used(); ++k) order += t.GetEntry(k)[0];
    EXPECT_EQ(order, "axxaabb");
    // Index 7 equals Used, so Insert appends instead of failing.
    ASSERT_TRUE(t.Insert(7, b.bytes, 1)) << "insert at used appends";
    EXPECT_EQ(t.GetEntry(7)[0], 'b');
    // A count running past the end removes everything from index 2 on, leaving "ax"; removing at
    // index 2 afterwards fails because 2 now equals Used.
    EXPECT_TRUE(t.Remove(2, 100));
    EXPECT_EQ(t.Used(), 2u);
    EXPECT_EQ(t.GetEntry(1)[0], 'x');
    EXPECT_FALSE(t.Remove(2, 1));
    // The room stays after RemoveAll and a bare Grow exposes the old bytes.
    const unsigned long room = t.Allocated();
    EXPECT_TRUE(t.RemoveAll());
    EXPECT_EQ(t.Allocated(), room);
    // Grow with a null source does not fill the new rows, so row 1 still holds the 'x' from the
    // earlier contents.
    ASSERT_TRUE(t.Grow(nullptr, 2));
    EXPECT_EQ(t.GetEntry(1)[0], 'x');
    // Growing with a row of the table itself copies the row, even when the block moves.
    CDynTable self(40, 1, 1, nullptr);
    ASSERT_TRUE(self.Grow(a.bytes, 1));
    // The source is row 0 of self; with expansion 1 the block is reallocated during the copy, and
    // byte 39 of all six rows must still be 'a'.
    ASSERT_TRUE(self.Grow(self.GetEntry(0), 5));
    for (unsigned long k = 0; k < self.Used(); ++k) EXPECT_EQ(self.GetEntry(k)[39], 'a');
}

TEST(DynTable, OptimizeGivesBackTheSpareRoom) {
    CDynTable t(40, 0, 16, nullptr);
    ASSERT_TRUE(t.Grow(nullptr, 3));
    // 16 rows allocated and 3 used leave 13 spare rows × 40 bytes = 520 bytes given back; Size is
    // then 3 × 40 = 120.
    EXPECT_EQ(t.Optimize(), 520u);
    EXPECT_EQ(t.Allocated(), 3u);
    EXPECT_EQ(t.Size(), 120u);
}

TEST(DynTable, SearchSortAndWalk) {
    CDynTable t(40, 8, 0, nullptr);
    unsigned long row = 77;
    gCalls = 0;
    // An empty table answers false without calling the procedure and leaves row untouched at 77.
    EXPECT_FALSE(t.Search("a", row, CountingProc));
    EXPECT_EQ(gCalls, 0);
    EXPECT_EQ(row, 77u);
    for (char c : std::string("dbcab")) {
        Row r = MakeRow(c);
        ASSERT_TRUE(t.Grow(r.bytes, 1));
    }
    // Rows are d, b, c, a, b; changing byte 1 of the second b lets whole-row comparisons tell the
    // two b rows apart.
    t.GetEntry(4)[1] = 'z';  // second 'b' differs in its second byte
    ASSERT_TRUE(t.Search("b", row, FirstByteMinus));
    EXPECT_EQ(row, 1u) << "the first of two matches";
    Row key = MakeRow('c');
    // With no procedure given, the key is a full 40-byte row, and only row 2 equals it.
    ASSERT_TRUE(t.Search(key.bytes, row));
    EXPECT_EQ(row, 2u) << "default procedure compares whole rows";
    EXPECT_EQ(t.Scanning(), 0);

    // The default bytewise order puts the all-'b' row before the 'b','z' row, giving a, b, bz, c,
    // d.
    ASSERT_TRUE(t.Sort(nullptr));
    std::string order;
    CDynTable::CIterator it;
    ASSERT_TRUE(t.BeginScan(it));
    EXPECT_EQ(t.Scanning(), 1);
    // Current reads the row before Next advances, so all five rows are read and the scan stops on
    // index 4; another Next still fails.
    do order += t.Current(it)[0]; while (t.Next(it));
    EXPECT_EQ(t.CurrentIndex(it), 4u);
    EXPECT_FALSE(t.Next(it));
    // Searching backwards from index 4 finds the later b row at index 2; after Previous fails at
    // index 0, SearchForward finds c at 3, and Goto(99) clamps to the last index, 4.
    ASSERT_TRUE(t.SearchBackwards("b", it, FirstByteMinus));
    EXPECT_EQ(it.index, 2u);
    it.index = 0;
    EXPECT_FALSE(t.Previous(it));
    ASSERT_TRUE(t.SearchForward("c", it, FirstByteMinus));
    EXPECT_EQ(it.index, 3u);
    t.Goto(99, it);
    EXPECT_EQ(it.index, 4u);
    t.EndScan(it);
    EXPECT_EQ(t.Scanning(), 0);
    EXPECT_EQ(order, "abbcd");
    EXPECT_EQ(t.GetEntry(1)[1], 'b') << "default sort is bytewise over the whole row";

    CDynTable empty(40, 8, 0, nullptr);
    // A failed BeginScan on an empty table does not leave the table marked as scanning.
    EXPECT_FALSE(empty.BeginScan(it));
    EXPECT_EQ(empty.Scanning(), 0);
}

TEST(DynTable, CopyIsDeep) {
    CDynTable t(40, 8, 0, nullptr);
    Row r = MakeRow('q');
    ASSERT_TRUE(t.Grow(r.bytes, 2));
    // The copy owns its own block yet holds the same rows; assigning to d replaces its entry size
    // of 4 with 40 along with the rows.
    CDynTable c(t);
    EXPECT_EQ(c.Used(), 2u);
    EXPECT_NE(c.Get(), t.Get());
    EXPECT_EQ(c.GetEntry(1)[5], 'q');
    CDynTable d(4, 1, 0, nullptr);
    d = t;
    EXPECT_EQ(d.EntrySize(), 40u);
    // Rows 0 and 1 are both all 'q', so they compare equal.
    EXPECT_EQ(d.CompareEntries(0ul, 1ul), 0);
}

TEST(DynArray, ValuesSearchSortAndDefaultOrder) {
    CDynArray a(2, 0, nullptr);
    ASSERT_TRUE(a.Grow(5, 3));
    // Three 5s, then 9 at index 1 gives 5 9 5 5; index 10 is past Used, so -4 lands at the end: 5
    // 9 5 5 -4.
    ASSERT_TRUE(a.Insert(1, 9, 1));
    ASSERT_TRUE(a.Insert(10, -4, 1));
    std::vector<long> got;
    CDynArray::CIterator it;
    ASSERT_TRUE(a.BeginScan(it));
    do got.push_back(a.Current(it)); while (a.Next(it));
    a.EndScan(it);
    EXPECT_EQ(got, (std::vector<long>{5, 9, 5, 5, -4}));
    unsigned long row = 0;
    // Search answers the first match, index 0.
    ASSERT_TRUE(a.Search(5, row));
    EXPECT_EQ(row, 0u);
    EXPECT_FALSE(a.Search(6, row));
    // An ascending sort gives -4 5 5 5 9.
    ASSERT_TRUE(a.Sort());
    EXPECT_EQ(a[0], -4);
    EXPECT_EQ(a[4], 9);
    EXPECT_EQ(ArrayProbe::Default(5, 7), -2);
    // GrowAll fills the spare room up to Allocated; Remove(0, 2) then drops -4 and one 5, leaving
    // a 5 first.
    ASSERT_TRUE(a.GrowAll(1));
    EXPECT_EQ(a.Used(), a.Allocated());
    EXPECT_TRUE(a.Remove(0, 2));
    EXPECT_EQ(a[0], 5);
}

namespace {

struct Log { std::vector<int> calls; };
Log gLog;

// Logs its identity, bumps its entry's own data, and answers 0 for identity 0 and identity +
// message otherwise; a nonzero answer ends the broadcast.
long Answer(std::intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data) {
    gLog.calls.push_back(static_cast<int>(identity));
    data->v[0] += 1;  // the receiver's own storage survives between broadcasts
    return identity == 0 ? 0 : static_cast<long>(identity) + parms->message;
}

CCmFunction* gGrowing = nullptr;
// When entry 1 is called it adds 20 entries of identity 3 and one of identity 0 to gGrowing
// mid-broadcast; that table was built with expansion 1, so it is reallocated many times while
// being walked.
long AddsAnother(std::intptr_t identity, const CCFEntryParms*, CCFEntryData*) {
    gLog.calls.push_back(static_cast<int>(identity));
    if (identity == 1) {
        CCFEntry e(3, Answer);
        for (int k = 0; k < 20; ++k) gGrowing->AddMember(&e);  // forces the table to move
        CCFEntry last(0, Answer);
        gGrowing->AddMember(&last);
    }
    return 0;
}

}  // namespace

TEST(CallFunction, BroadcastStopsAtTheFirstNonZeroAnswer) {
    CCmFunction cf(8, 0, nullptr);
    CCFEntryParms msg(0, 0, 0, 0);
    gLog.calls.clear();
    // With no members Execute answers 0 and calls nothing.
    EXPECT_EQ(cf.Execute(&msg), 0);
    EXPECT_TRUE(gLog.calls.empty());

    CCFEntry e0(0, Answer), e5(5, Answer), e7(7, Answer);
    ASSERT_TRUE(cf.AddMember(&e0));
    ASSERT_TRUE(cf.AddMember(&e5));
    ASSERT_TRUE(cf.AddMember(&e7));
    // e0 answers 0 so the broadcast goes on; e5 answers 5 + 0 = 5 and stops it before e7.
    EXPECT_EQ(cf.Execute(&msg), 5);
    EXPECT_EQ(gLog.calls, (std::vector<int>{0, 5}));
    gLog.calls.clear();
    // The backwards broadcast starts from the last member, and e7 answers 7 at once.
    EXPECT_EQ(cf.ExecuteBackwards(&msg), 7);
    EXPECT_EQ(gLog.calls, (std::vector<int>{7}));
    EXPECT_EQ(cf.Scanning(), 0);

    // Each entry's data.v[0] counts its calls: e0 and e5 once forward, e7 once backwards; one more
    // forward call takes e0 to 2.
    EXPECT_EQ(cf.GetEntry(0)->data.v[0], 1);
    EXPECT_EQ(cf.GetEntry(1)->data.v[0], 1);
    EXPECT_EQ(cf.GetEntry(2)->data.v[0], 1);
    cf.Execute(&msg);
    EXPECT_EQ(cf.GetEntry(0)->data.v[0], 2);

    CCFEntry exact(*cf.GetEntry(1));
    // A copy equal to entry 1 removes e5, and e7 moves down to index 1; a second removal finds
    // nothing. RemoveAllMembers answers true even on an empty table.
    ASSERT_TRUE(cf.RemoveMember(&exact));
    EXPECT_EQ(cf.Used(), 2u);
    EXPECT_EQ(cf.GetEntry(1)->identity, 7);
    EXPECT_FALSE(cf.RemoveMember(&exact));
    EXPECT_TRUE(cf.RemoveAllMembers());
    EXPECT_TRUE(cf.RemoveAllMembers());

    CCmFunction fixed(0, 1, nullptr);
    EXPECT_TRUE(fixed.AddMember(&e0));
    EXPECT_FALSE(fixed.AddMember(&e5)) << "expansion 0 holds only its initial entries";
}

TEST(CallFunction, ReceiversAddedDuringABroadcastAreReached) {
    CCmFunction cf(1, 0, nullptr);
    gGrowing = &cf;
    CCFEntry first(1, AddsAnother);
    ASSERT_TRUE(cf.AddMember(&first));
    gLog.calls.clear();
    CCFEntryParms msg(0, 100, 0, 0);
    // Entry 1 answers 0 after adding; the broadcast still reaches the first added entry, identity
    // 3, which answers 3 + 100 = 103, so the log is 1 then 3.
    EXPECT_EQ(cf.Execute(&msg), 103);
    EXPECT_EQ(gLog.calls, (std::vector<int>{1, 3}));
    // The copied parameters keep the message 100 given as the second constructor argument.
    CCFEntryParms copy(msg);
    EXPECT_EQ(copy.message, 100);
}
