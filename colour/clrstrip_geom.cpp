// Swatch strip geometry: default grid sizes, the layout of the cells and the track, the largest
// first line, the entry order, scrolling arithmetic and the hit tests.  Nothing here touches a
// window; everything reads and writes the control's state record.
#include "clrstrip.h"

#include <algorithm>

namespace {

// Rows and columns of a palette type's default grid, before names mode or the 80 cap are applied.
struct GridDefault {
    int rows, columns;
};

GridDefault DefaultFor(int type)
{
    switch (type) {
    case 0: return {1, 1};
    case COLOR_SOURCE_PANTONE_PROCESS: return {8, 9};
    case COLOR_SOURCE_PANTONE_SPOT: return {6, 7};
    case COLOR_SOURCE_HEXACHROME: return {7, 7};
    // Type 0 gives a single cell; any type not listed falls back to 8 by 8.
    default: return {8, 8};
    }
}

// round(n / d) with halves rounded up; 0 for n below 0 or a divisor below 1.
int RoundDiv(int n, int d)
{
    // Halves round up: 7/2 gives (14+2)/4 = 4, and 5/2 gives 12/4 = 3.
    if (n <= 0 || d <= 0) return 0;
    return (2 * n + d) / (2 * d);
}

bool Names(const ColorCtrlState* s) { return s->strip.names != 0; }

int RoundToRows(const ColorCtrlState* s, int line)
{
    if (!Names(s) || s->stripRows <= 0) return line;
    return line / s->stripRows * s->stripRows;
}

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

bool TrackBeside(const ColorCtrlState* s) { return !s->strip.trackBelow; }

}  // namespace

extern "C" {

void StripDefaultGrid(int type, int names, int* rows, int* columns)
{
    const GridDefault d = DefaultFor(type);
    // With names the type's column count becomes the number of rows in one column, so a Pantone
    // spot palette gives 7 rows and 1 column.
    const int r = names ? d.columns : d.rows;
    const int c = names ? 1 : d.columns;
    if (rows) *rows = std::min(r, int(STRIP_MAX_SIDE));
    if (columns) *columns = std::min(c, int(STRIP_MAX_SIDE));
}

int StripClampSide(int side) { return Clamp(side, 1, STRIP_MAX_SIDE); }

void StripLayout(ColorCtrlState* s, int width, int height, const StripMetrics* m, int keepCells, SIZE* need)
{
    const StripDesc& d = s->strip;
    const bool trackShown = d.track && d.noScrollBar;
    const bool scrollBar = !d.noScrollBar;
    s->stripRows = StripClampSide(s->stripRows);
    s->stripColumns = StripClampSide(s->stripColumns);
    // b and c are the width and height left for cells. The track and the scroll bar are both taken
    // from the side the track sits on: beside takes width, below takes height.
    int b = width, c = height;
    if (!d.trackBelow) {
        if (trackShown) b -= STRIP_TRACK_ROOM;
        if (scrollBar) b -= m->scrollBar;
    } else {
        if (trackShown) c -= STRIP_TRACK_ROOM;
        if (scrollBar) c -= m->scrollBar;
    }
    if (d.namesBox) c -= m->namesBoxHeight;

    if (!keepCells) {
        if (!d.names) {
            // The grid starts one pixel inside the client area, hence the minus one. For example,
            // a height of 161 with 8 rows gives 160/8 = 20.
            s->cellHeight = RoundDiv(c - 1, s->stripRows);
            s->cellWidth = RoundDiv(b - 1, s->stripColumns);
        } else {
            int rows = 0;
            StripDefaultGrid(s->paletteType, 1, &rows, nullptr);
            s->stripColumns = 1;
            const int font = m->fontHeight > 0 ? m->fontHeight : 12;
            // A named cell is at least the font height plus 7 (12 is used when no font height is
            // known), so its text fits; the default rows only set the preferred height.
            s->cellHeight = std::max(RoundDiv(c - 1, rows), font + 7);
            s->cellWidth = std::max(b - 2, 0);
            // A control lower than one named cell still shows one row.
            s->stripRows = std::max(c / s->cellHeight, 1);
        }
    }

    const int columns = d.names ? 1 : s->stripColumns;
    // The track keeps 17 pixels at each end for the 16-pixel arrow buttons that StripArrowRect
    // places outside it.
    if (TrackBeside(s)) {
        s->track[0] = width - 24;
        s->track[1] = 17;
        s->track[2] = width - 9;
        s->track[3] = s->cellHeight * s->stripRows - 17;
    } else {
        s->track[0] = 17;
        s->track[1] = height - 24;
        s->track[2] = columns * s->cellWidth - 16;
        s->track[3] = height - 9;
    }

    // need is optional; the cell size and track are already set.
    if (!need) return;
    int w = s->cellWidth * columns;
    int h = s->cellHeight * s->stripRows;
    // With the track shown, the track's side takes the whole extent that was given.
    if (trackShown && !d.trackBelow) w = width;
    if (trackShown && d.trackBelow) h = height;
    if (scrollBar) {
        // The scroll bar is added by orientation (a horizontal strip scrolls below), not by the
        // track side used above.
        if (d.horizontal) h += m->scrollBar;
        else w += m->scrollBar;
    }
    if (d.names) h += 1;
    need->cx = w;
    need->cy = h;
}

int StripPerLine(const ColorCtrlState* s)
{
    // The result is at least 1, so callers can divide by it.
    return std::max(1, s->strip.horizontal ? s->stripRows : s->stripColumns);
}

int StripComputeLastFirstLine(ColorCtrlState* s)
{
    const int rows = std::max(1, s->stripRows), columns = std::max(1, s->stripColumns);
    const int count = std::max(0, s->stripCount);
    if (!s->strip.horizontal) {
        // Vertically, lastFirstLine is the last row that holds entries, or 0 when every row fits.
        // For 100 entries in 8 columns and 8 rows, lastRow is 12 and the result is 12.
        const int lastRow = std::max(0, (count - 1) / columns);
        s->lastFirstLine = rows - 1 >= lastRow ? 0 : lastRow;
    } else {
        // Horizontally, it is the columns needed minus the columns shown: 100 entries in 8 rows
        // need 107/8 = 13 columns, so 10 visible columns give 3.
        s->lastFirstLine = std::max(0, (count + rows - 1) / rows - columns);
    }
    return s->lastFirstLine > 0;
}

int StripEntryAt(const ColorCtrlState* s, int row, int column)
{
    // A horizontal strip fills columns top to bottom: with 8 rows and firstLine 2, row 3 column 1
    // is 3 + 8*3 = 27. A vertical strip fills rows left to right.
    if (s->strip.horizontal) return row + s->stripRows * (column + s->firstLine);
    return column + s->stripColumns * (row + s->firstLine);
}

int StripCellOf(const ColorCtrlState* s, int entry, int* row, int* column)
{
    if (entry < 0 || s->stripRows <= 0 || s->stripColumns <= 0) return 0;
    int r, c;
    if (s->strip.horizontal) {
        r = entry % s->stripRows;
        c = entry / s->stripRows - s->firstLine;
    } else {
        c = entry % s->stripColumns;
        r = entry / s->stripColumns - s->firstLine;
    }
    // *row and *column are left untouched when the entry is off screen.
    if (r < 0 || r >= s->stripRows || c < 0 || c >= s->stripColumns) return 0;
    *row = r;
    *column = c;
    return 1;
}

int StripHitEntry(const ColorCtrlState* s, int x, int y)
{
    if (s->cellWidth <= 0 || s->cellHeight <= 0) return -1;
    const int gx = x - 1, gy = y - 1;
    if (gx < 0 || gy < 0) return -1;
    const int column = gx / s->cellWidth, row = gy / s->cellHeight;
    // Only the grid bounds are checked here, not stripCount, so callers must test the result
    // against count.
    if (column >= s->stripColumns || row >= s->stripRows) return -1;
    return StripEntryAt(s, row, column);
}

void StripCellRect(const ColorCtrlState* s, int row, int column, RECT* out)
{
    out->left = 1 + column * s->cellWidth;
    out->top = 1 + row * s->cellHeight;
    out->right = out->left + s->cellWidth;
    out->bottom = out->top + s->cellHeight;
}

int StripScrollTarget(const ColorCtrlState* s, int code, int position)
{
    const int line = s->firstLine;
    const int last = std::max(0, s->lastFirstLine);
    const bool names = Names(s);
    switch (code) {
    case SB_LINEUP:
    case SB_LINEDOWN: {
        // In names mode a line step moves a whole page of rows.
        const int step = names ? std::max(1, s->stripRows) : 1;
        int top = last;
        // With the track in place of a scroll bar, the limit is the last line holding any entry
        // rather than lastFirstLine.
        if (s->strip.track && s->strip.noScrollBar) top = std::max(0, (s->stripCount - 1) / StripPerLine(s));
        return Clamp(code == SB_LINEUP ? line - step : line + step, 0, top);
    }
    case SB_PAGEUP:
        // A horizontal page keeps one column of overlap; a vertical page moves by the full row
        // count.
        return Clamp(line - (s->strip.horizontal ? s->stripColumns - 1 : s->stripRows), 0, last);
    case SB_PAGEDOWN:
        return Clamp(line + (s->strip.horizontal ? s->stripColumns - 1 : s->stripRows), 0, last);
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        return RoundToRows(s, Clamp(position, 0, last));
    case SB_TOP:
        return 0;
    case SB_BOTTOM:
        return RoundToRows(s, last);
    default:
        // Any other code leaves firstLine where it is.
        return line;
    }
}

int StripFirstLineForSelection(const ColorCtrlState* s, int centre)
{
    const int selection = std::max(0, s->stripSelection);
    int line = selection / StripPerLine(s);
    if (centre) line -= s->strip.horizontal ? s->stripColumns / 2 : s->stripRows / 2;
    return RoundToRows(s, Clamp(line, 0, std::max(0, s->lastFirstLine)));
}

int StripFirstLineForEntry(const ColorCtrlState* s, int entry)
{
    // The result is not clamped to lastFirstLine.
    return RoundToRows(s, std::max(0, entry) / StripPerLine(s));
}

// The result is count minus the first visible entry: 100 entries, firstLine 3 and 8 per line give
// 76.
int StripInsertPos(const ColorCtrlState* s) { return s->stripCount - s->firstLine * StripPerLine(s); }

int StripTrackShown(const ColorCtrlState* s)
{
    return s->strip.track && s->strip.noScrollBar && s->stripCount > 0;
}

int StripTrackLength(const ColorCtrlState* s)
{
    return TrackBeside(s) ? s->track[3] - s->track[1] : s->track[2] - s->track[0];
}

int StripPaletteFits(const ColorCtrlState* s)
{
    const int count = s->stripCount;
    // The palette fits only when it needs no more than one track pixel per entry and no more cells
    // than the grid has.
    return !(count > StripTrackLength(s) + 1 || count > s->stripRows * s->stripColumns);
}

int StripMarkerPos(const ColorCtrlState* s, int insertPos)
{
    if (s->stripCount <= 0) return 0;
    // The position runs from the far end (bottom or right) toward the near end as insertPos grows.
    // With track 17..150, count 100 and insertPos 50: 150 + 50*(-134)/100 = 83.
    if (TrackBeside(s)) return s->track[3] + insertPos * (s->track[1] - s->track[3] - 1) / s->stripCount;
    return s->track[2] + insertPos * (s->track[0] - s->track[2] - 1) / s->stripCount;
}

void StripMarkerRect(const ColorCtrlState* s, int e, RECT* out)
{
    // The marker is a 9 by 11 box just outside the track, starting 4 pixels before e.
    if (TrackBeside(s)) SetRect(out, s->track[2] + 2, e - 4, s->track[2] + 11, e + 7);
    else SetRect(out, e - 4, s->track[3] + 2, e + 7, s->track[3] + 11);
}

void StripArrowRect(const ColorCtrlState* s, int which, RECT* out)
{
    const int l = s->track[0], t = s->track[1], r = s->track[2], b = s->track[3];
    if (TrackBeside(s)) {
        if (which == 0) SetRect(out, l - 1, t - 17, l + 17, t - 1);
        else SetRect(out, l - 1, b + 2, l + 17, b + 18);
    } else {
        if (which == 0) SetRect(out, l - 16, t - 1, l, b + 2);
        else SetRect(out, r + 1, t - 1, r + 15, b + 2);
    }
}

int StripTrackFirstLine(const ColorCtrlState* s, int x, int y, int dragging, int* insertPos)
{
    const int count = s->stripCount;
    const int length = StripTrackLength(s);
    // With no entries or a flat track, the strip stays where it is and the insert position is
    // count.
    if (count <= 0 || length <= 0) {
        if (insertPos) *insertPos = count;
        return s->firstLine;
    }
    // Position along the track, top or left being entry 0.
    int along;
    if (TrackBeside(s)) along = Clamp(y, s->track[1], s->track[3]) - s->track[1];
    else along = Clamp(x, s->track[0], s->track[2]) - s->track[0];
    // The offset is mapped back to an entry index. With length 100, count 200 and along 25:
    // fromEnd = 75*200/100 = 150, so index is 50 and insertPos is 150.
    const int fromEnd = (length - along) * count / length;
    const int index = Clamp(count - fromEnd, 0, count);
    if (insertPos) *insertPos = count - index;
    int line = index / StripPerLine(s);
    if (s->strip.horizontal) line = std::min(line, std::max(0, s->lastFirstLine));
    else line = std::min(line, std::max(0, (count - 1) / StripPerLine(s)));
    // While dragging a vertical strip, a line at or past lastFirstLine is drawn back by one.
    if (!s->strip.horizontal && dragging && line >= s->lastFirstLine) line = line - 1;
    return RoundToRows(s, std::max(0, line));
}

int StripOnMarker(const ColorCtrlState* s, int x, int y)
{
    if (s->stripCount <= 0) return 0;
    // The marker is found from the stored insertPos, so that value must be current.
    const int e = StripMarkerPos(s, s->insertPos);
    RECT marker;
    StripMarkerRect(s, e, &marker);
    const POINT p = {x, y};
    if (PtInRect(&marker, p)) return 1;
    RECT band;
    // The band spans the track 2 pixels past each edge and 7 pixels around the marker position.
    if (TrackBeside(s)) SetRect(&band, s->track[0] - 2, e - 4, s->track[2] + 2, e + 3);
    else SetRect(&band, e - 4, s->track[1] - 2, e + 3, s->track[3] + 2);
    return PtInRect(&band, p) ? 1 : 0;
}

}  // extern "C"
