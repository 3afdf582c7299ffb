/*
 * Implements the number box: a window class that owns a child edit and a spin column along its
 * right edge. The edit shows m_value, held in internal units, formatted in the current display
 * unit. The arrows, the drag band between them, the Up and Down keys and two timers all step that
 * value. Each change goes through ShowValue, which runs the range check (clamping, a warning box,
 * or a caller's check function) before writing the text; ReadText parses the edit back. Dialogs
 * reach a box through the exported functions, which find the object from the item's window. Setup
 * fills the combo and labels only when Init has attached them.
 */
#include "controls/numbox.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "controls/ctlinit.h"
#include "controls/gdicache.h"
#include "controls/loadstr.h"
#include "controls/msgbox.h"

namespace {

// Counts NumboxRegister calls. The class is unregistered only when the count drops from 1.
int g_registrations = 0;
// Boxes set up without a unit list use this list; -1 ends every unit list.
const int32_t kPlainUnitList[] = {kUnitPlain, -1};
// Loaded on first use and shared by all boxes.
HCURSOR g_dragCursor = nullptr;

std::string Trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
    return s.substr(a, b - a);
}

std::string WindowText(HWND wnd) {
    int n = wnd ? GetWindowTextLengthA(wnd) : 0;
    std::string s(static_cast<size_t>(n) + 1, '\0');
    if (n > 0) n = GetWindowTextA(wnd, &s[0], n + 1);
    s.resize(static_cast<size_t>(n > 0 ? n : 0));
    return s;
}

// Falls back to a system cursor when the resources lack the drag cursor.
HCURSOR DragCursor() {
    if (!g_dragCursor) {
        g_dragCursor = LoadCursorA(ControlsResourceInstance(), MAKEINTRESOURCEA(kIdNumboxDragCursor));
        if (!g_dragCursor) g_dragCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32645));  // IDC_SIZENS
    }
    return g_dragCursor;
}

bool Overlaps(const RECT& a, const RECT* area) {
    // A null area stands for a full paint, so every part counts as overlapping.
    if (!area) return true;
    RECT x;
    return IntersectRect(&x, &a, area) != 0;
}

void FillSys(HDC dc, const RECT& r, int colour) {
    FillRect(dc, &r, GetSysColorBrush(colour));
}

}  // namespace

MFC_IMPLEMENT_DYNAMIC(WNumbox, CWnd)

// ---- Construction and the class window procedure

WNumbox::WNumbox() : m_editPtr(&m_edit) {}

// OnDestroy has normally freed these already and set them to null, and deleting null does nothing.
WNumbox::~WNumbox() {
    delete m_fullEdit;
    delete m_unitLabel;
    delete m_label;
    delete m_unitCombo;
}

void WNumbox::PostNcDestroy() {
    // Only boxes created through ClassWndProc set m_autoDelete.
    if (m_autoDelete) delete this;
}

LRESULT CALLBACK WNumbox::ClassWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Runs for the first message a window of this class receives. It attaches a new object and
    // switches the window procedure to StandardWndProc, so later messages never come back here; it
    // then passes this first message on. On failure, WM_NCCREATE gets FALSE, which cancels
    // creating the window.
    WNumbox* box = new (std::nothrow) WNumbox;
    if (!box || !box->Attach(hwnd)) {
        delete box;
        return message == WM_NCCREATE ? FALSE : DefWindowProcA(hwnd, message, wParam, lParam);
    }
    box->m_autoDelete = 1;
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::StandardWndProc));
    SetWindowLongA(hwnd, GWL_EXSTYLE, WS_EX_CLIENTEDGE);
    return CWnd::StandardWndProc(hwnd, message, wParam, lParam);
}

WNumbox* WNumbox::FromDialogItem(HWND dialog, int id) {
    HWND item = dialog ? GetDlgItem(dialog, id) : nullptr;
    if (!item) return nullptr;
    // Only items that ClassWndProc attached have StandardWndProc as their procedure. dynamic_cast
    // then confirms the object is a box, otherwise null is returned.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(item, GWLP_WNDPROC)) != &CWnd::StandardWndProc) return nullptr;
    return dynamic_cast<WNumbox*>(CWnd::FromHandlePermanent(item));
}

// ---- Member operations

int WNumbox::Init(uint32_t style, int labelId, int unitLabelId, int comboId, NumboxCheckFn check) {
    // When the style names neither warning nor free range, clamping is used.
    if (!(style & (kNbxRangeWarn | kNbxRangeFree))) style |= kNbxRangeClamp;
    m_style = style;
    m_check = check;
    // The layout is computed before CreateEdit, which places the edit at m_editRect. A failure
    // returns 0 and leaves earlier objects for OnDestroy to free.
    CalcLayout();
    if (!CreateEdit(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL)) return 0;
    HWND parent = GetParent(m_hWnd);
    if (comboId > 0) {
        m_unitCombo = new (std::nothrow) WNumboxCombo;
        if (!m_unitCombo) return 0;
        m_unitCombo->SubclassDlgItem(static_cast<UINT>(comboId), parent);
        m_unitCombo->m_box = this;
        m_unitCombo->SetOwner(this);
    }
    if (unitLabelId > 0) {
        m_unitLabel = new (std::nothrow) CStatic;
        if (!m_unitLabel) return 0;
        m_unitLabel->Attach(GetDlgItem(parent, unitLabelId));
    }
    if (labelId > 0) {
        m_label = new (std::nothrow) CStatic;
        if (!m_label) return 0;
        m_label->Attach(GetDlgItem(parent, labelId));
    }
    return 1;
}

void WNumbox::Setup(double minimum, double maximum, double value, const int32_t* units, UnitType unit,
                    double factor, double step, UnitType numbersUnit) {
    // factor is the scale, when nonzero, or the resolution, depending on the style. It is stored
    // before the conversions below, so they use the new resolution.
    if ((m_style & kNbxFactorIsScale) && factor != 0.0)
        m_scale = factor;
    else if (m_style & kNbxFactorIsResolution)
        m_resolution = factor;
    // numbersUnit -1 means the numbers are already internal. Otherwise each one is converted from
    // that unit.
    if (numbersUnit == -1) {
        m_minimum = minimum;
        m_maximum = maximum;
        m_value = value;
        m_step = step;
    } else {
        m_minimum = UnitToInternal(numbersUnit, m_resolution, minimum);
        m_maximum = UnitToInternal(numbersUnit, m_resolution, maximum);
        m_value = UnitToInternal(numbersUnit, m_resolution, value);
        m_step = UnitToInternal(numbersUnit, m_resolution, step);
    }
    m_units = units;
    if (!units) {
        m_units = kPlainUnitList;
        if (unit != kUnitPlainInteger) unit = kUnitPlain;
    }
    m_nativeUnit = unit;
    if (m_unitCombo && m_unitCombo->m_hWnd) {
        HWND parent = GetParent(m_hWnd);
        int comboId = m_unitCombo->GetDlgCtrlID();
        UnitFillControl(parent, comboId, m_units, kUnitCtlPlural | kUnitCtlCombo);
        UnitSelect(parent, comboId, kUnitCtlPlural | kUnitCtlCombo, unit);
    }
    // SetUnit also re-shows m_value, so the range check and the edit text follow the new setup.
    if (unit >= 1 && unit <= 23) SetUnit(unit);
}

int WNumbox::SetUnit(UnitType unit) {
    m_unit = unit;
    // The stored value is shown again in the new unit. The label shows the abbreviated or plural
    // name, as the style chooses.
    ShowValue(m_value);
    if (m_unitLabel && m_unitLabel->m_hWnd)
        SetWindowTextA(m_unitLabel->m_hWnd,
                       UnitName(unit, (m_style & kNbxUnitAbbrev) ? kUnitNameAbbrev : kUnitNamePlural));
    if (m_unitCombo && m_unitCombo->m_hWnd)
        UnitSelect(GetParent(m_hWnd), m_unitCombo->GetDlgCtrlID(), kUnitCtlPlural | kUnitCtlCombo, unit);
    return 1;
}

int WNumbox::SetValue(double value, UnitType unit) {
    if (unit != -1) value = UnitToInternal(unit, m_resolution, value);
    ShowValue(value);
    return 1;
}

std::string WNumbox::FormatValue(double value, bool trim) const {
    // Scaling here is the inverse of the division in ReadText: with a scale of 2, an internal 5
    // shows as 10. Unit kUnitInternal prints a truncated integer, so 3.7 shows as "3".
    if ((m_style & kNbxFactorIsScale) && m_scale != 1.0) value *= m_scale;
    if (m_unit == kUnitInternal) {
        char text[32];
        snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
        return text;
    }
    const char* text = UnitFormatEx(value, m_unit, m_resolution, m_precision, trim ? 1 : 0);
    return text ? text : "";
}

void WNumbox::ShowValue(double value) {
    m_value = value;
    // The check may change m_value, so the text written afterwards shows the adjusted number.
    if (!(m_style & kNbxRangeFree)) CheckRange();
    if (m_edit.m_hWnd) SetWindowTextA(m_edit.m_hWnd, FormatValue(m_value, !(m_style & kNbxKeepZeros)).c_str());
}

double WNumbox::ReadText(bool convert) {
    std::string text = Trimmed(WindowText(m_edit.m_hWnd));
    double v = 0.0;
    // Text that fails to parse gives 0. With convert false the result stays in display units,
    // which Step relies on.
    if (!UnitParse(text.c_str(), m_unit, &v, m_resolution)) v = 0.0;
    if (convert) v = UnitToInternal(m_unit, m_resolution, v);
    if ((m_style & kNbxFactorIsScale) && m_scale != 1.0 && m_scale != 0.0) v /= m_scale;
    return v;
}

double WNumbox::GetValue(UnitType unit) {
    // Outside free mode, the current text is read and clamped without any warning, and it replaces
    // m_value. Free mode returns the stored value as it is.
    if (!(m_style & kNbxRangeFree)) {
        double v = ReadText(true);
        if (v <= m_minimum) v = m_minimum;
        if (v > m_maximum) v = m_maximum;
        m_value = v;
    }
    return unit == -1 ? m_value : UnitFromInternal(unit, m_resolution, m_value);
}

double WNumbox::GetMin(UnitType unit) const {
    return unit == -1 ? m_minimum : UnitFromInternal(unit, m_resolution, m_minimum);
}

double WNumbox::GetMax(UnitType unit) const {
    return unit == -1 ? m_maximum : UnitFromInternal(unit, m_resolution, m_maximum);
}

double WNumbox::GetStep(UnitType unit) const {
    double step = m_step;
    // A step of 0 means the unit's default step from DefaultStep, converted to internal units.
    if (step == 0.0) step = UnitToInternal(m_unit, m_resolution, DefaultStep(m_unit));
    return unit == -1 ? step : UnitFromInternal(unit, m_resolution, step);
}

double WNumbox::DefaultStep(UnitType unit) const {
    // Large steps win when both step styles are set.
    int index = (m_style & kNbxLargeSteps) ? 2 : (m_style & kNbxMediumSteps) ? 1 : 0;
    return UnitStepSize(unit, index, 1);
}

double WNumbox::GetFactor(int which) const {
    if (which == 30) return m_scale;
    if (which == 31) return m_resolution;
    return -1.0;
}

void WNumbox::SetPrecision(int32_t code) {
    // Code 0 is stored as 10000. The value is shown again with the new precision.
    m_precision = code == 0 ? 10000 : code;
    ShowValue(m_value);
}

void WNumbox::LimitText(int32_t chars) {
    // The full-value editor and the settings dialog both apply this limit.
    m_textLimit = chars;
    if (m_edit.m_hWnd) SendMessageA(m_edit.m_hWnd, EM_LIMITTEXT, static_cast<WPARAM>(chars), 0);
}

bool WNumbox::GetLabelText(std::string* out) const {
    if (!m_label || !m_label->m_hWnd) return false;
    std::string s = WindowText(m_label->m_hWnd);
    // Only the first '&' and the first ':' are removed, then trailing blanks: "&Width:" becomes
    // "Width". Returns false when there is no label.
    size_t amp = s.find('&');
    if (amp != std::string::npos) s.erase(amp, 1);
    size_t colon = s.find(':');
    if (colon != std::string::npos) s.erase(colon, 1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
    if (out) *out = s;
    return true;
}

std::string WNumbox::GetText() const {
    return WindowText(m_edit.m_hWnd);
}

void WNumbox::Notify(int code) {
    HWND parent = GetParent(m_hWnd);
    // The notification code goes in the high word beside the box's id, and the box's handle goes
    // in lParam.
    if (parent)
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(m_hWnd));
}

bool WNumbox::CheckRange() {
    double value = m_value;
    bool rejected;
    // The check function works on a copy and may change it; a return of 0 rejects the value. The
    // factor is passed truncated to an integer. Without a check function the value is clamped, and
    // it is rejected when clamping changed it. For example, with a range of 0..10, 12 becomes 10
    // and is rejected.
    if (m_check) {
        double copy = value;
        double f = (m_style & kNbxFactorIsScale) ? m_scale : (m_style & kNbxFactorIsResolution) ? m_resolution : 0.0;
        rejected = m_check(&copy, m_unit, static_cast<int32_t>(f)) == 0;
        value = copy;
    } else {
        double limited = value;
        if (limited <= m_minimum) limited = m_minimum;
        if (limited > m_maximum) limited = m_maximum;
        rejected = limited != value;
        value = limited;
    }
    m_value = value;
    // The warning appears only in warning mode and never while the mouse or keys are spinning.
    // m_inMessage stops a second box from opening while one is up.
    if (rejected && !m_inMessage && (m_style & kNbxRangeWarn) && !m_tracking && !m_keySpinning) {
        m_inMessage = 1;
        std::string label;
        GetLabelText(&label);
        std::string caption = "Invalid " + label;
        bool trim = !(m_style & kNbxKeepZeros);
        std::string lo = FormatValue(m_minimum, trim), hi = FormatValue(m_maximum, trim);
        std::string now = FormatValue(m_value, trim);
        std::string unitName = UnitName(m_unit, kUnitNamePlural);
        if (m_unit == kUnitInternal) {
            // Unit 0 has no text form of its own: the message shows the numbers as the formatter does.
            const char* t;
            double s = ((m_style & kNbxFactorIsScale) ? m_scale : 1.0);
            lo = (t = UnitFormatEx(m_minimum * s, m_unit, m_resolution, m_precision, trim)) ? t : "";
            hi = (t = UnitFormatEx(m_maximum * s, m_unit, m_resolution, m_precision, trim)) ? t : "";
            now = (t = UnitFormatEx(m_value * s, m_unit, m_resolution, m_precision, trim)) ? t : "";
        }
        char format[256];
        LoadTextInto(kIdsNumboxRange, format, sizeof format);
        char text[512];
        // The range text is filled with the minimum, the maximum, the unit, the current value and
        // the unit again, in that order.
        snprintf(text, sizeof text, format, lo.c_str(), hi.c_str(), unitName.c_str(), now.c_str(),
                 unitName.c_str());
        ControlsMessageBox(GetParent(m_hWnd), text, caption.c_str(), MB_OK | MB_ICONWARNING);
        m_inMessage = 0;
    }
    // Returns true when the value was accepted unchanged.
    return !rejected;
}

void WNumbox::CalcLayout() {
    RECT c;
    GetClientRect(m_hWnd, &c);
    int cx = GetSystemMetrics(SM_CXVSCROLL);
    m_spinRect = c;
    // The spin column is one vertical scroll-bar width wide at the right; the edit gets the rest.
    m_spinRect.left = c.right - cx;
    m_editRect = c;
    m_editRect.right = m_spinRect.left;
}

int WNumbox::CreateEdit(DWORD windowStyle) {
    if (!IsNewShell()) windowStyle |= WS_BORDER;
    if (m_style & kNbxNoAutoScroll) windowStyle &= ~static_cast<DWORD>(ES_AUTOHSCROLL);
    // The edit's id, kNbxEditId, is what OnCommand matches to catch its EN_KILLFOCUS.
    HWND edit = CreateWindowExA(0, "EDIT", "", windowStyle, m_editRect.left, m_editRect.top,
                                m_editRect.right - m_editRect.left, m_editRect.bottom - m_editRect.top, m_hWnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kNbxEditId)),
                                reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(m_hWnd, GWLP_HINSTANCE)), nullptr);
    if (!edit) return 0;
    if (!m_edit.SubclassWindow(edit)) {
        DestroyWindow(edit);
        return 0;
    }
    m_edit.SetOwnerBox(this);
    m_edit.SetOwner(this);
    m_edit.UseDialogFont();
    return 1;
}

void WNumbox::SelectAllText() {
    if (!m_edit.m_hWnd) return;
    SendMessageA(m_edit.m_hWnd, EM_SETSEL, 0, -1);
    SendMessageA(m_edit.m_hWnd, EM_SCROLLCARET, 0, 0);
}

// ---- Spin arrows

void WNumbox::SplitSpin(RECT* up, RECT* band, RECT* down) const {
    const RECT& s = m_spinRect;
    int h = s.bottom - s.top;
    // The up arrow takes the top half less one pixel, and the down arrow starts two pixels lower;
    // the gap between them is the drag band. For example, with a height of 21 and a width of 16,
    // up ends at 9 and the odd height moves down's top to 12, giving a band of 9..12.
    RECT u = {s.left, s.top, s.right, s.top + h / 2 - 1};
    RECT d = {s.left, u.bottom + 2, s.right, s.bottom};
    // A column narrower than the up arrow is tall widens the band by one pixel on each side.
    if (s.right - s.left < u.bottom - u.top) {
        u.bottom -= 1;
        d.top += 1;
    }
    if (h % 2) d.top += 1;
    if (up) *up = u;
    if (down) *down = d;
    if (band) *band = RECT{s.left, u.bottom, s.right, d.top};
}

void WNumbox::PaintSpin(HDC dc, const RECT* area) {
    RECT up, band, down;
    SplitSpin(&up, &band, &down);
    bool enabled = IsWindowEnabled(m_hWnd) != 0;
    HPEN framePen = CreatePen(PS_SOLID, 0, GetSysColor(enabled ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW));
    HGDIOBJ oldPen = SelectObject(dc, framePen);
    // Each part is drawn only where it meets the update area. The band is filled and then gets a
    // line along its right edge in the frame pen.
    if (Overlaps(up, area)) DrawArrowButton(dc, &up, enabled ? 0x0830 : 0x0834);
    if (Overlaps(down, area)) DrawArrowButton(dc, &down, enabled ? 0x0230 : 0x0234);
    if (Overlaps(band, area) && band.bottom > band.top) {
        FillSys(dc, band, enabled ? COLOR_BTNSHADOW : COLOR_BTNFACE);
        MoveToEx(dc, band.right - 1, band.bottom - 1, nullptr);
        LineTo(dc, band.right - 1, band.top - 1);
    }
    SelectObject(dc, oldPen);
    DeleteObject(framePen);
}

void WNumbox::DrawPressedArrow(HDC dc, int direction) {
    RECT up, down;
    SplitSpin(&up, nullptr, &down);
    // Positive draws the up arrow pressed, negative the down arrow, and 0 draws nothing.
    if (direction > 0)
        DrawArrowButton(dc, &up, 0x0832);
    else if (direction < 0)
        DrawArrowButton(dc, &down, 0x0232);
}

void WNumbox::Step(int n) {
    double c = ReadText(false);
    // The step is applied in display units. When it converts to 0, the default step is used.
    double d = UnitFromInternal(m_unit, m_resolution, m_step);
    if (d == 0.0) d = DefaultStep(m_unit);
    // While dragging, n band units are stepped. Otherwise the direction is used, ten times over
    // once the repeat has run 3000 ms. For example, with a step of 1, a text of 5 and an elapsed
    // time of 3100, the result is 15.
    int k = m_dragging ? n : (m_elapsed < 3000 ? m_direction : 10 * m_direction);
    ShowValue(UnitToInternal(m_unit, m_resolution, c + k * d));
    // Dragging sends no step notifications. The final taken notification comes from StopSpin.
    if (!m_dragging) Notify(kNbxNotifyStep);
}

void WNumbox::StopSpin() {
    m_direction = 0;
    m_elapsed = 0;
    // Capture is released only if this box holds it. UpdateWindow repaints at once, so the pressed
    // arrow comes back up before the notifications go out.
    if (GetCapture() == m_hWnd) ReleaseCapture();
    KillTimer(m_hWnd, kNbxTimerRepeat);
    KillTimer(m_hWnd, kNbxTimerFirst);
    InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateWindow(m_hWnd);
    Notify(kNbxNotifyTaken);
    Notify(kNbxNotifySpinEnd);
}

// ---- Messages

LRESULT WNumbox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The whole wParam is compared, so only menu commands with the unit ids 1..10 and 12..15, or
    // the grid-unit id, match. Those commands still continue to normal dispatch.
    if (message == WM_COMMAND && ((wParam >= 1 && wParam <= 10) || (wParam >= 12 && wParam <= 15) ||
                                  wParam == kCmdNbxGridUnit))
        OnUnitCommand(wParam);
    return CWnd::WindowProc(message, wParam, lParam);
}

LRESULT WNumbox::OnSize(WPARAM, LPARAM) {
    CalcLayout();
    if (m_edit.m_hWnd)
        SetWindowPos(m_edit.m_hWnd, nullptr, 0, 0, m_editRect.right - m_editRect.left,
                     m_editRect.bottom - m_editRect.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return Default();
}

LRESULT WNumbox::OnShowWindow(WPARAM wParam, LPARAM) {
    if (m_edit.m_hWnd) ShowWindow(m_edit.m_hWnd, wParam ? SW_SHOW : SW_HIDE);
    return Default();
}

LRESULT WNumbox::OnEnable(WPARAM wParam, LPARAM) {
    if (m_edit.m_hWnd) EnableWindow(m_edit.m_hWnd, static_cast<BOOL>(wParam));
    // The spin is repainted in its disabled colours.
    InvalidateRect(m_hWnd, nullptr, TRUE);
    return 0;
}

LRESULT WNumbox::OnSetFocus(WPARAM, LPARAM) {
    if (m_edit.m_hWnd) {
        // The box hands its focus to the edit and selects all the text.
        SetFocus(m_edit.m_hWnd);
        SendMessageA(m_edit.m_hWnd, EM_SETSEL, 0, -1);
    }
    return 0;
}

LRESULT WNumbox::OnHelp(WPARAM wParam, LPARAM lParam) {
    HELPINFO* info = reinterpret_cast<HELPINFO*>(lParam);
    if (info) {
        // The box's own id and handle are filled in, so the parent sees help for the box even when
        // the request came from the edit.
        info->iCtrlId = GetDlgCtrlID();
        info->hItemHandle = m_hWnd;
    }
    HWND parent = GetParent(m_hWnd);
    if (parent) SendMessageA(parent, WM_HELP, wParam, lParam);
    return 0;
}

LRESULT WNumbox::OnDestroy(WPARAM, LPARAM) {
    // Each pointer is set to null after deletion, so the destructor's deletes have nothing left to
    // free.
    delete m_unitLabel;
    m_unitLabel = nullptr;
    delete m_label;
    m_label = nullptr;
    delete m_unitCombo;
    m_unitCombo = nullptr;
    delete m_fullEdit;
    m_fullEdit = nullptr;
    return Default();
}

LRESULT WNumbox::OnPaint(WPARAM, LPARAM) {
    int cx = GetSystemMetrics(SM_CXVSCROLL);
    // The scroll-bar width may have changed since the last layout. The spin and edit are then
    // fitted again before painting.
    if (cx != m_spinRect.right - m_spinRect.left) {
        m_spinRect.left = m_spinRect.right - cx;
        m_editRect.right = m_spinRect.left;
        if (m_edit.m_hWnd)
            MoveWindow(m_edit.m_hWnd, m_editRect.left, m_editRect.top, m_editRect.right - m_editRect.left,
                       m_editRect.bottom - m_editRect.top, TRUE);
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    PaintSpin(dc, &ps.rcPaint);
    EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT WNumbox::OnLButtonDown(WPARAM, LPARAM lParam) {
    SetFocus(m_hWnd);
    // If the button is no longer down, nothing happens apart from the focus change.
    if (ControlsKeyState(VK_LBUTTON) >= 0) return 0;
    POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    RECT up, band, down;
    SplitSpin(&up, &band, &down);
    HDC dc = GetDC(m_hWnd);
    // A press in the band starts a drag: both arrows and the band are drawn pressed, and m_anchor
    // records the start. A press on an arrow sets the direction.
    if (PtInRect(&band, pt)) {
        DrawArrowButton(dc, &up, 0x0832);
        DrawArrowButton(dc, &down, 0x0232);
        FillSys(dc, band, COLOR_WINDOWFRAME);
        RECT inside = band;
        InflateRect(&inside, -1, -1);
        if (inside.right > inside.left && inside.bottom > inside.top) FillSys(dc, inside, COLOR_BTNSHADOW);
        m_dragging = 1;
        m_direction = 0;
        m_anchor = pt;
    } else if (PtInRect(&up, pt)) {
        DrawArrowButton(dc, &up, 0x0832);
        m_direction = 1;
    } else if (PtInRect(&down, pt)) {
        DrawArrowButton(dc, &down, 0x0232);
        m_direction = -1;
    } else {
        ReleaseDC(m_hWnd, dc);
        return 0;
    }
    ReleaseDC(m_hWnd, dc);
    m_pointerOutside = 0;
    m_tracking = 1;
    // Step(0) moves an arrow press one step at once; for a drag, k is 0 and the text is only
    // normalised. The first-delay timer runs only for arrows. Capture brings moves and releases
    // outside the box here.
    Step(0);
    if (!m_dragging) SetTimer(m_hWnd, kNbxTimerFirst, 500, nullptr);
    SetCapture(m_hWnd);
    return 0;
}

LRESULT WNumbox::OnMouseMove(WPARAM, LPARAM lParam) {
    if (!m_tracking) return Default();
    POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    RECT up, band, down;
    SplitSpin(&up, &band, &down);
    if (m_dragging) {
        // The vertical position is counted in units of half the band height, at least 1. Moving up
        // steps by the number of units crossed: with a unit of 1, going from y 10 to 7 steps +3.
        int e = (band.bottom - band.top) / 2;
        if (e < 1) e = 1;
        int was = m_anchor.y / e, now = pt.y / e;
        if (was == now) return 0;
        m_anchor = pt;
        Step(was - now);
        return 0;
    }
    const RECT& arrow = m_direction == -1 ? down : up;
    if (PtInRect(&arrow, pt)) {
        HDC dc = GetDC(m_hWnd);
        DrawPressedArrow(dc, m_direction == -1 ? -1 : 1);
        ReleaseDC(m_hWnd, dc);
        m_pointerOutside = 0;
    } else {
        m_pointerOutside = 1;
        m_elapsed = 0;
        InvalidateRect(m_hWnd, &arrow, TRUE);
    }
    return 0;
}

LRESULT WNumbox::OnLButtonUp(WPARAM, LPARAM) {
    if (m_tracking) {
        m_tracking = 0;
        m_dragging = 0;
        StopSpin();
    }
    return 0;
}

LRESULT WNumbox::OnTimer(WPARAM wParam, LPARAM) {
    if (wParam == kNbxTimerFirst) {
        // After a 500 ms first delay, the repeat runs every 100 ms. m_elapsed counts only repeat
        // time.
        KillTimer(m_hWnd, kNbxTimerFirst);
        SetTimer(m_hWnd, kNbxTimerRepeat, 100, nullptr);
    } else if (wParam == kNbxTimerRepeat) {
        m_elapsed += 100;
        if (!m_pointerOutside) Step(0);
    } else {
        return Default();
    }
    return 0;
}

LRESULT WNumbox::OnSetCursor(WPARAM wParam, LPARAM) {
    if (reinterpret_cast<HWND>(wParam) == m_hWnd) {
        RECT band;
        SplitSpin(nullptr, &band, nullptr);
        POINT pt;
        GetCursorPos(&pt);
        ScreenToClient(m_hWnd, &pt);
        if ((m_tracking && m_dragging) || PtInRect(&band, pt)) {
            SetCursor(DragCursor());
            // Returning 1 keeps the default cursor handling from replacing the drag cursor.
            return 1;
        }
    }
    return Default();
}

LRESULT WNumbox::OnKeyDown(WPARAM wParam, LPARAM lParam) {
    if ((wParam != VK_UP && wParam != VK_DOWN) || (m_style & kNbxNoArrowKeys)) return 0;
    // Bit 30 marks a held-down key. Repeating is left to the timers, as with the mouse.
    if (lParam & (1L << 30)) return 0;  // keyboard auto-repeat: the timers repeat instead
    m_direction = wParam == VK_UP ? 1 : -1;
    HDC dc = GetDC(m_hWnd);
    DrawPressedArrow(dc, m_direction);
    ReleaseDC(m_hWnd, dc);
    m_pointerOutside = 0;
    // m_keySpinning keeps range warnings quiet while the key is held.
    m_keySpinning = 1;
    Step(0);
    SetTimer(m_hWnd, kNbxTimerFirst, 500, nullptr);
    return 0;
}

LRESULT WNumbox::OnKeyUp(WPARAM wParam, LPARAM) {
    if ((wParam != VK_UP && wParam != VK_DOWN) || (m_style & kNbxNoArrowKeys)) return 0;
    m_keySpinning = 0;
    StopSpin();
    return 0;
}

LRESULT WNumbox::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kNbxEditId && HIWORD(wParam) == EN_KILLFOCUS &&
        reinterpret_cast<HWND>(lParam) == m_edit.m_hWnd) {
        // When the edit loses the focus, any spin still running is stopped.
        if (m_tracking || m_keySpinning) {
            m_tracking = 0;
            m_keySpinning = 0;
            m_dragging = 0;
            StopSpin();
        }
        // The edit-left notice is skipped when the focus moved to the box itself.
        if (GetFocus() != m_hWnd) Notify(kNbxNotifyEditLeft);
        return 0;
    }
    switch (wParam) {
    case kCmdNbxFullValue:
        OnEditFullValue();
        return 0;
    case kCmdNbxSettings:
        OnSettings();
        return 0;
    case kCmdNbxWhatsThis: {
        HELPINFO info = {};
        info.cbSize = sizeof info;
        info.iContextType = HELPINFO_WINDOW;
        SendMessageA(m_hWnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        return 0;
    }
    default:
        return Default();
    }
}

const MessageMapEntry kNumboxEntries[] = {
    {WM_SIZE, MFC_HANDLER(WNumbox, OnSize)},
    {WM_SHOWWINDOW, MFC_HANDLER(WNumbox, OnShowWindow)},
    {WM_ENABLE, MFC_HANDLER(WNumbox, OnEnable)},
    {WM_SETFOCUS, MFC_HANDLER(WNumbox, OnSetFocus)},
    {WM_HELP, MFC_HANDLER(WNumbox, OnHelp)},
    {WM_DESTROY, MFC_HANDLER(WNumbox, OnDestroy)},
    {WM_PAINT, MFC_HANDLER(WNumbox, OnPaint)},
    {WM_LBUTTONDOWN, MFC_HANDLER(WNumbox, OnLButtonDown)},
    {WM_MOUSEMOVE, MFC_HANDLER(WNumbox, OnMouseMove)},
    {WM_LBUTTONUP, MFC_HANDLER(WNumbox, OnLButtonUp)},
    {WM_TIMER, MFC_HANDLER(WNumbox, OnTimer)},
    {WM_SETCURSOR, MFC_HANDLER(WNumbox, OnSetCursor)},
    {WM_KEYDOWN, MFC_HANDLER(WNumbox, OnKeyDown)},
    {WM_KEYUP, MFC_HANDLER(WNumbox, OnKeyUp)},
    {WM_COMMAND, MFC_HANDLER(WNumbox, OnCommand)},
    {WM_CONTEXTMENU, MFC_HANDLER(WNumbox, OnContextMenu)},
    {0, nullptr},
};
const MessageMap WNumbox::messageMap = {&CWnd::messageMap, kNumboxEntries};

// ---- Registration and the dialog interface

namespace {

bool RegisterFor(HINSTANCE instance) {
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_PARENTDC;
    wc.lpfnWndProc = &WNumbox::ClassWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = NUMBOX_CLASS_NAME;
    return RegisterClassA(&wc) != 0;
}

}  // namespace

int NumboxRegister() {
    // The count goes up even when the class already exists, matching one NumboxUnregister call per
    // registration.
    ++g_registrations;
    HINSTANCE res = ControlsResourceInstance(), reg = ControlsRegistrationInstance();
    WNDCLASSA existing;
    // An existing class counts as success only when its procedure is this one.
    if (GetClassInfoA(res, NUMBOX_CLASS_NAME, &existing)) return existing.lpfnWndProc == &WNumbox::ClassWndProc;
    bool a = RegisterFor(res);
    // The class is also registered in the registration instance when that is a different instance;
    // success in either counts.
    bool b = reg != res && RegisterFor(reg);
    return (a || b) ? 1 : 0;
}

int NumboxUnregister() {
    // For example, an unregister without a matching register drops the count to -1, which
    // unregisters nothing and is reset to 0.
    if (g_registrations-- == 1) {
        HINSTANCE res = ControlsResourceInstance(), reg = ControlsRegistrationInstance();
        UnregisterClassA(NUMBOX_CLASS_NAME, res);
        if (reg != res) UnregisterClassA(NUMBOX_CLASS_NAME, reg);
    }
    if (g_registrations < 0) g_registrations = 0;
    return 1;
}

int NumboxInit(HWND dialog, int id, uint32_t style, int labelId, int unitLabelId, int comboId, NumboxCheckFn check) {
    // Items that are not attached boxes make these functions return 0 or do nothing.
    WNumbox* box = WNumbox::FromDialogItem(dialog, id);
    return box ? box->Init(style, labelId, unitLabelId, comboId, check) : 0;
}

void NumboxSetup(HWND dialog, int id, double minimum, double maximum, double value, const int32_t* units,
                 UnitType unit, double factor, double step, UnitType numbersUnit) {
    if (WNumbox* box = WNumbox::FromDialogItem(dialog, id))
        box->Setup(minimum, maximum, value, units, unit, factor, step, numbersUnit);
}

void NumboxSetValue(HWND dialog, int id, double value, UnitType unit) {
    if (WNumbox* box = WNumbox::FromDialogItem(dialog, id)) box->SetValue(value, unit);
}

double NumboxGetValue(HWND dialog, int id, UnitType unit) {
    WNumbox* box = WNumbox::FromDialogItem(dialog, id);
    return box ? box->GetValue(unit) : 0.0;
}

void NumboxSetPrecision(HWND dialog, int id, int32_t code) {
    if (WNumbox* box = WNumbox::FromDialogItem(dialog, id)) box->SetPrecision(code);
}

void NumboxLimitText(HWND dialog, int id, int32_t chars) {
    if (WNumbox* box = WNumbox::FromDialogItem(dialog, id)) box->LimitText(chars);
}
