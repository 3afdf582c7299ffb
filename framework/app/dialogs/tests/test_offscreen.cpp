// Off-screen contexts, shared-context bitmaps, the screen port and previews: pixels read back from
// memory device contexts, stretched bitmap draws and reloads, caller-owned bitmaps left alive,
// copies that own nothing, double-buffered panning over a table of offsets and overlapping copies.
#include <gtest/gtest.h>

#include "app/dialogs/CBitmap.h"
#include "app/dialogs/COffscreen.h"
#include "app/dialogs/CPreviewImage.h"
#include "dialog_fixture.h"

#include <vector>

using namespace dlgtest;

namespace {

// A memory device context of w x h holding a screen-compatible bitmap.
struct Surface {
    Surface(int w, int h) {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
    }
    ~Surface() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Every pixel tells where it is: red = x, green = y, blue = 77.
    void Pattern(int w, int h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) SetPixel(dc, x, y, RGB(x & 0xFF, y & 0xFF, 77));
    }
    void Fill(int w, int h, COLORREF c) {
        HBRUSH b = CreateSolidBrush(c);
        RECT r = {0, 0, w, h};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

unsigned long Coord(long x, long y) { return static_cast<unsigned long>((x & 0xFF) << 16 | (y & 0xFF) << 8 | 77); }

// The image's pixel (x, y) of the whole image, without alpha.
unsigned long At(CImage& image, long x, long y) {
    CImage::CImNavigator n(&image, 0, nullptr);
    const CiRect a = image.ActiveArea();
    return n.AtAbs(static_cast<unsigned long>(x - a.left), static_cast<unsigned long>(y - a.top))->GetRGB();
}

// Every pixel of the 64 x 48 surface is set by Pattern before the offscreen reads from it, so each
// pixel read back can be matched to where it came from.
TEST(Offscreen, CopiesFromAndToContextsAndImages) {
    Surface s(64, 48);
    s.Pattern(64, 48);
    // CiRect takes top, left, bottom and right, so this is 20 rows by 30 columns: Size().x is the
    // width of 30 and Size().y the height of 20.
    COffscreen off(CiRect(0, 0, 20, 30), 32, s.dc, 0, nullptr);
    ASSERT_TRUE(off.IsValid());
    EXPECT_EQ(30, off.Size().x);
    EXPECT_EQ(20, off.Size().y);
    EXPECT_EQ(20, off.Bounds().bottom);
    EXPECT_EQ(30, off.Bounds().right);
    // The source rectangle has top 5, left 7, bottom 25 and right 37. Offscreen (0, 0) therefore
    // holds surface (7, 5), and (29, 19) holds surface (36, 24).
    EXPECT_TRUE(off.CopyFrom(s.dc, CiRect(5, 7, 25, 37)));
    EXPECT_EQ(Coord(7, 5), Pixel(off.GetCGrafPtr(), 0, 0));
    EXPECT_EQ(Coord(36, 24), Pixel(off.GetCGrafPtr(), 29, 19));

    CImage image(Env(), 30, 20);
    ASSERT_TRUE(off.CopyTo(image));
    EXPECT_EQ(Coord(7, 5), At(image, 0, 0));
    EXPECT_EQ(Coord(36, 24), At(image, 29, 19));
    // Image pixel (13, 10) came from surface (7 + 13, 5 + 10), which is (20, 15).
    EXPECT_EQ(Coord(20, 15), At(image, 13, 10));

    Surface t(64, 48);
    t.Fill(64, 48, RGB(0, 0, 0));
    // The vector is (x, y), so offscreen (0, 0) lands on t's pixel (2, 3).
    EXPECT_TRUE(off.CopyTo(t.dc, C2iVector(2, 3)));
    EXPECT_EQ(Coord(7, 5), Pixel(t.dc, 2, 3));
    // The target has 40 rows and 60 columns, so each source pixel covers 2 x 2. Target (1, 1) is
    // still source (0, 0), target (59, 39) is source (29, 19), and target (2, 2) is source (1, 1),
    // which holds surface (8, 6).
    EXPECT_TRUE(off.CopyTo(t.dc, CiRect(0, 0, 40, 60), SRCCOPY));  // twice the size
    EXPECT_EQ(Coord(7, 5), Pixel(t.dc, 1, 1));
    EXPECT_EQ(Coord(36, 24), Pixel(t.dc, 59, 39));
    EXPECT_EQ(Coord(8, 6), Pixel(t.dc, 2, 2));

    // Erase fills with the context's background colour, so the colour set here is what the erased
    // pixels read back as.
    SetBkColor(off.GetCGrafPtr(), RGB(1, 2, 3));
    CiRect part(0, 0, 2, 2);
    // The part covers rows and columns 0 and 1 only. Pixel (1, 1) is erased, while (2, 2) keeps
    // surface (9, 7).
    off.Erase(&part);
    EXPECT_EQ(0x010203UL, Pixel(off.GetCGrafPtr(), 1, 1));
    EXPECT_EQ(Coord(9, 7), Pixel(off.GetCGrafPtr(), 2, 2));
    // A null rectangle erases the whole offscreen, down to its last pixel (29, 19).
    off.Erase(nullptr);
    EXPECT_EQ(0x010203UL, Pixel(off.GetCGrafPtr(), 29, 19));

    // The active area has top 2 and left 3, so Bounds().left becomes 3. ResetActiveArea brings
    // back the full width of 30.
    off.SetActiveArea(CiRect(2, 3, 4, 6));
    EXPECT_EQ(3, off.Bounds().left);
    off.ResetActiveArea();
    EXPECT_EQ(30, off.Bounds().right);
}

TEST(Offscreen, CallersBitmapStaysAliveAndCopiesOwnNothing) {
    HDC screen = GetDC(nullptr);
    HBITMAP mine = CreateCompatibleBitmap(screen, 8, 8);
    {
        // The offscreen is given a bitmap that the caller made and still owns.
        COffscreen off(CiRect(0, 0, 8, 8), 32, screen, 0, mine);
        ASSERT_TRUE(off.IsValid());
        {
            // A copy gets no context and is not valid. Destroying it must leave the original's
            // context working, which the pixel written afterwards checks.
            COffscreen copy(off);
            EXPECT_FALSE(copy.IsValid());
            EXPECT_EQ(nullptr, copy.GetCGrafPtr());
        }
        SetPixel(off.GetCGrafPtr(), 1, 1, RGB(9, 8, 7));
        EXPECT_EQ(0x090807UL, Pixel(off.GetCGrafPtr(), 1, 1)) << "the original works after its copy is gone";
    }
    ReleaseDC(nullptr, screen);
    BITMAP info = {};
    // GetObjectA succeeds only on a live handle, so this shows the offscreen did not delete the
    // caller's bitmap when it went away.
    EXPECT_NE(0, GetObjectA(mine, sizeof info, &info)) << "the caller's bitmap is alive";
    EXPECT_EQ(8, info.bmWidth);
    // The caller deletes its own bitmap. DeleteObject returns true only if the handle was still
    // alive.
    EXPECT_TRUE(DeleteObject(mine));
}

TEST(Bitmap, DrawsStretchedAndReloadsAfterDispose) {
    // With a second argument of 0 the bitmap is valid but not loaded. With 1 it is loaded right
    // away.
    CBitmap later(CBitmapInit(603, 0));
    EXPECT_TRUE(later.IsValid());
    EXPECT_FALSE(later.IsLoaded());
    CBitmap b(CBitmapInit(603, 1));
    ASSERT_TRUE(b.IsLoaded());
    EXPECT_EQ(8, b.Width());
    EXPECT_EQ(8, b.Height());
    Surface s(32, 16);
    s.Fill(32, 16, RGB(0, 0, 0));
    // The target has 8 rows and 16 columns, so each of the picture's 8 columns is drawn 2 wide.
    // The colour changes between target columns 7 and 8, which come from source columns 3 and 4.
    // Column 16 lies outside the draw and stays black.
    ASSERT_TRUE(b.Draw(s.dc, CiRect(0, 0, 8, 16), 1));  // twice as wide
    EXPECT_EQ(0xFFFF00UL, Pixel(s.dc, 7, 4));
    EXPECT_EQ(0x00FFFFUL, Pixel(s.dc, 8, 4));
    EXPECT_EQ(0x00FFFFUL, Pixel(s.dc, 15, 7));
    EXPECT_EQ(0x000000UL, Pixel(s.dc, 16, 4));
    EXPECT_FALSE(b.IsLoaded()) << "disposed after the draw";
    EXPECT_EQ(0, b.Width());
    // A draw to a point is not stretched, so the picture's corners land on (20, 2) and (27, 9).
    // With 0 as the last argument the bitmap stays loaded after the draw.
    ASSERT_TRUE(b.Draw(s.dc, C2iVector(20, 2), 0));
    EXPECT_TRUE(b.IsLoaded()) << "loaded again";
    EXPECT_EQ(0xFFFF00UL, Pixel(s.dc, 20, 2));
    EXPECT_EQ(0x00FFFFUL, Pixel(s.dc, 27, 9));

    // A copy starts unloaded and loads its own handle when it draws, so the two handles differ.
    CBitmap copy(b);
    EXPECT_FALSE(copy.IsLoaded()) << "a copy loads its own";
    EXPECT_TRUE(copy.Draw(s.dc, C2iVector(0, 0), 0));
    EXPECT_NE(b.Bitmap(), copy.Bitmap());

    // An unknown picture number makes the bitmap invalid and its draws fail. Setup can then point
    // it at a known picture.
    CBitmap missing(CBitmapInit(9999, 1));
    EXPECT_FALSE(missing.IsValid());
    EXPECT_FALSE(missing.Draw(s.dc, C2iVector(0, 0), 0));
    EXPECT_TRUE(missing.Setup(CBitmapInit(603, 0)));
    EXPECT_TRUE(missing.LoadFromFile(nullptr));
}

TEST(ScreenPort, TakesAndRetakesTheScreen) {
    CScreenPort p;
    EXPECT_TRUE(p.IsValid());
    EXPECT_NE(nullptr, p.GetCGrafPtr());
    // A fresh screen port reports an empty rectangle but still has a context.
    EXPECT_TRUE(p.Rectangle().Empty());
    EXPECT_TRUE(p.Recreate());
    EXPECT_NE(nullptr, p.GetCGrafPtr());
    // Unlike the offscreen and popup copies, a copied screen port is valid and has a context of
    // its own.
    CScreenPort copy(p);
    EXPECT_TRUE(copy.IsValid());
    EXPECT_NE(nullptr, copy.GetCGrafPtr());
}

TEST(Preview, ReadsBackAndPansDoubleBuffered) {
    const long W = 40, H = 30;
    const C2iVector at(50, 60);
    Surface screen(200, 200);
    screen.Pattern(200, 200);
    struct Case {
        long x, y;
    } cases[] = {{0, 0}, {3, 2}, {-4, 5}, {7, -3}, {-2, -6}, {W, 0}, {W + 1, 0}, {0, -H}, {0, -H - 1}, {-W, H}};
    for (const Case& c : cases) {
        CPreviewImage image(Env(), W, H, 0, 0, 0);
        ASSERT_TRUE(image.IsValid());
        ASSERT_TRUE(image.BlitFrom(screen.dc, at));
        ASSERT_EQ(Coord(at.x, at.y), At(image, 0, 0));
        CPreviewImage saved(Env(), W, H, 0, 0, 0);
        const C2iVector offset(c.x, c.y);
        // Saved gets what the screen shows under the image at `at`. The image is refilled from
        // `at` + offset.
        EXPECT_TRUE(image.DBSaveAndOffset(screen.dc, at, offset, saved));
        for (long y = 0; y < H; ++y)
            for (long x = 0; x < W; ++x) {
                ASSERT_EQ(Coord(at.x + x, at.y + y), At(saved, x, y)) << c.x << "," << c.y;
                ASSERT_EQ(Coord(at.x + c.x + x, at.y + c.y + y), At(image, x, y)) << c.x << "," << c.y << " at " << x << "," << y;
            }
        // Restoring draws back only what the move uncovered.
        Surface after(200, 200);
        after.Fill(200, 200, RGB(0, 0, 0));
        EXPECT_TRUE(saved.DBRestoreOffset(after.dc, at, offset));
        for (long y = 0; y < H; ++y)
            for (long x = 0; x < W; ++x) {
                // A pixel counts as covered when it falls inside the image's moved place. For
                // offset (3, 2), x = 3, y = 2 is covered and stays black, while x = 2 is drawn
                // back. For (W, 0) nothing is covered, so everything is restored.
                const bool covered = x - c.x >= 0 && x - c.x < W && y - c.y >= 0 && y - c.y < H;
                ASSERT_EQ(covered ? 0UL : Coord(at.x + x, at.y + y), Pixel(after.dc, at.x + x, at.y + y))
                    << c.x << "," << c.y << " at " << x << "," << y;
            }
    }
}

TEST(Preview, CopyPortionReadsBeforeItWrites) {
    const long W = 24, H = 20;
    Surface screen(64, 64);
    screen.Pattern(64, 64);
    struct Case {
        CiRect source;
        C2iVector to;
    } cases[] = {
        {CiRect(0, 0, 10, 10), C2iVector(2, 3)},   // down and right, overlapping
        {CiRect(5, 5, 15, 15), C2iVector(2, 1)},   // up and left, overlapping
        {CiRect(4, 0, 8, 12), C2iVector(5, 4)},    // the same rows, to the right
        {CiRect(0, 0, 20, 24), C2iVector(20, 0)},  // cut to the image
    };
    for (const Case& c : cases) {
        CPreviewImage image(Env(), W, H, 0, 0, 0);
        ASSERT_TRUE(image.BlitFrom(screen.dc, C2iVector(0, 0)));
        // Built as top, left, bottom, right, so the target has the source's size with its corner
        // at c.to.
        const CiRect to(c.to.y, c.to.x, c.to.y + c.source.Height(), c.to.x + c.source.Width());
        ASSERT_TRUE(image.CopyPortion(c.source, to));
        for (long y = 0; y < H; ++y)
            for (long x = 0; x < W; ++x) {
                // (sx, sy) is the source pixel that target (x, y) should hold. Pixels past the
                // image's edge are cut off, which is why inside also needs sx < W and sy < H.
                const long sx = x - c.to.x + c.source.left, sy = y - c.to.y + c.source.top;
                const bool inside = x >= c.to.x && x < c.to.x + c.source.Width() && y >= c.to.y &&
                                    y < c.to.y + c.source.Height() && sx < W && sy < H;
                // The expected values come from the pattern as it was before the copy. In the
                // first case, target (4, 6) must hold the original Coord(2, 3), not a pixel the
                // copy had already written.
                ASSERT_EQ(inside ? Coord(sx, sy) : Coord(x, y), At(image, x, y)) << x << "," << y;
            }
    }
    CPreviewImage image(Env(), 8, 8, 0, 0, 0);
    EXPECT_TRUE(image.BlitOffset(screen.dc, C2iVector(0, 0), C2iVector(1, 1)));
    EXPECT_TRUE(image.OffsetImage(screen.dc, C2iVector(1, 1)));
    EXPECT_TRUE(image.GetPreviewNav().IsValid());
    CPreviewImage picture(Env(), 4, 4, 603, 0, 0);
    EXPECT_TRUE(picture.IsValid());
    // An unknown picture number makes the preview invalid.
    CPreviewImage none(Env(), 4, 4, 9999, 0, 0);
    EXPECT_FALSE(none.IsValid());
}

}  // namespace
