// CNavProcess: the apply modes and the mix against a per-byte reference written from the rule
// table, the parameter commands, the undo stack, the tile walk, copies, and a test process that
// renders tiles in time slices under a scripted clock and blends its result into the source.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/CMath.h"
#include "foundation/CMemPool.h"
#include "foundation/CSpoolEnv.h"
#include "foundation/CTimer.h"
#include "imaging/CNavProcess.h"

namespace {

class PoolsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(1, CMemPool::Initialize(3276800, 3276800)); }
    void TearDown() override { CMemPool::Terminate(); }
};
::testing::Environment* const pools = ::testing::AddGlobalTestEnvironment(new PoolsEnvironment);

typedef unsigned char u8;
// Packs four characters into one unsigned long, first character in the top byte, so F("dflt")
// compares equal to the default identity and F("add ") needs its trailing space. Each character is
// cast to u8 before shifting so that a high-bit char does not sign-extend into the upper bytes.
unsigned long F(const char* s) {
    return static_cast<unsigned long>(static_cast<u8>(s[0])) << 24 | static_cast<unsigned long>(static_cast<u8>(s[1])) << 16 |
           static_cast<unsigned long>(static_cast<u8>(s[2])) << 8 | static_cast<u8>(s[3]);
}

// --- reference of the apply step, one byte at a time -------------------------------------------

long FloorDiv256(long v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); }

// x by the mode for result byte r and source byte s; false for a mode that changes nothing.
bool ModeValue(unsigned long mode, long r, long s, long& x) {
    // Each branch computes the mode's value x for one byte pair before any mixing. x may leave
    // 0-255 ("addc" gives 300 for 200 + 100, "subc" gives -50 for 50 - 100); Reference wraps it
    // afterwards. An unrecognised code leaves x untouched and returns false.
    if (mode == F("norm")) x = r;
    else if (mode == F("prcd")) x = r < 128 ? (r * s) / 128 : ((256 - r) * s) / 128 + 2 * r - 256;
    else if (mode == F("rvse")) x = s < 128 ? (r * s) / 128 : ((256 - s) * r) / 128 + 2 * s - 256;
    else if (mode == F("drkn")) x = std::min(r, s);
    else if (mode == F("lght")) x = std::max(r, s);
    else if (mode == F("mult")) x = (r * s) / 256;
    else if (mode == F("scrn")) x = s + ((256 - s) * r) / 256;
    else if (mode == F("diff")) x = r > s ? r - s : s - r;
    else if (mode == F("add ")) x = std::min(r + s, 255L);
    else if (mode == F("subt")) x = std::max(r - s, 0L);
    else if (mode == F("addc")) x = r + s;
    else if (mode == F("subc")) x = r - s;
    else if (mode == F("land")) x = r & s;
    else if (mode == F("lor ")) x = r | s;
    else if (mode == F("lxor")) x = r ^ s;
    else return false;
    return true;
}

// Expected result byte for mode, result r, source s and mix: the mode value is pulled toward the
// source by mix/256.
u8 Reference(unsigned long mode, u8 r, u8 s, long mix) {
    long x = 0;
    // An unknown mode returns the result byte as it is, whatever the mix.
    if (!ModeValue(mode, r, s, x)) return r;
    // A mix outside 0-255 is clamped, so 300 acts as 255 and -40 acts as 0.
    const long m = mix < 0 ? 0 : (mix > 255 ? 255 : mix);
    // Mix 255 returns the source exactly, because the blend alone would fall short: with x = 0 and
    // s = 255 it gives floor(255 * 255 / 256) = 254.
    if (m == 255) return s;
    // The blend floors toward minus infinity, so a negative s - x rounds down too. Example: "mult"
    // with r 255, s 100 and mix 128 gives x = 25500 / 256 = 99, then 99 + floor(128 * 1 / 256) =
    // 99.
    const long v = x + FloorDiv256(m * (s - x));
    // The result is wrapped into 0-255, so "addc" 300 becomes 44 and "subc" -50 becomes 206,
    // matching the worked cases.
    return static_cast<u8>(((v % 256) + 256) % 256);
}

// All fifteen codes that ModeValue recognises, in its order; the exhaustive test runs every one of
// them.
const char* const kModes[] = {"norm", "prcd", "rvse", "drkn", "lght", "mult", "scrn", "diff",
                               "add ", "subt", "addc", "subc", "land", "lor ", "lxor"};

// A process that exposes its undo stack, with a 12-byte block: the head and one long of its own.
class BlockProcess : public CNavProcess {
public:
    // The undo entry layout: the base head first, then one long, so undo and redo restore both
    // parts and the test can check both.
    struct SBlock {
        SNavUser head;
        long extra;
    };
    // The block size passed to the base is the whole struct, and SetNavUser points the process at
    // this object's own block, starting with comp 0 and kNormal.
    BlockProcess() : CNavProcess(kGaussianProcess, sizeof(SBlock)), block{{0, kNormal}, 0} { SetNavUser(&block); }
    // Re-points the copy at its own block member, so GetNavUser on the copy returns &block.head of
    // the copy (checked in the copy test).
    BlockProcess(const BlockProcess& o) : CNavProcess(o), block(o.block) { SetNavUser(&block); }
    // Read-only access to the protected undo stack, for checking its size, position and entries.
    const CUserParamStack& Stack() const { return undoStack; }
    SBlock block;
};

// The protected row helpers, for the tests.
class MixProbe : public CNavProcess {
public:
    using CNavProcess::CalcFinalPixel;
    using CNavProcess::MungeFor;
};

// The vtable slot of a virtual member function (the pointer-to-member holds its byte offset + 1).
template <class T>
long Slot(T pmf) {
    // The two-word pointer-to-member layout of the Itanium C++ ABI: a function pointer or vtable
    // offset, then a this-adjustment.
    struct Rep {
        std::ptrdiff_t ptr, adj;
    } rep;
    // Refuses to build where the pointer-to-member does not have that two-word shape, since the
    // decoding below would be meaningless.
    static_assert(sizeof(pmf) == sizeof(rep), "pointer to member as offset and adjustment");
    // memcpy reads the representation without breaking aliasing rules.
    std::memcpy(&rep, &pmf, sizeof(rep));
    // An odd ptr marks a virtual function: subtracting 1 gives the vtable byte offset, and
    // dividing by the pointer size gives the slot. With 8-byte pointers, ptr 17 gives offset 16
    // and slot 2. A non-virtual function gives -1.
    return (rep.ptr & 1) ? static_cast<long>((rep.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*))) : -1;
}

// Effect plug-ins are built against these slots: the destructor's two, then the operations in
// this order.
TEST(NavProcess, VirtualSlotsKeepTheirOrder) {
    typedef CNavProcess P;
    // The expected order: entry k must sit in vtable slot k + 2.
    const long slots[] = {
        Slot(&P::MarkDirty),
        Slot(&P::ClearStatus),
        Slot(&P::GetTileSize),
        Slot(&P::SetParameter),
        Slot(&P::SetDefaultParams),
        Slot(static_cast<void (P::*)(const P::CProcessData&)>(&P::ProcessNavs)),
        Slot(static_cast<void (P::*)(const P::CImageProcessData&)>(&P::ProcessNavs)),
        Slot(static_cast<void (P::*)(CMemBlock::CNavigator*, CMemBlock::CNavigator*, CMemBlock::CNavigator*)>(&P::ProcessNavs)),
        Slot(static_cast<void (P::*)(CImage::CImNavigator*, CImage::CImNavigator*, CImage::CImNavigator*)>(&P::ProcessNavs)),
        Slot(static_cast<unsigned char (P::*)(P::CProcessData&, unsigned char)>(&P::AdvanceProcessAreas)),
        Slot(static_cast<unsigned char (P::*)(P::CImageProcessData&, unsigned char)>(&P::AdvanceProcessAreas)),
        Slot(static_cast<void (P::*)(P::CProcessData&)>(&P::SetProcessAreas)),
        Slot(static_cast<void (P::*)(P::CImageProcessData&)>(&P::SetProcessAreas)),
    };
    // The + 2 skips the two destructor slots that come first in the vtable.
    for (size_t k = 0; k < sizeof(slots) / sizeof(slots[0]); ++k) EXPECT_EQ(static_cast<long>(k) + 2, slots[k]) << k;
}

TEST(NavProcess, ResampleSlotsSitBetweenNegateAndCopy) {
    const long negate = Slot(&CImage::NegateIVsRGB);
    // A positive slot also proves NegateIVsRGB is virtual, since a non-virtual member gives -1.
    ASSERT_GT(negate, 0);
    // Both Resample overloads must follow NegateIVsRGB directly, in declaration order, with
    // CopyIVs right after them.
    EXPECT_EQ(negate + 1, Slot(static_cast<CImage* (CImage::*)(unsigned long, unsigned long, CImage::EFilter, CSpoolEnv*, long)>(
                              &CImage::Resample)));
    EXPECT_EQ(negate + 2, Slot(static_cast<unsigned char (CImage::*)(CImage*, CImage::EFilter, unsigned char)>(&CImage::Resample)));
    EXPECT_EQ(negate + 3, Slot(&CImage::CopyIVs));
}

// --- apply modes -------------------------------------------------------------------------------

TEST(ApplyMode, WorkedValues) {
    struct Case {
        const char* mode;
        u8 r, s;
        long mix;
        u8 want;
    };
    // Worked values traced through Reference. "prcd" 128, 77 takes the upper branch: (128 * 77) /
    // 128 + 256 - 256 = 77. "diff" with mix 0x7FFFFFFF clamps to 255 and so returns the source,
    // 255. "addc" with mix 256 clamps to 255 and returns the source, 100.
    const Case cases[] = {
        {"add ", 200, 100, 0, 255}, {"addc", 200, 100, 0, 44},  {"subt", 50, 100, 0, 0},
        {"subc", 50, 100, 0, 206},  {"mult", 255, 100, 128, 99}, {"prcd", 128, 77, 0, 77},
        {"prcd", 128, 200, 0, 200}, {"rvse", 77, 128, 0, 77},    {"rvse", 200, 128, 0, 200},
        {"prcd", 0, 0, 0, 0},       {"rvse", 0, 0, 0, 0},        {"norm", 10, 20, 0, 10},
        {"norm", 10, 20, 255, 20},  {"diff", 10, 200, 0, 190},   {"scrn", 0, 100, 0, 100},
        // A mix outside 0-255 counts as the nearer end instead of wrapping the blend.
        {"mult", 255, 100, 300, 100}, {"mult", 255, 100, -40, 99}, {"addc", 200, 100, 256, 100},
        {"norm", 0, 255, 300, 255},   {"norm", 255, 0, -40, 255},  {"diff", 0, 255, 0x7FFFFFFF, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " r " << int(c.r) << " s " << int(c.s) << " mix " << c.mix);
        // Each case is checked four ways: the reference, the raw routine, DoApplyMode through the
        // parameter commands, and CalcFinalPixel on the precomputed mode value.
        EXPECT_EQ(c.want, Reference(F(c.mode), c.r, c.s, c.mix)) << "reference";
        u8 r = c.r;
        // The negative mix goes in cast to unsigned long, yet the expected byte is still the one
        // for mix 0.
        CNavProcess::ApplyMode_(&c.s, &r, 1, 1, static_cast<unsigned long>(c.mix), static_cast<long>(F(c.mode)));
        EXPECT_EQ(c.want, r) << "ApplyMode_";
        CNavProcess p;
        // The 'aply' command sets the mode and 'comp' sets the mix; the value travels in the third
        // argument.
        p.SetParameter(static_cast<long>(F("aply")), 0, static_cast<long>(F(c.mode)), 0, 0);
        p.SetParameter(static_cast<long>(F("comp")), 0, c.mix, 0, 0);
        // One-byte blocks, read through navigators of 1-byte units with one unit per row.
        CMemBlock src(1, CMemPool::Data()), res(1, CMemPool::Data());
        src.Get()[0] = static_cast<char>(c.s);
        res.Get()[0] = static_cast<char>(c.r);
        CMemBlock::CNavigator ns(&src, 1, 1), nr(&res, 1, 1);
        p.DoApplyMode(&ns, &nr);
        EXPECT_EQ(c.want, static_cast<u8>(res.Get()[0])) << "DoApplyMode";
        long x = 0;
        // CalcFinalPixel takes the source byte, the mode value and the mix, so it is only checked
        // for modes the reference knows.
        if (ModeValue(F(c.mode), c.r, c.s, x)) {
            EXPECT_EQ(c.want, MixProbe::CalcFinalPixel(c.s, x, static_cast<unsigned long>(c.mix))) << "CalcFinalPixel";
        }
    }
    // MungeFor gives no routine for an unknown code and one for a known code.
    EXPECT_EQ(nullptr, MixProbe::MungeFor(F("what")));
    EXPECT_NE(nullptr, MixProbe::MungeFor(F("lxor")));
}

// Every mode over all 65,536 (result, source) pairs at the mixes that matter, through
// DoApplyMode on block navigators (the source a window of wider rows) and on image navigators.
TEST(ApplyMode, EveryModeAndPairMatchesTheReference) {
    // Result byte i holds r = i mod 256 with s = i / 256; rows of 64 four-byte units.
    const unsigned long kUnits = 64, kRows = 256;
    // The result holds 256 rows of 64 four-byte units (65,536 bytes). The source rows are 80 units
    // wide, and the window selects 64 of their columns, so the source is read through a window
    // rather than from whole rows.
    CMemBlock res(65536, CMemPool::Data()), src(kRows * 80 * 4, CMemPool::Data());
    ASSERT_TRUE(res.IsValid() && src.IsValid());
    // CiRect takes top, left, bottom and right: all 256 rows, columns 8 to 72.
    const CiRect window(0, 8, static_cast<long>(kRows), 8 + static_cast<long>(kUnits));
    CMemBlock::CNavigator nr(&res, 4, kUnits), ns(&src, 4, 80, &window);
    // Result byte x of row y holds x and the source byte holds y, so byte i pairs r = i mod 256
    // with s = i / 256.
    auto fill = [&] {
        for (unsigned long i = 0; i < 65536; ++i) {
            const unsigned long y = i / 256, x = i % 256;
            // x / 4 picks the four-byte unit and x % 4 the byte inside it.
            nr.AtAbs(x / 4, y)[x % 4] = static_cast<char>(x);
            ns.AtAbs(x / 4, y)[x % 4] = static_cast<char>(y);
        }
    };
    CSpoolEnv env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1);
    // Two 64 x 256 images of four-byte pixels, the same 65,536 bytes as the blocks, for the
    // image-navigator form.
    CImage ir(&env, kUnits, kRows, 0), is(&env, kUnits, kRows, 0);
    ASSERT_TRUE(ir.IsValid() && is.IsValid());

    // Both ends, their neighbours and the midpoint: 255 takes the exact-source shortcut and 254 is
    // the largest blend that does not.
    const long mixes[] = {0, 1, 128, 254, 255};
    for (const char* mode : kModes) {
        for (long mix : mixes) {
            SCOPED_TRACE(testing::Message() << "'" << mode << "' mix " << mix);
            CNavProcess p;
            p.SetParameter(static_cast<long>(F("aply")), 0, static_cast<long>(F(mode)), 0, 0);
            p.SetParameter(static_cast<long>(F("comp")), 0, mix, 0, 0);
            // Refilled for every mode and mix, because DoApplyMode writes the result in place.
            fill();
            p.DoApplyMode(&ns, &nr);
            {
                CImage::CImNavigator dr(&ir, 1), ds(&is, 1);
                for (unsigned long i = 0; i < 65536; ++i) {
                    // Treats the image's pixels as one run of 65,536 bytes starting at B_(), the
                    // same layout of pairs as the blocks.
                    reinterpret_cast<u8*>(dr.B_())[i] = static_cast<u8>(i % 256);
                    reinterpret_cast<u8*>(ds.B_())[i] = static_cast<u8>(i / 256);
                }
                // The inner scope ends the writing navigators before the read-only check navigator
                // is made.
                p.DoApplyMode(&ds, &dr);
            }
            CImage::CImNavigator check(&ir, 0);
            const u8* viaImage = reinterpret_cast<const u8*>(check.B_());
            for (unsigned long i = 0; i < 65536; ++i) {
                const u8 r = static_cast<u8>(i % 256), s = static_cast<u8>(i / 256);
                const u8 want = Reference(F(mode), r, s, mix);
                // Both paths must give the reference byte for each of the 65,536 pairs.
                const u8 got = static_cast<u8>(nr.AtAbs((i % 256) / 4, i / 256)[i % 4]);
                ASSERT_EQ(want, got) << "block r " << int(r) << " s " << int(s);
                ASSERT_EQ(want, viaImage[i]) << "image r " << int(r) << " s " << int(s);
            }
        }
    }
}

TEST(ApplyMode, NullSourceIsTheResultAndUnknownModesChangeNothing) {
    CMemBlock res(8, CMemPool::Data());
    const u8 bytes[8] = {0, 1, 100, 127, 128, 200, 254, 255};
    std::memcpy(res.Get(), bytes, 8);
    CMemBlock::CNavigator nr(&res, 4, 2);
    CNavProcess p;
    p.SetParameter(static_cast<long>(F("aply")), 0, static_cast<long>(F("mult")), 0, 0);
    // Without a source the result serves as its own source, so each byte becomes "mult" of itself:
    // 200 gives 200 * 200 / 256 = 156.
    p.DoApplyMode(nullptr, &nr);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Reference(F("mult"), bytes[i], bytes[i], 0), static_cast<u8>(res.Get()[i])) << i;
    std::memcpy(res.Get(), bytes, 8);
    // An unknown mode leaves every byte as it was, even with a nonzero mix.
    p.SetParameter(static_cast<long>(F("aply")), 0, static_cast<long>(F("what")), 0, 0);
    p.SetParameter(static_cast<long>(F("comp")), 0, 128, 0, 0);
    p.DoApplyMode(nullptr, &nr);
    EXPECT_EQ(0, std::memcmp(res.Get(), bytes, 8));
    // 'norm' with mix 0 has nothing to do; any mix or mode gives the step work.
    CNavProcess q;
    // The default mode "norm" with mix 0 has no work. A mix of -3 counts as 0 and still has none,
    // while mix 1 or any other mode does.
    EXPECT_EQ(0, q.HasApplyMode());
    q.SetParameter(static_cast<long>(F("comp")), 0, -3, 0, 0);
    EXPECT_EQ(0, q.HasApplyMode());
    q.SetParameter(static_cast<long>(F("comp")), 0, 1, 0, 0);
    EXPECT_EQ(1, q.HasApplyMode());
    q.SetParameter(static_cast<long>(F("comp")), 0, 0, 0, 0);
    q.SetParameter(static_cast<long>(F("aply")), 0, static_cast<long>(F("diff")), 0, 0);
    EXPECT_EQ(1, q.HasApplyMode());
}

TEST(ApplyMode, CopyNavsTakesEachUnitFromTheSameRowAndColumn) {
    // Source: 3-byte units in rows of 10 units; destination: 2-byte units in rows of 4 units.
    CMemBlock src(3 * 10 * 3, CMemPool::Data()), dst(2 * 4 * 3, CMemPool::Data());
    // Each source byte holds its own index, so a copied byte shows where it came from.
    for (unsigned long i = 0; i < src.Size(); ++i) src.Get()[i] = static_cast<char>(i);
    const CiRect window(1, 2, 3, 5);
    CMemBlock::CNavigator ns(&src, 3, 10, &window), nd(&dst, 2, 4, &window);
    CNavProcess().CopyNavs(&ns, &nd);
    for (unsigned long y = 0; y < 2; ++y)
        for (unsigned long x = 0; x < 3; ++x) {
            // Rows of 10 three-byte units are 30 bytes long, so window row 1 + y, column 2 + x
            // starts at byte (1 + y) * 30 + (2 + x) * 3; the first unit is byte 36. Only two bytes
            // are compared, because destination units are 2 bytes wide.
            const unsigned long from = (1 + y) * 30 + (2 + x) * 3;
            EXPECT_EQ(static_cast<char>(from), nd.AtAbs(x, y)[0]);
            EXPECT_EQ(static_cast<char>(from + 1), nd.AtAbs(x, y)[1]);
        }
}

// --- commands, undo and copies -----------------------------------------------------------------

TEST(NavProcess, ConstructionAndCommands) {
    CNavProcess p;
    EXPECT_EQ(CNavProcess::kDefaultProcess, p.Identity());
    EXPECT_EQ(F("dflt"), static_cast<unsigned long>(p.Identity()));
    EXPECT_TRUE(p.IsValid());
    EXPECT_TRUE(p.IsProcessDirty());
    EXPECT_TRUE(p.IsParamsDirty());
    EXPECT_EQ(0, p.GetCompositeValue());
    EXPECT_EQ(CNavProcess::kNormal, p.GetApplyMode());
    // The largest period, which never elapses, so a render without a period set finishes in one
    // call.
    EXPECT_EQ(0xFFFFFFFFUL, p.GetRenderPeriod());
    EXPECT_FALSE(p.HasProgressProc());
    EXPECT_EQ(0, p.CallAbortProc());
    C2iVector tile, overlap;
    // Preset to 9 so that the check shows GetTileSize overwrites the flag.
    unsigned char flag = 9;
    p.GetTileSize(tile, overlap, flag);
    EXPECT_EQ(32000, tile.x);
    EXPECT_EQ(32000, tile.y);
    EXPECT_EQ(0, overlap.x);
    EXPECT_EQ(0, flag);

    // Clears the dirty state first, so the check after the commands shows they do not set it
    // again.
    p.MarkDirty(0);
    p.SetParameter(static_cast<long>(F("aply")), 0, static_cast<long>(F("scrn")), 0, 0);
    p.SetParameter(static_cast<long>(F("comp")), 0, 77, 0, 0);
    // An unknown command changes neither the mode nor the mix.
    p.SetParameter(static_cast<long>(F("zzzz")), 0, 5, 0, 0);
    EXPECT_EQ(CNavProcess::kScreen, p.GetApplyMode());
    EXPECT_EQ(77, p.GetCompositeValue());
    EXPECT_FALSE(p.IsParamsDirty()) << "commands leave marking to the subclass";

    // 'rand' draws the shared generator: the next number modulo 100.
    const CRndSeed saved = CMath::gs_;
    CMath::gs_.SetSeed(12345);
    CRndSeed copy = CMath::gs_;
    for (int k = 0; k < 300; ++k) {
        p.SetParameter(static_cast<long>(F("rand")), 0, 0, 0, 0);
        EXPECT_EQ(static_cast<long>(CMath::randomu_(copy) % 100), p.GetCompositeValue());
        ASSERT_LT(p.GetCompositeValue(), 100);
        ASSERT_GE(p.GetCompositeValue(), 0);
    }
    CMath::gs_ = saved;

    // Static, so that the capture-less lambda can be passed as a plain function pointer and still
    // record the call (3 * 1000 + 4 = 3004 below).
    static long progress = 0;
    p.SetProgressProc([](long done, long total) { progress = done * 1000 + total; });
    p.SetAbortProc([]() -> unsigned char { return 7; });
    p.CallProgressProc(3, 4);
    EXPECT_EQ(3004, progress);
    EXPECT_EQ(7, p.CallAbortProc());
    p.SetPreview(1);
    // ClearStatus also resets the preview flag.
    p.ClearStatus();
    EXPECT_EQ(0, p.IsPreview());
    EXPECT_EQ(0, p.GetStatus());
}

TEST(NavProcess, UndoStack) {
    BlockProcess p;
    // Sets both the head and the extra long before recording, so each entry shows that the whole
    // block is saved.
    auto record = [&](long comp) {
        p.block.head.comp = comp;
        p.block.extra = comp * 10;
        return p.AddParams();
    };
    // A fresh process refuses undo, redo and recording until LockUndo(0).
    EXPECT_EQ(0, record(1));
    EXPECT_FALSE(p.CanUndo());
    EXPECT_FALSE(p.CanRedo());
    // While locked, an undo leaves the block as it is and records nothing.
    p.SetParameter(static_cast<long>(F("undo")), 0, 0, 0, 0);
    EXPECT_EQ(1, p.block.head.comp);
    EXPECT_EQ(0UL, p.Stack().Used());
    p.LockUndo(0);

    // With limit 10 the eleventh record drops the oldest and the position stays 9.
    for (long c = 1; c <= 11; ++c) ASSERT_EQ(1, record(c));
    EXPECT_EQ(10UL, p.Stack().Used());
    EXPECT_EQ(9, p.Stack().GetPos());
    EXPECT_EQ(2, reinterpret_cast<const BlockProcess::SBlock*>(p.Stack().GetEntry(0))->head.comp);
    EXPECT_TRUE(p.CanUndo());
    EXPECT_FALSE(p.CanRedo());

    // Two undos step back whole blocks; an AddParams then drops the two redo entries first.
    p.MarkDirty(0);
    p.SetParameter(static_cast<long>(F("undo")), 0, 0, 0, 0);
    p.SetParameter(static_cast<long>(F("undo")), 0, 0, 0, 0);
    // From position 9, two undos land on entry 7, which holds record 9 (extra 90).
    EXPECT_EQ(9, p.block.head.comp);
    EXPECT_EQ(90, p.block.extra);
    EXPECT_EQ(7, p.Stack().GetPos());
    EXPECT_TRUE(p.CanRedo());
    p.SetParameter(static_cast<long>(F("redo")), 0, 0, 0, 0);
    EXPECT_EQ(10, p.block.head.comp);
    p.SetParameter(static_cast<long>(F("undo")), 0, 0, 0, 0);
    EXPECT_FALSE(p.IsParamsDirty());
    // Entries 8 and 9 are dropped before the append, leaving 8 old entries plus the new one: 9
    // used, position 8.
    ASSERT_EQ(1, record(100));
    EXPECT_EQ(9UL, p.Stack().Used());
    EXPECT_EQ(8, p.Stack().GetPos());
    EXPECT_FALSE(p.CanRedo());
    EXPECT_EQ(100, reinterpret_cast<const BlockProcess::SBlock*>(p.Stack().GetEntry(8))->head.comp);

    // Undo to the first entry, then no further; redo to the last, then no further.
    for (int k = 0; k < 20; ++k) p.SetParameter(static_cast<long>(F("undo")), 0, 0, 0, 0);
    EXPECT_EQ(0, p.Stack().GetPos());
    EXPECT_EQ(2, p.block.head.comp);
    for (int k = 0; k < 20; ++k) p.SetParameter(static_cast<long>(F("redo")), 0, 0, 0, 0);
    EXPECT_EQ(8, p.Stack().GetPos());
    EXPECT_EQ(100, p.block.head.comp);

    // A lowered limit holds from the next record on: the stack shrinks to it and stays there.
    p.SetUndoLimit(3);
    for (long c = 200; c < 205; ++c) {
        ASSERT_EQ(1, record(c));
        EXPECT_EQ(3UL, p.Stack().Used()) << c;
        EXPECT_EQ(2, p.Stack().GetPos());
    }
    EXPECT_EQ(202, reinterpret_cast<const BlockProcess::SBlock*>(p.Stack().GetEntry(0))->head.comp);
    // A limit of 0 still keeps the current entry.
    p.SetUndoLimit(0);
    ASSERT_EQ(1, record(300));
    EXPECT_EQ(1UL, p.Stack().Used());
    EXPECT_FALSE(p.CanUndo());

    // Locking again refuses everything and records nothing.
    p.LockUndo(1);
    EXPECT_EQ(0, record(400));
    EXPECT_EQ(1UL, p.Stack().Used());
}

TEST(NavProcess, CopiesOwnTheirBlocksAndStacks) {
    CNavProcess a;
    // Undo must be unlocked before AddParams records anything.
    a.LockUndo(0);
    a.SetParameter(static_cast<long>(F("comp")), 0, 12, 0, 0);
    a.AddParams();
    a.SetParameter(static_cast<long>(F("comp")), 0, 34, 0, 0);
    a.AddParams();
    // The copy starts at 34 but undoes to 12 on its own stack, while the original stays at 34.
    CNavProcess b(a);
    EXPECT_NE(a.GetNavUser(), b.GetNavUser()) << "the copy uses its own head, not the source's";
    EXPECT_EQ(34, b.GetCompositeValue());
    b.SetParameter(static_cast<long>(F("undo")), 0, 0, 0, 0);
    EXPECT_EQ(12, b.GetCompositeValue()) << "the stack came along with its rows";
    EXPECT_EQ(34, a.GetCompositeValue());
    CNavProcess c;
    // Assignment behaves like the copy: changing c's mix leaves a's untouched.
    c = a;
    EXPECT_NE(a.GetNavUser(), c.GetNavUser());
    EXPECT_EQ(34, c.GetCompositeValue());
    c.SetParameter(static_cast<long>(F("comp")), 0, 99, 0, 0);
    EXPECT_EQ(34, a.GetCompositeValue());

    BlockProcess d;
    d.block.extra = 5;
    BlockProcess e(d);
    EXPECT_EQ(&e.block.head, e.GetNavUser());
    EXPECT_EQ(5, e.block.extra);
    EXPECT_EQ(CNavProcess::kGaussianProcess, e.Identity());
}

// --- tile walk ---------------------------------------------------------------------------------

class TileProcess : public CNavProcess {
public:
    // Reports fixed tile, overlap and mark-flag values, so the base tile walk can be driven case
    // by case.
    TileProcess(C2iVector tile, C2iVector overlap, unsigned char flag) : tile_(tile), overlap_(overlap), flag_(flag) {}
    void GetTileSize(C2iVector& tile, C2iVector& overlap, unsigned char& flag) override {
        tile = tile_;
        overlap = overlap_;
        flag = flag_;
    }

private:
    C2iVector tile_, overlap_;
    unsigned char flag_;
};

// Compares all four fields and prints both rectangles on a mismatch.
void ExpectRect(const CiRect& want, const CiRect& got, const char* what) {
    EXPECT_TRUE(want.top == got.top && want.left == got.left && want.bottom == got.bottom && want.right == got.right)
        << what << ": want {" << want.top << ", " << want.left << ", " << want.bottom << ", " << want.right << "} got {"
        << got.top << ", " << got.left << ", " << got.bottom << ", " << got.right << "}";
}

TEST(TileWalk, Cases) {
    // flag is what GetTileSize reports and mark is what the walk is passed. tiles is the expected
    // count, and probe is a tile index (-1 for none) checked against probeTile and probeRead.
    struct Case {
        const char* what;
        C2iVector size;  // image width, height
        CiRect area;
        C2iVector tile, overlap;
        unsigned char flag, mark;
        int tiles;
        int probe;  // index of the tile checked below
        CiRect probeTile, probeRead;
    };
    // Tiles run row by row, left to right. Tiles of 40 x 20 over 100 x 50 give columns 0-40-80-100
    // and bands 0-20-40-50, so 9 tiles, and tile 4 is the centre one. Overlap widens the read area
    // by overlap.x across and overlap.y down, clipped to the image: tile 8 with overlap (3, 1)
    // reads from row 39 and column 77. The inner area gives columns 20-36-52-55 and bands
    // 10-18-26-31, so tile 5 is (18, 52, 26, 55).
    const Case cases[] = {
        {"bands of 4 rows", C2iVector(100, 50), CiRect(0, 0, 50, 100), C2iVector(32000, 4), C2iVector(0, 0), 0, 1, 13, 12,
         CiRect(48, 0, 50, 100), CiRect(48, 0, 50, 100)},
        {"the base size: one tile", C2iVector(100, 50), CiRect(0, 0, 50, 100), C2iVector(32000, 32000), C2iVector(0, 0), 0,
         0, 1, 0, CiRect(0, 0, 50, 100), CiRect(0, 0, 50, 100)},
        {"overlap clipped at the border", C2iVector(100, 50), CiRect(0, 0, 50, 100), C2iVector(40, 20), C2iVector(2, 2), 1,
         1, 9, 0, CiRect(0, 0, 20, 40), CiRect(0, 0, 22, 42)},
        {"overlap inside", C2iVector(100, 50), CiRect(0, 0, 50, 100), C2iVector(40, 20), C2iVector(2, 2), 1, 1, 9, 4,
         CiRect(20, 40, 40, 80), CiRect(18, 38, 42, 82)},
        {"last tile cut at both edges", C2iVector(100, 50), CiRect(0, 0, 50, 100), C2iVector(40, 20), C2iVector(3, 1), 0,
         0, 9, 8, CiRect(40, 80, 50, 100), CiRect(39, 77, 50, 100)},
        {"an inner area", C2iVector(100, 50), CiRect(10, 20, 31, 55), C2iVector(16, 8), C2iVector(0, 0), 0, 0, 9, 5,
         CiRect(18, 52, 26, 55), CiRect(18, 52, 26, 55)},
        {"empty area", C2iVector(100, 50), CiRect(10, 10, 10, 90), C2iVector(16, 8), C2iVector(0, 0), 0, 0, 0, -1,
         CiRect(0), CiRect(0)},
        {"inverted area", C2iVector(100, 50), CiRect(30, 10, 20, 90), C2iVector(16, 8), C2iVector(0, 0), 0, 0, 0, -1,
         CiRect(0), CiRect(0)},
        {"zero tile width", C2iVector(100, 50), CiRect(0, 0, 50, 100), C2iVector(0, 8), C2iVector(0, 0), 0, 0, 0, -1,
         CiRect(0), CiRect(0)},
        {"zero tile height", C2iVector(100, 50), CiRect(0, 0, 50, 100), C2iVector(8, 0), C2iVector(0, 0), 0, 0, 0, -1,
         CiRect(0), CiRect(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TileProcess p(c.tile, c.overlap, c.flag);
        CNavProcess::CProcessData d(nullptr, nullptr, nullptr, c.size, c.area);
        int n = 0;
        while (p.AdvanceProcessAreas(d, c.mark)) {
            // A guard, so a walk that never ends fails instead of hanging the run.
            ASSERT_LT(n, 1000) << "the walk ends";
            EXPECT_FALSE(d.tile.Empty());
            // The marked area equals the tile only when both the process flag and the mark
            // argument are set; otherwise it is the empty rectangle.
            ExpectRect(c.flag && c.mark ? d.tile : CiRect(0), d.markedArea, "marked");
            if (n == c.probe) {
                ExpectRect(c.probeTile, d.tile, "tile");
                ExpectRect(c.probeRead, d.readArea, "read");
            }
            ++n;
        }
        EXPECT_EQ(c.tiles, n);
        // After the walk all three rectangles are reset to the empty rectangle.
        ExpectRect(CiRect(0), d.tile, "tile after the walk");
        ExpectRect(CiRect(0), d.readArea, "read after the walk");
        ExpectRect(CiRect(0), d.markedArea, "marked after the walk");
        // A walk that yields no tile keeps returning 0 when asked again.
        if (c.tiles == 0) {
            EXPECT_EQ(0, p.AdvanceProcessAreas(d, c.mark)) << "and stays done";
        }
    }
}

TEST(TileWalk, ImageRecordsAreUpdatedInPlace) {
    // 30 x 30 tiles with overlap 1 over a 50 x 40 image: the second tile is the rest of the first
    // band, columns 30-50.
    TileProcess p(C2iVector(30, 30), C2iVector(1, 1), 1);
    CNavProcess::CImageProcessData d(nullptr, nullptr, nullptr, C2iVector(50, 40), CiRect(0, 0, 40, 50));
    ASSERT_EQ(1, p.AdvanceProcessAreas(d, 1));
    ExpectRect(CiRect(0, 0, 30, 30), d.tile, "first tile");
    ExpectRect(CiRect(0, 0, 31, 31), d.readArea, "read");
    ExpectRect(CiRect(0, 0, 30, 30), d.markedArea, "marked");
    ASSERT_EQ(1, p.AdvanceProcessAreas(d, 0));
    ExpectRect(CiRect(0, 30, 30, 50), d.tile, "second tile");
    ExpectRect(CiRect(0), d.markedArea, "not marked");
    const CNavProcess::CImageProcessData copy(d);
    ExpectRect(d.readArea, copy.readArea, "copied record");
    // The base SetProcessAreas leaves the image record's tile unchanged.
    p.SetProcessAreas(d);
    ExpectRect(CiRect(0, 30, 30, 50), d.tile, "unchanged by the base");
}

// --- a test process: tiles, slices, apply mode -------------------------------------------------

// Scripted clock: every reading is 50 ms (3 ticks) after the one before.
unsigned long gClockMs = 0;
unsigned long gReadings = 0;
// Counts each reading, so the test can show the slices consulted the clock; each reading is 50 ms
// after the one before.
unsigned long ScriptedClock() {
    ++gReadings;
    return gClockMs += 50;
}

// Inverts the colour of its destination rows (alpha kept), one row per step, in slices.
class InvertProcess : public CNavProcess {
public:
    // Identity kEdgeProcess with an 8-byte parameter block.
    InvertProcess() : CNavProcess(kEdgeProcess, 8) {}
    using CNavProcess::ProcessNavs;
    void GetTileSize(C2iVector& tile, C2iVector& overlap, unsigned char& flag) override {
        tile = C2iVector(16, 8);
        overlap = C2iVector(0, 0);
        flag = 0;
    }
    // status holds the next row to render and carries over between calls, so each call resumes
    // where the last slice stopped.
    void ProcessNavs(const CProcessData& d) override {
        // status is reset only while paramsDirty is set; otherwise a new area would start at the
        // row count the previous one left behind.
        if (paramsDirty) {
            status = 0;
            paramsDirty = 0;
        }
        const long rows = static_cast<long>(d.destination->TotalY());
        // Starts the time slice that PeriodElapsed checks after each row.
        renderPeriod.BeginPeriod();
        while (status < rows) {
            for (unsigned long x = 0; x < d.destination->TotalX(); ++x) {
                CImVector* px = reinterpret_cast<CImVector*>(d.destination->AtAbs(x, static_cast<unsigned long>(status)));
                const CImVector* sx =
                    reinterpret_cast<const CImVector*>(d.source->AtAbs(x, static_cast<unsigned long>(status)));
                // XOR with 0x00FFFFFF inverts the three colour bytes and keeps the alpha byte.
                px->Set(sx->Get() ^ 0x00FFFFFFUL);
            }
            ++status;
            ++rowsRendered;
            CallProgressProc(status, rows);
            // Returns early only if rows remain and the slice has run out. processDirty stays set,
            // so the caller calls again.
            if (status < rows && renderPeriod.PeriodElapsed()) return;
        }
        // Reached only after the last row: the process becomes clean, and the apply step runs once
        // over the whole area.
        processDirty = 0;
        ++completed;
        if (HasApplyMode()) DoApplyMode(d.source, d.destination);
    }
    int rowsRendered = 0;
    int completed = 0;
};

class SlicedRender : public ::testing::Test {
protected:
    SlicedRender() : env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1) {}
    // Every test starts at 1000 ms with the scripted clock in place; TearDown puts back the
    // default clock.
    void SetUp() override {
        gClockMs = 1000;
        gReadings = 0;
        CTimer::SetClockProc(ScriptedClock);
    }
    void TearDown() override { CTimer::SetClockProc(nullptr); }

    // Alpha 200 and colour bytes derived from the coordinates, so any misplaced pixel shows in the
    // check.
    static unsigned long Source(unsigned long x, unsigned long y) { return CImVector::MakeARGB(200, x * 5, y * 7, (x * y) & 0xFF); }
    static void Paint(CImage* im) {
        CImage::CImNavigator n(im, 1);
        for (unsigned long y = 0; y < n.TotalY(); ++y)
            for (unsigned long x = 0; x < n.TotalX(); ++x) n.AtAbs(x, y)->Set(Source(x, y));
    }
    CSpoolEnv env;
};

// One image walked in tiles; each tile rendered in slices of 5 ticks while the clock moves 3
// ticks a reading, so every call renders two rows and the caller comes back until the process is
// clean; the apply step runs once per tile, after its last row.
TEST_F(SlicedRender, TilesInSlicesThenTheApplyModeOnce) {
    const unsigned long W = 40, H = 30;
    CImage src(&env, W, H, 0), dst(&env, W, H, 0);
    ASSERT_TRUE(src.IsValid() && dst.IsValid());
    Paint(&src);
    InvertProcess p;
    // Combined with the scripted clock, this period gives two rows per slice in this test, as its
    // comment states.
    p.SetRenderPeriod(5);
    p.SetParameter(static_cast<long>(F("aply")), 0, static_cast<long>(F("subc")), 0, 0);
    p.SetParameter(static_cast<long>(F("comp")), 0, 64, 0, 0);
    // Static for the same reason as the progress counter above: a capture-less lambda.
    static int lastDone = 0;
    p.SetProgressProc([](long done, long) { lastDone = static_cast<int>(done); });

    CNavProcess::CImageProcessData run(nullptr, nullptr, nullptr, C2iVector(static_cast<long>(W), static_cast<long>(H)),
                                       dst.TotalArea());
    int tiles = 0, calls = 0;
    while (p.AdvanceProcessAreas(run, 0)) {
        ++tiles;
        // Both navigators are limited to the current tile, so each tile is processed as its own
        // area.
        CImage::CImNavigator ns(&src, 0, &run.tile), nd(&dst, 1, &run.tile);
        run.source = &ns;
        run.destination = &nd;
        // Marks the process dirty again for each new tile; the loop below runs until it is clean.
        p.MarkDirty(1);
        const int before = p.rowsRendered;
        int sliceCalls = 0;
        while (p.IsProcessDirty()) {
            // A guard against a process that never becomes clean.
            ASSERT_LT(++sliceCalls, 100);
            const int rowsBefore = p.rowsRendered;
            p.ProcessNavs(run);
            const int rows = p.rowsRendered - rowsBefore;
            EXPECT_TRUE(rows == 2 || (rows >= 1 && !p.IsProcessDirty())) << "two rows a slice, the rest last";
        }
        calls += sliceCalls;
        EXPECT_EQ(run.tile.bottom - run.tile.top, p.rowsRendered - before);
        EXPECT_EQ(run.tile.bottom - run.tile.top, lastDone);
        // The record's pointers are cleared before the tile's navigators go out of scope.
        run.source = run.destination = nullptr;
    }
    // Columns 0-16-32-40 are 3 and bands 0-8-16-24-30 are 4.
    EXPECT_EQ(3 * 4, tiles);  // columns 0-16-32-40, bands 0-8-16-24-30
    EXPECT_EQ(tiles, p.completed);
    EXPECT_EQ(3 * (4 + 4 + 4 + 3), calls) << "4, 4, 4 and 3 calls for bands of 8, 8, 8 and 6 rows";
    EXPECT_GT(gReadings, 0UL) << "the slices read the scripted clock";

    // Every pixel: inverted, then combined with the source once by 'subc' at mix 64.
    CImage::CImNavigator check(&dst, 0);
    for (unsigned long y = 0; y < H; ++y)
        for (unsigned long x = 0; x < W; ++x) {
            const unsigned long s = Source(x, y), r = s ^ 0x00FFFFFFUL;
            unsigned long want = 0;
            // Byte b counts from the low byte. In the alpha byte both sides are 200, so "subc"
            // gives 0 and mix 64 gives 0 + floor(64 * 200 / 256) = 50.
            for (int b = 0; b < 4; ++b) {
                const u8 rb = static_cast<u8>(r >> (8 * b)), sb = static_cast<u8>(s >> (8 * b));
                want |= static_cast<unsigned long>(Reference(F("subc"), rb, sb, 64)) << (8 * b);
            }
            ASSERT_EQ(want, check.AtAbs(x, y)->Get()) << x << ", " << y;
        }
}

// With the period that never elapses one call renders the whole area; with a period of 0 every
// call renders one row and the caller's loop still finishes.
TEST_F(SlicedRender, PeriodDecidesTheSliceLength) {
    struct Case {
        unsigned long period;
        int calls;
    };
    // Each case gives the number of calls needed to render all 10 rows at that period.
    const Case cases[] = {{0xFFFFFFFFUL, 1}, {0, 10}, {5, 5}, {8, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        CImage src(&env, 6, 10, 0), dst(&env, 6, 10, 0);
        Paint(&src);
        InvertProcess p;
        p.SetRenderPeriod(c.period);
        CImage::CImNavigator ns(&src, 0), nd(&dst, 1);
        // The same record is passed on every call; only the process's status moves forward.
        const CNavProcess::CImageProcessData run(&ns, &nd, nullptr, C2iVector(6, 10), src.TotalArea());
        int calls = 0;
        while (p.IsProcessDirty() && calls < 100) {
            p.ProcessNavs(run);
            ++calls;
        }
        EXPECT_EQ(c.calls, calls);
        EXPECT_EQ(10, p.rowsRendered);
        // With the default "norm" and mix 0, HasApplyMode is 0, so the result is the plain
        // inversion.
        EXPECT_EQ(Source(5, 9) ^ 0x00FFFFFFUL, nd.AtAbs(5, 9)->Get()) << "'norm' with mix 0 leaves the result";
    }
}

}  // namespace
