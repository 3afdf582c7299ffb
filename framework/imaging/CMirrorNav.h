// CMirrorNav: a navigator whose positions outside its block are mirrored back inside (the edge
// units repeated), for filters that read beyond the edges. Its moves never wrap or clamp.
#pragma once

#include "foundation/CMemBlock.h"

class VX_API CMirrorNav : public CMemBlock::CNavigator {
public:
    CMirrorNav(CMemBlock* block, unsigned long bytesPerUnit, unsigned long unitsPerRow, const CiRect* limit,
               unsigned long rowBytes);
    CMirrorNav(const CMirrorNav& o);
    CMirrorNav& operator=(const CMirrorNav& o);
    ~CMirrorNav() override;

    // The signed step is added through unsigned wraparound, so a negative d moves back and the
    // position may go below zero or past the block; nothing is checked until AtRel mirrors it.
    void GoRelX(long d) { posX += static_cast<unsigned long>(d); }
    void GoRelY(long d) { posY += static_cast<unsigned long>(d); }
    void GoRelXY(long dx, long dy) {
        GoRelX(dx);
        GoRelY(dy);
    }
    void GoAbsXY(unsigned long x, unsigned long y) {
        posX = x;
        posY = y;
    }
    void GoAbsXY_(unsigned long x, unsigned long y) {
        // Each coordinate is capped at limitX or limitY instead of taken as given.
        posX = x < limitX ? x : limitX;
        posY = y < limitY ? y : limitY;
    }
    // A move cannot fail, so each of these answers 1.
    unsigned char Left() { return GoRelX(-1), 1; }
    unsigned char Right() { return GoRelX(1), 1; }
    unsigned char Up() { return GoRelY(-1), 1; }
    unsigned char Down() { return GoRelY(1), 1; }

    unsigned long MirrorOffsetX(long x) const { return Mirror_(x, totalX); }
    unsigned long MirrorOffsetY(long y) const { return Mirror_(y, totalY); }
    char* At() const { return AtRel(0, 0); }
    char* AtRel(long dx, long dy) const {
        // Converting posX back to long recovers a wrapped position: after Left from column 0 it
        // reads -1, which mirrors to column 0.
        return AtAbs(MirrorOffsetX(static_cast<long>(posX) + dx), MirrorOffsetY(static_cast<long>(posY) + dy));
    }

    static unsigned long Mirror_(long x, unsigned long n);
};
VX_LAYOUT32(CMirrorNav, 52);
