/*
 * kerneltables.h - the shapes of the kernel tables and how a table is
 * composed from its family's kernels at compile time.
 *
 * Each table's rows are written down once below as a list of rules
 * ("rows 0-20 and 22-24 own, row 21 no-op" ...).  The family modules build
 * their tables from these shapes with Compose(), and the shape tests read
 * the same data, so the tables and their tests cannot drift apart.
 *
 * Internal to the kernel library (and its tests).
 */
#ifndef GFX_KERNELS_KERNELTABLES_H
#define GFX_KERNELS_KERNELTABLES_H

#include <stddef.h>
#include <stdint.h>

#include <initializer_list>
#include <utility>

#include "gfx/kernels/kernels.h"

namespace kern {

constexpr int kModes = KERNEL_MODE_COUNT;
constexpr int kSlots = KERNEL_WEIGHTING_COUNT;

enum class Cell : uint8_t {
    Unset,    /* not written down: a shape error                                  */
    Own,      /* six kernels of the family's own                                  */
    Shared,   /* the six cells of another row (ref) of the same generic table     */
    Borrowed, /* the six cells of the same row of another type's table (type 1)   */
    Noop,     /* the table kind's no-op kernel in all six cells                   */
    Empty,    /* null in all six cells                                            */
    CopyOnly  /* slot 0 the plain copy of another table's row 0, slots 1-5 null   */
};

struct RowShape {
    Cell kind;
    int8_t ref; /* Shared: the row it repeats */
};

struct TableShape {
    RowShape row[kModes];
};

/* One rule: rows first..last get kind (ref for Shared). */
struct Rule {
    int first, last;
    Cell kind;
    int ref;
};

constexpr Rule Rows(int first, int last, Cell kind) { return Rule{first, last, kind, -1}; }
constexpr Rule Row(int r, Cell kind) { return Rule{r, r, kind, -1}; }
constexpr Rule SameAs(int r, int ref) { return Rule{r, r, Cell::Shared, ref}; }

constexpr int8_t kTwice = 99;

/* Builds a shape from rules; a row written twice or never stays detectable
   (ShapeValid below). */
constexpr TableShape Shape(std::initializer_list<Rule> rules)
{
    TableShape t{};
    for (int m = 0; m < kModes; ++m) t.row[m] = RowShape{Cell::Unset, -1};
    for (const Rule& r : rules) {
        for (int m = r.first; m <= r.last; ++m) {
            if (m < 0 || m >= kModes) continue;
            if (t.row[m].kind != Cell::Unset || t.row[m].ref == kTwice) {
                t.row[m] = RowShape{Cell::Unset, kTwice}; /* written twice: stays invalid */
            } else {
                t.row[m] = RowShape{r.kind, (int8_t)r.ref};
            }
        }
    }
    return t;
}

/* Every row written once; shared rows point at rows that are own or
   borrowed (never at another shared, no-op or empty row). */
constexpr bool ShapeValid(const TableShape& t)
{
    for (int m = 0; m < kModes; ++m) {
        const RowShape& r = t.row[m];
        if (r.kind == Cell::Unset) return false;
        if (r.kind == Cell::Shared) {
            if (r.ref < 0 || r.ref >= kModes || r.ref == m) return false;
            Cell k = t.row[r.ref].kind;
            if (k != Cell::Own && k != Cell::Borrowed) return false;
        }
    }
    return true;
}

/* ---- the shapes of every table --------------------------------------- */

constexpr TableShape kFillShape1 = Shape({Rows(0, 20, Cell::Own), Row(21, Cell::Noop), Rows(22, 24, Cell::Own)});
constexpr TableShape kFillShape11 =
    Shape({Rows(0, 10, Cell::Borrowed), Rows(11, 12, Cell::Own), Row(13, Cell::Empty), Row(14, Cell::Borrowed),
           Rows(15, 16, Cell::Empty), SameAs(17, 18), Rows(18, 20, Cell::Borrowed), Row(21, Cell::Noop),
           Rows(22, 24, Cell::Borrowed)});
constexpr TableShape kFillShape3 = Shape({Rows(0, 14, Cell::Own), Rows(15, 17, Cell::Empty), Rows(18, 24, Cell::Own)});
constexpr TableShape kFillShape5 =
    Shape({Rows(0, 14, Cell::Own), Rows(15, 17, Cell::Noop), SameAs(18, 0), Rows(19, 21, Cell::Noop),
           Rows(22, 24, Cell::Own)});
constexpr TableShape kFillShape10 = Shape({Row(0, Cell::Own), Rows(1, 17, Cell::Empty), SameAs(18, 0),
                                           Rows(19, 21, Cell::Noop), Rows(22, 24, Cell::Empty)});
constexpr TableShape kFillShape6 =
    Shape({Rows(0, 6, Cell::Own), SameAs(7, 2), SameAs(8, 1), SameAs(9, 1), Row(10, Cell::Empty), SameAs(11, 2),
           SameAs(12, 1), Row(13, Cell::Empty), Rows(14, 17, Cell::Noop), SameAs(18, 0), Rows(19, 21, Cell::Noop),
           SameAs(22, 3), SameAs(23, 4), SameAs(24, 4)});

constexpr TableShape kImageShape1 = kFillShape1;
constexpr TableShape kImageShape11 = kFillShape11;
constexpr TableShape kImageShape3 = kFillShape3;
constexpr TableShape kImageShape5 = kFillShape5;
constexpr TableShape kImageShape10 =
    Shape({Row(0, Cell::CopyOnly), Rows(1, 17, Cell::Empty), Row(18, Cell::CopyOnly), Rows(19, 21, Cell::Noop),
           Rows(22, 24, Cell::Empty)});
constexpr TableShape kImageShape6 =
    Shape({Rows(0, 6, Cell::Own), SameAs(7, 2), SameAs(8, 1), SameAs(9, 1), Row(10, Cell::Empty), SameAs(11, 2),
           SameAs(12, 1), Row(13, Cell::Empty), Rows(14, 16, Cell::Noop), SameAs(17, 0), SameAs(18, 0),
           Rows(19, 21, Cell::Noop), SameAs(22, 3), SameAs(23, 4), SameAs(24, 4)});

constexpr TableShape kChannelShape = kFillShape5;

static_assert(ShapeValid(kFillShape1) && ShapeValid(kFillShape11) && ShapeValid(kFillShape3) &&
                  ShapeValid(kFillShape5) && ShapeValid(kFillShape10) && ShapeValid(kFillShape6),
              "fill table shapes");
static_assert(ShapeValid(kImageShape10) && ShapeValid(kImageShape6), "image table shapes");

/* The table list the shape tests walk: (kind, image type, shape, has P6). */
enum class TableKind : uint8_t { Fill, Image, Channel };
struct TableEntry {
    TableKind kind;
    int imageType; /* 5 stands for 5 and 99; 10 at 8 bits; 0 for the channel table */
    const TableShape* shape;
    bool hasP6;
};
constexpr TableEntry kTables[] = {
    {TableKind::Fill, 1, &kFillShape1, true},      {TableKind::Fill, 11, &kFillShape11, true},
    {TableKind::Fill, 3, &kFillShape3, true},      {TableKind::Fill, 5, &kFillShape5, true},
    {TableKind::Fill, 10, &kFillShape10, false},   {TableKind::Fill, 6, &kFillShape6, false},
    {TableKind::Image, 1, &kImageShape1, true},    {TableKind::Image, 11, &kImageShape11, true},
    {TableKind::Image, 3, &kImageShape3, true},    {TableKind::Image, 5, &kImageShape5, true},
    {TableKind::Image, 10, &kImageShape10, false}, {TableKind::Image, 6, &kImageShape6, false},
    {TableKind::Channel, 0, &kChannelShape, false},
};

/* ---- composition ---------------------------------------------------------- */

template <class K> struct Grid {
    K cell[kModes][kSlots];
};

/* The final generic table: own rows from `own`, borrowed rows from
   `borrowed` (the same row of another table), shared rows repeat the
   resolved row they name, no-op rows hold `noop`, copy-only rows take
   `copy` in slot 0. */
template <class T> struct NoDeduce {
    using type = T;
};
template <class K>
constexpr Grid<K> Compose(const TableShape& shape, const Grid<K>& own, const typename NoDeduce<Grid<K>>::type* borrowed,
                          K noop, K copy = nullptr)
{
    Grid<K> g{};
    for (int pass = 0; pass < 2; ++pass) {
        for (int m = 0; m < kModes; ++m) {
            const RowShape& r = shape.row[m];
            for (int s = 0; s < kSlots; ++s) {
                K k = nullptr;
                switch (r.kind) {
                case Cell::Own: k = own.cell[m][s]; break;
                case Cell::Borrowed: k = borrowed ? borrowed->cell[m][s] : nullptr; break;
                case Cell::Shared: k = g.cell[r.ref][s]; break; /* resolved in pass 0 */
                case Cell::Noop: k = noop; break;
                case Cell::CopyOnly: k = s == 0 ? copy : nullptr; break;
                case Cell::Empty:
                case Cell::Unset: k = nullptr; break;
                }
                g.cell[m][s] = k;
            }
        }
    }
    return g;
}

/* The Pentium Pro table: the generic table with the cells of row 0 that
   `p6Row0` sets replaced. */
template <class K> constexpr Grid<K> WithP6Row0(const Grid<K>& generic, const Grid<K>& p6)
{
    Grid<K> g = generic;
    for (int s = 0; s < kSlots; ++s)
        if (p6.cell[0][s]) g.cell[0][s] = p6.cell[0][s];
    return g;
}

/* Builds the grid of a family: Cell<mode, slot>::value for every cell
   (null where the family has no kernel of its own). */
template <class K, template <int, int> class C, size_t... I>
constexpr Grid<K> MakeGrid(std::index_sequence<I...>)
{
    return Grid<K>{{C<(int)(I / kSlots), (int)(I % kSlots)>::value...}};
}
template <class K, template <int, int> class C> constexpr Grid<K> FamilyGrid()
{
    return MakeGrid<K, C>(std::make_index_sequence<(size_t)kModes * kSlots>{});
}

/* Tables as the public records. */
template <class K, class Table> constexpr Table ToTable(const Grid<K>& g)
{
    Table t{};
    for (int m = 0; m < kModes; ++m)
        for (int s = 0; s < kSlots; ++s) t.cell[m][s] = g.cell[m][s];
    return t;
}

} // namespace kern


/* ---- the tables, defined by their family modules ---------------------- */

namespace kern {
extern const FillMergeTable kFillTable1;    /* fill24.cpp  */
extern const FillMergeTable kFillTable1P6;
extern const FillMergeTable kFillTable11;
extern const FillMergeTable kFillTable11P6;
extern const ImageMergeTable kImageTable1;  /* merge24.cpp */
extern const ImageMergeTable kImageTable1P6;
extern const ImageMergeTable kImageTable11;
extern const ImageMergeTable kImageTable11P6;
extern const FillMergeTable kFillTable5;    /* fill8.cpp   */
extern const FillMergeTable kFillTable5P6;
extern const FillMergeTable kFillTable10;
extern const ImageMergeTable kImageTable5;  /* merge8.cpp  */
extern const ImageMergeTable kImageTable5P6;
extern const ImageMergeTable kImageTable10;
extern const ChannelMergeTable kChannelTable; /* channel.cpp */
extern const FillMergeTable kFillTable3;    /* fill32.cpp  */
extern const FillMergeTable kFillTable3P6;
extern const ImageMergeTable kImageTable3;  /* merge32.cpp */
extern const ImageMergeTable kImageTable3P6;
extern const FillMergeTable kFillTable6;    /* merge1.cpp  */
extern const ImageMergeTable kImageTable6;
} // namespace kern
#endif /* GFX_KERNELS_KERNELTABLES_H */
