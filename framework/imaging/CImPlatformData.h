// CImage::CPlatformData: an image described to GDI as a bottom-up 32-bit bitmap. It holds the
// image's block for its whole life and releases it, with its changed flag, when it ends.
#pragma once

#include <windows.h>

#include "imaging/CImage.h"

class VX_API CImage::CPlatformData : public CBaseObject {
public:
    CPlatformData(CImage* image, unsigned char changed);
    // A copy describes the same image and takes a hold of its own (it is valid only when that
    // hold succeeds), so each record releases exactly what it holds.
    CPlatformData(const CPlatformData& o);
    CPlatformData& operator=(const CPlatformData& o);
    ~CPlatformData() override;

    unsigned char IsValid() const { return valid; }
    unsigned char HasChanged() const { return changed; }
    void SetChanged() { changed = 1; }
    void SetUnchanged() { changed = 0; }
    CImage* Image() const { return image; }
    const BITMAPINFO* ImageMap() const { return &imageMap; }

private:
    void Take_(CImage* im, unsigned char changedFlag);  // holds im; on success fills the record
    void Drop_();                                       // releases the hold, if any

    BITMAPINFO imageMap;  // header of the whole image: width, height (bottom-up), 32 bits
    CImage* image;
    unsigned char changed;  // passed to the image's Release
    unsigned char valid;    // the block is held
};
VX_LAYOUT32(CImage::CPlatformData, 56);
