// Tile building of types 1 to 12 by pixel copy, and what every type's build shares: pixel kinds,
// bottom-up rows, progress and abort, cells of no size, reads kept to the cell's area.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>

#include "filters/ornavel.h"
#include "filters/symmetry.h"
#include "ornavel_support.h"

namespace {

// A grey cell whose pixels are letters, rows given top first.
Picture Letters(std::initializer_list<const char*> rows) {
    const int h = int(rows.size()), w = int(strlen(*rows.begin()));
    Picture p(w, h, 1);
    int y = 0;
    for (const char* row : rows) memcpy(p.At(0, y++), row, w);
    return p;
}

std::string Rows(const Picture& p) {
    std::string out;
    for (int y = 0; y < p.height; ++y) {
        if (y) out += '/';
        out.append(reinterpret_cast<const char*>(p.At(0, y)), size_t(p.width));
    }
    return out;
}

// A pattern of type whose cell is exactly the picture (w x h, or s = w), tile computed.
SymmetryPattern* CellOf(int type, const Picture& cell, int shear = 0) {
    SymmetryCreate(int16_t(type));
    SymmetryPattern* p = SymmetryCurrent();
    p->SetSourceSize(1000, 1000);
    const ShortRect r{0, 0, int16_t(cell.height), int16_t(type == 1 ? cell.width - (shear < 0 ? -shear : shear)
                                                                      : cell.width)};
    p->SetCellFromRect(&r);
    if (auto* q = dynamic_cast<ParallelogramCell*>(p)) q->cellShear = shear;
    p->BeginSetup();
    p->ComputeTileSize();
    p->ComputeCellExtent();
    p->ComputeRowShift();
    return p;
}

Picture Build(const Picture& cell, int16_t kind = kPixelGrey, int16_t mode = kProgressNone, uint8_t fill = '.') {
    SymmetryPattern* p = SymmetryCurrent();
    Picture tile(p->tileWidth, p->tileHeight, PixelKindBytes(kind));
    memset(tile.pixels.data(), fill, tile.pixels.size());
    p->BuildTile(cell.pixels.data(), cell.Stride(), kind, mode, tile.pixels.data(), tile.Stride(), kind);
    return tile;
}

TEST(CopyTile, LetteredCells) {
    struct Case {
        const char* what;
        int type;
        std::initializer_list<const char*> cell;
        int shear;
        const char* tile;
    };
    const Case cases[] = {
        {"3: C, hm", 3, {"ab"}, 0, "abba"},
        {"4: C, r180", 4, {"ab"}, 0, "abba"},
        {"4: C, r180 of two rows", 4, {"ab", "cd"}, 0, "abdc/cdba"},
        {"5: C, vf", 5, {"ab", "cd"}, 0, "abcd/cdab"},
        {"6: C, vf; hm, r180", 6, {"ab", "cd"}, 0, "abcd/cdab/badc/dcba"},
        {"7: C, hm; vf, r180", 7, {"ab", "cd"}, 0, "abba/cddc/cddc/abba"},
        {"8: the quarter turns", 8, {"ab", "cd"}, 0, "abca/cddb/bddc/acba"},
        {"12: C, r180, vf, hm", 12, {"ab", "cd"}, 0, "abdccdba/cdbaabdc"},
        {"2: the triangle mirrored across the diagonal", 2, {"a..", "de.", "ghi"}, 0, "adg/deh/ghi"},
        {"9: D as type 6", 9, {"a.", "de"}, 0, "adde/dead/daed/edda"},
        {"10: D as type 7", 10, {"a.", "de"}, 0, "adda/deed/deed/adda"},
        {"11: P, hm(P); hm(P), P (the later pass wins the diagonal)", 11, {"a.", "de"}, 0, "edde/deed/deed/edde"},
        {"1 with k = 0 copies the cell", 1, {"abcd", "efgh"}, 0, "abcd/efgh"},
        {"1 with k = 2: rows wrapped from the parallelogram's start", 1, {"abcdef", "ghijkl"}, 2, "ebcd/klij"},
        {"1 with k = -2", 1, {"abcdef", "ghijkl"}, -2, "cdef/ijkh"},
    };
    for (const Case& c : cases) {
        const Picture cell = Letters(c.cell);
        CellOf(c.type, cell, c.shear);
        EXPECT_EQ(Rows(Build(cell)), c.tile) << c.what;
    }
    // Type 2 with s = 3: T(0, 1) = C(1, 0), T(0, 2) = C(2, 0), T(1, 2) = C(2, 1).
    const Picture cell = Letters({"a..", "de.", "ghi"});
    CellOf(2, cell);
    const Picture t = Build(cell);
    EXPECT_EQ(*t.At(1, 0), *cell.At(0, 1));
    EXPECT_EQ(*t.At(2, 0), *cell.At(0, 2));
    EXPECT_EQ(*t.At(2, 1), *cell.At(1, 2));
}

// The arrangement of every copy, told by what it is: the cell mirrored, flipped or turned.
TEST(CopyTile, EveryCopyIsTheCellMirroredFlippedOrTurned) {
    typedef std::function<int(int, int)> Grid;  // (row, column) -> value
    for (int type = 2; type <= 12; ++type) {
        const bool square = type == 2 || (type >= 8 && type <= 11);
        const int w = square ? 9 : 7, h = square ? 9 : 5;
        const Picture cell = RandomPicture(w, h, 1, uint32_t(type));
        CellOf(type, cell);
        const Picture tile = Build(cell);
        const Grid c = [&](int r, int col) { return int(*cell.At(col, r)); };
        auto hm = [&](const Grid& g) { return Grid([=](int r, int col) { return g(r, w - 1 - col); }); };
        auto vf = [&](const Grid& g) { return Grid([=](int r, int col) { return g(h - 1 - r, col); }); };
        auto r180 = [&](const Grid& g) { return hm(vf(g)); };
        // Quarter turns on screen: clockwise takes row r from column r read upwards.
        const Grid cw = [&](int r, int col) { return c(w - 1 - col, r); };
        const Grid ccw = [&](int r, int col) { return c(col, w - 1 - r); };
        // D: the triangle mirrored across the diagonal.
        const Grid d = [&](int r, int col) { return col <= r ? c(r, col) : c(col, r); };
        // P: the triangle and its half turn; on the diagonal the later of the two passes wins.
        const Grid pp = [&](int r, int col) {
            if (col < r) return c(r, col);
            if (col > r) return c(w - 1 - r, w - 1 - col);
            return r >= w - 1 - r ? c(r, r) : c(w - 1 - r, w - 1 - r);
        };
        std::vector<std::vector<Grid>> layout;  // rows of quarters
        switch (type) {
        case 2: layout = {{d}}; break;
        case 3: layout = {{c, hm(c)}}; break;
        case 4: layout = {{c, r180(c)}}; break;
        case 5: layout = {{c, vf(c)}}; break;
        case 6: layout = {{c, vf(c)}, {hm(c), r180(c)}}; break;
        case 7: layout = {{c, hm(c)}, {vf(c), r180(c)}}; break;
        case 8: layout = {{c, cw}, {ccw, r180(c)}}; break;
        case 9: layout = {{d, vf(d)}, {hm(d), r180(d)}}; break;
        case 10: layout = {{d, hm(d)}, {vf(d), r180(d)}}; break;
        case 11: layout = {{pp, hm(pp)}, {hm(pp), pp}}; break;
        case 12: layout = {{c, r180(c), vf(c), hm(c)}}; break;
        }
        ASSERT_EQ(tile.height, h * int(layout.size())) << type;
        ASSERT_EQ(tile.width, w * int(layout[0].size())) << type;
        int wrong = 0;
        for (size_t qr = 0; qr < layout.size(); ++qr)
            for (size_t qc = 0; qc < layout[qr].size(); ++qc)
                for (int r = 0; r < h; ++r)
                    for (int col = 0; col < w; ++col)
                        wrong += *tile.At(int(qc) * w + col, int(qr) * h + r) != layout[qr][qc](r, col);
        EXPECT_EQ(wrong, 0) << "type " << type;
    }
}

TEST(CopyTile, PixelKinds) {
    // Three colour bytes per pixel for kinds 3 and 10; a kind-10 buffer's first byte is skipped
    // when read and left as it was when written.
    Picture three(2, 2, 3), ten(2, 2, 4);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) {
            three.pixels[size_t(i) * 3 + k] = uint8_t(10 * i + k + 1);
            ten.pixels[size_t(i) * 4 + 1 + k] = uint8_t(10 * i + k + 1);
            ten.pixels[size_t(i) * 4] = 0xEE;
        }
    struct Case {
        int16_t srcKind, dstKind;
    };
    for (const Case& c : {Case{3, 3}, Case{3, 10}, Case{10, 3}, Case{10, 10}}) {
        CellOf(kQuarterTurnQuad, three);
        SymmetryPattern* p = SymmetryCurrent();
        const Picture& src = c.srcKind == 10 ? ten : three;
        Picture tile(p->tileWidth, p->tileHeight, PixelKindBytes(c.dstKind));
        memset(tile.pixels.data(), 0x77, tile.pixels.size());
        p->BuildTile(src.pixels.data(), src.Stride(), c.srcKind, kProgressNone, tile.pixels.data(), tile.Stride(),
                     c.dstKind);
        const int skip = c.dstKind == 10;
        // The top-right quarter is the cell turned clockwise: T(0, 2) = C(1, 0).
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(tile.At(0, 0)[skip + k], 1 + k);
            EXPECT_EQ(tile.At(2, 0)[skip + k], 21 + k) << c.srcKind << "->" << c.dstKind;
            EXPECT_EQ(tile.At(3, 3)[skip + k], 1 + k);
        }
        if (c.dstKind == 10) {
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) EXPECT_EQ(tile.At(x, y)[0], 0x77);
            // Turned upside down for bottom-up rows, the first bytes still stay where they were.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) tile.At(x, y)[0] = uint8_t(16 * y + x);
            const Picture before = tile;
            Picture upwards = src;
            for (int y = 0; y < 2; ++y) memcpy(upwards.At(0, y), src.At(0, 1 - y), size_t(src.Stride()));
            p->bottomUp = 1;
            p->BuildTile(upwards.pixels.data(), upwards.Stride(), c.srcKind, kProgressNone, tile.pixels.data(),
                         tile.Stride(), c.dstKind);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    EXPECT_EQ(tile.At(x, y)[0], 16 * y + x);
                    EXPECT_EQ(memcmp(tile.At(x, y) + 1, before.At(x, 3 - y) + 1, 3), 0) << x << "," << y;
                }
        }
    }
    // Grey and four-byte pixels copy every byte.
    Picture four = RandomPicture(3, 3, 4, 5);
    CellOf(kFlipQuad, four);
    const Picture t4 = Build(four, kPixelFour);
    EXPECT_EQ(memcmp(t4.At(0, 0), four.At(0, 0), 4), 0);
    EXPECT_EQ(memcmp(t4.At(5, 5), four.At(0, 0), 4), 0);
    // An unknown kind copies nothing.
    SymmetryPattern* p = CellOf(kFlipQuad, four);
    Picture none(p->tileWidth, p->tileHeight, 4);
    memset(none.pixels.data(), 0x33, none.pixels.size());
    for (int16_t kind : {0, 2, 5}) {
        p->BuildTile(four.pixels.data(), four.Stride(), kind, kProgressNone, none.pixels.data(), none.Stride(), kind);
        p->BuildTile(four.pixels.data(), four.Stride(), kPixelFour, kProgressNone, none.pixels.data(), none.Stride(), kind);
    }
    for (uint8_t v : none.pixels) EXPECT_EQ(v, 0x33);
}

TEST(CopyTile, ProgressAndAbort) {
    struct Case {
        const char* what;
        int type, rows;
        int16_t mode;
        int32_t total;
        size_t reports;
    };
    const Case cases[] = {
        {"mode 1: 40 cell rows and a 300-row area", 3, 40, kProgressReport, 339, 40},
        {"mode 2 sets the total only", 3, 40, kProgressTotalOnly, 40, 0},
        {"type 11 announces 2s - 1", 11, 20, kProgressReport, 300 + 39, 20},
        {"type 1", 1, 25, kProgressReport, 324, 25},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        const Picture cell = SmoothPicture(20, c.rows, 1);
        CellOf(c.type, cell);
        SymmetryCurrent()->outHeight = 300;
        g_ornavel = OrnavelState{};
        g_ornavel.progressDone = 77;
        Build(cell, kPixelGrey, c.mode);
        EXPECT_EQ(g_ornavel.progressTotal, c.total) << c.what;
        ASSERT_EQ(host.progress.size(), c.reports) << c.what;
        for (size_t i = 0; i < host.progress.size(); ++i) {
            EXPECT_EQ(host.progress[i].first, int32_t(i)) << c.what;
            EXPECT_EQ(host.progress[i].second, c.total) << c.what;
        }
        EXPECT_EQ(g_ornavel.progressDone, c.mode == kProgressReport ? int32_t(c.reports) : 0) << c.what;
        EXPECT_EQ(host.abortCalls, int(c.reports));
        EXPECT_EQ(g_ornavel.lastResult, 0);
    }
    // Mode 0 touches neither the counter nor the host.
    {
        RecordingHost host;
        const Picture cell = SmoothPicture(20, 10, 1);
        CellOf(3, cell);
        g_ornavel = OrnavelState{};
        g_ornavel.lastResult = 5;
        g_ornavel.progressDone = 6;
        g_ornavel.progressTotal = 7;
        Build(cell);
        EXPECT_TRUE(host.progress.empty());
        EXPECT_EQ(host.abortCalls, 0);
        EXPECT_EQ(g_ornavel.progressDone, 6);
        EXPECT_EQ(g_ornavel.progressTotal, 7);
    }
    // The abort test firing at the first row: last result 1, the mark set, nothing written.
    for (int type : {1, 3, 8, 11, 13, 16}) {
        RecordingHost host;
        host.abortFrom = 0;
        const Picture cell = SmoothPicture(40, 40, 3);
        SymmetryCreate(int16_t(type));
        SymmetryPattern* p = SymmetryCurrent();
        p->SetSourceSize(100, 100);
        const ShortRect r{0, 0, 40, 40};
        p->SetCellFromRect(&r);
        p->ComputeTileSize();
        p->ComputeCellExtent();
        p->outHeight = 300;
        g_ornavel = OrnavelState{};
        const Picture area = Crop(cell, 0, 0, p->extentWidth, p->extentHeight);
        Picture tile(p->tileWidth, p->tileHeight, 3);
        memset(tile.pixels.data(), 0x5C, tile.pixels.size());
        p->BuildTile(area.pixels.data(), area.Stride(), kPixelThree, kProgressReport, tile.pixels.data(),
                     tile.Stride(), kPixelThree);
        EXPECT_EQ(g_ornavel.lastResult, 1) << type;
        EXPECT_EQ(g_ornavel.buildStopped, 1) << type;
        EXPECT_EQ(host.progress.size(), 1u) << type;
        for (uint8_t v : tile.pixels) ASSERT_EQ(v, 0x5C) << type;
        // Stopped later, the rows before it are written.
        host.abortFrom = 3;
        host.abortCalls = 0;
        host.progress.clear();
        g_ornavel = OrnavelState{};
        p->BuildTile(area.pixels.data(), area.Stride(), kPixelThree, kProgressReport, tile.pixels.data(),
                     tile.Stride(), kPixelThree);
        EXPECT_EQ(host.progress.size(), 4u) << type;
        EXPECT_EQ(g_ornavel.lastResult, 1) << type;
        EXPECT_NE(memcmp(tile.At(0, 0), "\x5C\x5C\x5C", 3), 0) << type;
    }
}

// A hand-edited block whose shear exceeds the cell's width: each tile row stays in its row.
TEST(CopyTile, ShearBeyondTheWidthKeepsToTheTileRow) {
    const int w = 10, h = 4, k = 25;
    const Picture cell = RandomPicture(w + k, h, 3, 9);
    for (int shear : {k, -k}) {
        SymmetryCreate(kShearedRepeat);
        auto* q = dynamic_cast<ParallelogramCell*>(SymmetryCurrent());
        q->SetSourceSize(1000, 1000);
        q->cellWidth = w;
        q->cellHeight = h;
        q->cellShear = shear;
        q->ComputeTileSize();
        q->ComputeCellExtent();
        ASSERT_EQ(q->extentWidth, w + k);
        // Each tile row followed by a guard of 8 pixels.
        const int stride = (w + 8) * 3;
        std::vector<uint8_t> tile(size_t(stride) * h, 0xA5);
        q->BuildTile(cell.pixels.data(), cell.Stride(), kPixelThree, kProgressNone, tile.data(), stride, kPixelThree);
        for (int y = 0; y < h; ++y) {
            for (int x = w * 3; x < stride; ++x) ASSERT_EQ(tile[size_t(y) * stride + x], 0xA5) << shear << " row " << y;
            // A row is w consecutive pixels of the cell row, wrapped: some rotation of them.
            std::string row(reinterpret_cast<const char*>(&tile[size_t(y) * stride]), size_t(w) * 3);
            bool found = false;
            for (int start = 0; start + w <= w + k && !found; ++start) {
                const std::string run(reinterpret_cast<const char*>(cell.At(start, y)), size_t(w) * 3);
                for (int turn = 0; turn < w && !found; ++turn)
                    found = row == run.substr(size_t(turn) * 3) + run.substr(0, size_t(turn) * 3);
            }
            EXPECT_TRUE(found) << shear << " row " << y;
        }
    }
}

// A source of 2 pixels or less leaves a cell of no size: no tile size, no build.
TEST(AllTypes, CellsOfNoSizeBuildNothing) {
    for (int type = 1; type <= kSymmetryTypeCount; ++type)
        for (int side : {1, 2}) {
            SymmetryPattern* p = SetUpPattern(type, side, side, CellSelection{0, 0, 40, 40, 0});
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->tileWidth, 0) << type;
            EXPECT_EQ(p->tileHeight, 0) << type;
            EXPECT_FALSE(p->CellUsable()) << type;
            uint8_t dst[64], src[64];
            memset(dst, 0x42, sizeof dst);
            memset(src, 0x11, sizeof src);
            p->BuildTile(src, 4, kPixelGrey, kProgressNone, dst, 8, kPixelGrey);
            for (uint8_t v : dst) ASSERT_EQ(v, 0x42) << type;
        }
    // A parallelogram of no height gives no tile however it was set.
    SymmetryCreate(kShearedRepeat);
    auto* q = dynamic_cast<ParallelogramCell*>(SymmetryCurrent());
    q->cellWidth = 5;
    q->cellShear = 3;
    q->ComputeTileSize();
    EXPECT_EQ(q->tileWidth, 0);
    q->SetFeatherPercent(100);
    EXPECT_EQ(q->feather, 0);
    // A cell that had a tile and lost its size loses the tile too.
    SymmetryCreate(kMirrorPair);
    auto* r = dynamic_cast<RectangleCell*>(SymmetryCurrent());
    r->cellWidth = r->cellHeight = 5;
    r->ComputeTileSize();
    EXPECT_EQ(r->tileWidth, 10);
    r->cellWidth = 0;
    r->ComputeTileSize();
    EXPECT_EQ(r->tileWidth, 0);
    EXPECT_FALSE(r->CellUsable());
}

// The smallest cells of every type over a 256 x 256 picture, in every pixel kind: the tile is fully
// written (nothing of its starting fill is left), and a sanitized run sees no read or write outside
// the exact buffers.
TEST(AllTypes, SmallCellsFillTheWholeTile) {
    const Picture grey = SmoothPicture(256, 256, 1), rgb = SmoothPicture(256, 256, 3), cmyk = SmoothPicture(256, 256, 4);
    for (int type = 1; type <= kSymmetryTypeCount; ++type)
        for (int size : {12, 13, 20, 31}) {
            CellSelection sel{100, 90, 100.0 + size, 90.0 + size, type == 1 ? 0.25 : 0};
            SymmetryPattern* p = SetUpPattern(type, 256, 256, sel);
            ASSERT_TRUE(p->CellUsable()) << type << " " << size;
            for (const Picture* pic : {&grey, &rgb, &cmyk}) {
                const int16_t kind = int16_t(pic->bytes);
                const Picture a = BuildFrom(*pic, kind, kProgressNone, 0);
                const Picture b = BuildFrom(*pic, kind, kProgressNone, 0xFF);
                EXPECT_EQ(a.pixels, b.pixels) << "type " << type << " size " << size << " kind " << kind;
            }
        }
}

// The build reads the cell's area only: pixels around it do not change the tile.
TEST(AllTypes, ReadsOnlyTheCellsArea) {
    const Picture rgb = SmoothPicture(256, 256, 3);
    for (int type = 1; type <= kSymmetryTypeCount; ++type)
        for (int size : {12, 25, 60, 101}) {
            SymmetryPattern* p =
                SetUpPattern(type, 256, 256, CellSelection{40, 30, 40.0 + size, 30.0 + size * 1.2, 0.2});
            ShortRect r;
            p->GetSourceRect(&r);
            const int w = r.right - r.left, h = r.bottom - r.top;
            Picture tiles[2];
            for (int fill : {0, 1}) {
                Picture framed = Crop(rgb, r.left, r.top, w, h);
                Picture padded(w + 4, h + 4, 3);
                memset(padded.pixels.data(), fill ? 0xFF : 0, padded.pixels.size());
                for (int y = 0; y < h; ++y) memcpy(padded.At(2, y + 2), framed.At(0, y), size_t(w) * 3);
                tiles[fill] = Picture(p->tileWidth, p->tileHeight, 3);
                p->BuildTile(padded.At(2, 2), padded.Stride(), kPixelThree, kProgressNone, tiles[fill].pixels.data(),
                             tiles[fill].Stride(), kPixelThree);
            }
            int differ = 0;
            for (size_t i = 0; i < tiles[0].pixels.size(); ++i) differ += tiles[0].pixels[i] != tiles[1].pixels[i];
            EXPECT_EQ(differ, 0) << "type " << type << " size " << size;
        }
}

// Every size of the hexagonal cells from 2 to 130: the build reads the cell's area only.
TEST(AllTypes, HexagonalCellsOfEverySizeReadOnlyTheirArea) {
    const Picture grey = SmoothPicture(256, 256, 1);
    for (int type = kRhombusTriRotation; type <= kHalfTriangleKaleidoscope; ++type)
        for (int size = 2; size <= 130; ++size) {
            SymmetryPattern* p = SetUpPattern(type, 256, 256, CellSelection{10, 10, 250, 250, 0});
            dynamic_cast<SizedCell*>(p)->cellSize = size;
            p->ComputeTileSize();
            p->ComputeCellExtent();
            if (!p->CellUsable()) continue;
            ShortRect r;
            p->GetSourceRect(&r);
            const Picture area = Crop(grey, r.left, r.top, r.right - r.left, r.bottom - r.top);
            Picture tiles[2];
            for (int fill : {0, 1}) {
                Picture padded(area.width + 2, area.height + 2, 1);
                memset(padded.pixels.data(), fill ? 0xFF : 0, padded.pixels.size());
                for (int y = 0; y < area.height; ++y) memcpy(padded.At(1, y + 1), area.At(0, y), size_t(area.width));
                tiles[fill] = Picture(p->tileWidth, p->tileHeight, 1);
                p->BuildTile(padded.At(1, 1), padded.Stride(), kPixelGrey, kProgressNone, tiles[fill].pixels.data(),
                             tiles[fill].Stride(), kPixelGrey);
            }
            ASSERT_EQ(tiles[0].pixels, tiles[1].pixels) << "type " << type << " size " << size;
        }
}

// Rows stored bottom first: the source read upwards and the finished tile turned upside down, so
// the tile is the top-down tile stored bottom first.
TEST(AllTypes, BottomUpRowsGiveTheSameTileUpsideDown) {
    const Picture rgb = SmoothPicture(256, 256, 3);
    for (int type = 1; type <= kSymmetryTypeCount; ++type) {
        SymmetryPattern* p = SetUpPattern(type, 256, 256, CellSelection{50, 60, 95, 110, -0.3});
        const Picture down = BuildFrom(rgb, kPixelThree);
        ShortRect r;
        p->GetSourceRect(&r);
        Picture area = Crop(rgb, r.left, r.top, r.right - r.left, r.bottom - r.top);
        Picture flipped(area.width, area.height, 3);
        for (int y = 0; y < area.height; ++y)
            memcpy(flipped.At(0, y), area.At(0, area.height - 1 - y), size_t(area.Stride()));
        p->bottomUp = 1;
        Picture up(p->tileWidth, p->tileHeight, 3);
        p->BuildTile(flipped.pixels.data(), flipped.Stride(), kPixelThree, kProgressNone, up.pixels.data(), up.Stride(),
                     kPixelThree);
        int differ = 0;
        for (int y = 0; y < up.height; ++y)
            differ += memcmp(up.At(0, y), down.At(0, down.height - 1 - y), size_t(up.Stride())) != 0;
        EXPECT_EQ(differ, 0) << "type " << type;
    }
}

}  // namespace
