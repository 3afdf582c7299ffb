// Pigmora's engine over rows: the planning pass lays a jittered grid of stroke centres over the
// filter area and fixes each stroke's colour, size, angle, opacity and box from the rows under the
// centres; the painting pass paints the strokes' turned and scaled brush into every row, top to
// bottom. Plain records and functions; the run (pigmora.cpp) feeds them the host's rows.
#ifndef FILTERS_PIGENGINE_H
#define FILTERS_PIGENGINE_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pluginapi/filter_api.h"

struct PigmoraParams;

// One row of the filter area: three bytes a pixel in the host's plane order (byte 0 red).
struct PigmoraRow {
    int32_t stride;  // 3
    int32_t width;   // W
    int32_t index;   // row of the filter area, 0 the top row
    uint8_t* data;
};

// The filter area as the engine sees it: {top 0, left 0, bottom H, right W}.
struct PigmoraArea {
    int32_t top, left, bottom, right;
};

struct PaintRecord;
struct StrokeNode;

// A stroke going into the painting list and its place there (0 the head) when it goes in.
struct StrokeInsertion {
    StrokeNode* stroke;
    int32_t index;
};

struct StrokeNode {
    int16_t x, y;        // centre, from the filter area's left edge and top row
    uint8_t colour[3];   // pixel bytes 0, 1, 2
    uint8_t opacity;     // 0 transparent - 255 opaque
    uint8_t size;        // 255: the brush's own size
    uint8_t angle;       // 0-255 a full turn
    int16_t boxLeft;     // the turned brush's least column
    int16_t boxTop;      // its first row: the row its painting starts at
    PaintRecord* raster; // while it is being painted
    StrokeNode* next;    // painting list
    uint8_t done;        // 1: never painted
};

// The state of one stroke being painted, row by row (16.16 brush coordinates).
struct PaintRecord {
    float leftSlope, rightSlope;
    int32_t uAtRow, vAtRow;  // brush column and row at image column 0 of the current row
    int32_t uPerColumn, uPerRow, vPerColumn, vPerRow;
    float leftX, previousLeftX, rightX, previousRightX;
    float cornerX[4], cornerY[4];
    uint8_t bottomCorner, rightCorner, leftCorner;
    int16_t currentRow, lastRow;
};

struct PigmoraBrush {
    int16_t width, height;  // 0, 0: the empty brush
    uint8_t* pixels;        // coverage, rows of rowLength bytes, bottom row first (malloc'd)
    double halfWidth, halfHeight;
    int32_t rowLength;
};

// Values derived from the parameter block once a run, when its plan is made.
struct PigmoraSettings {
    int32_t density;            // held to 1-100
    int32_t seed;
    int paintMode;              // 1: Paint layering
    double cx, cy;              // radial centre
    double jitterX, jitterY;    // 0-1
    int solidBrush;             // strokes start from the brush colour
    uint8_t brushBytes[3];      // red, green, blue: the host's plane order
    int backgroundFill;
    uint8_t backgroundBytes[3];
    double hueSpread, saturationSpread, brightnessSpread;
    int sizeType;
    double sizeFirst, sizeSecond, sizeSpread;
    int opacityType;
    double opacityFirst, opacitySecond, opacitySpread;
    int angleType;
    double angleFirst, angleSecond, angleSpread;  // degrees
};

enum PigmoraPass { kPassPlanning = 0, kPassPainting = 1 };

struct PigmoraEngine {
    FilterRecord* record;
    const PigmoraParams* params;  // the run's block
    int started;
    int pass;
    int32_t firstRow;             // filterRect top
    Rect16 savedIn, savedOut;     // the first-row requests, asked again for the painting pass
    StrokeNode* strokes;
    int32_t strokeCount;
    int32_t cursor;
    int planned;
    int failed;                   // a result code that ends the run (no memory for the strokes, no brush)
    PigmoraBrush brush;
    int brushOpen;
    PigmoraSettings settings;
    int randomInsertion;          // the insertion rule, kept from run to run
    uint32_t random;              // generator state
    StrokeNode* head;             // painting list
    int32_t listLength;
    int32_t width, height;        // W, H
    int needHsv;
    int32_t lastRow;
    std::vector<StrokeInsertion> inserting;  // the row being activated
};
extern PigmoraEngine g_pigmora;

// Random sequence: state x 214013 + 2531011, each draw bits 16-30 of the new state.
void PigmoraSeed(uint32_t seed);
// Seconds of the clock (its seam in pigmora.h): the seed of a run whose style says 13.
uint32_t PigmoraClock();
int32_t PigmoraDraw();
double PigmoraR();  // a draw / 32767
double PigmoraS();  // 2R - 1

// The code of a VariationType (1142 -> 0 ... 1149 -> 8; others v - 1142).
int VariationCode(int32_t type);
void PigmoraDeriveSettings(const PigmoraParams& params, PigmoraSettings* out);

// Grid columns and rows for an area at a density (held to 1-100); the stroke count is their product.
void StrokeGridSize(int32_t width, int32_t height, int32_t density, int32_t* columns, int32_t* rows);
int32_t StrokeCountFor(int32_t width, int32_t height, int32_t density);

// Hexcone colour model, components 0-1.
void RgbToHsv(double r, double g, double b, double* h, double* s, double* v);
void HsvToRgb(double h, double s, double v, double* r, double* g, double* b);

// Per-stroke values from its place (u, v fractions of W and H) and HSV bytes; they draw from the
// sequence as their formulas say.
double SizeValue(double u, double v, const uint8_t hsv[3]);
double OpacityValue(double u, double v, const uint8_t hsv[3]);
double AngleValue(double u, double v, const uint8_t hsv[3]);
void ColourVary(StrokeNode* stroke);

// The turned and scaled brush rectangle's corners (brush pixel centres) in image coordinates,
// shared by the box and the raster so that both agree on the first row.
void StrokeCorners(const StrokeNode& stroke, const PigmoraBrush& brush, float x[4], float y[4]);
int StrokeBox(StrokeNode* stroke, const PigmoraArea& area);
void StrokeSample(StrokeNode* stroke, const PigmoraRow& in);
int32_t StrokeSampleRow(const PigmoraRow& in, const PigmoraArea& area);
// The planning pass's row: makes the plan on its first call (g_pigmora.failed is -108 when the
// strokes find no memory); the rows to advance, 0 when every stroke has been visited.
int32_t StrokePlanRow(const PigmoraRow& in, const PigmoraRow& out, int32_t width, int32_t height,
                      const PigmoraArea& area);
// Ends the planning pass: strokes in painting order (first row, then least column), cursor at the
// first, painting list empty.
void StrokeSortForPainting();

// Painting.
// Loads the block's brush when none is open: 1 when the brush is open with its pixels, 0 when there
// is none to paint with (no brush path, or a file that did not load whole: the brush stays empty).
int BrushOpen();
void BrushClose();
void BrushSetGeometry(PigmoraBrush* brush);
int PaintRow(const PigmoraRow& in, const PigmoraRow& out, const PigmoraArea& area);
void StrokePaintRow(const PigmoraRow& in, const PigmoraRow& out, const PigmoraArea& area);
int StrokeRasterSetup(StrokeNode* stroke);
int StrokeStampRow(StrokeNode* stroke, const PigmoraRow& in, const PigmoraRow& out, const PigmoraArea& area);
void StrokeStampSpan(StrokeNode* stroke, const PigmoraRow& in, const PigmoraRow& out, int32_t first, int32_t count);
// The place of the next stroke in a list of `length` strokes: the head under the front rule or
// in an empty list; else after the head, or (a draw) after the stroke k links behind it.
int32_t StrokeInsertIndex(int32_t length);
void StrokeInsert(StrokeNode* stroke);
// Puts strokes into the list as if one after the other at their places (which count the strokes
// of the batch inserted before them).
void StrokeInsertAll(const StrokeInsertion* insertions, int32_t count);
// Frees the painting records still held and empties the list.
void StrokeListRelease();

// Frees what a run holds (brush, strokes, records) and clears its state but the insertion rule.
void PigmoraRelease();

#endif
