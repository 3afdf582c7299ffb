// The number box (window class VLR60_Numbox): an edit field for one value held in internal
// units and shown in a display unit, with spin arrows and a drag band on its right, a range,
// an optional unit label, unit combo and caption label, a context menu with a units submenu,
// a full-value editor and a settings dialog.
//
// Built on the window objects of platform/mfc: WNumbox is attached to its window at the
// window's first message and deletes itself after the last one.
#ifndef CONTROLS_NUMBOX_H
#define CONTROLS_NUMBOX_H

#include <windows.h>
#include <stdint.h>

#include <string>

#include "controls/units.h"
#include "platform/mfc/mfcwnd.h"

#define NUMBOX_CLASS_NAME "VLR60_Numbox"

// Style flags.
enum : uint32_t {
    kNbxNoFullEdit = 0x0001,
    kNbxUnitAbbrev = 0x0002,
    kNbxNoArrowKeys = 0x0004,
    kNbxNoAutoScroll = 0x0008,
    kNbxNoUnitsMenu = 0x0010,
    kNbxFactorIsResolution = 0x0020,
    kNbxFactorIsScale = 0x0040,
    kNbxMediumSteps = 0x0100,
    kNbxLargeSteps = 0x0200,
    kNbxRangeClamp = 0x0400,
    kNbxRangeWarn = 0x0800,
    kNbxRangeFree = 0x1000,
    kNbxGridUnit = 0x2000,
    kNbxNoContextMenu = 0x4000,
    kNbxKeepZeros = 0x8000,
};

// Notification codes (high word of the WM_COMMAND wParam sent to the box's parent).
enum {
    kNbxNotifyTaken = 15,
    kNbxNotifyStep = 16,
    kNbxNotifySpinEnd = 17,
    kNbxNotifyUnit = 18,
    kNbxNotifyChar = 19,
    kNbxNotifyEditLeft = 20,
};

// Resources and command ids.
enum {
    kIdNumboxMenu = 21761,
    kIdNumboxSettingsDialog = 21761,
    kIdsNumboxRange = 21762,
    kIdsNumboxGridUnit = 21764,
    kIdsNumboxSettings = 21765,
    kIdNumboxDragCursor = 21762,
    kCmdNbxFullValue = 53248,
    kCmdNbxUnitsNone = 53249,
    kCmdNbxWhatsThis = 53251,
    kCmdNbxSettings = 53252,
    kCmdNbxGridUnit = 50,
    kNbxEditId = 1,
    kNbxTimerFirst = 1013,
    kNbxTimerRepeat = 1014,
};

// Range check supplied by a dialog: may rewrite the value; nonzero accepts it.
typedef int32_t (*NumboxCheckFn)(double* value, int32_t unit, int32_t factor);

class WNumbox;

// The edit base: a character filter that keeps the text readable in the owner's unit.
class WNbxBaseEdit : public CEdit {
    MFC_DECLARE_DYNAMIC(WNbxBaseEdit)

public:
    WNumbox* m_box = nullptr;

    int SetOwnerBox(WNumbox* box);
    void UseDialogFont();
    double ReadValue();

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;

    LRESULT OnChar(WPARAM wParam, LPARAM lParam);

protected:
    virtual bool IsBoxEdit() const { return false; }
};

// The box's own edit child.
class WNumboxEdit : public WNbxBaseEdit {
    MFC_DECLARE_DYNAMIC(WNumboxEdit)

public:
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;

    LRESULT OnKillFocus(WPARAM wParam, LPARAM lParam);
    LRESULT OnKeyDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnKeyUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnGetDlgCode(WPARAM wParam, LPARAM lParam);
    LRESULT OnPassToBox(WPARAM wParam, LPARAM lParam);

    void Commit();

protected:
    bool IsBoxEdit() const override { return true; }
};

// The wider popup editor of "Edit Full Value...".
class WFullEdit : public WNbxBaseEdit {
    MFC_DECLARE_DYNAMIC(WFullEdit)

public:
    HWND m_frame = nullptr;
    int32_t m_commit = 1;

    ~WFullEdit() override;
    int CreatePopup(const RECT& screenRect, HWND dialog);
    void Commit();

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;

    LRESULT OnGetDlgCode(WPARAM wParam, LPARAM lParam);
    LRESULT OnKeyDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnKillFocus(WPARAM wParam, LPARAM lParam);
};

// The optional unit combo box.
class WNumboxCombo : public CComboBox {
    MFC_DECLARE_DYNAMIC(WNumboxCombo)

public:
    WNumbox* m_box = nullptr;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class WNumbox : public CWnd {
    MFC_DECLARE_DYNAMIC(WNumbox)

public:
    WNumbox();
    ~WNumbox() override;

    CStatic* m_label = nullptr;
    CStatic* m_unitLabel = nullptr;
    WNumboxCombo* m_unitCombo = nullptr;
    WNumboxEdit m_edit;
    WFullEdit* m_fullEdit = nullptr;
    int32_t m_tracking = 0;
    int32_t m_keySpinning = 0;
    int32_t m_dragging = 0;
    int32_t m_pointerOutside = 0;
    int32_t m_followGridUnit = 1;
    int32_t m_inMessage = 0;
    int32_t m_autoDelete = 0;
    int32_t m_direction = 0;
    uint32_t m_style = 0;
    int32_t m_textLimit = 0;
    double m_value = 0.0;
    double m_minimum = 0.0;
    double m_maximum = 0.0;
    double m_resolution = 0.0;
    double m_scale = 1.0;
    double m_step = 0.0;
    UnitType m_unit = 1;
    const int32_t* m_units = nullptr;
    int32_t m_precision = 0;
    UnitType m_nativeUnit = 1;
    POINT m_anchor = {0, 0};
    uint32_t m_elapsed = 0;
    RECT m_editRect = {0, 0, 0, 0};
    RECT m_spinRect = {0, 0, 0, 0};
    NumboxCheckFn m_check = nullptr;
    WNumboxEdit* m_editPtr;

    // The operations behind the dialog interface.
    int Init(uint32_t style, int labelId, int unitLabelId, int comboId, NumboxCheckFn check);
    void Setup(double minimum, double maximum, double value, const int32_t* units, UnitType unit, double factor,
               double step, UnitType numbersUnit);
    int SetUnit(UnitType unit);
    int SetValue(double value, UnitType unit);
    void ShowValue(double value);
    double GetValue(UnitType unit);
    double ReadText(bool convert);
    double GetMin(UnitType unit) const;
    double GetMax(UnitType unit) const;
    double GetStep(UnitType unit) const;
    double DefaultStep(UnitType unit) const;
    double GetFactor(int which) const;
    void SetPrecision(int32_t code);
    void LimitText(int32_t chars);
    bool GetLabelText(std::string* out) const;
    std::string GetText() const;
    void Notify(int code);
    bool CheckRange();
    // Text of a value (internal units) as the box shows it.
    std::string FormatValue(double value, bool trim) const;

    virtual void CalcLayout();
    virtual int CreateEdit(DWORD windowStyle);

    // Spin arrows and stepping.
    void SplitSpin(RECT* up, RECT* band, RECT* down) const;
    void PaintSpin(HDC dc, const RECT* paintArea);
    void DrawPressedArrow(HDC dc, int direction);
    void Step(int n);
    void StopSpin();

    // Context menu.
    void FillUnitsMenu(HMENU units);
    void OnUnitCommand(WPARAM id);
    void OnEditFullValue();
    void OnSettings();
    RECT PlaceFullEdit() const;
    void SelectAllText();

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

    LRESULT OnSize(WPARAM, LPARAM);
    LRESULT OnShowWindow(WPARAM, LPARAM);
    LRESULT OnEnable(WPARAM, LPARAM);
    LRESULT OnSetFocus(WPARAM, LPARAM);
    LRESULT OnHelp(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnLButtonDown(WPARAM, LPARAM);
    LRESULT OnMouseMove(WPARAM, LPARAM);
    LRESULT OnLButtonUp(WPARAM, LPARAM);
    LRESULT OnTimer(WPARAM, LPARAM);
    LRESULT OnSetCursor(WPARAM, LPARAM);
    LRESULT OnKeyDown(WPARAM, LPARAM);
    LRESULT OnKeyUp(WPARAM, LPARAM);
    LRESULT OnCommand(WPARAM, LPARAM);
    LRESULT OnContextMenu(WPARAM, LPARAM);

    static LRESULT CALLBACK ClassWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static WNumbox* FromDialogItem(HWND dialog, int id);
};

// Dialog interface.
int NumboxRegister();
int NumboxUnregister();
int NumboxInit(HWND dialog, int id, uint32_t style, int labelId, int unitLabelId, int comboId, NumboxCheckFn check);
void NumboxSetup(HWND dialog, int id, double minimum, double maximum, double value, const int32_t* units,
                 UnitType unit, double factor, double step, UnitType numbersUnit);
void NumboxSetValue(HWND dialog, int id, double value, UnitType unit);
double NumboxGetValue(HWND dialog, int id, UnitType unit);
void NumboxSetPrecision(HWND dialog, int id, int32_t code);
void NumboxLimitText(HWND dialog, int id, int32_t chars);

// Seam for the context menu's modal tracking: like TrackPopupMenu without TPM_RETURNCMD (the
// chosen command goes to the owner as WM_COMMAND). Null restores the system's.
typedef BOOL (*NumboxTrackMenuFn)(HMENU menu, UINT flags, int x, int y, HWND owner);
void NumboxSetMenuTracker(NumboxTrackMenuFn fn);
#endif
