// CImage::CFadeAnimation: the alpha-threshold fade of a colour image over a background, played
// into a destination as a timed wipe: down the image (progressive: the colour image spreads from
// the top row) or up it (regressive: it withdraws toward the top), a band of rows per frame with
// a soft ramp of up to 26 rows at its edge; or as untimed frames of the plain fade at any level.
//
// The animation holds the three images' blocks (its navigators over their overlap) from
// construction to destruction; the images must outlive it. Frames wait on the tick clock
// (CTimer's, so that tests can script it).
#pragma once

#include "foundation/CTimer.h"
#include "imaging/CImage.h"

class VX_API CImage::CFadeAnimation : public CBaseObject {
public:
    CFadeAnimation(CImage* destination, CImage* background, CImage* colour, unsigned long framesPerSecond);
    // A copy holds the same images through navigators of its own (invalid when they cannot be had).
    CFadeAnimation(const CFadeAnimation& o);
    CFadeAnimation& operator=(const CFadeAnimation& o);
    ~CFadeAnimation() override;

    unsigned char IsValid() const { return valid; }
    // Rows rewritten by the last frame, in the overlap's coordinates (left 0, right its width).
    const CiRect& UpdateR() const { return update; }

    void ResetGeneralF() {}
    void ResetProgressiveF();
    void ResetRegressiveF();
    // One untimed frame of the plain fade at level (0-256): 1, or 0 on an invalid animation.
    unsigned char DoGeneralF(unsigned long level);
    // One timed frame of the wipe; 1 while the run goes on, 0 when it has ended (nothing drawn)
    // or the animation is invalid.
    unsigned char DoProgressiveF();
    unsigned char DoRegressiveF();

    long Position() const { return position; }
    long BandHeight() const { return band; }
    long RampHeight() const { return ramp; }
    unsigned long FramePeriod() const { return period; }

protected:
    // Waits until a frame period has passed since the last timed frame (not before the first).
    void TimeFPS();

private:
    void Release_();
    void Adopt_(const CFadeAnimation& o);
    // One row of the overlap: the colour over the background by its alpha, the background, or
    // the fade at a level.
    void BlendRow_(long y);
    void BackgroundRow_(long y);
    void FadeRow_(long y, unsigned long level);

    CTimer timer;
    long position;
    long band;
    long ramp;
    CiRect update;
    unsigned long period;
    unsigned long lastFrame;
    CImage::CImNavigator* dst;
    CImage::CImNavigator* bg;
    CImage::CImNavigator* col;
    unsigned char valid;
    unsigned char timed;  // a timed frame has been drawn (the first one does not wait)
};
VX_LAYOUT32(CImage::CFadeAnimation, 76);
