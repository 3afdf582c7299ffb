// Spooled memory, the spool environment, spool grids and arrays.
#include "foundation/CSpoolGrid.h"
#include "file_fixture.h"
#include "store_env.h"

#include <cstring>

namespace {

// Each test gets a fresh compound file in the temporary folder, created and then opened
// read-write. Both calls must return 0 or the test stops. TearDown deletes the file object before
// the folder goes.
class Spool : public TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        spec_ = Spec("spool.cmf");
        file_ = new CCmFile(spec_);
        ASSERT_EQ(file_->Create(4, 8, "Vexi", "Temp"), 0u);
        ASSERT_EQ(file_->Open(CFile::kReadWrite), 0u);
    }
    void TearDown() override {
        delete file_;
        TempFolder::TearDown();
    }
    FSSpec spec_;
    CCmFile* file_ = nullptr;
};

// Writes seed, seed + 1, … wrapping through char. Filled checks the same pattern, so bytes can be
// verified after a trip through the file.
void Fill(char* p, unsigned long n, char seed) {
    for (unsigned long k = 0; k < n; ++k) p[k] = static_cast<char>(seed + k);
}
bool Filled(const char* p, unsigned long n, char seed) {
    for (unsigned long k = 0; k < n; ++k)
        if (p[k] != static_cast<char>(seed + k)) return false;
    return true;
}

}  // namespace

// A new block is loaded and already owns a used but empty file entry. Release(1) flags the bytes
// as changed, so the first Purge writes all 1000 and returns the memory to the pool. Hold reads
// them back, and after Release(0) the next Purge writes nothing.
TEST_F(Spool, PurgeWritesAndHoldReadsBack) {
    CMemPool pool(100000);
    CSpoolMem m(file_, 1000, 0, &pool);
    ASSERT_TRUE(m.IsValid());
    EXPECT_TRUE(m.IsLoaded());
    EXPECT_FALSE(m.IsHeld());
    const unsigned long entry = m.SpoolFIndex();
    EXPECT_TRUE(file_->EntryIsUsed(entry));
    EXPECT_EQ(file_->EntrySize(entry), 0u) << "the entry stays empty until the first purge";
    ASSERT_TRUE(m.Hold());
    Fill(m.Get(), 1000, 3);
    ASSERT_TRUE(m.Release(1));
    const unsigned long used = pool.Used();
    ASSERT_TRUE(m.Purge());
    EXPECT_FALSE(m.IsLoaded());
    EXPECT_LT(pool.Used(), used) << "the memory went back to its pool";
    EXPECT_EQ(file_->EntrySize(entry), 1000u);
    // Purge on a block that is not loaded returns false.
    EXPECT_FALSE(m.Purge()) << "nothing loaded";
    ASSERT_TRUE(m.Hold());
    EXPECT_TRUE(Filled(m.Get(), 1000, 3));
    EXPECT_EQ(m.CmFResult(), 0u);
    m.Release(0);
    ASSERT_TRUE(m.Purge());
    EXPECT_EQ(file_->EntrySize(entry), 1000u) << "unchanged bytes are not written again";
}

// Holds nest: two Holds need two Releases, and while any hold remains Purge refuses and the block
// stays loaded.
TEST_F(Spool, HoldsCountAndDiscardableBlocksAreLost) {
    CSpoolMem m(file_, 64, 0, nullptr);
    ASSERT_TRUE(m.IsValid());
    EXPECT_EQ(m.Pool(), CMemPool::Data());
    ASSERT_TRUE(m.Hold());
    ASSERT_TRUE(m.Hold());
    m.Release(0);
    EXPECT_TRUE(m.IsHeld());
    EXPECT_FALSE(m.Purge());
    EXPECT_TRUE(m.IsLoaded());
    m.Release(0);
    {
        // A CHolder built with 1 holds until it leaves scope, and SetChanged flags the bytes for
        // that release. Built with 0 it is valid but takes no hold.
        CSpoolMem::CHolder h(m, 1);
        EXPECT_TRUE(h.IsValid());
        EXPECT_TRUE(m.IsHeld());
        h.SetChanged();
        CSpoolMem::CHolder none(m, 0);
        EXPECT_TRUE(none.IsValid());
        EXPECT_FALSE(none.IsHeld());
    }
    EXPECT_FALSE(m.IsHeld());
    // Touch stamps the block from a shared access counter, and NextAccess is always one past the
    // newest stamp.
    const unsigned long before = m.MostRecentAccess();
    m.Touch();
    EXPECT_GT(m.MostRecentAccess(), before);
    EXPECT_EQ(CSpoolMem::NextAccess(), m.MostRecentAccess() + 1);

    // A discardable block's purge drops the bytes without writing them. This happens even though
    // the holder flagged them changed, so there is nothing left for Hold to reload.
    m.SetDiscardable(1);
    ASSERT_TRUE(m.Purge());
    EXPECT_EQ(file_->EntrySize(m.SpoolFIndex()), 0u) << "never written";
    EXPECT_FALSE(m.Hold());
}

// The volume check is skipped for size 0. With 4095 bytes free, even a 1-byte block fails with
// result 39. With 4196 free, 100 bytes fit, but 100 plus a second size of 101 does not.
TEST_F(Spool, ConstructionChecksTheFileAndTheVolume) {
    CSpoolMem empty(file_, 0, 0, nullptr);
    EXPECT_TRUE(empty.IsValid());
    // The fake free-space procedure is installed here and reset to nullptr below, so later tests
    // see the real volume.
    CFile::SetFreeSpaceProc(FakeFreeSpace);
    gFakeFree = 4095;
    CSpoolMem zero(file_, 0, 0, nullptr);
    EXPECT_TRUE(zero.IsValid()) << "a block of size 0 needs no disk check";
    ASSERT_TRUE(zero.Purge());
    EXPECT_EQ(file_->EntrySize(zero.SpoolFIndex()), 0u);
    EXPECT_TRUE(zero.Hold());
    CSpoolMem full(file_, 1, 0, nullptr);
    EXPECT_FALSE(full.IsValid());
    EXPECT_EQ(full.CmFResult(), 39u);
    gFakeFree = 4096 + 100;
    EXPECT_TRUE(CSpoolMem(file_, 100, 0, nullptr).IsValid());
    EXPECT_FALSE(CSpoolMem(file_, 100, 101, nullptr).IsValid()) << "the second size is checked too";
    CFile::SetFreeSpaceProc(nullptr);

    // This file is created but never opened, and a block on it fails with result 0. A block too
    // large for an 8-byte pool also fails with 0.
    CCmFile closed(Spec("closed.cmf"));
    ASSERT_EQ(closed.Create(4, 8, "Vexi", "Temp"), 0u);
    CSpoolMem onClosed(&closed, 10, 0, nullptr);
    EXPECT_FALSE(onClosed.IsValid());
    EXPECT_EQ(onClosed.CmFResult(), 0u);
    CMemPool tiny(8);
    CSpoolMem noMemory(file_, 100, 0, &tiny);
    EXPECT_FALSE(noMemory.IsValid());
    EXPECT_EQ(noMemory.CmFResult(), 0u);
}

TEST_F(Spool, AnEntryOfTheWrongSizeIsNotReadBack) {
    CSpoolMem m(file_, 100, 0, nullptr);
    ASSERT_TRUE(m.Purge());
    // Once the entry is 500 bytes, Hold refuses the 100-byte block with result 10 and leaves it
    // unloaded.
    ASSERT_EQ(file_->AllocateEntry(m.SpoolFIndex(), 500), 0u);  // the entry no longer fits the block
    EXPECT_FALSE(m.Hold());
    EXPECT_EQ(m.CmFResult(), 10u);
    EXPECT_FALSE(m.IsLoaded());
}

// Compare orders a before b. Copy moves only min(8, 4) = 4 bytes and returns the count, while
// MakeSame resizes to the source first. Swap exchanges bytes, sizes, entries and hold counts, so b
// must be released afterwards.
TEST_F(Spool, CopySwapResizeKeepTheLogicalSize) {
    CSpoolMem a(file_, 8, 0, nullptr), b(file_, 4, 0, nullptr);
    ASSERT_TRUE(a.IsValid() && b.IsValid());
    std::memcpy(a.Get(), "abcdefgh", 8);
    std::memcpy(b.Get(), "wxyz", 4);
    EXPECT_EQ(a.Compare(b), -1);
    EXPECT_EQ(b.Copy(a), 4u);
    EXPECT_EQ(std::memcmp(b.Get(), "abcd", 4), 0);
    ASSERT_TRUE(b.MakeSame(a));
    EXPECT_EQ(b.Size(), 8u);
    EXPECT_EQ(b.Compare(a), 0);
    ASSERT_TRUE(a.Resize(3, 1));
    EXPECT_EQ(a.Size(), 3u);
    const unsigned long ea = a.SpoolFIndex(), eb = b.SpoolFIndex();
    ASSERT_TRUE(a.Hold());
    ASSERT_TRUE(a.Swap(b));
    EXPECT_EQ(a.Size(), 8u);
    EXPECT_EQ(a.SpoolFIndex(), eb);
    EXPECT_EQ(b.SpoolFIndex(), ea);
    EXPECT_TRUE(b.IsHeld()) << "the hold count travels with the bytes";
    EXPECT_FALSE(a.IsHeld());
    b.Release(0);
    // a now owns the bytes that came from b (a copy of "abcdefgh"), and they survive a purge and
    // reload.
    ASSERT_TRUE(a.Purge());
    ASSERT_TRUE(a.Hold());
    EXPECT_EQ(std::memcmp(a.Get(), "abcdefgh", 8), 0);
    a.Release(0);
}

// Every write to a clean block's bytes marks it changed: a purge then writes the new bytes (and
// size) to the entry, and the block reloads as it was left, not as it was last written.
TEST_F(Spool, WritesToACleanBlockSurviveAPurge) {
    // Each case names a write, the size that follows it, and the bytes expected at both ends.
    struct Case {
        const char* what;
        void (*write)(CSpoolMem& m, CSpoolMem& other);
        unsigned long size;  // after the write
        char first, last;    // bytes 0 and size - 1 after the write
    };
    // Expected values follow from Fill: m is seeded with 5 and other with 9. Growing keeps 100
    // bytes and zeroes the tail, shrinking keeps byte 39 as 5 + 39, Copy takes other's first 100,
    // and MakeSame takes all 150.
    const Case cases[] = {
        {"grow, keeping", [](CSpoolMem& m, CSpoolMem&) { ASSERT_TRUE(m.Resize(200, 1)); }, 200, 5, 0},
        {"shrink, keeping", [](CSpoolMem& m, CSpoolMem&) { ASSERT_TRUE(m.Resize(40, 1)); }, 40, 5, static_cast<char>(5 + 39)},
        {"same size, cleared", [](CSpoolMem& m, CSpoolMem&) { ASSERT_TRUE(m.Resize(100, 0)); }, 100, 0, 0},
        {"set", [](CSpoolMem& m, CSpoolMem&) { m.Set(0x7F); }, 100, 0x7F, 0x7F},
        {"zero", [](CSpoolMem& m, CSpoolMem&) { m.Zero(); }, 100, 0, 0},
        {"copy", [](CSpoolMem& m, CSpoolMem& o) { ASSERT_EQ(m.Copy(o), 100u); }, 100, 9, static_cast<char>(9 + 99)},
        {"make same", [](CSpoolMem& m, CSpoolMem& o) { ASSERT_TRUE(m.MakeSame(o)); }, 150, 9, static_cast<char>(9 + 149)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSpoolMem m(file_, 100, 0, nullptr), other(file_, 150, 0, nullptr);
        ASSERT_TRUE(m.IsValid() && other.IsValid());
        Fill(m.Get(), 100, 5);
        Fill(other.Get(), 150, 9);
        ASSERT_TRUE(m.Purge());  // written once: the block is clean now
        // Reloading and releasing unchanged leaves the block clean, so only the write under test
        // can make the next purge write.
        ASSERT_TRUE(m.Hold());
        m.Release(0);
        // An ASSERT inside a lambda returns only from the lambda. A failed write shows up in the
        // size and byte checks that follow.
        c.write(m, other);
        EXPECT_EQ(m.Size(), c.size);
        ASSERT_TRUE(m.Purge());
        EXPECT_EQ(file_->EntrySize(m.SpoolFIndex()), c.size);
        ASSERT_TRUE(m.Hold()) << "reloads at its new size";
        EXPECT_EQ(m.Get()[0], c.first);
        EXPECT_EQ(m.Get()[c.size - 1], c.last);
        m.Release(0);
    }
    // A purged block has no bytes to resize: it refuses and keeps its size.
    CSpoolMem gone(file_, 100, 0, nullptr);
    ASSERT_TRUE(gone.Purge());
    EXPECT_FALSE(gone.Resize(0, 0));
    EXPECT_EQ(gone.Size(), 100u);
    EXPECT_TRUE(gone.Hold());
    gone.Release(0);
}

// The destructor frees the entry even after it has been written.
TEST_F(Spool, DestructionFreesTheEntry) {
    unsigned long entry = 0;
    {
        CSpoolMem m(file_, 10, 0, nullptr);
        entry = m.SpoolFIndex();
        ASSERT_TRUE(m.Purge());
    }
    EXPECT_FALSE(file_->EntryIsUsed(entry));
}

using SpoolEnv = TempFolder;

// Without a spec, the environment makes a file with "Tmp" in its name and deletes it when it is
// destroyed. With a spec, the file outlives the environment.
TEST_F(SpoolEnv, TemporaryFilesGoWithTheirEnvironmentAndNamedOnesStay) {
    std::string path;
    {
        CSpoolEnv env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1);
        ASSERT_TRUE(env.IsValid());
        path = env.CmFile()->FileSpec().name;
        EXPECT_TRUE(Exists(path));
        EXPECT_NE(path.find("Tmp"), std::string::npos);
    }
    EXPECT_FALSE(Exists(path));

    const FSSpec spec = Spec("keep.cmf");
    unsigned long entry = 0;
    {
        CSpoolEnv env(nullptr, 32, 4, CSpoolEnv::kAccessTime, &spec, 0);
        ASSERT_TRUE(env.IsValid());
        CSpoolEnv::CSubscriber s(&env, 16, 0, 0);
        ASSERT_TRUE(s.IsValid());
        entry = s.SpoolFIndex();
        // Entry 3 is claimed outside any subscriber, so reopening can show that entries persist.
        // The subscriber's own entry was freed by its destructor.
        ASSERT_TRUE(env.CmFile()->UseEntry(3) == 0);
    }
    EXPECT_TRUE(Exists(Path("keep.cmf")));
    CSpoolEnv again(nullptr, 32, 4, CSpoolEnv::kAccessTime, &spec, 1);
    ASSERT_TRUE(again.IsValid());
    EXPECT_TRUE(again.CmFile()->EntryIsUsed(3)) << "the file was reopened with its entries";
    EXPECT_FALSE(again.CmFile()->EntryIsUsed(entry));

    // A 700-byte file of 'q' is refused: the environment is invalid, subscribers on it are
    // invalid, and the file's bytes are left untouched.
    PutBytes(Path("foreign.cmf"), std::vector<unsigned char>(700, 'q'));
    const FSSpec foreign = Spec("foreign.cmf");
    CSpoolEnv bad(nullptr, 32, 4, CSpoolEnv::kAccessTime, &foreign, 1);
    EXPECT_FALSE(bad.IsValid());
    CSpoolEnv::CSubscriber orphan(&bad, 16, 0, 0);
    EXPECT_FALSE(orphan.IsValid());
    EXPECT_EQ(Bytes(Path("foreign.cmf")), std::vector<unsigned char>(700, 'q'));
}

// After b.Touch() the access order is a, c, d, b. RecoverMem purges unheld loaded blocks oldest
// first until the amount is covered, and lowers the amount to 0 once it is covered, rather than
// below it. An amount of 0 purges nothing.
TEST_F(SpoolEnv, RecoveryPurgesLeastRecentlyUsedFirst) {
    CSpoolEnv env(nullptr, 32, 4, CSpoolEnv::kAccessTime, nullptr, 1);
    ASSERT_TRUE(env.IsValid());
    CSpoolEnv::CSubscriber a(&env, 100), b(&env, 200), c(&env, 300), d(&env, 400);
    ASSERT_TRUE(a.IsValid() && b.IsValid() && c.IsValid() && d.IsValid());
    EXPECT_TRUE(env.IsSECFSubscriber(&b));
    b.Touch();  // b is now the most recent; a, c, d older in that order
    unsigned long amount = 0;
    EXPECT_TRUE(env.RecoverMem(amount));
    EXPECT_TRUE(a.IsLoaded() && b.IsLoaded() && c.IsLoaded() && d.IsLoaded()) << "nothing to recover";

    amount = 50;
    ASSERT_TRUE(env.RecoverMem(amount));
    EXPECT_EQ(amount, 0u);
    EXPECT_FALSE(a.IsLoaded()) << "the least recently used block";
    EXPECT_TRUE(c.IsLoaded());

    // With c held and a purged: recoverable is b + d, used counts b, c and d as loaded, and the
    // logical figure still includes a's 100.
    ASSERT_TRUE(c.Hold());  // held blocks are skipped
    unsigned long n = 0;
    env.RecoverableMem(n);
    EXPECT_EQ(n, 200u + 400u);
    env.UsedMem(n);
    EXPECT_EQ(n, 200u + 300u + 400u);
    env.UsedLogicalMem(n);
    EXPECT_EQ(n, 1000u);

    amount = 450;
    ASSERT_TRUE(env.RecoverMem(amount));
    EXPECT_EQ(amount, 0u);
    EXPECT_FALSE(d.IsLoaded());
    EXPECT_FALSE(b.IsLoaded()) << "d (older) first, then b";
    EXPECT_TRUE(c.IsLoaded());
    c.Release(0);

    // Only c's 300 is left to free, so 9700 of the request stays in the amount.
    amount = 10000;
    ASSERT_TRUE(env.RecoverMem(amount));
    EXPECT_EQ(amount, 10000u - 300u) << "what could not be freed stays with the caller";
}

// In priority order the lowest value is purged first, so 150 is covered by b alone. Unsorted is
// set when a priority actually changes and is cleared by recovery. Setting a to 0 makes it next.
TEST_F(SpoolEnv, PriorityOrderAndRecoverAll) {
    CSpoolEnv env(nullptr, 32, 4, CSpoolEnv::kPriority, nullptr, 1);
    CSpoolEnv::CSubscriber a(&env, 100, 0, 5), b(&env, 200, 0, 1), c(&env, 300, 0, 3);
    EXPECT_TRUE(env.Unsorted());
    unsigned long amount = 150;
    ASSERT_TRUE(env.RecoverMem(amount));
    EXPECT_FALSE(env.Unsorted());
    EXPECT_FALSE(b.IsLoaded()) << "lowest priority value first";
    EXPECT_TRUE(a.IsLoaded() && c.IsLoaded());
    long priority = 0;
    ASSERT_TRUE(env.GetSECFSubscriberPriority(&a, priority));
    EXPECT_EQ(priority, 5);
    ASSERT_TRUE(env.SetSECFSubscriberPriority(&a, 5));
    EXPECT_FALSE(env.Unsorted()) << "the same value changes nothing";
    ASSERT_TRUE(env.SetSECFSubscriberPriority(&a, 0));
    EXPECT_TRUE(env.Unsorted());
    amount = 1;
    ASSERT_TRUE(env.RecoverMem(amount));
    EXPECT_FALSE(a.IsLoaded());
    EXPECT_TRUE(c.IsLoaded());

    // b is reloaded and held, so RecoverAllMem frees only c's 300.
    ASSERT_TRUE(b.Hold());
    unsigned long freed = 0;
    ASSERT_TRUE(env.RecoverAllMem(freed));
    EXPECT_EQ(freed, 300u);
    EXPECT_TRUE(b.Hold()) << "held again";
    b.Release(0);
    b.Release(0);

    // The environment's own receiver answers the same messages through a call-function.
    CCmFunction recovery(4, 0, nullptr);
    // The entry pairs the environment's address with its default receiver. Each message carries a
    // code and the address of the amount. Execute returned nonzero for the recovery message and 0
    // for the query.
    CCFEntry receiver(reinterpret_cast<std::intptr_t>(&env), env.DefaultMRCF());
    ASSERT_TRUE(recovery.AddMember(&receiver));
    unsigned long wanted = 10;
    CCFEntryParms msg(0, CSpoolEnv::kRecover, reinterpret_cast<std::intptr_t>(&wanted), 0);
    EXPECT_NE(recovery.Execute(&msg), 0);
    EXPECT_EQ(wanted, 0u);
    EXPECT_FALSE(b.IsLoaded());
    unsigned long logical = 0;
    CCFEntryParms ask(0, CSpoolEnv::kUsedLogical, reinterpret_cast<std::intptr_t>(&logical), 0);
    EXPECT_EQ(recovery.Execute(&ask), 0);
    // The logical total, 100 + 200 + 300, still counts purged blocks.
    EXPECT_EQ(logical, 600u);

    // Removing twice fails the second time, and SubscribeToSECF can re-add c with priority 3.
    EXPECT_TRUE(env.RemoveFromSECF(&c));
    EXPECT_FALSE(env.RemoveFromSECF(&c));
    EXPECT_FALSE(env.IsSECFSubscriber(&c));
    EXPECT_TRUE(env.SubscribeToSECF(&c, CSpoolEnv::SECFProc, 3));
}

// One memory-recovery call-function serves several environments: each answers the queries by
// adding its share to the running figure, and recovery goes on to the next while some is wanted.
TEST_F(SpoolEnv, TheReceiverAddsToRunningTotals) {
    CSpoolEnv e1(nullptr, 32, 4, CSpoolEnv::kAccessTime, nullptr, 1), e2(nullptr, 32, 4, CSpoolEnv::kAccessTime, nullptr, 1);
    ASSERT_TRUE(e1.IsValid() && e2.IsValid());
    CSpoolEnv::CSubscriber a(&e1, 100), b(&e1, 200), c(&e2, 400);
    ASSERT_TRUE(a.IsValid() && b.IsValid() && c.IsValid());
    ASSERT_TRUE(b.Purge());  // loaded: a and c; recoverable: a and c; logical: all three
    CCmFunction recovery(4, 0, nullptr);
    CCFEntry r1(reinterpret_cast<std::intptr_t>(&e1), e1.DefaultMRCF(), 1), r2(reinterpret_cast<std::intptr_t>(&e2), e2.DefaultMRCF(), 2);
    ASSERT_TRUE(recovery.AddMember(&r1) && recovery.AddMember(&r2));

    struct Case {
        CSpoolEnv::EMessage message;
        unsigned long start, want;
    };
    // The totals are: loaded and recoverable a + c = 100 + 400; logical a + b + c = 700; and from
    // a start of 1000, the sum becomes 1700.
    const Case cases[] = {
        {CSpoolEnv::kRecoverable, 0, 500},
        {CSpoolEnv::kUsed, 0, 500},
        {CSpoolEnv::kUsedLogical, 0, 700},
        {CSpoolEnv::kUsedLogical, 1000, 1700},  // a figure already under way is added to
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        unsigned long amount = k.start;
        CCFEntryParms msg(0, k.message, reinterpret_cast<std::intptr_t>(&amount), 0);
        EXPECT_EQ(recovery.Execute(&msg), 0);
        EXPECT_EQ(amount, k.want);
    }

    // e1 can free only a's 100, which leaves 200 wanted, so the second environment purges c.
    unsigned long wanted = 300;  // more than the first environment can free
    CCFEntryParms recover(0, CSpoolEnv::kRecover, reinterpret_cast<std::intptr_t>(&wanted), 0);
    EXPECT_NE(recovery.Execute(&recover), 0);
    EXPECT_EQ(wanted, 0u);
    EXPECT_FALSE(a.IsLoaded());
    EXPECT_FALSE(c.IsLoaded());
}

TEST_F(SpoolEnv, GridGeometryAndNavigatorsHoldTheGrid) {
    CSpoolEnv env(nullptr, 32, 4, CSpoolEnv::kAccessTime, nullptr, 1);
    // Four-byte units, 10 across and 3 down: 40 bytes per row and 120 in all. A row size of 48
    // pads the grid to 144.
    CSpoolGrid packed(&env, 4, 10, 3, 0, 0);
    EXPECT_EQ(packed.Size(), 120u);
    EXPECT_EQ(packed.BytesPerRow(), 40u);
    EXPECT_EQ(packed.TotalUnits(), 30u);
    CSpoolGrid padded(&env, 4, 10, 3, 48, 0);
    EXPECT_EQ(padded.Size(), 144u);
    EXPECT_EQ(padded.TotalBytes(), 144u);

    {
        CSpoolGrid::CSgNavigator n1(&padded, 1, nullptr);
        ASSERT_TRUE(n1.IsValid());
        EXPECT_EQ(n1.TotalY(), 3u);
        EXPECT_EQ(n1.BytesPerRow(), 48u);
        // Each cell receives y·100 + x. The loop ends when Right fails at a row's end and Down
        // cannot move further.
        for (n1.Home();; ) {
            *reinterpret_cast<std::uint32_t*>(n1.At()) = n1.PosY() * 100 + n1.PosX();
            if (!n1.Right()) {
                if (!n1.Down()) break;
            }
        }
        // The window's first cell holds 102, which is row 1, column 2.
        CiRect window(1, 2, 3, 5);
        CSpoolGrid::CSgNavigator n2(&padded, 0, &window);
        // Each constructed navigator takes one hold, and while either lives, Purge fails.
        EXPECT_EQ(padded.HoldCount(), 2u);
        EXPECT_EQ(*reinterpret_cast<std::uint32_t*>(n2.At()), 102u);
        {
            CSpoolGrid::CSgNavigator copy(n2);
            EXPECT_EQ(padded.HoldCount(), 2u) << "a copy takes no hold";
        }
        EXPECT_EQ(padded.HoldCount(), 2u) << "and gives none back";
        EXPECT_FALSE(padded.Purge());
    }
    EXPECT_FALSE(padded.IsHeld());
    ASSERT_TRUE(padded.Purge()) << "after both navigators";
    EXPECT_EQ(env.CmFile()->EntrySize(padded.SpoolFIndex()), 144u) << "the changed flag made it write";
    {
        CSpoolGrid::CSgNavigator n(&padded, 0, nullptr);
        ASSERT_TRUE(n.IsValid()) << "the grid is reloaded";
        // GoAbsX and GoAbsY jump to the last cell, (9, 2), whose value 209 shows the fill reached
        // the end after the reload.
        n.GoAbsX(9);
        n.GoAbsY(2);
        EXPECT_EQ(*reinterpret_cast<std::uint32_t*>(n.At()), 209u);
    }

    CFile::SetFreeSpaceProc(FakeFreeSpace);
    // With no free space the grid is invalid, and a navigator on it is invalid and takes no hold.
    gFakeFree = 0;
    CSpoolGrid invalid(&env, 4, 10, 3, 0, 0);
    CFile::SetFreeSpaceProc(nullptr);
    EXPECT_FALSE(invalid.IsValid());
    {
        CSpoolGrid::CSgNavigator n(&invalid, 1, nullptr);
        EXPECT_FALSE(n.IsValid());
    }
    EXPECT_EQ(invalid.HoldCount(), 0u);
    EXPECT_FALSE(invalid.IsHeld());

    // Two-byte units times 50 gives 100 bytes. The scanner over [10, 20) covers 10 units, ends at
    // byte 20, and holds the array only while it lives.
    CSpoolArray array(&env, 2, 50, 0);
    EXPECT_EQ(array.Size(), 100u);
    {
        CiRange r(10, 20);
        CSpoolArray::CSaScanner s(&array, 1, &r);
        ASSERT_TRUE(s.IsValid());
        EXPECT_EQ(s.Total(), 10u);
        EXPECT_EQ(s.B_(), array.Get() + 20);
    }
    EXPECT_FALSE(array.IsHeld());
}
