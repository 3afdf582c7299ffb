/*
 * Extends CImage with a navigator and a flag that together decide validity. It adds helpers that
 * read parts of a device context into the image. DBSaveAndOffset keeps a copy of the image,
 * scrolls the image by an offset and reads from the context only the strips the scroll left empty.
 * DBRestoreOffset draws back the saved strips that the moved area no longer covers. CopyPortion
 * moves a block of pixels inside the image and allows the two blocks to overlap.
 */
#include "CPreviewImage.h"

#include "COffscreen.h"

#include <cstring>

CPreviewImage::CPreviewImage(CSpoolEnv* env, unsigned long width, unsigned long height, long picture,
                             unsigned char flag, long priority)
    : CImage(env, width, height, priority), reachable(1), navigator(this) {
    reachable = navigator.IsValid() ? 1 : 0;
    // A picture id of 0 loads nothing and leaves the image as created.
    if (reachable && picture) reachable = CImage::FromPicture(picture, flag);
}

CPreviewImage::~CPreviewImage() {}

unsigned char CPreviewImage::IsValid() const { return reachable && CImage::IsValid() ? 1 : 0; }

unsigned char CPreviewImage::Blit(void* dc, const C2iVector& at) { return CImage::Blit(dc, at); }

unsigned char CPreviewImage::FromPicture(long resourceId, unsigned char flag) {
    return CImage::FromPicture(resourceId, flag);
}

unsigned char CPreviewImage::FromPicture(void* bitmap, unsigned char flag) { return CImage::FromPicture(bitmap, flag); }

unsigned char CPreviewImage::BlitFrom(void* dc, const C2iVector& at) {
    const CiRect area = ActiveArea();
    COffscreen off(CiRect(0, 0, area.Height(), area.Width()), 32, dc, 0, nullptr);
    if (!off.IsValid()) return 0;
    CiRect from = off.Bounds();
    // The offscreen's bounds start at 0,0, so this moves the read rectangle to at in the context.
    from.Offset(at.x, at.y);
    off.CopyFrom(dc, from);
    return off.CopyTo(*this);
}

void CPreviewImage::ReadStrip(void* dc, const CiRect& strip, const C2iVector& screen) {
    if (strip.Empty()) return;
    const CiRect kept = ActiveArea();
    SetActiveArea(strip);
    BlitFrom(dc, screen);
    // The caller's active area comes back unchanged; only the strip was filled.
    SetActiveArea(kept);
}

// Image row r and column c show the context's pixel (at.x + offset.x + c, at.y + offset.y + r)
// after the move.
unsigned char CPreviewImage::DBSaveAndOffset(void* dc, const C2iVector& at, const C2iVector& offset,
                                             CPreviewImage& saved) {
    saved.Copy(*this);
    const long w = static_cast<long>(UnitsPerRow()), h = static_cast<long>(TotalRows());
    const long x = offset.x, y = offset.y;
    const C2iVector to(at.x + x, at.y + y);
    // An offset larger than the image leaves no pixel that could be reused, so the whole image is
    // read again.
    if (x < -w || x > w || y < -h || y > h) {
        const CiRect kept = ActiveArea();
        ResetActiveArea();
        BlitFrom(dc, to);
        SetActiveArea(kept);
        return 1;
    }
    const CiRect kept = ActiveArea();
    ResetActiveArea();
    // With w 100 and offset (10,0), columns 10..99 move to 0..89. Only columns 90..99 are then
    // read from the context at to.x + 90.
    ScrollIVs(C2iVector(-x, -y), nullptr);
    SetActiveArea(kept);
    if (y > 0) ReadStrip(dc, CiRect(h - y, 0, h, w), C2iVector(to.x, to.y + h - y));
    if (y < 0) ReadStrip(dc, CiRect(0, 0, -y, w), to);
    if (x != 0) {
        // Side strips skip the rows already read by the top or bottom strip, so no corner is read
        // twice. With h 50 and y 5, the side strip covers rows 0..44.
        const long top = y < 0 ? -y : 0, bottom = y > 0 ? h - y : h;
        if (x > 0) ReadStrip(dc, CiRect(top, w - x, bottom, w), C2iVector(to.x + w - x, to.y + top));
        if (x < 0) ReadStrip(dc, CiRect(top, 0, bottom, -x), C2iVector(to.x, to.y + top));
    }
    return 1;
}

// Saved row r and column c were shown at (at.x + c, at.y + r).
unsigned char CPreviewImage::DBRestoreOffset(void* dc, const C2iVector& at, const C2iVector& offset) {
    const long w = static_cast<long>(UnitsPerRow()), h = static_cast<long>(TotalRows());
    const long x = offset.x, y = offset.y;
    auto draw = [&](const CiRect& r) {
        if (!r.Empty()) Blit(dc, r, CiRect(at.y + r.top, at.x + r.left, at.y + r.bottom, at.x + r.right));
    };
    if (x < -w || x > w || y < -h || y > h) {
        draw(CiRect(0, 0, h, w));
        return 1;
    }
    // After a move down by y, the top y saved rows are no longer covered and are drawn back. The
    // other directions mirror this.
    if (y > 0) draw(CiRect(0, 0, y, w));
    if (y < 0) draw(CiRect(h + y, 0, h, w));
    if (x != 0) {
        const long top = y > 0 ? y : 0, bottom = y < 0 ? h + y : h;
        if (x > 0) draw(CiRect(top, 0, bottom, x));
        if (x < 0) draw(CiRect(top, w + x, bottom, w));
    }
    return 1;
}

unsigned char CPreviewImage::CopyPortion(const CiRect& source, const CiRect& destination) {
    CImage::CImNavigator whole(this, 1, nullptr);
    if (!whole.IsValid()) return 0;
    const long w = static_cast<long>(UnitsPerRow()), h = static_cast<long>(TotalRows());
    long sx = source.left, sy = source.top, dx = destination.left, dy = destination.top;
    long cw = source.Width(), ch = source.Height();
    // Cut both rectangles to the image.
    auto cut = [&](long& a, long& b, long& n_, long limit) {
        // The lambda shifts both starts by the same amount so the blocks stay paired. sx −3, dx 5,
        // width 10 inside 100 becomes sx 0, dx 8, width 7.
        if (a < 0) { b -= a; n_ += a; a = 0; }
        if (b < 0) { a -= b; n_ += b; b = 0; }
        if (a + n_ > limit) n_ = limit - a;
        if (b + n_ > limit) n_ = limit - b;
    };
    cut(sx, dx, cw, w);
    cut(sy, dy, ch, h);
    if (cw <= 0 || ch <= 0) return 1;
    // Four bytes per pixel; the whole row is moved with memmove, so a row overlapping itself is
    // copied correctly.
    const std::size_t bytes = static_cast<std::size_t>(cw) * 4;
    const CiRect area = ActiveArea();
    // The navigator's rows start at the active area; address the whole image from its corner.
    auto px = [&](long x, long y) { return whole.AtAbs(static_cast<unsigned long>(x - area.left), static_cast<unsigned long>(y - area.top)); };
    // When the destination lies below the source, rows are copied bottom-up so no source row is
    // overwritten before it is read.
    if (dy > sy) {
        for (long r = ch - 1; r >= 0; --r) std::memmove(static_cast<void*>(px(dx, dy + r)), px(sx, sy + r), bytes);
    } else {
        for (long r = 0; r < ch; ++r) std::memmove(static_cast<void*>(px(dx, dy + r)), px(sx, sy + r), bytes);
    }
    return 1;
}
