// Slider and notebook-tab controls, drawn in the system's 3-D colours.
#include "slider_tabs.h"

#include <cstring>
#include <initializer_list>
#include <new>

namespace {

// Width in pixels of the drawn thumb, which spans x0 to x0 + 6. TrackLength subtracts it from the
// client width so that a thumb at the track end still lies wholly inside the control.
constexpr int kThumbWidth = 7;
// Slack in pixels around the control that a drag may wander into. Track applies it on both sides
// horizontally and around the vertical middle line.
constexpr int kDragMargin = 6;

}  // namespace

// The light colour is a grey whose level is the mean of the red components of face and highlight.
// For example, a face red of 192 and a highlight red of 255 give RGB(223, 223, 223). The highlight
// and shadow pass through unchanged unless the special case below applies.
void BevelPenColours(COLORREF face, COLORREF highlight, COLORREF shadow, COLORREF* lightOut,
                     COLORREF* highlightOut, COLORREF* shadowOut) {
    const int mean = (GetRValue(face) + GetRValue(highlight)) / 2;
    *lightOut = RGB(mean, mean, mean);
    *highlightOut = highlight;
    *shadowOut = shadow;
    // When the highlight equals the face, the highlight line would vanish against the face. The
    // light line takes the face colour instead, and the highlight is replaced by a contrasting
    // value.
    if (highlight == face) {
        // Without a distinct highlight the light line takes the face and the highlight contrasts.
        *lightOut = face;
        *highlightOut = face == RGB(0, 0, 0) ? static_cast<COLORREF>(255) : RGB(0, 0, 0);
    }
}

// Reads the current system colours once. A control that calls this keeps its pens until
// DeleteBevelPens, so later colour changes are not picked up. The caller owns the three pens.
BevelPens MakeBevelPens() {
    COLORREF light, highlight, shadow;
    BevelPenColours(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW),
                    &light, &highlight, &shadow);
    BevelPens pens;
    pens.light = CreatePen(PS_SOLID, 1, light);
    pens.highlight = CreatePen(PS_SOLID, 1, highlight);
    pens.shadow = CreatePen(PS_SOLID, 1, shadow);
    return pens;
}

// Skips handles that are null, for example when CreatePen failed, and nulls each handle it frees,
// so a second call deletes nothing.
void DeleteBevelPens(BevelPens& pens) {
    for (HPEN* p : {&pens.light, &pens.highlight, &pens.shadow}) {
        if (*p) DeleteObject(*p);
        *p = nullptr;
    }
}

// ---- TSlider ----

TSlider::TSlider(TDialog* parent, HWND window, int32_t id, HINSTANCE instance)
    : TControl(parent, window, id, instance), pens_(MakeBevelPens()) {}

// Draw reselects its previous pen before returning, so the pens are not selected into any DC when
// they are deleted here.
TSlider::~TSlider() { DeleteBevelPens(pens_); }

const char* TSlider::GetClassName() const { return "TSliderClass"; }

// Without a window the client rectangle stays all zero. For example, a client 107 pixels wide
// gives a track of 100, but an empty or narrower client gives a negative length.
int32_t TSlider::TrackLength() const {
    RECT rc = {};
    if (window_) GetClientRect(window_, &rc);
    return rc.right - rc.left - kThumbWidth;
}

// FALSE leaves the background unerased; Draw repaints every pixel from its off-screen bitmap
// anyway.
void TSlider::Redraw() {
    if (window_) InvalidateRect(window_, nullptr, FALSE);
}

// Follows the scroll-bar notification layout: the scroll code in the low word of wParam, the
// current value in the high word, and the slider window in lParam. SendMessage makes the parent
// handle it before this returns.
void TSlider::Notify(int code) {
    if (!window_) return;
    HWND parent = GetParent(window_);
    if (!parent) return;
    const WPARAM wParam = MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(Value()));
    SendMessageA(parent, WM_HSCROLL, wParam, reinterpret_cast<LPARAM>(window_));
}

// Clamps the value into the range first. With count_ 0 the index becomes -1 and is then raised to
// 0.
void TSlider::SetPos(bool redraw, int32_t value) {
    int32_t index = value - minimum_;
    if (index > count_ - 1) index = count_ - 1;
    if (index < 0) index = 0;
    index_ = index;
    const int32_t track = TrackLength();
    // The last index always sits at the track end; a one-value range therefore puts the thumb at
    // the right. For other indices, when there are at least as many pixels as values, the values
    // are evenly spaced: track 100, count 11, index 3 gives 100 / 10 x 3 = 30. Otherwise the
    // position is scaled by count_: track 50, count 201, index 100 gives 24.
    if (count_ > 0 && index == count_ - 1)
        thumbX_ = track;
    else if (track >= count_ && count_ > 1)
        thumbX_ = static_cast<int32_t>(static_cast<double>(track) / (count_ - 1) * index);
    else if (count_ > 0)
        thumbX_ = static_cast<int32_t>(static_cast<double>(track) * index / count_);
    else
        thumbX_ = 0;
    if (redraw) Redraw();
}

// Accepts the ends in either order. For example, SetRange(10, -5) gives minimum -5, maximum 10 and
// count 16. Only the index is clamped here; the thumb position is computed by SetPos.
void TSlider::SetRange(bool redraw, int16_t a, int16_t b) {
    minimum_ = a < b ? a : b;
    maximum_ = a < b ? b : a;
    count_ = maximum_ - minimum_ + 1;
    if (index_ > count_ - 1) index_ = count_ - 1;
    if (index_ < 0) index_ = 0;
    if (redraw) Redraw();
}

// Maps a client x to the thumb position and index that a click there gives. x - 3 is the left edge
// of a thumb centred on x, clamped to 0 .. track. onThumb holds for x from thumbX_ to thumbX_ +
// 10.
TSlider::Hit TSlider::HitTest(int x) const {
    const int32_t track = TrackLength();
    Hit hit;
    int32_t thumb = x - 3;
    if (thumb > track) thumb = track;
    if (thumb < 0) thumb = 0;
    hit.onThumb = thumb >= thumbX_ - 3 && thumb <= thumbX_ + 7;
    if (count_ == 0) {
        hit.index = 0;
        hit.thumbX = 0;
        return hit;
    }
    // Splits the track into count_ equal cells and snaps the thumb to the cell's index position,
    // using the same formula as SetPos. For example, with track 100 and count 11, x = 50 gives
    // thumb 47, cell 47 / 9.09 = index 5 and thumbX 50. The last cell goes to the track end, which
    // also keeps a one-value range away from the division by count_ - 1.
    if (track >= count_) {
        const double cell = static_cast<double>(track) / count_;
        int32_t index = static_cast<int32_t>(thumb / cell);
        if (index < count_ - 1) {
            thumb = static_cast<int32_t>(static_cast<double>(track) / (count_ - 1) * index);
        } else {
            index = count_ - 1;
            thumb = track;
        }
        hit.index = index;
    } else {
        // With fewer pixels than values, the thumb follows the pointer unsnapped and the index is
        // scaled. For example, track 50, count 201 and thumb 25 give 200 / 50 x 25 = 100. The
        // track end always gives the last index.
        hit.index = thumb < track && track > 0
                        ? static_cast<int32_t>(static_cast<double>(count_ - 1) / track * thumb)
                        : count_ - 1;
    }
    hit.thumbX = thumb;
    return hit;
}

void TSlider::OnLButtonDown(WPARAM, POINT point) {
    SetFocus(window_);
    const Hit hit = HitTest(point.x);
    // A press on the thumb starts a drag, which OnMouseMove and OnLButtonUp handle while the
    // capture lasts. A press elsewhere jumps straight to the clicked position.
    if (hit.onThumb) {
        SetCapture(window_);
        return;
    }
    if (hit.thumbX != thumbX_) {
        thumbX_ = hit.thumbX;
        Redraw();
    }
    // Notifies only when the value actually changes.
    if (hit.index != index_) {
        index_ = hit.index;
        Notify(kScrollEnd);
    }
}

// Inside the drag zone the thumb follows the pointer and each index change sends a thumb-track
// code. Outside the zone only the thumb pixel follows, clamped to the track. The index moves only
// past the side margins, to 0 or the last index, and a move there sends an end code.
void TSlider::Track(int x, int y, bool released) {
    RECT rc;
    GetClientRect(window_, &rc);
    const int middle = (rc.bottom - rc.top) / 2;
    const bool inZone = x >= rc.left - kDragMargin && x < rc.right + kDragMargin && y >= middle - kDragMargin &&
                        y <= middle + kDragMargin;
    const Hit hit = HitTest(x);
    if (inZone) {
        if (hit.thumbX != thumbX_) {
            thumbX_ = hit.thumbX;
            InvalidateRect(window_, nullptr, FALSE);
            // Paints at once, so the thumb keeps up with a fast drag instead of waiting for the
            // queue to go idle.
            UpdateWindow(window_);
        }
        if (hit.index != index_) {
            index_ = hit.index;
            Notify(kScrollThumbTrack);
        }
        return;
    }
    if (hit.thumbX != thumbX_) {
        thumbX_ = hit.thumbX;
        Redraw();
    }
    if (count_ > 0 && x >= rc.right + kDragMargin) index_ = count_ - 1;
    if (x <= rc.left - kDragMargin) index_ = 0;
    if (!released) Notify(kScrollEnd);
}

void TSlider::OnMouseMove(WPARAM, int x, int y) {
    // Mouse moves matter only during a drag started on the thumb.
    if (GetCapture() != window_) return;
    Track(x, y, false);
}

void TSlider::OnLButtonUp(WPARAM, POINT point) {
    if (GetCapture() != window_) return;
    Track(point.x, point.y, true);
    // Track was told the button was released, so this is the single end code of the release.
    Notify(kScrollEnd);
    ReleaseCapture();
}

// WndProc passes only VK_PRIOR to VK_DOWN here. The default case therefore covers VK_RIGHT and
// VK_DOWN, which step up by one.
void TSlider::OnKeyDown(WPARAM key) {
    const int32_t value = Value();
    int32_t target = value;
    int code = 0;
    switch (key) {
        case VK_PRIOR: target = value - pageStep_; code = kScrollPageUp; break;
        case VK_NEXT: target = value + pageStep_; code = kScrollPageDown; break;
        case VK_END: target = maximum_; code = kScrollBottom; break;
        case VK_HOME: target = minimum_; code = kScrollTop; break;
        case VK_LEFT:
        case VK_UP: target = value - 1; code = kScrollLineUp; break;
        default: target = value + 1; code = kScrollLineDown; break;
    }
    // SetPos clamps the target, so a key pressed at an end of the range leaves the value unchanged
    // and sends no notification.
    SetPos(true, target);
    if (Value() != value) Notify(code);
}

bool TSlider::WndProc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    switch (message) {
        case kSliderGetValue:
            *result = Value();
            return true;
        case kSliderSetPos:
            SetPos(wParam != 0, static_cast<int32_t>(lParam));
            return true;
        case kSliderSetRange:
            // lParam carries both ends as signed 16-bit words, low word first.
            SetRange(wParam != 0, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
            return true;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // Repaints to add or remove the focus rectangle that Draw draws.
            Redraw();
            return true;
        case WM_TIMER:
            return true;
        case WM_GETDLGCODE:
            *result = 1;
            return true;
        case WM_KEYDOWN:
        case WM_KEYUP:
            // Keys outside PageUp .. Down return false, so they go to the caller's default
            // handling. The release of a handled key ends the scroll.
            if (wParam < VK_PRIOR || wParam > VK_DOWN) return false;
            if (message == WM_KEYDOWN)
                OnKeyDown(wParam);
            else
                Notify(kScrollEnd);
            return true;
        default:
            return TControl::WndProc(message, wParam, lParam, result);
    }
}

// Paints into a memory bitmap of the client size and copies it to the screen in one BitBlt, so the
// control does not flicker. The bitmap is at least 1 x 1. If either GDI object cannot be created,
// nothing is painted.
void TSlider::Draw(HDC screen) {
    RECT rc;
    GetClientRect(window_, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w > 0 ? w : 1, h > 0 ? h : 1);
    if (!dc || !bitmap) {
        if (bitmap) DeleteObject(bitmap);
        if (dc) DeleteDC(dc);
        return;
    }
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    FillRect(dc, &rc, face);

    // The groove is a two-pixel sunken line around y. Its outer rectangle runs from y - 2 to y + 1
    // with shadow on top and left and highlight on bottom and right. Inside it, black and light
    // lines repeat that pattern.
    const int left = rc.left, right = rc.right;
    const int y = h / 2;
    HPEN black = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    HGDIOBJ oldPen = SelectObject(dc, pens_.shadow);
    MoveToEx(dc, right - 1, y - 2, nullptr);
    LineTo(dc, left, y - 2);
    LineTo(dc, left, y + 1);
    SelectObject(dc, pens_.highlight);
    LineTo(dc, right - 1, y + 1);
    LineTo(dc, right - 1, y - 2);
    SelectObject(dc, black);
    MoveToEx(dc, right - 2, y - 1, nullptr);
    LineTo(dc, left + 1, y - 1);
    LineTo(dc, left + 1, y);
    SelectObject(dc, pens_.light);
    LineTo(dc, right - 2, y);
    LineTo(dc, right - 2, y - 1);

    // The thumb is a seven-pixel-wide pentagon pointing down, from y - 6 to y + 6. It has a
    // highlight and black outer edge, a light and shadow inner edge, and a centre filled with the
    // face colour.
    const int x0 = left + thumbX_;
    SelectObject(dc, pens_.highlight);
    MoveToEx(dc, x0 + 6, y - 6, nullptr);
    LineTo(dc, x0, y - 6);
    LineTo(dc, x0, y + 3);
    LineTo(dc, x0 + 3, y + 6);
    SelectObject(dc, black);
    LineTo(dc, x0 + 6, y + 3);
    LineTo(dc, x0 + 6, y - 6);
    SelectObject(dc, pens_.light);
    MoveToEx(dc, x0 + 5, y - 5, nullptr);
    LineTo(dc, x0 + 1, y - 5);
    LineTo(dc, x0 + 1, y + 3);
    LineTo(dc, x0 + 3, y + 5);
    SelectObject(dc, pens_.shadow);
    LineTo(dc, x0 + 5, y + 3);
    LineTo(dc, x0 + 5, y - 5);
    const RECT thumbFace = {x0 + 2, y - 2, x0 + 5, y + 2};
    FillRect(dc, &thumbFace, face);
    if (GetFocus() == window_) DrawFocusRect(dc, &rc);
    // The bitmap is deselected before it is deleted, because a bitmap still selected into a DC
    // cannot be deleted.
    SelectObject(dc, oldPen);

    BitBlt(screen, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// ---- TTabs ----

TTabItem::TTabItem(const char* t, int32_t tabId) : text(nullptr), id(tabId) {
    // A null text is stored as an empty string. The item owns its own copy of the text.
    const size_t n = std::strlen(t ? t : "") + 1;
    text = new char[n];
    std::memcpy(text, t ? t : "", n);
}

TTabItem::~TTabItem() { delete[] text; }

TTabs::TTabs(TDialog* parent, int32_t id, HINSTANCE instance)
    : TControl(parent, id, instance), pens_(MakeBevelPens()) {}

TTabs::~TTabs() {
    DeleteBevelPens(pens_);
    // Frees every tab in the list.
    while (first_) {
        TTabItem* next = first_->next;
        delete first_;
        first_ = next;
    }
}

const char* TTabs::GetClassName() const { return "TTabsClass"; }

void TTabs::AddTab(const char* text, int32_t tabId) {
    // Prepends the tab, so tabs appear in reverse order of adding: the last one added is drawn
    // leftmost. If the allocation fails, the tab is silently not added.
    TTabItem* item = new (std::nothrow) TTabItem(text, tabId);
    if (!item) return;
    item->next = first_;
    first_ = item;
    if (window_) InvalidateRect(window_, nullptr, TRUE);
}

void TTabs::RedrawRect(const RECT& r) {
    if (window_) InvalidateRect(window_, &r, TRUE);
}

// Walks the tabs in drawing order, building each tab's rectangle widened by 4 pixels on each side
// to cover the wider selected tab. Only tabs whose state changes are invalidated. An id that
// matches no tab deselects all of them.
void TTabs::SelectTab(int32_t tabId) {
    if (!first_) return;
    RECT r = {-4, 0, 0, first_->height + 2};
    for (TTabItem* item = first_; item; item = item->next) {
        r.right = r.left + item->width + 8;
        if (item->id == tabId && !item->selected) {
            item->selected = true;
            RedrawRect(r);
            // Posted rather than sent, so the parent handles the change after the click has been
            // processed. wParam is the control id and lParam the tab id.
            if (window_ && GetParent(window_))
                PostMessageA(GetParent(window_), WM_COMMAND, static_cast<WPARAM>(id_), static_cast<LPARAM>(tabId));
        } else if (item->id != tabId && item->selected) {
            item->selected = false;
            RedrawRect(r);
        }
        r.left += item->width;
    }
}

TTabItem* TTabs::TabAt(int x) const {
    int left = 0;
    for (TTabItem* item = first_; item; item = item->next) {
        if (x >= left && x < left + item->width) return item;
        left += item->width;
    }
    return nullptr;
}

void TTabs::OnLButtonDown(WPARAM, POINT point) {
    // Only clicks in the tab strip, rows 0 to the tab height minus 1, count. A click on the
    // selected tab does nothing.
    if (!first_ || point.y < 0 || point.y > first_->height - 1) return;
    TTabItem* item = TabAt(point.x);
    if (item && !item->selected) SelectTab(item->id);
}

// The height follows the DC's current font on every draw: one line plus 8. A width of -1 marks an
// unmeasured tab. The width is computed once as the text plus two spaces plus 8, so later font
// changes do not alter it.
void TTabs::Measure(HDC dc, TTabItem* item) const {
    SIZE space = {}, two = {}, text = {};
    GetTextExtentPoint32A(dc, " ", 1, &space);
    item->height = space.cy + 8;
    if (item->width == -1) {
        GetTextExtentPoint32A(dc, item->text, static_cast<int>(std::strlen(item->text)), &text);
        GetTextExtentPoint32A(dc, "  ", 2, &two);
        item->width = text.cx + two.cx + 8;
    }
}

void TTabs::Draw(HDC dc) {
    RECT rc;
    GetClientRect(window_, &rc);
    HGDIOBJ oldFont = font_ ? SelectObject(dc, font_) : nullptr;
    HGDIOBJ oldPen = SelectObject(dc, pens_.highlight);
    HPEN black = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    const int oldMode = SetBkMode(dc, TRANSPARENT);

    int x = rc.left;
    int s0 = 0, s1 = 0;
    bool previousSelected = false;
    for (TTabItem* item = first_; item; item = item->next) {
        Measure(dc, item);
        int ex = x, ey = rc.top, w = item->width, h = item->height;
        // The selected tab is 2 pixels wider and starts at the strip top. Other tabs are moved 2
        // pixels right and down and lose 2 pixels of height. s0 and s1 keep the selected tab's
        // span for the page border below.
        if (item->selected) {
            w += 2;
            s0 = ex;
            s1 = ex + w - 2;
        } else {
            ey += 2;
            ex += 2;
            h -= 2;
        }
        // The selected tab to the left overlaps this tab's left edge, so only the top edge is
        // drawn.
        if (previousSelected) {
            SelectObject(dc, pens_.highlight);
            MoveToEx(dc, ex, ey, nullptr);
            LineTo(dc, ex + w - 2, ey);
            SelectObject(dc, pens_.light);
            MoveToEx(dc, ex, ey + 1, nullptr);
            LineTo(dc, ex + w - 2, ey + 1);
        } else {
            SelectObject(dc, pens_.highlight);
            MoveToEx(dc, ex, ey + h, nullptr);
            LineTo(dc, ex, ey + 2);
            LineTo(dc, ex + 2, ey);
            LineTo(dc, ex + w - 2, ey);
            SelectObject(dc, pens_.light);
            MoveToEx(dc, ex + 1, ey + h, nullptr);
            LineTo(dc, ex + 1, ey + 1);
            MoveToEx(dc, ex + 2, ey + 1, nullptr);
            LineTo(dc, ex + w - 2, ey + 1);
        }
        // A selected tab to the right draws over this tab's right edge, so the edge is skipped.
        if (!(item->next && item->next->selected)) {
            SelectObject(dc, black);
            MoveToEx(dc, ex + w - 2, ey + 1, nullptr);
            LineTo(dc, ex + w - 1, ey + 2);
            LineTo(dc, ex + w - 1, ey + h + 1);
            SelectObject(dc, pens_.shadow);
            MoveToEx(dc, ex + w - 2, ey + 2, nullptr);
            LineTo(dc, ex + w - 2, ey + h + 1);
        }
        RECT textRect = {ex, ey, ex + w, ey + h};
        DrawTextA(dc, item->text, -1, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        previousSelected = item->selected;
        x += item->width;
    }

    // The page border sits under the strip at the first tab's height. The top line leaves a gap
    // from s0 to s1 + 2, so the selected tab opens into the page.
    const int t = first_ ? first_->height : 0;
    const int left = rc.left, top = rc.top, right = rc.right, bottom = rc.bottom;
    SelectObject(dc, pens_.highlight);
    MoveToEx(dc, left, top + t, nullptr);
    LineTo(dc, s0, top + t);
    MoveToEx(dc, s1 + 2, top + t, nullptr);
    LineTo(dc, right, top + t);
    SelectObject(dc, pens_.light);
    MoveToEx(dc, left + 1, top + t + 1, nullptr);
    LineTo(dc, s0, top + t + 1);
    MoveToEx(dc, s1 + 2, top + t + 1, nullptr);
    LineTo(dc, right, top + t + 1);
    SelectObject(dc, pens_.highlight);
    MoveToEx(dc, left, top + t, nullptr);
    LineTo(dc, left, bottom);
    SelectObject(dc, pens_.light);
    MoveToEx(dc, left + 1, top + t, nullptr);
    LineTo(dc, left + 1, bottom);
    SelectObject(dc, black);
    MoveToEx(dc, left, bottom - 1, nullptr);
    LineTo(dc, right - 1, bottom - 1);
    LineTo(dc, right - 1, top + t - 1);
    SelectObject(dc, pens_.shadow);
    MoveToEx(dc, left, bottom - 2, nullptr);
    LineTo(dc, right - 2, bottom - 2);
    LineTo(dc, right - 2, top + t);

    // Restores the mode, pen and font that Draw changed.
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldPen);
    if (oldFont) SelectObject(dc, oldFont);
}
