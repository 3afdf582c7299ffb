/*
 * Builds grid and array subscribers whose block size follows their geometry, and cursors that hold
 * the block while they exist. A grid's row length is bytesPerRow when nonzero, else bytesPerUnit
 * times unitsPerRow, so rows may carry padding. Assignment reshapes the block through ReshapeBlock
 * before taking the new geometry, so geometry and block size change together or not at all.
 */
#include "CSpoolGrid.h"

namespace {

// Bytes of a grid; a size that does not fit in 32 bits asks for more than any pool gives.
unsigned long GridBytes(unsigned long bpu, unsigned long upr, unsigned long rows, unsigned long bpr) {
    // Computed in 64 bits so an oversized product is caught: 4-byte units, 1000 per row and
    // 2,000,000 rows give 8,000,000,000 bytes, which becomes 0xFFFFFFFF.
    const unsigned long long row = bpr ? bpr : static_cast<unsigned long long>(bpu) * upr;
    const unsigned long long total = row * rows;
    return total > 0xFFFFFFFFULL ? 0xFFFFFFFFUL : static_cast<unsigned long>(total);
}

// Gives a spooled block the size of another geometry. A block of that size already is left
// alone; otherwise it is reallocated zero-filled (and marked changed), which is refused while
// anyone holds the block, since their addresses would go stale. 1 when the block has the size.
unsigned char ReshapeBlock(CSpoolMem& m, unsigned long long bytes) {
    if (bytes == m.Size()) return 1;
    if (bytes > 0xFFFFFFFFULL || m.IsHeld() || !m.IsValid()) return 0;
    // Hold reloads a purged block, since CSpoolMem::Resize refuses one that is not loaded; Release
    // passes 0 because Resize already marks the block changed.
    if (!m.Hold()) return 0;
    const unsigned char ok = m.Resize(static_cast<unsigned long>(bytes), 0);
    m.Release(0);
    return ok;
}

}  // namespace

// --- CSpoolGrid ------------------------------------------------------------------------------------

CSpoolGrid::CSpoolGrid(CSpoolEnv* env, unsigned long bytesPerUnit, unsigned long unitsPerRow, unsigned long rowCount,
                       unsigned long bytesPerRow, long priority)
    : CSubscriber(env, GridBytes(bytesPerUnit, unitsPerRow, rowCount, bytesPerRow), 0, priority), bpu(bytesPerUnit),
      upr(unitsPerRow), bpr(bytesPerRow ? bytesPerRow : bytesPerUnit * unitsPerRow), rows(rowCount) {}

CSpoolGrid::CSpoolGrid(const CSpoolGrid& o) : CSubscriber(o), bpu(o.bpu), upr(o.upr), bpr(o.bpr), rows(o.rows) {}

CSpoolGrid& CSpoolGrid::operator=(const CSpoolGrid& o) {
    if (this != &o) AssignGeometry_(o);
    return *this;
}

unsigned char CSpoolGrid::AssignGeometry_(const CSpoolGrid& o) {
    if (!ReshapeBlock(*this, static_cast<unsigned long long>(o.bpr) * o.rows)) return 0;
    bpu = o.bpu;
    upr = o.upr;
    bpr = o.bpr;
    rows = o.rows;
    return 1;
}

CSpoolGrid::~CSpoolGrid() {}

CSpoolGrid::CSgNavigator::CSgNavigator(CSpoolGrid* g, unsigned char changedFlag, const CiRect* limit)
    : CNavigator(), changed(0), setUp(0), grid(g) {
    // An invalid grid leaves setUp at 0, so the destructor releases nothing and IsValid reports 0.
    if (!g || !g->IsValid()) return;
    changed = changedFlag;
    // setUp is set only after Hold succeeds, so the destructor releases exactly the hold this
    // cursor took, passing the changed flag so edited bytes are written at the next purge.
    if (!g->Hold()) return;
    Construct_(g, g->BytesPerUnit(), g->UnitsPerRow(), limit, g->BytesPerRow());
    setUp = 1;
}

// The copy takes no hold (setUp 0), so its destructor does not release the grid.
CSpoolGrid::CSgNavigator::CSgNavigator(const CSgNavigator& o) : CNavigator(o), changed(o.changed), setUp(0), grid(o.grid) {}

CSpoolGrid::CSgNavigator& CSpoolGrid::CSgNavigator::operator=(const CSgNavigator& o) {
    if (this != &o) {
        CNavigator::operator=(o);
        changed = o.changed;
    }
    return *this;
}

CSpoolGrid::CSgNavigator::~CSgNavigator() {
    if (setUp && grid) grid->Release(changed);
    setUp = 0;
}

unsigned char CSpoolGrid::CSgNavigator::IsValid() const {
    // Checks the base block's bytes and a live hold, not the spool entry.
    return setUp && grid && grid->CMemBlock::IsValid() && grid->IsHeld() ? 1 : 0;
}

// --- CSpoolArray -----------------------------------------------------------------------------------

CSpoolArray::CSpoolArray(CSpoolEnv* env, unsigned long bytesPerUnit, unsigned long totalUnits, long priority)
    : CSubscriber(env, GridBytes(bytesPerUnit, totalUnits, 1, 0), 0, priority), bpu(bytesPerUnit), units(totalUnits) {}

CSpoolArray::CSpoolArray(const CSpoolArray& o) : CSubscriber(o), bpu(o.bpu), units(o.units) {}

CSpoolArray& CSpoolArray::operator=(const CSpoolArray& o) {
    if (this != &o && ReshapeBlock(*this, static_cast<unsigned long long>(o.bpu) * o.units)) {
        bpu = o.bpu;
        units = o.units;
    }
    return *this;
}

CSpoolArray::~CSpoolArray() {}

CSpoolArray::CSaScanner::CSaScanner(CSpoolArray* a, unsigned char changedFlag, const CiRange* range)
    : CScanner(), changed(changedFlag), setUp(0), array(a) {
    // Unlike the grid's cursor, this one does not test IsValid first, and it keeps the changed
    // flag even when Hold fails.
    if (!a || !a->Hold()) return;
    Construct_(a, a->BytesPerUnit(), range);
    setUp = 1;
}

CSpoolArray::CSaScanner::CSaScanner(const CSaScanner& o) : CScanner(o), changed(o.changed), setUp(0), array(o.array) {}

CSpoolArray::CSaScanner& CSpoolArray::CSaScanner::operator=(const CSaScanner& o) {
    if (this != &o) {
        CScanner::operator=(o);
        changed = o.changed;
    }
    return *this;
}

CSpoolArray::CSaScanner::~CSaScanner() {
    if (setUp && array) array->Release(changed);
    setUp = 0;
}

unsigned char CSpoolArray::CSaScanner::IsValid() const {
    return setUp && array && array->CMemBlock::IsValid() && array->IsHeld() ? 1 : 0;
}
