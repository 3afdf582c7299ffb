/*
 * Keeps one run of bytes drawn from a CMemPool and lays two cursor types over it. A block gets
 * bytes from its pool at construction, Resize or MakeSame, and returns them through Release_ or
 * Resize. Detach passes ownership out and Attach takes it in. CScanner and CNavigator keep a base
 * pointer into the block and per-axis totals and limits. They raise the block's navigators count
 * while they live and lower it when destroyed or re-aimed. Their edge handling shares WrapAxis and
 * ClampAxis.
 */
#include "CMemBlock.h"

#include <cstdint>
#include <cstring>

namespace vx {

// Maps any signed position into [0, total). A negative v goes through a signed remainder, which
// keeps the sign of v, so the result is total plus that remainder: v = -3, total = 5 gives r = -3
// and so 2; v = -5 gives 0; v = 7 gives 2.
unsigned long WrapAxis(long v, unsigned long total) {
    if (total == 0) return 0;  // an empty window has no position to wrap to
    if (v >= 0) return static_cast<unsigned long>(v) % total;
    const std::int64_t t = total;
    const std::int64_t r = static_cast<std::int64_t>(v) % t;
    return r == 0 ? 0 : static_cast<unsigned long>(t + r);
}

// One unsigned test does the clamp: a negative v turns into a huge unsigned value, fails the test
// and then yields 0 because of its sign. With limit = 9, v = 4 gives 4, v = 12 gives 9 and v = -2
// gives 0.
unsigned long ClampAxis(long v, unsigned long limit) {
    if (static_cast<unsigned long>(v) <= limit) return static_cast<unsigned long>(v);
    return v < 0 ? 0 : limit;
}

}  // namespace vx

// --- CMemBlock ---------------------------------------------------------------------------------

CMemBlock::CMemBlock(unsigned long n, CMemPool* p, unsigned char noAllocate)
    : pool(nullptr), data(nullptr), size(0), navigators(0), valid(0) {
    Constructor_(n, p, noAllocate);
}

// Every field is reset first, so a block that gets nothing from the pool is empty and invalid
// rather than half set. Pool, pointer and size are stored only after Allocate succeeds, so
// Release_ never gives back bytes the block did not get.
void CMemBlock::Constructor_(unsigned long n, CMemPool* p, unsigned char noAllocate) {
    pool = nullptr;
    data = nullptr;
    size = 0;
    navigators = 0;
    valid = 0;
    if (noAllocate || !p) return;
    char* bytes = p->Allocate(n);
    if (!bytes) return;
    pool = p;
    data = bytes;
    size = n;
    valid = 1;
}

// The copy draws its own run of the same size from the source's pool and copies the bytes; it does
// not share the pointer. Its navigators count starts at zero, because cursors stay counted on the
// block they were made on.
CMemBlock::CMemBlock(const CMemBlock& other)
    : CBaseObject(other), pool(nullptr), data(nullptr), size(0), navigators(0), valid(0) {
    Constructor_(other.size, other.pool, 0);
    if (valid && other.data && size) std::memcpy(data, other.data, size);
}

CMemBlock& CMemBlock::operator=(const CMemBlock& other) {
    if (this == &other) return *this;
    // The old bytes go back before new ones are drawn, so if that allocation fails the target ends
    // up empty and invalid.
    Release_();
    Constructor_(other.size, other.pool, 0);
    if (valid && other.data && size) std::memcpy(data, other.data, size);
    return *this;
}

CMemBlock::~CMemBlock() { Release_(); }

void CMemBlock::Release_() {
    // Only owned bytes reach Dispose. The navigators count is reset too, so cursors still aimed at
    // this block are no longer counted.
    if (valid && pool) pool->Dispose(data);
    valid = 0;
    pool = nullptr;
    data = nullptr;
    size = 0;
    navigators = 0;
}

void CMemBlock::Set(unsigned char value) {
    // Skips empty blocks and the pool's zero-size marker, which Allocate hands out for zero-byte
    // requests.
    if (data && data != CMemPool::ZeroMarker() && size) CMemPool::MemSet(data, value, size);
}

// Only the common prefix is copied: a 10-byte block copying from a 4-byte one takes 4 bytes and
// keeps its last 6. The result is that count, or 0 when either side has no pointer.
unsigned long CMemBlock::Copy(const CMemBlock& other) {
    const unsigned long n = size < other.size ? size : other.size;
    if (n && data && other.data) std::memmove(data, other.data, n);
    return data && other.data ? n : 0;
}

unsigned char CMemBlock::Swap(CMemBlock& other) {
    // Only pool, pointer and size change hands; valid flags and navigators counts stay with each
    // object.
    CMemPool* p = pool;
    char* d = data;
    unsigned long s = size;
    pool = other.pool;
    data = other.data;
    size = other.size;
    other.pool = p;
    other.data = d;
    other.size = s;
    return 1;
}

long CMemBlock::Compare(const CMemBlock& other) const {
    // Compares the common prefix only, so a block matching the start of a longer one, or any pair
    // with an empty side, gives 0.
    const unsigned long n = size < other.size ? size : other.size;
    if (!n || !data || !other.data) return 0;
    return CMemPool::MemCompare(data, other.data, n);
}

// An unchanged size needs no allocation; without keep the contents are zeroed. A new size is
// allocated before the old run is released, so on failure the block keeps its bytes and 0 is
// returned. With keep, min(old, new) bytes move over: 8 resized to 5 keeps 5 bytes, and 5 resized
// to 8 keeps all 5.
unsigned char CMemBlock::Resize(unsigned long n, unsigned char keep) {
    if (n == size) {
        if (!keep) Set(0);
        return 1;
    }
    if (!pool) return 0;
    char* bytes = pool->Allocate(n);
    if (!bytes) return 0;
    if (keep && data && size && n) std::memcpy(bytes, data, size < n ? size : n);
    if (valid) pool->Dispose(data);
    data = bytes;
    size = n;
    valid = 1;
    return 1;
}

// Equal sizes are zeroed and then fully overwritten by Copy. A new size is drawn before the old
// run is released, so a failure leaves the block untouched.
unsigned char CMemBlock::MakeSame(const CMemBlock& other) {
    if (other.size == size) {
        Set(0);
    } else {
        if (!pool) return 0;
        char* bytes = pool->Allocate(other.size);
        if (!bytes) return 0;
        if (valid) pool->Dispose(data);
        data = bytes;
        size = other.size;
        valid = 1;
    }
    Copy(other);
    return 1;
}

// The caller now owns the run; the block is left empty and invalid, so its destructor frees
// nothing. Cursors keep their base pointers into the handed-out bytes.
void CMemBlock::Detach(char*& outData, unsigned long& outSize, CMemPool*& outPool) {
    outData = data;
    outSize = size;
    outPool = pool;
    data = nullptr;
    size = 0;
    pool = nullptr;
    valid = 0;
}

// valid is set so that Release_ later gives the run back to newPool. What the block held is
// overwritten without being disposed, so owned bytes must be detached first.
void CMemBlock::Attach(char* newData, unsigned long newSize, CMemPool* newPool) {
    data = newData;
    size = newSize;
    pool = newPool;
    valid = 1;
}

// --- CScanner ----------------------------------------------------------------------------------

CMemBlock::CScanner::CScanner(CMemBlock* b, unsigned long bytesPerUnit, const CiRange* range)
    : block(nullptr), base(nullptr), bpu(0), total(0), limit(0), pos(0), registered(0) {
    if (b) Construct_(b, bytesPerUnit, range);
}

// Re-aiming first drops the count on the old block, so each cursor is counted on one block at a
// time. Without a range the window is every whole unit: 10 bytes at 4 per unit gives total 2 and
// limit 1, and the last 2 bytes are left out. base points at unit low, so positions are
// window-relative.
void CMemBlock::CScanner::Construct_(CMemBlock* b, unsigned long bytesPerUnit, const CiRange* range) {
    if (registered && block) block->UnregisterNavigator();
    block = b;
    bpu = bytesPerUnit;
    long low = 0;
    long high = 0;
    if (range) {
        low = range->low;
        high = range->high;
    } else {
        high = bytesPerUnit ? static_cast<long>(b->Size() / bytesPerUnit) : 0;
    }
    total = static_cast<unsigned long>(high - low);
    limit = total - 1;
    pos = 0;
    base = b->Get() + static_cast<std::ptrdiff_t>(low) * static_cast<std::ptrdiff_t>(bytesPerUnit);
    b->RegisterNavigator();
    registered = 1;
}

CMemBlock::CScanner::CScanner(const CScanner& o)
    : CBaseObject(o), block(o.block), base(o.base), bpu(o.bpu), total(o.total), limit(o.limit), pos(o.pos),
      registered(o.registered) {
    // Each copy registers on its own, so the count matches the number of live cursors once
    // destructors have run.
    if (registered && block) block->RegisterNavigator();
}

CMemBlock::CScanner& CMemBlock::CScanner::operator=(const CScanner& o) {
    if (this == &o) return *this;
    if (registered && block) block->UnregisterNavigator();
    block = o.block;
    base = o.base;
    bpu = o.bpu;
    total = o.total;
    limit = o.limit;
    pos = o.pos;
    registered = o.registered;
    if (registered && block) block->RegisterNavigator();
    return *this;
}

CMemBlock::CScanner::~CScanner() {
    if (registered && block) block->UnregisterNavigator();
}

unsigned long CMemBlock::CScanner::Map(long v) const { return vx::WrapAxis(v, total); }
unsigned long CMemBlock::CScanner::Map_(long v) const { return vx::ClampAxis(v, limit); }

// Plain steps wrap: left from 0 lands on limit and returns 0, so a loop can stop on the wrap. An
// ordinary step returns 1.
unsigned char CMemBlock::CScanner::Left() {
    if (pos == 0) {
        pos = limit;
        return 0;
    }
    --pos;
    return 1;
}

unsigned char CMemBlock::CScanner::Right() {
    if (pos >= limit) {
        pos = 0;
        return 0;
    }
    ++pos;
    return 1;
}

// Underscore steps stop at the edge, leave pos as it is and return 0.
unsigned char CMemBlock::CScanner::Left_() {
    if (pos == 0) return 0;
    --pos;
    return 1;
}

unsigned char CMemBlock::CScanner::Right_() {
    if (pos >= limit) return 0;
    ++pos;
    return 1;
}

// --- CNavigator --------------------------------------------------------------------------------

CMemBlock::CNavigator::CNavigator(CMemBlock* b, unsigned long bytesPerUnit, unsigned long unitsPerRow,
                                  const CiRect* window, unsigned long bytesPerRow)
    : block(nullptr), base(nullptr), bpu(0), upr(0), bpr(0), totalX(0), totalY(0), limitX(0), limitY(0), posX(0),
      posY(0), registered(0) {
    if (b) Construct_(b, bytesPerUnit, unitsPerRow, window, bytesPerRow);
}

void CMemBlock::CNavigator::Construct_(CMemBlock* b, unsigned long bytesPerUnit, unsigned long unitsPerRow,
                                       const CiRect* window, unsigned long bytesPerRow) {
    if (registered && block) block->UnregisterNavigator();
    block = b;
    bpu = bytesPerUnit;
    upr = unitsPerRow;
    // A bytesPerRow of 0 means packed rows; a larger stride lets rows carry padding. With 1000
    // bytes, 3 bytes per unit and 10 units per row, bpr is 30 and 33 rows are covered.
    bpr = bytesPerRow ? bytesPerRow : bytesPerUnit * unitsPerRow;
    CiRect w(0, 0, 0, static_cast<long>(unitsPerRow));
    if (window) {
        w = *window;
    } else {
        // The whole block; a partial last row is left out.
        w.bottom = bpr ? static_cast<long>(b->Size() / bpr) : 0;
    }
    totalX = static_cast<unsigned long>(w.right - w.left);
    totalY = static_cast<unsigned long>(w.bottom - w.top);
    limitX = totalX - 1;
    limitY = totalY - 1;
    posX = 0;
    posY = 0;
    // base is the window's top-left unit, so posX and posY count from the window's corner.
    base = b->Get() + static_cast<std::ptrdiff_t>(w.left) * static_cast<std::ptrdiff_t>(bpu) +
           static_cast<std::ptrdiff_t>(w.top) * static_cast<std::ptrdiff_t>(bpr);
    b->RegisterNavigator();
    registered = 1;
}

CMemBlock::CNavigator::CNavigator(const CNavigator& o)
    : CBaseObject(o), block(o.block), base(o.base), bpu(o.bpu), upr(o.upr), bpr(o.bpr), totalX(o.totalX),
      totalY(o.totalY), limitX(o.limitX), limitY(o.limitY), posX(o.posX), posY(o.posY), registered(o.registered) {
    if (registered && block) block->RegisterNavigator();
}

CMemBlock::CNavigator& CMemBlock::CNavigator::operator=(const CNavigator& o) {
    if (this == &o) return *this;
    if (registered && block) block->UnregisterNavigator();
    block = o.block;
    base = o.base;
    bpu = o.bpu;
    upr = o.upr;
    bpr = o.bpr;
    totalX = o.totalX;
    totalY = o.totalY;
    limitX = o.limitX;
    limitY = o.limitY;
    posX = o.posX;
    posY = o.posY;
    registered = o.registered;
    if (registered && block) block->RegisterNavigator();
    return *this;
}

CMemBlock::CNavigator::~CNavigator() {
    if (registered && block) block->UnregisterNavigator();
}

unsigned long CMemBlock::CNavigator::MapX(long v) const { return vx::WrapAxis(v, totalX); }
unsigned long CMemBlock::CNavigator::MapY(long v) const { return vx::WrapAxis(v, totalY); }
unsigned long CMemBlock::CNavigator::MapX_(long v) const { return vx::ClampAxis(v, limitX); }
unsigned long CMemBlock::CNavigator::MapY_(long v) const { return vx::ClampAxis(v, limitY); }

namespace {

// Shared by all eight navigator steps: wrap chooses between jumping to the far end and staying
// put. Either way an edge returns 0 and a real step returns 1.
unsigned char StepDown(unsigned long& p, unsigned long limit, bool wrap) {
    if (p == 0) {
        if (wrap) p = limit;
        return 0;
    }
    --p;
    return 1;
}

// The >= test also treats a position beyond limit, which the _f members can leave, as being at the
// edge.
unsigned char StepUp(unsigned long& p, unsigned long limit, bool wrap) {
    if (p >= limit) {
        if (wrap) p = 0;
        return 0;
    }
    ++p;
    return 1;
}

}  // namespace

unsigned char CMemBlock::CNavigator::Left() { return StepDown(posX, limitX, true); }
unsigned char CMemBlock::CNavigator::Right() { return StepUp(posX, limitX, true); }
unsigned char CMemBlock::CNavigator::Up() { return StepDown(posY, limitY, true); }
unsigned char CMemBlock::CNavigator::Down() { return StepUp(posY, limitY, true); }
unsigned char CMemBlock::CNavigator::Left_() { return StepDown(posX, limitX, false); }
unsigned char CMemBlock::CNavigator::Right_() { return StepUp(posX, limitX, false); }
unsigned char CMemBlock::CNavigator::Up_() { return StepDown(posY, limitY, false); }
unsigned char CMemBlock::CNavigator::Down_() { return StepUp(posY, limitY, false); }
