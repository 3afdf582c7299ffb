// The number box's settings dialog: the value in a wider edit with the box's range and
// increment, all in the box's display unit; OK hands the value back to the box.
#ifndef CONTROLS_NBXSETTINGS_H
#define CONTROLS_NBXSETTINGS_H

#include <string>

#include "controls/numbox.h"

enum {
    kIdNbxSetIncrement = 1001,
    kIdNbxSetValue = 1002,
    kIdNbxSetMinimum = 1003,
    kIdNbxSetMaximum = 1004,
    kIdNbxSetValueUnit = 1005,
    kIdNbxSetIncrementUnit = 1006,
    kIdNbxSetMinimumUnit = 1007,
    kIdNbxSetMaximumUnit = 1008,
};

class NumboxSettingsDlg : public CDialog {
public:
    explicit NumboxSettingsDlg(WNumbox* box);

    WNumbox* m_box;
    double m_value = 0.0;
    double m_step = 0.0;
    UnitType m_unit = 1;
    WNbxBaseEdit m_valueEdit;
    std::string m_unitStrings[4];  // items 1005, 1006, 1008, 1007

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void LimitEditedValue();
};

#endif
