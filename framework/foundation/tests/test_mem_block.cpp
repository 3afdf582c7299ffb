// CMemBlock and its scanner and navigator cursors.
#include "foundation/CMemBlock.h"
#include "store_env.h"

#include <cstring>

namespace {
::testing::Environment* const gPools = ::testing::AddGlobalTestEnvironment(new PoolsEnvironment);

// Tests each of the Size() bytes against v. A size-0 block passes trivially.
bool AllBytes(const CMemBlock& b, unsigned char v) {
    for (unsigned long k = 0; k < b.Size(); ++k)
        if (static_cast<unsigned char>(b.Get()[k]) != v) return false;
    return true;
}
}  // namespace

TEST(MemBlock, ZeroSizeHoldsTheMarkerAndResizesWithZeros) {
    // A size-0 block holds the pool's shared zero marker rather than null, and still counts as
    // valid.
    CMemBlock b(0, CMemPool::Data());
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(b.Get(), CMemPool::ZeroMarker());
    ASSERT_TRUE(b.Resize(16, 1));
    EXPECT_EQ(b.Size(), 16u);
    EXPECT_TRUE(AllBytes(b, 0));
}

TEST(MemBlock, ResizeSameSizeClearsOnlyWithoutKeep) {
    CMemBlock b(8, CMemPool::Data());
    b.Set(0x33);
    // At the same size, keep 1 leaves the bytes alone, while keep 0 below clears them.
    ASSERT_TRUE(b.Resize(8, 1));
    EXPECT_TRUE(AllBytes(b, 0x33));
    ASSERT_TRUE(b.Resize(8, 0));
    EXPECT_TRUE(AllBytes(b, 0));
    // Growing keeps the bytes and zero-fills the rest; shrinking keeps the head.
    std::memcpy(b.Get(), "abcdefgh", 8);
    ASSERT_TRUE(b.Resize(12, 1));
    EXPECT_EQ(std::memcmp(b.Get(), "abcdefgh\0\0\0\0", 12), 0);
    ASSERT_TRUE(b.Resize(3, 1));
    EXPECT_EQ(std::memcmp(b.Get(), "abc", 3), 0);
}

TEST(MemBlock, FailedAllocationAndResizeLeaveTheBlockAsItWas) {
    // The pool holds only 64 bytes, so the 100-byte request fails and leaves a null, invalid
    // block.
    CMemPool small(64);
    CMemBlock none(100, &small);
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.Get(), nullptr);
    CMemBlock b(16, &small);
    ASSERT_TRUE(b.IsValid());
    b.Set(7);
    // A failed resize returns false and leaves the size and bytes as they were.
    EXPECT_FALSE(b.Resize(4000, 1));
    EXPECT_EQ(b.Size(), 16u);
    EXPECT_TRUE(AllBytes(b, 7));
    // With a third argument of 1, nothing is allocated and no pool is kept.
    CMemBlock unallocated(50, CMemPool::Data(), 1);
    EXPECT_FALSE(unallocated.IsValid());
    EXPECT_EQ(unallocated.Pool(), nullptr);
}

TEST(MemBlock, CopyCompareSwapAndMakeSame) {
    CMemBlock a(4, CMemPool::Data()), b(6, CMemPool::Data());
    std::memcpy(a.Get(), "abcd", 4);
    std::memcpy(b.Get(), "abzzzz", 6);
    // Index 2 decides the order, since 'c' sorts before 'z'.
    EXPECT_EQ(a.Compare(b), -1);
    EXPECT_EQ(b.Compare(a), 1);
    EXPECT_EQ(a.Copy(b), 4u) << "only the own size is copied";
    EXPECT_EQ(std::memcmp(a.Get(), "abzz", 4), 0);
    // Compare returns 0 although the sizes are 4 and 6, so only the shared leading bytes are
    // compared.
    EXPECT_EQ(a.Compare(b), 0);

    char* da = a.Get();
    char* db = b.Get();
    // A navigator is registered on a so the check after the swap can show that it stays with a.
    a.RegisterNavigator();
    // Swap exchanges data pointers and sizes without copying any bytes.
    ASSERT_TRUE(a.Swap(b));
    EXPECT_EQ(a.Get(), db);
    EXPECT_EQ(a.Size(), 6u);
    EXPECT_EQ(b.Get(), da);
    EXPECT_EQ(a.Navigators(), 1u) << "cursor counts stay with their objects";

    CMemBlock c(2, CMemPool::Data());
    // MakeSame resizes c from 2 to a's 6 bytes and then copies them.
    ASSERT_TRUE(c.MakeSame(a));
    EXPECT_EQ(c.Size(), 6u);
    EXPECT_EQ(c.Compare(a), 0);
    EXPECT_EQ(std::memcmp(c.Get(), "abzzzz", 6), 0);
}

TEST(MemBlock, CopiesAreDeepAndAssignmentReleasesTheOldBytes) {
    CMemPool pool(100000);
    const unsigned long before = CBaseObject::ObjectCount();
    {
        CMemBlock a(10, &pool);
        std::memcpy(a.Get(), "0123456789", 10);
        CMemBlock b(a);
        EXPECT_NE(b.Get(), a.Get());
        EXPECT_EQ(b.Compare(a), 0);
        const unsigned long usedTwo = pool.Used();
        CMemBlock c(500, &pool);
        c = a;
        EXPECT_EQ(c.Size(), 10u);
        // Assignment gave c's 500 bytes back before copying a's 10, so pool usage grew by far less
        // than 500.
        EXPECT_LT(pool.Used(), usedTwo + 500) << "the 500 bytes went back to the pool";
        c = c;  // self-assignment keeps the bytes
        EXPECT_EQ(std::memcmp(c.Get(), "0123456789", 10), 0);
        CMemBlock empty(0, nullptr, 1);
        CMemBlock copyOfEmpty(empty);
        // Copying a block that never allocated gives another invalid block.
        EXPECT_FALSE(copyOfEmpty.IsValid());
    }
    EXPECT_EQ(pool.Used(), 0u) << "every copy gave its bytes back";
    // Every block made inside the braces was destroyed at the closing brace, so the pool usage and
    // object count are back where they started.
    EXPECT_EQ(CBaseObject::ObjectCount(), before);
}

TEST(MemBlock, DetachAndAttachHandOverTheBytes) {
    CMemBlock a(32, CMemPool::Data());
    a.Set(9);
    char* d = nullptr;
    unsigned long n = 0;
    CMemPool* p = nullptr;
    // Detach hands out the pointer, size and pool and leaves a empty, so a no longer frees those
    // bytes.
    a.Detach(d, n, p);
    EXPECT_FALSE(a.IsValid());
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(n, 32u);
    EXPECT_EQ(p, CMemPool::Data());
    CMemBlock b(0, nullptr, 1);
    // b starts with nothing allocated, so Attach can take the bytes over, and b now owns them.
    b.Attach(d, n, p);
    EXPECT_TRUE(b.IsValid());
    EXPECT_TRUE(AllBytes(b, 9));
}

TEST(Navigator, EdgeRulesOfTheThreeForms) {
    // 160 bytes in 4-byte units, 10 units per row. A last argument of 0 makes each row 40 bytes,
    // so the block holds 4 rows.
    CMemBlock b(40 * 4, CMemPool::Data());
    CiRect w(0, 0, 4, 10);
    CMemBlock::CNavigator n(&b, 4, 10, &w, 0);
    ASSERT_TRUE(n.IsValid());
    EXPECT_EQ(n.TotalX(), 10u);
    EXPECT_EQ(n.LimitY(), 3u);

    // At the edges, the plain form wraps, the form ending in _ clamps, and the form ending in _f
    // does no check.
    n.GoRelX(-1);
    EXPECT_EQ(n.PosX(), 9u) << "plain form wraps";
    n.Home();
    n.GoRelX_(-1);
    EXPECT_EQ(n.PosX(), 0u) << "clamping form stays";
    n.GoRelX_f(-1);
    // 0 − 1 stored in a 32-bit unsigned position.
    EXPECT_EQ(n.PosX(), 4294967295u) << "unchecked form";
    n.GoAbsX(100);
    // GoAbsX clamps 100 to the last column instead of wrapping it.
    EXPECT_EQ(n.PosX(), 9u);
    // In every step here, a move that hit an edge, whether wrapping or clamping, returns 0, and
    // any other move returns 1. Right from column 9 wraps to 0.
    EXPECT_EQ(n.Right(), 0);
    EXPECT_EQ(n.PosX(), 0u);
    // End goes to the last column and last row, (9, 3). From there Down_ stays, Down wraps to row
    // 0, and Up from row 0 wraps back to 3.
    n.End();
    EXPECT_EQ(n.Right_(), 0);
    EXPECT_EQ(n.PosX(), 9u);
    EXPECT_EQ(n.Down_(), 0);
    EXPECT_EQ(n.Down(), 0);
    EXPECT_EQ(n.PosY(), 0u);
    EXPECT_EQ(n.Up(), 0);
    EXPECT_EQ(n.PosY(), 3u);
    EXPECT_EQ(n.Left(), 1);

    struct Case { long v; unsigned long wrap, clamp; } cases[] = {
        {0, 0, 0}, {9, 9, 9}, {10, 0, 9}, {23, 3, 9}, {-1, 9, 0}, {-10, 0, 0}, {-11, 9, 0}, {-20, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        // MapX wraps modulo 10 into 0..9, negatives included, so −11 maps to 9. MapX_ clamps into
        // 0..9.
        EXPECT_EQ(n.MapX(c.v), c.wrap);
        EXPECT_EQ(n.MapX_(c.v), c.clamp);
    }
}

TEST(Navigator, AddressesWindowsAndRowBytes) {
    CMemBlock b(48 * 3, CMemPool::Data());
    CMemBlock::CNavigator whole(&b, 4, 10, nullptr, 48);
    // With 48-byte rows, 144 / 48 gives 3 rows.
    EXPECT_EQ(whole.TotalY(), 3u);
    EXPECT_EQ(whole.TotalBytes(), 144u);
    CiRect w(1, 2, 3, 5);
    CMemBlock::CNavigator n(&b, 4, 10, &w, 48);
    // The window starts at row 1, column 2, so its origin lies one 48-byte row plus two 4-byte
    // units into the block. It is 3 columns wide.
    EXPECT_EQ(n.B_(), b.Get() + 2 * 4 + 1 * 48);
    EXPECT_EQ(n.TotalX(), 3u);
    // The window is 2 rows tall, and each row counts all 10 units: 2 × 10 = 20.
    EXPECT_EQ(n.TotalUnits(), 20u) << "whole rows of the block, not the window width";
    n.GoAbsX(1);
    n.GoAbsY(1);
    EXPECT_EQ(n.At(), n.B_() + 48 + 4);
    // 1 + 2 = 3 lies past the 3-column window and wraps to 0.
    EXPECT_EQ(n.AtRel(2, 0), n.B_() + 48 + 0) << "x wraps to 0";
    // (1 + 5, 1 + 5) clamps to the last column 2 and the last row 1, which is 8 + 48 bytes.
    EXPECT_EQ(n.AtRel_(5, 5), n.B_() + 48 + 8);
    EXPECT_EQ(n.AtRel_f(-1, -1), n.B_()) << "unchecked from (1, 1) by (-1, -1)";
    char other[400];
    // Given a buffer and a row pitch, At addresses them instead of the block: other + 1·100 + 1·4.
    EXPECT_EQ(n.At(other, 100), other + 100 + 4);

    CMemBlock::CNavigator defaultRows(&b, 4, 10, nullptr, 0);
    // A row pitch of 0 falls back to unit size times width, 4 × 10 = 40.
    EXPECT_EQ(defaultRows.BytesPerRow(), 40u);
    EXPECT_EQ(defaultRows.TotalY(), 3u) << "144 / 40 drops the partial last row";
}

TEST(Navigator, CopiesRegisterAndEmptyCursorsDoNot) {
    CMemBlock b(64, CMemPool::Data());
    {
        CMemBlock::CNavigator n(&b, 4, 4, nullptr, 0);
        EXPECT_EQ(b.Navigators(), 1u);
        {
            // Copy construction and assignment register on the block, self-assignment is not
            // counted twice, and destroying a cursor unregisters it.
            CMemBlock::CNavigator copy(n);
            EXPECT_EQ(b.Navigators(), 2u);
            CMemBlock::CNavigator assigned;
            assigned = n;
            EXPECT_EQ(b.Navigators(), 3u);
            assigned = assigned;
            EXPECT_EQ(b.Navigators(), 3u);
        }
        EXPECT_EQ(b.Navigators(), 1u);
        // A cursor without a block is invalid and registers nowhere.
        CMemBlock::CNavigator empty(nullptr, 4, 4, nullptr, 0);
        EXPECT_FALSE(empty.IsValid());
        CMemBlock::CScanner s(&b, 8, nullptr);
        CMemBlock::CScanner s2(s);
        // Scanners share the same count: n, s and s2 make 3.
        EXPECT_EQ(b.Navigators(), 3u);
    }
    EXPECT_EQ(b.Navigators(), 0u);
}

TEST(Scanner, RangeAndEdges) {
    CMemBlock b(40, CMemPool::Data());
    CiRange r(2, 7);
    CMemBlock::CScanner s(&b, 4, &r);
    ASSERT_TRUE(s.IsValid());
    // Range 2..7 of 4-byte units gives 5 units, a last index of 4, 20 bytes, and a start 8 bytes
    // into the block.
    EXPECT_EQ(s.Total(), 5u);
    EXPECT_EQ(s.Limit(), 4u);
    EXPECT_EQ(s.TotalBytes(), 20u);
    EXPECT_EQ(s.B_(), b.Get() + 8);
    // Left from 0 wraps to 4, and Right from 4 wraps to 0; both return 0 for hitting the edge.
    // Left_ at 0 stays put.
    EXPECT_EQ(s.Left(), 0);
    EXPECT_EQ(s.Pos(), 4u);
    EXPECT_EQ(s.Right(), 0);
    EXPECT_EQ(s.Pos(), 0u);
    EXPECT_EQ(s.Left_(), 0);
    // From 0, −6 wraps modulo 5 to 4.
    s.GoRel(-6);
    EXPECT_EQ(s.Pos(), 4u);
    // From 4, AtRel wraps one step on to 0, while AtRel_ clamps at 4, which is 16 bytes in.
    EXPECT_EQ(s.AtRel(1), s.B_());
    EXPECT_EQ(s.AtRel_(1), s.B_() + 16);
    // GoAbs clamps 50 to the last index instead of wrapping it.
    s.GoAbs(50);
    EXPECT_EQ(s.Pos(), 4u);
    CMemBlock::CScanner whole(&b, 4, nullptr);
    EXPECT_EQ(whole.Total(), 10u);
}
