// Shared ground of the tests of resource-built dialogs: a plug-in application (whose target family
// is the test layer's), the module of test resources, the input script's seams, a beep counter, a
// recorder of user-interaction messages, and a dialog class whose factory makes every item class.
#pragma once

#include "dialog_fixture.h"

#include "app/dialogs/CButtonItems.h"
#include "app/dialogs/CDialog.h"
#include "app/dialogs/CPopupMenuItem.h"
#include "app/dialogs/CTextItems.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dlgtest {

const unsigned long kLayerId = vx::FourCC("NXDT");
const unsigned long kOtherLayerId = vx::FourCC("NXDO");

CPluginAppl* App();
unsigned long Beeps();

// One user-interaction message as a listener saw it.
struct Heard {
    unsigned long message;
    unsigned long type;
    unsigned long identity;
    CUITrackInfo info;
};
std::vector<Heard>& Log();
std::string Name(unsigned long fourcc);
inline unsigned long Code(const char* s) {
    return static_cast<unsigned long>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<unsigned long>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<unsigned long>(static_cast<unsigned char>(s[2])) << 8 | static_cast<unsigned char>(s[3]);
}

// An item that ends tracking on a double click.
class CDoubleClickItem : public CDialogItem {
public:
    using CDialogItem::CDialogItem;
    long DoubleClick() override {
        ++doubleClicks;
        return 1;
    }
    long Heartbeat() override {
        ++beats;
        return 0;
    }
    int doubleClicks = 0;
    int beats = 0;
};

// A keys-first item that takes Return while `takeReturn` is set.
class CKeysItem : public CDialogItem {
public:
    using CDialogItem::CDialogItem;
    long HandleKeyDown(const CAppl::CReceiverData* data) override {
        ++keys;
        return takeReturn && data && data->keyCode == VK_RETURN ? 1 : 0;
    }
    bool takeReturn = false;
    int keys = 0;
};

class CTestDialog : public CDialog {
public:
    static CDialogInit Init(CDialogLayer* layer, long id);
    CTestDialog(CDialogLayer* layer, long id);
    CDialogItem* AddDItem(const CDialogItemInit& init, CDialogItem::SItemProperty* property) override;
    // Makes the item list visible and paints it (the window is shown first).
    void ShowAndPaint();
    CDialogItem* Item(const char (&type)[5], const char (&identity)[5]) const {
        return GetDialogItem(vx::FourCC(type), vx::FourCC(identity));
    }
    // Screen point of a dialog-local point.
    POINT Screen(long x, long y) const;
    HWND Window() const { return window; }
    HDC Dest() const { return static_cast<HDC>(DrawingDest()); }
    int factoryCalls = 0;
};

// Sends a receiver message to the dialogs as the application's window procedure would: the
// platform data names the window, the location is the window-local point of a mouse-down.
long SendMouseDown(CDialog* d, long x, long y);
long SendKeyDown(CDialog* d, long key);
// The pointer-moved broadcast with a screen location.
long SendPointerMoved(long x, long y);
// Plays a press at a local point of the dialog: the steps are given in dialog-local points.
struct LocalStep {
    long x, y;
    unsigned long ms;
    bool down;
};
long PressAt(CTestDialog* d, long x, long y, const std::vector<LocalStep>& steps);

}  // namespace dlgtest
