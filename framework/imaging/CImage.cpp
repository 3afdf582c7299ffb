// CImage: areas, the image navigator and the per-pixel whole-image operations.
#include "CImage.h"

namespace {

// A rectangle counts as empty unless top < bottom and left < right, so a zero-height rectangle
// such as (0, 0, 0, 5) is empty. An inverted one left by Meet on disjoint rectangles is empty too.
inline bool Empty(const CiRect& r) { return !(r.top < r.bottom && r.left < r.right); }

// Subtracts a logical origin, which turns a logical rectangle into the image's own pixel
// coordinates. With origin (x 10, y 5), logical top 7 and left 12 become pixel top 2 and left 2.
CiRect Shifted(const CiRect& r, const C2iVector& by) {
    return CiRect(r.top - by.y, r.left - by.x, r.bottom - by.y, r.right - by.x);
}

// Intersection: the larger top and left, the smaller bottom and right. Rectangles that do not
// overlap give an inverted result, which Empty then reports as empty.
CiRect Meet(const CiRect& a, const CiRect& b) {
    return CiRect(a.top > b.top ? a.top : b.top, a.left > b.left ? a.left : b.left,
                  a.bottom < b.bottom ? a.bottom : b.bottom, a.right < b.right ? a.right : b.right);
}

// Frame of the single-image operations: rule(pixel) over the active area, row by row.
template <class Rule>
unsigned char Single(CImage* im, Rule rule) {
    // An empty active area answers success before any navigator exists, so the block is neither
    // held nor marked changed.
    if (Empty(im->ActiveArea())) return 1;
    // The changed flag 1 marks the block as written. Without an explicit area, the navigator
    // covers the active area.
    CImage::CImNavigator n(im, 1);
    if (!n.IsValid()) return 0;
    // Each row's first pixel comes from AtAbs(0, y), and the w pixels after it are walked as one
    // contiguous run.
    const unsigned long w = n.TotalX(), h = n.TotalY();
    for (unsigned long y = 0; y < h; ++y) {
        CImVector* p = n.AtAbs(0, y);
        for (unsigned long x = 0; x < w; ++x) rule(p[x]);
    }
    return 1;
}

// Frame of the two-image operations: d = rule(d, s) over the overlap.
template <class Rule>
unsigned char Two(CImage* dst, CImage* src, Rule rule) {
    CiRect rd, rs;
    // No overlap leaves rd and rs untouched and counts as success with nothing done.
    if (!CImage::SetupAreas(rd, dst, rs, src)) return 1;
    // The destination is held as changed and the source as unchanged. Both rectangles have the
    // same size because SetupAreas shifts one logical rectangle into each image.
    CImage::CImNavigator nd(dst, 1, &rd);
    if (!nd.IsValid()) return 0;
    CImage::CImNavigator ns(src, 0, &rs);
    if (!ns.IsValid()) {
        // If the source block cannot be held, the destination is unmarked before answering 0, so a
        // failed call leaves it recorded as unchanged.
        nd.SetUnchanged();
        return 0;
    }
    // The destination's width and height also bound the source walk, since both navigators cover
    // same-sized rectangles.
    const unsigned long w = nd.TotalX(), h = nd.TotalY();
    for (unsigned long y = 0; y < h; ++y) {
        CImVector* d = nd.AtAbs(0, y);
        const CImVector* s = ns.AtAbs(0, y);
        // The source pixel is passed as a copy taken before the rule writes d[x]. The rule
        // therefore sees the original value even when source and destination are the same pixels.
        for (unsigned long x = 0; x < w; ++x) rule(d[x], CImVector(s[x]));
    }
    return 1;
}

// Frame of the three-image operations: d = rule(a, b) over the overlap of all three.
template <class Rule>
unsigned char Three(CImage* dst, CImage* ia, CImage* ib, Rule rule) {
    CiRect rd, ra, rb;
    // Only the part where all three logical active areas overlap is processed; an empty overlap is
    // success.
    if (!CImage::SetupAreas(rd, dst, ra, ia, rb, ib)) return 1;
    CImage::CImNavigator nd(dst, 1, &rd);
    if (!nd.IsValid()) return 0;
    CImage::CImNavigator na(ia, 0, &ra);
    CImage::CImNavigator nb(ib, 0, &rb);
    // Either source failing unmarks the destination, as in the two-image frame.
    if (!na.IsValid() || !nb.IsValid()) {
        nd.SetUnchanged();
        return 0;
    }
    const unsigned long w = nd.TotalX(), h = nd.TotalY();
    for (unsigned long y = 0; y < h; ++y) {
        CImVector* d = nd.AtAbs(0, y);
        const CImVector* a = na.AtAbs(0, y);
        const CImVector* b = nb.AtAbs(0, y);
        for (unsigned long x = 0; x < w; ++x) {
            CImVector v(a[x]);  // read both sources before the destination is written
            rule(v, CImVector(b[x]));
            d[x] = v;
        }
    }
    return 1;
}

}  // namespace

// --- construction ------------------------------------------------------------------------------

namespace {

// Whether a width x height image has rows, and a block, whose byte counts fit in 32 bits. Row bytes
// are counted in 64 bits: 4 x width taken in 32 would wrap (a width of 2^30 + 1 gives 4), and a
// block sized from the wrapped count would be written far past its end.
bool Fits(unsigned long width, unsigned long height) {
    const unsigned long long row = 4ULL * width;
    // Both the row and the whole block must stay at or below 2^32 - 1 bytes. A width of 1024 and a
    // height of 1048576 give 4096 x 1048576 = 2^32 bytes, so that image is refused.
    return row <= 0xFFFFFFFFULL && row * height <= 0xFFFFFFFFULL;
}

}  // namespace

// An image that does not fit is refused: it is made without an environment, so it stays invalid,
// and with an empty geometry, so that nothing sized from it reaches past its (empty) block.
CImage::CImage(CSpoolEnv* env, unsigned long width, unsigned long height, long priority)
    : CSpoolGrid(Fits(width, height) ? env : nullptr, 4, Fits(width, height) ? width : 0,
                 Fits(width, height) ? height : 0, Fits(width, height) ? 4 * width : 0, priority),
      origin_(0, 0),
      active_(0, 0, static_cast<long>(rows), static_cast<long>(upr)) {}

// The grid's copy supplies the pixels; origin and active area are copied as they are.
CImage::CImage(const CImage& o) : CSpoolGrid(o), origin_(o.origin_), active_(o.active_) {}

CImage& CImage::operator=(const CImage& o) {
    // Origin and active area follow only when the geometry assignment succeeds, so a refused
    // assignment leaves the whole image as it was.
    if (this != &o && AssignGeometry_(o)) {
        origin_ = o.origin_;
        active_ = o.active_;
    }
    return *this;
}

CImage::~CImage() {}

// --- areas -------------------------------------------------------------------------------------

C2iVector CImage::LogicalOrigin() const { return origin_; }
CiRect CImage::ActiveArea() const { return active_; }
// Adds the origin to the active area. Active (0, 0, 10, 20) with origin (x 5, y 3) gives logical
// (3, 5, 13, 25).
CiRect CImage::LogicalActiveArea() const {
    return CiRect(active_.top + origin_.y, active_.left + origin_.x, active_.bottom + origin_.y, active_.right + origin_.x);
}
// The whole block: rows for bottom, units per row for right, with top and left at 0.
CiRect CImage::TotalArea() const { return CiRect(0, 0, static_cast<long>(rows), static_cast<long>(upr)); }
// Bytes per unit times 8; for the 4-byte pixels made by the constructor this is 32.
unsigned long CImage::PixelDepth() const { return bpu * 8; }
void CImage::SetLogicalOrigin(const C2iVector& origin) { origin_ = origin; }
void CImage::ResetLogicalOrigin() { origin_ = C2iVector(0, 0); }

unsigned char CImage::SetActiveArea(const CiRect& r) {
    // The requested area is clipped to the image. For a 100 x 200 image, (-10, 150, 50, 300)
    // becomes (0, 150, 50, 200).
    active_ = Meet(TotalArea(), r);
    // The clipped area is stored even when it is empty, and 0 is answered then. Every later
    // whole-image operation then does nothing.
    return Empty(active_) ? 0 : 1;
}
// Answers 0 only for an image with no rows or columns.
unsigned char CImage::ResetActiveArea() { return SetActiveArea(TotalArea()); }

unsigned char CImage::SetupAreas(CiRect& r1, CImage* i1, CiRect& r2, CImage* i2) {
    // The overlap is found in logical space; each image's own coordinates come from shifting it
    // back by that image's origin.
    const CiRect l = Meet(i1->LogicalActiveArea(), i2->LogicalActiveArea());
    if (Empty(l)) return 0;
    // With i1 at origin (0, 0) and i2 at (x 4, y 0), a logical overlap whose left is 6 becomes
    // left 6 in i1 and left 2 in i2.
    r1 = Shifted(l, i1->LogicalOrigin());
    r2 = Shifted(l, i2->LogicalOrigin());
    return 1;
}

unsigned char CImage::SetupAreas(CiRect& r1, CImage* i1, CiRect& r2, CImage* i2, CiRect& r3, CImage* i3) {
    const CiRect l = Meet(i1->LogicalActiveArea(), Meet(i2->LogicalActiveArea(), i3->LogicalActiveArea()));
    if (Empty(l)) return 0;
    r1 = Shifted(l, i1->LogicalOrigin());
    r2 = Shifted(l, i2->LogicalOrigin());
    r3 = Shifted(l, i3->LogicalOrigin());
    return 1;
}

// The member forms put this image first, so it is always r1, the destination of the frames.
unsigned char CImage::SetupAreas(CiRect& r, CiRect& r2, CImage* i2, CiRect& r3, CImage* i3) {
    return SetupAreas(r, this, r2, i2, r3, i3);
}
unsigned char CImage::SetupAreas(CiRect& r, CiRect& r2, CImage* i2) { return SetupAreas(r, this, r2, i2); }

// --- single image ------------------------------------------------------------------------------

unsigned char CImage::SetIVsA(unsigned char v) {
    return Single(this, [v](CImVector& p) { p.SetA(v); });
}
unsigned char CImage::SetIVsR(unsigned char v) {
    return Single(this, [v](CImVector& p) { p.SetR(v); });
}
unsigned char CImage::SetIVsG(unsigned char v) {
    return Single(this, [v](CImVector& p) { p.SetG(v); });
}
unsigned char CImage::SetIVsB(unsigned char v) {
    return Single(this, [v](CImVector& p) { p.SetB(v); });
}
// The colour's packed word goes through the long form, so both overloads fill the same way.
unsigned char CImage::SetIVs(const CImVector* c) { return SetIVs(static_cast<long>(c->Get())); }
unsigned char CImage::SetIVs(long w) {
    const unsigned long word = static_cast<unsigned long>(w);
    return Single(this, [word](CImVector& p) { p.Set(word); });
}
unsigned char CImage::SetIVsRGB(const CImVector* c) { return SetIVsRGB(static_cast<long>(c->Get())); }
unsigned char CImage::SetIVsRGB(long w) {
    const unsigned long word = static_cast<unsigned long>(w);
    return Single(this, [word](CImVector& p) { p.SetRGB(word); });
}

unsigned char CImage::ScaleIVs(unsigned long f) {
    // A factor of 256 answers success without holding the block. A factor of 0 becomes a fill with
    // the word 0.
    if (f == 256) return 1;
    if (f == 0) return SetIVs(0L);
    return Single(this, [f](CImVector& p) { p.Scale(f); });
}
unsigned char CImage::ScaleIVsRGB(unsigned long f) {
    if (f == 256) return 1;
    // A factor of 0 goes through SetIVsRGB rather than SetIVs, so the clearing takes the RGB path.
    if (f == 0) return SetIVsRGB(0L);
    return Single(this, [f](CImVector& p) { p.ScaleRGB(f); });
}
unsigned char CImage::NegateIVsA() {
    return Single(this, [](CImVector& p) { p.NegA(); });
}
unsigned char CImage::NegateIVsRGB() {
    return Single(this, [](CImVector& p) { p.NegRGB(); });
}

// --- two and three images ----------------------------------------------------------------------

// The source (or second source) of a scale serves as a grey mask: only its blue byte is read.
unsigned char CImage::ScaleIVs(CImage* a, CImage* b) {
    // Three hands the rule a copy of a's pixel as d and b's pixel as s. The result, a scaled by
    // b's blue byte, is then stored into this image.
    return Three(this, a, b, [](CImVector& d, const CImVector& s) { d.Scale255(s.B_()); });
}
unsigned char CImage::ScaleIVs(CImage* s) {
    return Two(this, s, [](CImVector& d, const CImVector& m) { d.Scale255(m.B_()); });
}
unsigned char CImage::ScaleIVsRGB(CImage* a, CImage* b) {
    return Three(this, a, b, [](CImVector& d, const CImVector& s) { d.Scale255RGB(s.B_()); });
}
unsigned char CImage::ScaleIVsRGB(CImage* s) {
    return Two(this, s, [](CImVector& d, const CImVector& m) { d.Scale255RGB(m.B_()); });
}

unsigned char CImage::CopyIVs(CImage* s) {
    return Two(this, s, [](CImVector& d, const CImVector& v) { d.Set(v); });
}
unsigned char CImage::CopyIVsRGB(CImage* s) {
    return Two(this, s, [](CImVector& d, const CImVector& v) { d.SetRGB(v); });
}
unsigned char CImage::CopyIVsA(CImage* s) {
    // Only the source's alpha byte is carried over.
    return Two(this, s, [](CImVector& d, const CImVector& v) { d.SetA(v.A_()); });
}

unsigned char CImage::MultiplyIVs(CImage* a, CImage* b) {
    return Three(this, a, b, [](CImVector& d, const CImVector& s) { d.Multiply(&s); });
}
unsigned char CImage::MultiplyIVs(CImage* s) {
    return Two(this, s, [](CImVector& d, const CImVector& v) { d.Multiply(&v); });
}
unsigned char CImage::MultiplyIVsRGB(CImage* a, CImage* b) {
    return Three(this, a, b, [](CImVector& d, const CImVector& s) { d.MultiplyRGB(&s); });
}
unsigned char CImage::MultiplyIVsRGB(CImage* s) {
    return Two(this, s, [](CImVector& d, const CImVector& v) { d.MultiplyRGB(&v); });
}

unsigned char CImage::BlendIVs(unsigned long f, CImage* a, CImage* b) {
    // As in every three-image form, d starts as a's pixel and s is b's pixel; the result replaces
    // this image's pixel.
    return Three(this, a, b, [f](CImVector& d, const CImVector& s) { d.Blend(f, &s); });
}
unsigned char CImage::BlendIVs(CImage* a, CImage* b) {
    return Three(this, a, b, [](CImVector& d, const CImVector& s) { d.Blend(&s); });
}
unsigned char CImage::BlendIVs(unsigned long f, CImage* s) {
    return Two(this, s, [f](CImVector& d, const CImVector& v) { d.Blend(f, &v); });
}
unsigned char CImage::BlendIVs(CImage* s) {
    return Two(this, s, [](CImVector& d, const CImVector& v) { d.Blend(&v); });
}
unsigned char CImage::BlendIVsRGB(unsigned long f, CImage* a, CImage* b) {
    return Three(this, a, b, [f](CImVector& d, const CImVector& s) { d.BlendRGB(f, &s); });
}
unsigned char CImage::BlendIVsRGB(CImage* a, CImage* b) {
    return Three(this, a, b, [](CImVector& d, const CImVector& s) { d.BlendRGB(&s); });
}
unsigned char CImage::BlendIVsRGB(unsigned long f, CImage* s) {
    return Two(this, s, [f](CImVector& d, const CImVector& v) { d.BlendRGB(f, &v); });
}
unsigned char CImage::BlendIVsRGB(CImage* s) {
    return Two(this, s, [](CImVector& d, const CImVector& v) { d.BlendRGB(&v); });
}

unsigned char CImage::BlendScaledIVs(unsigned long f, CImage* a, CImage* b) {
    return Three(this, a, b, [f](CImVector& d, const CImVector& s) {
        // The scaling works on a copy, so the source pixel handed in stays as read. Both
        // BlendScaled forms scale through ScaleRGB; they differ only in the blend that follows.
        CImVector v(s);
        v.ScaleRGB(f);
        d.Blend(&v);
    });
}
unsigned char CImage::BlendScaledIVs(unsigned long f, CImage* s) {
    return Two(this, s, [f](CImVector& d, const CImVector& src) {
        CImVector v(src);
        v.ScaleRGB(f);
        d.Blend(&v);
    });
}
unsigned char CImage::BlendScaledIVsRGB(unsigned long f, CImage* a, CImage* b) {
    return Three(this, a, b, [f](CImVector& d, const CImVector& s) {
        CImVector v(s);
        v.ScaleRGB(f);
        d.BlendRGB(&v);
    });
}
unsigned char CImage::BlendScaledIVsRGB(unsigned long f, CImage* s) {
    return Two(this, s, [f](CImVector& d, const CImVector& src) {
        CImVector v(src);
        v.ScaleRGB(f);
        d.BlendRGB(&v);
    });
}

unsigned char CImage::ComposeIVs(CImage* overBlack, CImage* overWhite) {
    // k starts as the over-black pixel and w is the over-white one. Compose receives its own copy
    // of k because k is also where the result is written.
    return Three(this, overBlack, overWhite, [](CImVector& k, const CImVector& w) { k.Compose(CImVector(k), w); });
}

unsigned char CImage::FadeIVs(unsigned long level, CImage* background, CImage* colour) {
    // g starts as the background pixel and c is the colour pixel. g is copied for the same reason
    // as in ComposeIVs.
    return Three(this, background, colour,
                 [level](CImVector& g, const CImVector& c) { g.AlphaFade(level, CImVector(g), c); });
}

// --- navigator ---------------------------------------------------------------------------------

CImage::CImNavigator::CImNavigator(CImage* image, unsigned char changed, const CiRect* area)
    : CImNavigator(image, changed, area ? *area : image->ActiveArea(), 0) {}

// The int only tells this constructor apart from the public one. The public one passes either the
// caller's rectangle or a temporary from ActiveArea(), which lives until this constructor
// finishes.
CImage::CImNavigator::CImNavigator(CImage* image, unsigned char changed, const CiRect& area, int)
    : CSgNavigator(image, changed, &area) {}

CImage::CImNavigator::CImNavigator(const CImNavigator& o) : CSgNavigator(o) {}

CImage::CImNavigator& CImage::CImNavigator::operator=(const CImNavigator& o) {
    // The cursor state comes from the base class; this class holds no fields of its own.
    CSgNavigator::operator=(o);
    return *this;
}

CImage::CImNavigator::~CImNavigator() {}
