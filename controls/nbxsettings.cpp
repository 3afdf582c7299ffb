/*
 * Runs the number box's settings dialog, whose parent is the box's parent window. On opening, it
 * titles the dialog with the box's label and hooks the value edit to the box's parsing. It then
 * fills in the value, the minimum, the maximum and the increment in the box's display unit. When
 * the value edit loses the focus, its number is clamped to the box's range; OK passes the edited
 * value to the box with a taken notification.
 */
#include "controls/nbxsettings.h"

#include "controls/ctlinit.h"
#include "controls/loadstr.h"

NumboxSettingsDlg::NumboxSettingsDlg(WNumbox* box)
    : CDialog(ControlsResourceInstance(), kIdNumboxSettingsDialog, box ? GetParent(box->m_hWnd) : nullptr),
      m_box(box) {}

BOOL NumboxSettingsDlg::OnInitDialog() {
    if (!m_box) return TRUE;
    std::string label;
    m_box->GetLabelText(&label);
    std::string title = label + " " + LoadText(kIdsNumboxSettings);
    SetWindowTextA(m_hWnd, title.c_str());

    m_valueEdit.SubclassDlgItem(kIdNbxSetValue, m_hWnd);
    m_valueEdit.SetOwnerBox(m_box);
    SendMessageA(GetDlgItem(m_hWnd, kIdNbxSetValue), EM_LIMITTEXT, static_cast<WPARAM>(m_box->m_textLimit), 0);

    m_value = m_box->GetValue(-1);
    m_step = m_box->GetStep(-1);
    m_unit = m_box->m_unit;
    std::string unitText;
    // Plain units leave all four unit labels blank; otherwise each label shows the same
    // abbreviation.
    if (m_unit != kUnitPlain && m_unit != kUnitPlainInteger) unitText = UnitName(m_unit, kUnitNameAbbrev);
    for (std::string& s : m_unitStrings) s = unitText;
    SetDlgItemTextA(m_hWnd, kIdNbxSetValueUnit, m_unitStrings[0].c_str());
    SetDlgItemTextA(m_hWnd, kIdNbxSetIncrementUnit, m_unitStrings[1].c_str());
    SetDlgItemTextA(m_hWnd, kIdNbxSetMaximumUnit, m_unitStrings[2].c_str());
    SetDlgItemTextA(m_hWnd, kIdNbxSetMinimumUnit, m_unitStrings[3].c_str());

    // 30 and 31 make GetFactor return the box's scale and its resolution.
    double scale = m_box->GetFactor(30), resolution = m_box->GetFactor(31);
    const struct {
        int id;
        double value;
    } numbers[] = {
        {kIdNbxSetMaximum, m_box->GetMax(-1)},
        {kIdNbxSetMinimum, m_box->GetMin(-1)},
        {kIdNbxSetIncrement, m_step},
    };
    for (const auto& n : numbers) {
        // The numbers are multiplied by the scale before formatting, as WNumbox::FormatValue does
        // for the edit.
        const char* text = UnitFormat(n.value * scale, m_unit, resolution, m_box->m_precision);
        SetDlgItemTextA(m_hWnd, n.id, text ? text : "");
    }
    SetDlgItemTextA(m_hWnd, kIdNbxSetValue, m_box->GetText().c_str());
    return TRUE;
}

void NumboxSettingsDlg::LimitEditedValue() {
    double v = m_valueEdit.ReadValue();
    double limited = v;
    // The edited value is clamped to [m_minimum, m_maximum]. The text is rewritten only when
    // clamping changed the number.
    if (limited <= m_box->m_minimum) limited = m_box->m_minimum;
    if (limited > m_box->m_maximum) limited = m_box->m_maximum;
    m_value = limited;
    if (limited != v)
        SetDlgItemTextA(m_hWnd, kIdNbxSetValue,
                        m_box->FormatValue(limited, !(m_box->m_style & kNbxKeepZeros)).c_str());
}

BOOL NumboxSettingsDlg::OnCommand(WPARAM wParam, LPARAM) {
    if (m_box && LOWORD(wParam) == kIdNbxSetValue && HIWORD(wParam) == EN_KILLFOCUS) {
        LimitEditedValue();
        return TRUE;
    }
    return FALSE;
}

void NumboxSettingsDlg::OnOK() {
    if (m_box) {
        double value = m_valueEdit.ReadValue();
        m_box->SetValue(value, -1);
        m_box->Notify(kNbxNotifyTaken);
    }
    EndDialog(IDOK);
}

LRESULT NumboxSettingsDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN) {
        SetFocus(m_hWnd);  // the value edit loses the focus and limits its text
        return FALSE;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

void WNumbox::OnSettings() {
    NumboxSettingsDlg dialog(this);
    // After OK, the whole text in the box's edit is selected.
    if (dialog.DoModal() == IDOK) SelectAllText();
}
