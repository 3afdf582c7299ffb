// Shared ground of the multi-effect dialog's item tests: the module of test pictures, a dialog
// (the test resources' 700) with a spool environment, the dialog's three pictures, scripted
// presses and the values the items report.
#pragma once

#include "CPaintedItem.h"
#include "dialog_app.h"
#include "mx_item_script.h"

#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

namespace mxtest {

CSpoolEnv* Env();
CDialogItem::SItemProperty Prop(const char* type, const char* identity, unsigned long flags,
                                std::initializer_list<long> values);
inline long Packed(long high, long low) { return high << 16 | (low & 0xFFFF); }

// A dialog whose list holds plain items: the tests place theirs themselves.
class CMxTestDialog : public CDialog {
public:
    static CDialogInit Init(CDialogLayer* layer);
    explicit CMxTestDialog(CDialogLayer* layer);
    CDialogItem* AddDItem(const CDialogItemInit& init, CDialogItem::SItemProperty* p) override;
    void ShowAndPaint();
    POINT Screen(long x, long y) const;
    HWND Window() const { return window; }
};

class ItemTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // An item of the given size at (20, 20); painted items get the dialog's pictures, are made
    // visible and save their background.
    template <typename T>
    T* Make(CDialogItem::SItemProperty p, long w, long h) {
        CDialogItemInit init;
        init.dialog = dialog.get();
        init.rect = CiRect(20, 20, 20 + h, 20 + w);
        init.size = C2iVector(w, h);
        T* item = new (static_cast<CMemPool*>(nullptr)) T(init, &p);
        items.emplace_back(item);
        if constexpr (std::is_base_of<CPaintedItem, T>::value) Prepare(item);
        return item;
    }
    void Prepare(CPaintedItem* item);
    POINT ScreenOf(const C2iVector& p) const { return dialog->Screen(p.x, p.y); }
    // Presses the item at its centre while the script plays; the answer of its mouse-down.
    long Press(CDialogItem* item, const std::vector<Act>& acts);
    // The track infos of the tracking messages heard, in order (the flag word checked to be 6).
    static std::vector<CUITrackInfo> Tracked();
    // The first values of the tracking messages.
    static std::vector<long> Sent();
    unsigned long BackgroundAt(long x, long y);

    char status[80] = "";
    std::unique_ptr<CDialogLayer> layer;
    std::unique_ptr<CMxTestDialog> dialog;
    std::unique_ptr<CPreviewImage> background, screen, composite;
    std::vector<std::unique_ptr<CDialogItem>> items;
};

}  // namespace mxtest
