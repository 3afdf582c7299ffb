// Swatch strip geometry without a window: default sizes, the layout of cells and track, the
// largest first line, the entry order, scrolling and the hit tests.
#include "clrstrip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Owns a zeroed ColorCtrlState with grid, entry count and orientation set. noScrollBar defaults to
// 1, so no case reserves room for a scroll bar unless it clears the flag.
struct Strip {
    std::unique_ptr<ColorCtrlState> state{new ColorCtrlState};
    Strip(int rows, int columns, int count, int horizontal = 0)
    {
        // Zeroing first gives every field not set below, such as firstLine, the cell sizes and the
        // track flags, the value 0.
        std::memset(state.get(), 0, sizeof *state);
        state->stripRows = rows;
        state->stripColumns = columns;
        state->stripCount = count;
        state->strip.horizontal = horizontal;
        state->strip.noScrollBar = 1;
    }
    ColorCtrlState* operator->() { return state.get(); }
    ColorCtrlState* get() { return state.get(); }
};

TEST(StripGeometry, DefaultGridSizesByType)
{
    struct Case { int type, rows, columns; } cases[] = {
        {0, 1, 1}, {1, 8, 8}, {2, 8, 9}, {3, 6, 7}, {4, 8, 8}, {5, 8, 8}, {6, 8, 8}, {11, 8, 8},
        {12, 7, 7}, {13, 8, 8}, {16, 8, 8},
    };
    for (const Case& c : cases) {
        int rows = 0, columns = 0;
        // The second argument selects names mode. The test expects rows to take the normal column
        // count and columns to become 1, e.g. type 2 goes from 8 by 9 to 9 by 1.
        StripDefaultGrid(c.type, 0, &rows, &columns);
        EXPECT_EQ(rows, c.rows) << c.type;
        EXPECT_EQ(columns, c.columns) << c.type;
        StripDefaultGrid(c.type, 1, &rows, &columns);
        EXPECT_EQ(rows, c.columns) << "names " << c.type;
        EXPECT_EQ(columns, 1) << "names " << c.type;
    }
    // StripClampSide is expected to raise values below 1 to 1 and to cut values above 80 to 80.
    for (auto side : {std::make_pair(0, 1), std::make_pair(-3, 1), std::make_pair(80, 80),
                      std::make_pair(81, 80), std::make_pair(500, 80), std::make_pair(7, 7)})
        EXPECT_EQ(StripClampSide(side.first), side.second);
}

TEST(StripGeometry, LayoutOfCellsTrackAndWindow)
{
    const StripMetrics metrics = {16, 13, 13};
    struct Case {
        const char* what;
        int rows, columns, noScrollBar, horizontal, track, trackBelow, names, namesBox, type;
        int width, height;
        int cellWidth, cellHeight, rowsAfter;
        RECT trackRect;
        SIZE need;
    } cases[] = {
        // round((199) / 8) = 25, round(149 / 8) = 19.
        {"plain", 8, 8, 1, 0, 0, 0, 0, 0, 5, 200, 150, 25, 19, 8, {200 - 24, 17, 200 - 9, 19 * 8 - 17}, {200, 152}},
        // A vertical scroll bar takes its width from the grid and adds it to the window.
        {"scroll bar", 8, 8, 0, 0, 0, 0, 0, 0, 5, 200, 150, 23, 19, 8, {176, 17, 191, 135}, {200, 152}},
        // A horizontal strip's bar adds to the height.
        {"horizontal bar", 8, 8, 0, 1, 0, 0, 0, 0, 5, 200, 150, 23, 19, 8, {176, 17, 191, 135}, {184, 168}},
        // The track beside the grid: 30 pixels off the width; the window keeps the whole width.
        {"track beside", 8, 8, 1, 0, 1, 0, 0, 0, 5, 200, 150, 21, 19, 8, {176, 17, 191, 135}, {200, 152}},
        // Below the grid: 30 pixels off the height; the window keeps the whole height.
        {"track below", 8, 8, 1, 1, 1, 1, 0, 0, 5, 200, 150, 25, 15, 8, {17, 126, 8 * 25 - 16, 141}, {200, 150}},
        // Halves round up: (13 - 1) / 8 = 1.5.
        {"halves", 8, 8, 1, 0, 0, 0, 0, 0, 5, 13, 13, 2, 2, 8, {-11, 17, 4, -1}, {16, 16}},
        // Sides above 80 become 80.
        {"clamped", 200, 90, 1, 0, 0, 0, 0, 0, 5, 400, 400, 5, 5, 80, {376, 17, 391, 383}, {400, 400}},
        // Names: PANTONE process starts from 9 rows; the font's height + 7 wins over 136 / 9; rows
        // from the height left under the names box.
        {"names", 0, 0, 0, 0, 0, 0, 1, 1, 2, 200, 150, 182, 20, 6, {176, 17, 191, 103}, {198, 121}},
    };
    for (const Case& c : cases) {
        Strip s(c.rows, c.columns, 0, c.horizontal);
        s->strip.noScrollBar = c.noScrollBar;
        s->strip.track = c.track;
        s->strip.trackBelow = c.trackBelow;
        s->strip.names = c.names;
        s->strip.namesBox = c.namesBox;
        s->paletteType = c.type;
        SIZE need = {0, 0};
        // The fifth argument is 0, so the cell sizes are recomputed. need receives the size the
        // grid asks for: in the plain case, 8 columns of 25 give 200 and 8 rows of 19 give 152,
        // and in the horizontal bar case 8 columns of 23 give 184.
        StripLayout(s.get(), c.width, c.height, &metrics, 0, &need);
        EXPECT_EQ(s->cellWidth, c.cellWidth) << c.what;
        EXPECT_EQ(s->cellHeight, c.cellHeight) << c.what;
        // Layout may rewrite stripRows: the clamped case cuts it to 80, and names mode recomputes
        // it from the height.
        EXPECT_EQ(s->stripRows, c.rowsAfter) << c.what;
        EXPECT_EQ(s->track[0], c.trackRect.left) << c.what;
        EXPECT_EQ(s->track[1], c.trackRect.top) << c.what;
        EXPECT_EQ(s->track[2], c.trackRect.right) << c.what;
        EXPECT_EQ(s->track[3], c.trackRect.bottom) << c.what;
        EXPECT_EQ(need.cx, c.need.cx) << c.what;
        EXPECT_EQ(need.cy, c.need.cy) << c.what;
    }
}

TEST(StripGeometry, MeasuringKeepsTheCellSizeAndNoDeviceMeansTwelvePixelFont)
{
    Strip s(8, 8, 0);
    const StripMetrics metrics = {16, 0, 0};
    s->cellWidth = 10;
    s->cellHeight = 11;
    SIZE need = {0, 0};
    // With the fifth argument 1, the preset cell sizes are kept, and need is 8 × 10 = 80 wide by 8
    // × 11 = 88 high.
    StripLayout(s.get(), 300, 300, &metrics, 1, &need);
    EXPECT_EQ(s->cellWidth, 10);
    EXPECT_EQ(s->cellHeight, 11);
    EXPECT_EQ(need.cx, 80);
    EXPECT_EQ(need.cy, 88);

    Strip n(0, 0, 0);
    n->strip.names = 1;
    n->paletteType = 5;   // 8 rows by default
    StripLayout(n.get(), 100, 60, &metrics, 0, &need);
    EXPECT_EQ(n->cellHeight, 19);   // 12 + 7 beats round(59 / 8)
    // Three rows of 19 (57 pixels) fit in the 60-pixel control, while a fourth would need 76.
    EXPECT_EQ(n->stripRows, 3);
    // A control lower than one named cell keeps one row.
    StripLayout(n.get(), 100, 10, &metrics, 0, &need);
    EXPECT_EQ(n->stripRows, 1);
}

TEST(StripGeometry, LargestFirstLine)
{
    struct Case { int rows, columns, count, horizontal, last, enabled; } cases[] = {
        {8, 8, 0, 0, 0, 0},   {8, 8, 1, 0, 0, 0},    {8, 8, 64, 0, 0, 0},  {8, 8, 65, 0, 8, 1},
        {8, 8, 100, 0, 12, 1}, {1, 1, 5, 0, 4, 1},   {8, 8, 64, 1, 0, 0},  {8, 8, 65, 1, 1, 1},
        {8, 8, 100, 1, 5, 1}, {8, 8, 3, 1, 0, 0},
    };
    for (const Case& c : cases) {
        Strip s(c.rows, c.columns, c.count, c.horizontal);
        // Expected values: vertically, (count - 1) / columns once the count exceeds rows ×
        // columns, e.g. 99 / 8 = 12 for 100 entries; horizontally, the columns needed minus the 8
        // shown, e.g. 13 - 8 = 5. Counts that fit give 0 and a disabled bar.
        EXPECT_EQ(StripComputeLastFirstLine(s.get()), c.enabled) << c.count << " " << c.horizontal;
        EXPECT_EQ(s->lastFirstLine, c.last) << c.count << " " << c.horizontal;
    }
}

TEST(StripGeometry, VerticalEndShowsTheLastRowFirstHorizontalStopsAtTheEdge)
{
    Strip v(8, 8, 100, 0);
    StripComputeLastFirstLine(v.get());
    v->firstLine = StripScrollTarget(v.get(), SB_THUMBPOSITION, 1000);
    EXPECT_EQ(v->firstLine, 12);
    // StripEntryAt takes the row, then the column; with firstLine 12, the first visible entry is
    // 12 × 8 = 96.
    EXPECT_EQ(StripEntryAt(v.get(), 0, 0), 96);   // the last row is the first visible one
    EXPECT_EQ(StripEntryAt(v.get(), 0, 3), 99);
    EXPECT_GE(StripEntryAt(v.get(), 1, 0), 100);   // the rest are empty cells

    Strip h(8, 8, 100, 1);
    StripComputeLastFirstLine(h.get());
    h->firstLine = StripScrollTarget(h.get(), SB_THUMBPOSITION, 1000);
    EXPECT_EQ(h->firstLine, 5);
    EXPECT_EQ(StripEntryAt(h.get(), 3, 7), 99);    // the last column at the right edge
    EXPECT_EQ(StripEntryAt(h.get(), 0, 0), 40);
    EXPECT_EQ(StripEntryAt(h.get(), 1, 0), 41);    // entries run down the columns
}

TEST(StripGeometry, LinesAndPages)
{
    struct Case {
        const char* what;
        int rows, columns, count, horizontal, names, track, first, code, expected;
    } cases[] = {
        {"line up at the top", 8, 8, 200, 0, 0, 0, 0, SB_LINEUP, 0},
        {"line down", 8, 8, 200, 0, 0, 0, 3, SB_LINEDOWN, 4},
        {"line down at the end", 8, 8, 200, 0, 0, 0, 24, SB_LINEDOWN, 24},
        {"line in names mode", 6, 1, 200, 0, 1, 0, 12, SB_LINEDOWN, 18},
        {"line up in names mode", 6, 1, 200, 0, 1, 0, 12, SB_LINEUP, 6},
        // With a track a line may pass lastFirstLine up to the line of the last entry.
        {"line with a track", 8, 8, 200, 0, 0, 1, 24, SB_LINEDOWN, 24},
        {"line with a track, horizontal", 8, 8, 200, 1, 0, 1, 17, SB_LINEDOWN, 18},
        {"page up vertical: a whole page", 8, 8, 200, 0, 0, 0, 10, SB_PAGEUP, 2},
        {"page up clamps at 0", 8, 8, 200, 0, 0, 0, 5, SB_PAGEUP, 0},
        {"page down vertical", 8, 8, 200, 0, 0, 0, 0, SB_PAGEDOWN, 8},
        {"page down clamps", 8, 8, 200, 0, 0, 0, 20, SB_PAGEDOWN, 24},
        {"page down horizontal: one column overlaps", 8, 8, 200, 1, 0, 0, 0, SB_PAGEDOWN, 7},
        {"page up horizontal", 8, 8, 200, 1, 0, 0, 10, SB_PAGEUP, 3},
        {"page down horizontal clamps", 8, 8, 200, 1, 0, 0, 12, SB_PAGEDOWN, 17},
        {"thumb in names mode rounds down", 6, 1, 200, 0, 1, 0, 0, SB_THUMBPOSITION, 12},
    };
    for (const Case& c : cases) {
        Strip s(c.rows, c.columns, c.count, c.horizontal);
        s->strip.names = c.names;
        s->strip.track = c.track;
        StripComputeLastFirstLine(s.get());
        s->firstLine = c.first;
        // With 200 entries on 8 columns, the last first line is 199 / 8 = 24 vertically and 25 - 8
        // = 17 horizontally. A vertical page moves 8 lines and a horizontal page 7. In names mode
        // a line moves by the 6 rows shown, and thumb position 15 is expected to become 12.
        EXPECT_EQ(StripScrollTarget(s.get(), c.code, 15), c.expected) << c.what;
    }
}

TEST(StripGeometry, ScrollingToTheSelectionAndToAnEntry)
{
    Strip s(8, 8, 200);
    StripComputeLastFirstLine(s.get());   // 24
    s->stripSelection = 50;
    EXPECT_EQ(StripFirstLineForSelection(s.get(), 0), 6);
    EXPECT_EQ(StripFirstLineForSelection(s.get(), 1), 2);
    s->stripSelection = 199;
    EXPECT_EQ(StripFirstLineForSelection(s.get(), 0), 24);
    s->stripSelection = 3;
    EXPECT_EQ(StripFirstLineForSelection(s.get(), 1), 0);
    s->firstLine = 6;
    // Expected to count entries from the first visible one to the end: 200 - 6 × 8.
    EXPECT_EQ(StripInsertPos(s.get()), 200 - 48);
    EXPECT_EQ(StripFirstLineForEntry(s.get(), 50), 6);

    Strip h(8, 8, 200, 1);
    StripComputeLastFirstLine(h.get());   // 17
    h->stripSelection = 100;
    // Entry 100 lies in column 100 / 8 = 12; mode 1 again starts 4 lines earlier, at 8.
    EXPECT_EQ(StripFirstLineForSelection(h.get(), 0), 12);
    EXPECT_EQ(StripFirstLineForSelection(h.get(), 1), 8);
    EXPECT_EQ(StripFirstLineForEntry(h.get(), 100), 12);

    Strip n(6, 1, 200);
    n->strip.names = 1;
    StripComputeLastFirstLine(n.get());
    n->stripSelection = 50;
    // Expected to be 48, the multiple of the 6 rows at or below entry 50.
    EXPECT_EQ(StripFirstLineForSelection(n.get(), 0), 48);
    EXPECT_EQ(StripFirstLineForEntry(n.get(), 50), 48);
}

TEST(StripGeometry, HitTestFindsEntriesAndNothingElse)
{
    Strip s(8, 8, 100);
    s->cellWidth = 25;
    s->cellHeight = 19;
    s->firstLine = 2;
    struct Case { int x, y, entry; } cases[] = {
        {0, 5, -1}, {5, 0, -1}, {1, 1, 16}, {25, 19, 16}, {26, 1, 17}, {1, 20, 24},
        {200, 152, 16 + 63}, {201, 10, -1}, {10, 153, -1},
    };
    // Cells of 25 by 19 start at pixel 1, so x 1..25 and y 1..19 hit the first visible entry, 2 ×
    // 8 = 16. x 0 or y 0 hits nothing, and the last cell ends at 8 × 25 = 200 and 8 × 19 = 152.
    for (const Case& c : cases) EXPECT_EQ(StripHitEntry(s.get(), c.x, c.y), c.entry) << c.x << "," << c.y;

    Strip h(8, 8, 100, 1);
    h->cellWidth = 25;
    h->cellHeight = 19;
    h->firstLine = 2;
    EXPECT_EQ(StripHitEntry(h.get(), 26, 1), 8 * 3);
    EXPECT_EQ(StripHitEntry(h.get(), 1, 20), 17);
    int row = -1, column = -1;
    ASSERT_TRUE(StripCellOf(h.get(), 8 * 3 + 2, &row, &column));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 1);
    EXPECT_FALSE(StripCellOf(h.get(), 3, &row, &column));

    // Cells of size 0 (a strip on a tiny control) hit nothing.
    for (auto size : {std::make_pair(0, 19), std::make_pair(25, 0)}) {
        s->cellWidth = size.first;
        s->cellHeight = size.second;
        EXPECT_EQ(StripHitEntry(s.get(), 1, 1), -1);
        EXPECT_EQ(StripHitEntry(s.get(), 30, 30), -1);
    }
}

TEST(StripGeometry, TrackMarkerJumpAndArrows)
{
    Strip s(8, 8, 200);
    s->strip.track = 1;
    StripComputeLastFirstLine(s.get());
    s->track[0] = 176;
    s->track[1] = 17;
    s->track[2] = 191;
    s->track[3] = 117;   // 100 pixels long
    EXPECT_TRUE(StripTrackShown(s.get()));
    // 200 entries need 25 lines, more than the 8 shown, so the palette does not fit.
    EXPECT_FALSE(StripPaletteFits(s.get()));
    // insertPos = count at the start: the marker sits at the top.
    EXPECT_EQ(StripMarkerPos(s.get(), 200), 117 + 200 * (17 - 117 - 1) / 200);
    EXPECT_EQ(StripMarkerPos(s.get(), 0), 117);
    // Integer division truncates toward zero: 100 × -101 / 200 is -50, giving 67, halfway along
    // the track. Position 200 gives 117 - 101 = 16, one pixel above the track top.
    EXPECT_EQ(StripMarkerPos(s.get(), 100), 117 + 100 * -101 / 200);
    RECT r;
    // The marker for position 60 is expected to span y 56..67 and x 193..202, just right of the
    // track's right edge at 191.
    StripMarkerRect(s.get(), 60, &r);
    EXPECT_EQ(r.left, 193);
    EXPECT_EQ(r.top, 56);
    EXPECT_EQ(r.right, 202);
    EXPECT_EQ(r.bottom, 67);
    // Arrow 0 sits above the track, ending at 16 just above its top at 17; arrow 1 sits below it
    // at 119..135.
    StripArrowRect(s.get(), 0, &r);
    EXPECT_EQ(r.left, 175);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 193);
    EXPECT_EQ(r.bottom, 16);
    StripArrowRect(s.get(), 1, &r);
    EXPECT_EQ(r.top, 119);
    EXPECT_EQ(r.bottom, 135);

    int insert = -1;
    EXPECT_EQ(StripTrackFirstLine(s.get(), 180, 17, 0, &insert), 0);
    EXPECT_EQ(insert, 200);
    EXPECT_EQ(StripTrackFirstLine(s.get(), 180, 0, 0, &insert), 0);   // clamped to the track
    EXPECT_EQ(StripTrackFirstLine(s.get(), 180, 67, 0, &insert), 100 / 8);
    EXPECT_EQ(insert, 100);
    EXPECT_EQ(StripTrackFirstLine(s.get(), 180, 117, 0, &insert), 199 / 8);
    EXPECT_EQ(insert, 0);
    // Dragging to the end stays one line above the last first line.
    EXPECT_EQ(StripTrackFirstLine(s.get(), 180, 117, 1, &insert), 199 / 8 - 1);

    s->insertPos = 200;
    EXPECT_TRUE(StripOnMarker(s.get(), 195, 16));
    // Both points lie near the marker at 16, so both count as on it; y 60 is far below it.
    EXPECT_TRUE(StripOnMarker(s.get(), 180, 14));
    EXPECT_FALSE(StripOnMarker(s.get(), 180, 60));

    // An empty palette: no track, and nothing divides by its count.
    s->stripCount = 0;
    EXPECT_FALSE(StripTrackShown(s.get()));
    EXPECT_EQ(StripMarkerPos(s.get(), 0), 0);
    EXPECT_FALSE(StripOnMarker(s.get(), 195, 16));
    s->firstLine = 3;
    // With no entries, the track call returns the current firstLine, 3, unchanged.
    EXPECT_EQ(StripTrackFirstLine(s.get(), 180, 60, 0, &insert), 3);

    // A short palette fits.
    s->stripCount = 30;
    // 30 entries need 4 lines of 8, which is within the 8 lines shown.
    EXPECT_TRUE(StripPaletteFits(s.get()));
}

}  // namespace
