// Tiles and seams written from the tiling rules themselves (the placement tables, the hexagonal
// build's 16.16 arithmetic, the seams' partner tables), without the module's own tile code: the
// references the tile, seam and run tests compare the module's builds with.
#ifndef FILTERS_TESTS_ORNAVEL_REFERENCE_H
#define FILTERS_TESTS_ORNAVEL_REFERENCE_H

#include "filters/symmetry.h"
#include "ornavel_support.h"

// The tile of types 1 to 12 from the cell: C(r, c) is the cell's pixel at row r and column c from
// its corner (the bounding box the build reads: for type 1 the parallelogram's w + |k| columns),
// every tile pixel a copy of one cell pixel as the placement table says; w, h (or s) and the
// shear k are the cell's measures.
Picture ReferenceCopyTile(int type, const Picture& cell, int w, int h, int k);

// The tile of types 13 to 17 from the area the build reads (the cell's bounding box), in the
// hexagonal build's 16.16 arithmetic; `covered` tells whether every tile pixel was written.
Picture ReferenceHexTile(const SymmetryPattern& pattern, const Picture& area, bool* covered);

// The seam blend of a rectangle or square cell (types 3, 4, 5, 6, 8, 12) of W x H at (f, f) in an
// area with feather margins f on every side, from the partner tables.
Picture ReferenceRectSeams(int type, const Picture& area, int f, int W, int H);

#endif
