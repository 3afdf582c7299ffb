/*
 * The shape of every kernel table, read from the same row rules the tables
 * are built from, and the table choice.
 */
#include <set>

#include <gtest/gtest.h>

#include "gfx/core/gfxglobals.h"
#include "gfx/kernels/kerneltables.h"

namespace {

using kern::Cell;
using kern::TableKind;

/* The tables whose kernel families are part of this build. */
bool Built(const kern::TableEntry& e)
{
    // Every kind listed here returns true, and any other value falls through to false. The main
    // test asserts that Lookup finds a table exactly when this says the entry is built.
    switch (e.kind) {
    case TableKind::Fill: return true;
    case TableKind::Image: return true;
    case TableKind::Channel: return true;
    }
    return false;
}

// Gives the pixel depth passed to the table getters for an entry's image type: types 10 and 5 give
// 8, 6 gives 1, 3 gives 32, and every other type gives 24.
int BitsFor(int imageType) { return imageType == 10 ? 8 : imageType == 5 ? 8 : imageType == 6 ? 1 : imageType == 3 ? 32 : 24; }

/* Any table as a grid of untyped pointers. */
struct AnyTable {
    // Fill and image tables have different cell types. Copying both into one grid of untyped
    // pointers lets the tests compare cells by address alone.
    const void* cell[kern::kModes][kern::kSlots];
};

// Copies every cell of the table chosen by the entry's kind into out and reports whether a table
// was found. When the getter returns null, out is left as the caller initialised it.
bool Lookup(const kern::TableEntry& e, bool p6, AnyTable* out)
{
    const void* t = nullptr;
    if (e.kind == TableKind::Fill) {
        const FillMergeTable* f = KernelFillTable(e.imageType, BitsFor(e.imageType), p6);
        if (f)
            for (int m = 0; m < kern::kModes; ++m)
                for (int s = 0; s < kern::kSlots; ++s) out->cell[m][s] = (const void*)f->cell[m][s];
        t = f;
    } else {
        // The channel table takes neither image type nor p6, so for that kind both are ignored and
        // the same table comes back each time.
        const ImageMergeTable* i = e.kind == TableKind::Image ? KernelImageTable(e.imageType, BitsFor(e.imageType), p6)
                                                              : KernelChannelTable();
        if (i)
            for (int m = 0; m < kern::kModes; ++m)
                for (int s = 0; s < kern::kSlots; ++s) out->cell[m][s] = (const void*)i->cell[m][s];
        t = i;
    }
    return t != nullptr;
}

// A linear search over kTables that returns the first entry with this kind and image type, or null
// when none matches.
const kern::TableEntry* Find(TableKind kind, int imageType)
{
    for (const kern::TableEntry& e : kern::kTables)
        if (e.kind == kind && e.imageType == imageType) return &e;
    return nullptr;
}

// Checks each cell of each built table against the rule its shape gives for that cell's mode row.
// It covers the P6 variant too, where the entry has one.
TEST(KernelTables, EveryBuiltTableHasItsShapeCellByCell)
{
    const void* fillNoop = (const void*)&FillNoopKernel;
    const void* mergeNoop = (const void*)&MergeNoopKernel;
    for (const kern::TableEntry& e : kern::kTables) {
        // Entries without a P6 variant run once, with p6 = 0. Entries with one run twice, so both
        // tables are checked against the same shape.
        for (int p6 = 0; p6 < (e.hasP6 ? 2 : 1); ++p6) {
            SCOPED_TRACE(testing::Message() << "table kind " << (int)e.kind << " type " << e.imageType << " p6 " << p6);
            AnyTable t{}, generic{};
            bool present = Lookup(e, p6 != 0, &t);
            ASSERT_EQ(Built(e), present);
            if (!present) continue;
            // The generic table is fetched even on the P6 pass, because Shared rows refer to it.
            ASSERT_TRUE(Lookup(e, false, &generic));
            const void* noop = e.kind == TableKind::Fill ? fillNoop : mergeNoop;
            // Declared once per table, outside the mode loop. An Own cell must therefore be unique
            // across every mode and slot of that table, not just within its row.
            std::set<const void*> own;
            for (int m = 0; m < kern::kModes; ++m) {
                const kern::RowShape& r = e.shape->row[m];
                for (int s = 0; s < kern::kSlots; ++s) {
                    SCOPED_TRACE(testing::Message() << "mode " << m << " slot " << s);
                    const void* c = t.cell[m][s];
                    switch (r.kind) {
                    case Cell::Own:
                        EXPECT_NE(nullptr, c);
                        EXPECT_NE(noop, c);
                        EXPECT_TRUE(own.insert(c).second) << "an own cell repeats another";
                        break;
                    // A Shared row names a mode r.ref. Each of its slots must hold the pointer in
                    // that mode's row of the generic table, at the same slot.
                    case Cell::Shared:
                        /* shared rows repeat the generic row, also in the P6 table */
                        EXPECT_EQ(generic.cell[r.ref][s], c);
                        break;
                    // A Borrowed cell must be non-null and equal the same cell in the same kind's
                    // table for image type 1, with the same p6.
                    case Cell::Borrowed: {
                        AnyTable colour{};
                        ASSERT_TRUE(Lookup(*Find(e.kind, 1), p6 != 0, &colour));
                        EXPECT_EQ(colour.cell[m][s], c);
                        EXPECT_NE(nullptr, c);
                        break;
                    }
                    case Cell::Noop: EXPECT_EQ(noop, c); break;
                    case Cell::Empty: EXPECT_EQ(nullptr, c); break;
                    // Only slot 0 of a CopyOnly row holds a kernel: cell [0][0] of the generic
                    // image table for type 5. Every other slot of that row must be null.
                    case Cell::CopyOnly: {
                        AnyTable grey{};
                        ASSERT_TRUE(Lookup(*Find(TableKind::Image, 5), false, &grey));
                        EXPECT_EQ(s == 0 ? grey.cell[0][0] : nullptr, c);
                        break;
                    }
                    // Unset marks a mode row the shape never wrote down, so meeting it fails the
                    // test.
                    case Cell::Unset: ADD_FAILURE() << "row not written down"; break;
                    }
                }
            }
        }
    }
}

/* A Pentium Pro table differs from its generic table in the weighted cells
   of mode 0 and nowhere else. */
TEST(KernelTables, PentiumProTablesDifferOnlyInTheWeightedCellsOfModeZero)
{
    for (const kern::TableEntry& e : kern::kTables) {
        if (!e.hasP6) continue;
        AnyTable g{}, p{};
        // Entries whose generic table is absent are not built and are skipped. Once the generic
        // table exists, the P6 one is required.
        if (!Lookup(e, false, &g)) continue;
        ASSERT_TRUE(Lookup(e, true, &p));
        SCOPED_TRACE(testing::Message() << "table kind " << (int)e.kind << " type " << e.imageType);
        for (int m = 0; m < kern::kModes; ++m)
            for (int s = 0; s < kern::kSlots; ++s) {
                // In mode 0, every slot above 0 must differ from the generic table and be
                // non-null. Slot 0 and all cells of the other modes must be the very same
                // pointers.
                if (m == 0 && s > 0) {
                    EXPECT_NE(g.cell[m][s], p.cell[m][s]) << "slot " << s;
                    EXPECT_NE(nullptr, p.cell[m][s]);
                } else {
                    EXPECT_EQ(g.cell[m][s], p.cell[m][s]) << "mode " << m << " slot " << s;
                }
            }
    }
}

TEST(KernelTables, PlainFillOfThreeBytePixelsIsTheRowFill)
{
    // For types 1 and 11, with and without P6, slot WeightNone of the MergeNormal fill row is
    // FillRow24 itself.
    for (int type : {1, 11})
        for (int p6 : {0, 1}) EXPECT_EQ(&FillRow24, KernelFillRow(type, 24, MergeNormal, p6)[WeightNone]);
}

TEST(KernelTables, ShapesAreWrittenDownCompletely)
{
    // Each shape in kTables must pass ShapeValid. The three shapes below show what it rejects.
    for (const kern::TableEntry& e : kern::kTables) EXPECT_TRUE(kern::ShapeValid(*e.shape)) << e.imageType;
    /* a row written twice is caught */
    constexpr kern::TableShape twice = kern::Shape({kern::Rows(0, 24, Cell::Own), kern::Row(3, Cell::Noop)});
    EXPECT_FALSE(kern::ShapeValid(twice));
    constexpr kern::TableShape thrice =
        kern::Shape({kern::Rows(0, 24, Cell::Own), kern::Row(3, Cell::Noop), kern::Row(3, Cell::Empty)});
    EXPECT_FALSE(kern::ShapeValid(thrice));
    constexpr kern::TableShape missing = kern::Shape({kern::Rows(0, 23, Cell::Own)});
    EXPECT_FALSE(kern::ShapeValid(missing));
}

TEST(KernelSelection, RowsOutsideTheModesAndTypesWithoutTablesGiveNull)
{
    for (int mode : {-1, 25, 26, 27, 1000, 0x10000}) {
        EXPECT_EQ(nullptr, KernelFillRow(1, 24, mode, 0)) << mode;
        EXPECT_EQ(nullptr, KernelImageRow(1, 24, mode, 1)) << mode;
        EXPECT_EQ(nullptr, KernelChannelRow(mode, 1, 1, 3, 3)) << mode;
    }
    // These image types have no fill or image table at any depth.
    for (int type : {0, 2, 4, 7, 8, 9, 12}) {
        EXPECT_EQ(nullptr, KernelFillTable(type, 8, 0)) << type;
        EXPECT_EQ(nullptr, KernelImageTable(type, 8, 1)) << type;
    }
    EXPECT_EQ(nullptr, KernelFillTable(10, 4, 0));
    EXPECT_EQ(nullptr, KernelImageTable(10, 1, 0));
    EXPECT_NE(nullptr, KernelFillRow(1, 24, 24, 0));
    EXPECT_NE(nullptr, KernelImageRow(11, 24, 0, 1));
}

TEST(KernelSelection, PentiumProTablesNeedClass686AndConditionalMoves)
{
    struct Case {
        int cls;
        uint32_t features;
        int want;
    } cases[] = {
        {GFX_CPU_686, GFX_CPUF_CMOV, 1},
        {GFX_CPU_686, GFX_CPUF_CMOV | GFX_CPUF_MMX, 1},
        {GFX_CPU_686, GFX_CPUF_MMX, 0},
        {GFX_CPU_686, GFX_CPUF_NONE, 0},
        {GFX_CPU_586, GFX_CPUF_CMOV, 0},
        {GFX_CPU_486, 0, 0},
        {0, GFX_CPUF_CMOV, 0},
    };
    // Preference needs class GFX_CPU_686 together with the CMOV feature. MMX alone does not
    // qualify, and neither does a lower class that has CMOV.
    for (const Case& c : cases) EXPECT_EQ(c.want, KernelsPreferP6(c.cls, c.features)) << c.cls << " " << c.features;
    // For types with P6 variants, the p6 argument selects a distinct table.
    EXPECT_NE(KernelFillTable(1, 24, 0), KernelFillTable(1, 24, 1));
    EXPECT_NE(KernelImageTable(11, 24, 0), KernelImageTable(11, 24, 1));
}

} // namespace

namespace {

TEST(KernelSelection, GreyAndMaskImagesShareOneTable)
{
    for (int p6 : {0, 1}) {
        // Types 5 and 99 resolve to the same table pointer, for both fill and image, with and
        // without P6.
        EXPECT_EQ(KernelFillTable(5, 8, p6), KernelFillTable(99, 8, p6));
        EXPECT_EQ(KernelImageTable(5, 8, p6), KernelImageTable(99, 8, p6));
    }
    /* palette images: only at 8 bits, one table whatever the processor */
    EXPECT_NE(nullptr, KernelImageTable(10, 8, 0));
    // The p6 flag is ignored for this type: both calls return one table.
    EXPECT_EQ(KernelImageTable(10, 8, 0), KernelImageTable(10, 8, 1));
}

/* Channel numbers are 1-based and must lie inside their pixel: a channel of
   0 would start the run one byte before the row, one past the pixel size
   would read and write the next pixel's bytes. */
TEST(KernelSelection, ChannelRowRefusesChannelsOutsideThePixel)
{
    // A row is returned only when 1 <= src <= srcBytes and 1 <= dst <= dstBytes. For example, {1,
    // 1, 0, 3} fails because a zero-byte source pixel has no channel 1.
    struct Case {
        int src, dst, srcBytes, dstBytes;
        bool ok;
    } cases[] = {
        {1, 1, 3, 3, true},   {3, 4, 3, 4, true},   {2, 1, 4, 1, true},   {1, 1, 1, 1, true},
        {0, 1, 3, 3, false},  {1, 0, 3, 3, false},  {4, 1, 3, 4, false},  {1, 5, 3, 4, false},
        {15, 1, 4, 4, false}, {1, 2, 3, 1, false},  {-1, 1, 3, 3, false}, {1, 1, 0, 3, false},
    };
    for (const Case& c : cases) {
        const ImageKernel* row = KernelChannelRow(MergeNormal, c.src, c.dst, c.srcBytes, c.dstBytes);
        EXPECT_EQ(c.ok, row != nullptr) << c.src << " " << c.dst << " " << c.srcBytes << " " << c.dstBytes;
        if (row) {
            // Valid channel numbers only pass the check. The row returned is always the
            // MergeNormal row of the single channel table, whatever the channels are.
            EXPECT_EQ(KernelChannelTable()->cell[MergeNormal], row);
        }
    }
}

} // namespace

namespace {

/* The engine's processor probe decides; forcing it picks either table on
   any build machine. */
TEST(KernelSelection, ForcedProcessorClassPicksTheTable)
{
    struct Case {
        int cls;
        uint32_t features;
        bool p6;
    } cases[] = {{GFX_CPU_686, GFX_CPUF_CMOV | GFX_CPUF_MMX, true}, {GFX_CPU_586, GFX_CPUF_MMX, false},
                 {GFX_CPU_686, GFX_CPUF_MMX, false}};
    for (const Case& c : cases) {
        // Forcing sets process-wide state, which GfxCpuClass, GfxCpuFeatures and
        // GfxUsePentiumProTables then report.
        GfxForceCpuClass(c.cls, c.features);
        EXPECT_EQ(c.p6 ? 1 : 0, KernelsPreferP6(GfxCpuClass(), GfxCpuFeatures()));
        EXPECT_EQ(c.p6, GfxUsePentiumProTables() != 0);
        // The table picked from the forced preference must equal the one picked from the case's
        // expected flag.
        for (int type : {1, 3, 5, 11})
            EXPECT_EQ(KernelFillTable(type, 8, c.p6), KernelFillTable(type, 8, KernelsPreferP6(GfxCpuClass(), GfxCpuFeatures())));
    }
    // Ends with a zero class and no features, rather than leaving the last case's class forced for
    // later tests.
    GfxForceCpuClass(0, 0);
}

} // namespace
