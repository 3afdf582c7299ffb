// CImage::CFadeAnimation: the wipe frames, their timing and the ownership of the navigators.
#include "CFadeAnimation.h"

#include <cstring>

#include "foundation/VxIntOps.h"

namespace {

inline long Min(long a, long b) { return a < b ? a : b; }
inline long Max(long a, long b) { return a > b ? a : b; }

// The rectangle of the image a navigator covers, recovered from where its first pixel lies.
CiRect AreaOf(const CImage::CImNavigator& n) {
    CImage* im = n.Image();
    const std::ptrdiff_t offset = n.B_() ? reinterpret_cast<const char*>(n.B_()) - im->Get() : 0;
    const long bpr = static_cast<long>(im->BytesPerRow());
    const long top = bpr ? static_cast<long>(offset / bpr) : 0;
    const long left = bpr ? static_cast<long>((offset % bpr) / static_cast<long>(sizeof(CImVector))) : 0;
    return CiRect(top, left, top + static_cast<long>(n.TotalY()), left + static_cast<long>(n.TotalX()));
}

// A navigator over area that holds its image's block, or null.
CImage::CImNavigator* HoldArea(CImage* image, unsigned char changed, const CiRect& area) {
    CImage::CImNavigator* n = new CImage::CImNavigator(image, changed, &area);
    if (n && !n->IsValid()) {
        n->SetUnchanged();
        delete n;
        n = nullptr;
    }
    return n;
}

}  // namespace

// Any missing image, a failed overlap setup or a navigator that cannot be held ends construction
// with valid left 0. Navigators already held stay in place and are freed later by Release_.
CImage::CFadeAnimation::CFadeAnimation(CImage* destination, CImage* background, CImage* colour,
                                       unsigned long framesPerSecond)
    : position(0), band(0), ramp(0), update(0, 0, 0, 0), period(0), lastFrame(0), dst(nullptr), bg(nullptr),
      col(nullptr), valid(0), timed(0) {
    if (!destination || !background || !colour) return;
    CiRect rd, rb, rc;
    if (!destination->SetupAreas(rd, rb, background, rc, colour)) return;
    if (!(dst = HoldArea(destination, 1, rd))) return;
    if (!(bg = HoldArea(background, 0, rb))) return;
    if (!(col = HoldArea(colour, 0, rc))) return;
    const long h = static_cast<long>(dst->TotalY());
    // The band is a twelfth of the overlap height, at least 1 row, and the ramp is twelve bands
    // capped at 26 rows. For example, height 300 gives band 25 and ramp 26, and height 5 gives
    // band 1 and ramp 12.
    band = Max(h / 12, 1);
    ramp = Min(band * 12, 26);
    // The frame period is in ticks, 60 divided by the rate: 30 fps gives 2 ticks. A rate of 0 or
    // above 60 gives 0, so TimeFPS never waits.
    period = framesPerSecond ? 60 / framesPerSecond : 0;
    valid = 1;
}

CImage::CFadeAnimation::CFadeAnimation(const CFadeAnimation& o)
    : CBaseObject(o), timer(o.timer), position(0), band(0), ramp(0), update(0, 0, 0, 0), period(0), lastFrame(0),
      dst(nullptr), bg(nullptr), col(nullptr), valid(0), timed(0) {
    Adopt_(o);
}

CImage::CFadeAnimation& CImage::CFadeAnimation::operator=(const CFadeAnimation& o) {
    if (this != &o) {
        // Freeing this object's navigators before adopting keeps it from holding two sets of
        // blocks at once.
        Release_();
        timer = o.timer;
        Adopt_(o);
    }
    return *this;
}

CImage::CFadeAnimation::~CFadeAnimation() { Release_(); }

void CImage::CFadeAnimation::Release_() {
    delete dst;
    delete bg;
    delete col;
    // Nulling the pointers lets Release_ run again, as the destructor does after an assignment,
    // without deleting anything twice.
    dst = bg = col = nullptr;
    valid = 0;
}

// Takes o's state and makes navigators of its own over the same rectangles of the same images.
void CImage::CFadeAnimation::Adopt_(const CFadeAnimation& o) {
    position = o.position;
    band = o.band;
    ramp = o.ramp;
    update = o.update;
    period = o.period;
    lastFrame = o.lastFrame;
    timed = o.timed;
    // The copy becomes valid only once all three navigators are held; any it held before a failure
    // stay and are freed by Release_.
    valid = 0;
    if (!o.valid) return;
    if (!(dst = HoldArea(o.dst->Image(), 1, AreaOf(*o.dst)))) return;
    if (!(bg = HoldArea(o.bg->Image(), 0, AreaOf(*o.bg)))) return;
    if (!(col = HoldArea(o.col->Image(), 0, AreaOf(*o.col)))) return;
    valid = 1;
}

// The run starts with band and ramp wholly above row 0. With band 25 and ramp 26, position is -50,
// so the first frame reaches only row 0, at the ramp's faintest level.
void CImage::CFadeAnimation::ResetProgressiveF() { position = 1 - band - ramp; }

void CImage::CFadeAnimation::ResetRegressiveF() {
    // The run starts with band and ramp below the last row, so the first frame rewrites only the
    // bottom row, at level 256.
    position = (valid ? static_cast<long>(dst->TotalY()) : 0) + band + ramp - 1;
}

void CImage::CFadeAnimation::TimeFPS() {
    // The wait spins on the tick clock until a whole period has passed since the previous timed
    // frame. The first frame skips it because timed is still 0.
    if (timed)
        while (timer.Ticks() - lastFrame < period) {
        }
    lastFrame = timer.Ticks();
    timed = 1;
}

// --- rows --------------------------------------------------------------------------------------

void CImage::CFadeAnimation::BlendRow_(long y) {
    const unsigned long w = dst->TotalX(), row = static_cast<unsigned long>(y);
    CImVector* d = dst->AtAbs(0, row);
    const CImVector* b = bg->AtAbs(0, row);
    const CImVector* c = col->AtAbs(0, row);
    for (unsigned long x = 0; x < w; ++x) {
        // Each pixel starts from the background and takes the colour image blended over it.
        CImVector v(b[x]);
        v.Blend(c[x].Get());
        d[x] = v;
    }
}

void CImage::CFadeAnimation::BackgroundRow_(long y) {
    const unsigned long row = static_cast<unsigned long>(y);
    std::memmove(static_cast<void*>(dst->AtAbs(0, row)), bg->AtAbs(0, row), dst->TotalX() * sizeof(CImVector));
}

void CImage::CFadeAnimation::FadeRow_(long y, unsigned long level) {
    const unsigned long w = dst->TotalX(), row = static_cast<unsigned long>(y);
    CImVector* d = dst->AtAbs(0, row);
    const CImVector* b = bg->AtAbs(0, row);
    const CImVector* c = col->AtAbs(0, row);
    for (unsigned long x = 0; x < w; ++x) {
        CImVector v;
        v.AlphaFade(level, CImVector(b[x]), CImVector(c[x]));
        d[x] = v;
    }
}

// --- frames ------------------------------------------------------------------------------------

unsigned char CImage::CFadeAnimation::DoGeneralF(unsigned long level) {
    if (!valid) return 0;
    const long h = static_cast<long>(dst->TotalY());
    // Every row is rewritten untimed at the same level, so the update rectangle is the whole
    // overlap.
    for (long y = 0; y < h; ++y) FadeRow_(y, level);
    update = CiRect(0, 0, h, static_cast<long>(dst->TotalX()));
    return 1;
}

// The band's rows take the colour image over the background; below it the ramp's rows fade from
// level 256 down to about 256 / ramp.
unsigned char CImage::CFadeAnimation::DoProgressiveF() {
    if (!valid) return 0;
    const long H = static_cast<long>(dst->TotalY()), W = static_cast<long>(dst->TotalX());
    const long p = position, n = band, r = ramp;
    // Here a is the band's top clipped to row 0, h is the band's end and m is the ramp's end, both
    // clipped to the height. The update covers a up to m.
    const long a = p > 0 ? p : 0;
    const long h = Min(p + n, H), m = Min(p + n + r, H);
    update = CiRect(a, 0, m, W);
    TimeFPS();
    for (long y = a; y < h; ++y) BlendRow_(y);
    const float step = 256.0f / static_cast<float>(r);
    // The ramp starts right below the band, or at row 0 while the band is still above the image.
    // The value q is the row's depth into the ramp times 256 / ramp. With ramp 26, the first ramp
    // row has q 0 (level 256) and the 26th has q about 246 (level about 10).
    const long first = Max(a, h);
    float q = static_cast<float>(first - p - n) * step;
    for (long y = first; y < m; ++y, q += step)
        FadeRow_(y, static_cast<unsigned long>(vx::TruncL(-0.5f - q) + 256));
    // The run ends once position reaches the height, because m is then clipped to H, which is not
    // above p. Otherwise the band moves down one band height.
    if (m > p) {
        position = p + n;
        return 1;
    }
    return 0;
}

// The band's rows go back to the background; above it the ramp's rows fade from about
// 256 / ramp up to level 256.
unsigned char CImage::CFadeAnimation::DoRegressiveF() {
    if (!valid) return 0;
    const long H = static_cast<long>(dst->TotalY()), W = static_cast<long>(dst->TotalX());
    const long p = position, n = band, r = ramp;
    // Here c is the band's bottom clamped to the last row, e is its top and f is the ramp's top,
    // both clipped to row 0. The background rows run from c up to e.
    const long c = Min(H - 1, p), e = Max(p - n, 0), f = Max(p - n - r, 0);
    update = CiRect(f, 0, c + 1, W);
    TimeFPS();
    for (long y = c; y >= e; --y) BackgroundRow_(y);
    const float step = 256.0f / static_cast<float>(r);
    // When the band is still below the last row (c < e), the ramp starts at c. Otherwise it starts
    // just above the band, where q is (ramp - 1) times the step, so the level is about 256 / ramp.
    // At row f, q falls to 0 and the level reaches 256.
    const long first = c >= e ? e - 1 : c;
    float q = static_cast<float>(first - p + n + r) * step;
    for (long y = first; y >= f; --y, q -= step)
        FadeRow_(y, static_cast<unsigned long>(vx::TruncL(-0.5f - q) + 256));
    // Since f is never negative, the run ends only when position has gone above row 0. Each frame
    // moves it up one band height.
    if (p < f) return 0;
    position = p - n;
    return 1;
}
