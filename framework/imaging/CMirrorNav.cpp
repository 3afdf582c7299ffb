// Mirroring of positions outside a navigator's block.
#include "CMirrorNav.h"

CMirrorNav::CMirrorNav(CMemBlock* block, unsigned long bytesPerUnit, unsigned long unitsPerRow, const CiRect* limit,
                       unsigned long rowBytes)
    : CMemBlock::CNavigator(block, bytesPerUnit, unitsPerRow, limit, rowBytes) {}

CMirrorNav::CMirrorNav(const CMirrorNav& o) : CMemBlock::CNavigator(o) {}

CMirrorNav& CMirrorNav::operator=(const CMirrorNav& o) {
    CMemBlock::CNavigator::operator=(o);
    return *this;
}

CMirrorNav::~CMirrorNav() {}

// Reflects x into 0..n-1 over a period of 2n, repeating the edge unit: with n = 4, x = -1 gives 0,
// x = 4 gives 3, and x = 5 gives 2.
unsigned long CMirrorNav::Mirror_(long x, unsigned long n) {
    // A negative x converts to a huge unsigned value, so only positions already inside take this
    // early return.
    if (static_cast<unsigned long>(x) < n) return static_cast<unsigned long>(x);
    if (n == 0) return 0;
    const long period = 2 * static_cast<long>(n);
    long m = x % period;
    if (m < 0) m += period;
    if (m > static_cast<long>(n) - 1) m = period - 1 - m;
    return static_cast<unsigned long>(m);
}
