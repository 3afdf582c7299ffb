// CPreviewImage: a framework image that a preview item shows and that can read pixels back from a
// device context, including the double-buffered panning used while a dialog window is dragged
// (save the image, re-read only the strips a move uncovers, restore what the old place showed).
#pragma once

#include "imaging/CImage.h"

class VX_API CPreviewImage : public CImage {
public:
    // Pixel addressing over the image's active area (At, AtRel wrapping, AtRel_ clamped, AtRel_f
    // unchecked, AtAbs), opened as changing the image.
    class VX_API CPrevImNavigator : public CImage::CImNavigator {
    public:
        explicit CPrevImNavigator(CImage* image) : CImNavigator(image, 1) {}
        CPrevImNavigator(const CPrevImNavigator& o) : CImNavigator(o) {}
        CPrevImNavigator& operator=(const CPrevImNavigator& o) {
            CImNavigator::operator=(o);
            return *this;
        }
        ~CPrevImNavigator() override {}
    };

    // An image of width x height; with a picture number it is filled from that bitmap resource.
    CPreviewImage(CSpoolEnv* env, unsigned long width, unsigned long height, long picture, unsigned char flag,
                  long priority);
    ~CPreviewImage() override;

    unsigned char IsValid() const override;

    using CImage::Blit;
    unsigned char Blit(void* dc, const C2iVector& at) override;
    unsigned char Blit_f(void* dc, const C2iVector& at) { return CImage::Blit(dc, at); }
    using CImage::FromPicture;
    unsigned char FromPicture(long resourceId, unsigned char flag) override;
    unsigned char FromPicture(void* bitmap, unsigned char flag) override;

    // Reads the device context's pixels at `at` into the active area.
    unsigned char BlitFrom(void* dc, const C2iVector& at);
    // Panning: the image shown at `at` is about to be shown at `at` + offset. Saves the image into
    // `saved`, then keeps what stays visible and re-reads the uncovered strips from dc.
    unsigned char DBSaveAndOffset(void* dc, const C2iVector& at, const C2iVector& offset, CPreviewImage& saved);
    // Called on the saved copy: draws back only what the move uncovered.
    unsigned char DBRestoreOffset(void* dc, const C2iVector& at, const C2iVector& offset);
    // Copies the source rectangle to the destination's top-left; overlapping rectangles are
    // copied in the order that reads every pixel before it is written. Both are cut to the image.
    unsigned char CopyPortion(const CiRect& source, const CiRect& destination);
    unsigned char BlitOffset(void*, const C2iVector&, const C2iVector&) { return 1; }
    unsigned char OffsetImage(void*, const C2iVector&) { return 1; }

    CPrevImNavigator& GetPreviewNav() { return navigator; }

private:
    CPreviewImage(const CPreviewImage&) = delete;
    CPreviewImage& operator=(const CPreviewImage&) = delete;

    // Reads the strip (image rectangle) from dc at the screen point.
    void ReadStrip(void* dc, const CiRect& strip, const C2iVector& screen);

    // Declared first: the navigator asks IsValid while it is set up, which reads this flag.
    unsigned char reachable;
    CPrevImNavigator navigator;
};
