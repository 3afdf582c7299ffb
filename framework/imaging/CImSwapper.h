// CImSwapper: keeps an area of an image upside down and with every pixel's bytes reversed
// (0xAARRGGBB becomes 0xBBGGRRAA) for its whole life, holding the image's block; the destructor
// puts the area back unless SetAbort(1) was called.
#pragma once

#include "imaging/CImage.h"

class VX_API CImSwapper : public CBaseObject {
public:
    // area: in the image's pixels, cut to the image; null means the active area.
    CImSwapper(CImage* image, const CiRect* area);
    // A copy has no navigator and does nothing (it keeps only the abort flag); the original
    // keeps the area. Assignment changes nothing: each swapper stays with its own area.
    CImSwapper(const CImSwapper& o);
    CImSwapper& operator=(const CImSwapper& o);
    ~CImSwapper() override;

    unsigned char IsValid() const;
    CImage::CImNavigator* Navigator() const { return navigator; }
    void SetAbort(unsigned char flag) { abort = flag; }

protected:
    // Exchanges row i with row H - 1 - i of the area, byte-reversing every pixel; a second call
    // restores the area exactly. Does nothing without a valid navigator or once aborted.
    void Swapper();

private:
    CImage::CImNavigator* navigator;  // owned; null when none could be made
    unsigned char abort;
};
VX_LAYOUT32(CImSwapper, 12);
