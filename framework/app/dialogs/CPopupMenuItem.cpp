/*
 * Implements the popup menu item. The constructor reads the menu id, the two pictures and the
 * validity from the property values. A mouse down opens the menu at the item, makes the chosen
 * entry's name the menu title, and passes the choice on through Tracking. Update draws either a
 * picture or the title as text. UICF tracking messages from other items of the same layer and
 * identity move the menu's check marks. AddPopupResMenu fills the menu from the entries of a
 * resource file.
 */
#include "CPopupMenuItem.h"

#include "app/dialogs/CDialog.h"
#include "foundation/CPDPort.h"
#include "foundation/CPDUtils.h"
#include "foundation/CResourceFile.h"

#include <cstring>

namespace {

const unsigned long kPopu = vx::FourCC("popu");

CMenuInit MenuInit(const CDialogItemInit& init, const CDialogItem::SItemProperty* p) {
    CDialog* d = init.dialog;
    // The menu id is the high 16 bits of value 2, shifted as unsigned so no sign is carried in:
    // 0x00800000 gives id 128. Without a property or a dialog, id 0 and null pools are passed.
    const long id = p ? static_cast<long>(static_cast<unsigned long>(p->value[2]) >> 16) : 0;
    return CMenuInit(d ? d->GetMemPool() : nullptr, d ? d->DestWindow() : nullptr, id, 0);
}

}  // namespace

CPopupMenuItem::CPopupMenuItem(const CDialogItemInit& init, SItemProperty* prop)
    : CDialogItem(init, prop), ownProperty(&property), menu(MenuInit(init, prop)), hasPictures(0) {
    if (property.value[6]) {
        hasPictures = 1;
        // A nonzero value 6 switches the item to picture drawing. If the normal picture fails, the
        // hot one is not set up at all. A menu that is not valid makes the item invalid either
        // way.
        valid = normal.Setup(CBitmapInit(property.value[6], 0));
    }
    if (valid && property.value[7]) valid = hot.Setup(CBitmapInit(property.value[7], 0));
    if (!menu.IsValid()) valid = 0;
}

CPopupMenuItem::CPopupMenuItem(const CPopupMenuItem& o)
    : CDialogItem(o), ownProperty(&property), menu(o.menu), hasPictures(o.hasPictures), normal(o.normal),
      hot(o.hot) {}

CPopupMenuItem& CPopupMenuItem::operator=(const CPopupMenuItem& o) {
    CDialogItem::operator=(o);
    // Points at this object's own property again, so it never aliases the source's.
    ownProperty = &property;
    menu = o.menu;
    hasPictures = o.hasPictures;
    normal = o.normal;
    hot = o.hot;
    return *this;
}

CPopupMenuItem::~CPopupMenuItem() {}

CiRect CPopupMenuItem::ClickArea() const {
    const long inset = property.value[8];
    // With location (10,20,40,100) and inset 3 the area is (13,23,37,97). A negative inset
    // enlarges it.
    return CiRect(location.top + inset, location.left + inset, location.bottom - inset, location.right - inset);
}

long CPopupMenuItem::HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) {
    if (!Inside(ClickArea(), point)) return 0;
    const HWND window = dialog ? static_cast<HWND>(dialog->DestWindow()) : nullptr;
    const bool dropDown = (TextFlags() & kDropDown) != 0;
    // The anchor is the item's bottom-left corner in screen coordinates. A drop-down opens there.
    // Any other menu keeps that x but opens at the height of the click, taken from the event data
    // when present.
    C2iVector anchor(location.left, location.bottom);
    CPDUtils::ToGlobal(anchor, window);
    if (!dropDown) {
        C2iVector down = data ? data->location : point;
        CPDUtils::ToGlobal(down, window);
        anchor.y = down.y;
    }
    long answer = 0;
    // The menu opens only when BeginTrack returns 0. EndTrack runs in every case.
    if (BeginTrack() == 0 &&
        menu.Select(window, static_cast<unsigned long>(anchor.x), static_cast<unsigned long>(anchor.y),
                    dropDown ? 1 : 0, nullptr)) {
        CUITrackInfo info(6, menu.LastItemIdentitySelected(), static_cast<long>(menu.LastItemIndexSelected()),
                          menu.LastMenuSelected(), menu.LastItemChecked() ? 1 : 0, nullptr);
        menu.SetTitle(menu.LastItemNameSelected());
        // An item drawn as text shows the new title, so it needs a redraw. Picture items look the
        // same after a choice.
        if (!hasPictures && IsVisible()) Invalidate();
        // Any HandleUICFTracking reaching this item during Tracking sees a nonzero status and
        // returns early.
        status |= kStatusPressed;
        Tracking(info);
        status &= ~kStatusPressed;
        answer = 1;
    }
    EndTrack();
    return answer;
}

long CPopupMenuItem::HandleMouseMove(const CAppl::CReceiverData* data, const C2iVector& point) {
    CiRect area = ClickArea();
    // Without the hot property there is no rollover tracking, only the hit test.
    if (HasProperty(kHot)) return TrackItem(data, point, kHot, &area);
    return Inside(area, point) ? 1 : 0;
}

long CPopupMenuItem::HandleUpdate(void* destination) {
    if (!IsVisible() || !destination) return 1;
    if (hasPictures) {
        // The hot picture is used only while hot and when value 7 names one.
        if ((status & kStatusHot) && property.value[7])
            hot.Draw(destination, location, 0);
        else
            normal.Draw(destination, location, 0);
        return 1;
    }
    CPDPort port(destination);
    const unsigned long flags = TextFlags();
    short bits = 0;
    if (flags & kBold) bits = static_cast<short>(bits | CPDPort::kBold);
    if (flags & kItalic) bits = static_cast<short>(bits | CPDPort::kItalic);
    port.SetFontMac(static_cast<short>(property.value[1] & 0xFFFF));
    port.SetFontSize(static_cast<short>(static_cast<unsigned long>(property.value[0]) >> 16));
    if (bits) port.SetFontStyle(bits, CPDPort::kStyleAdd);
    port.BuildFont();
    // Values 3 to 5 are read as six 16-bit words: the text's red, green and blue, then the
    // background's.
    const unsigned short* words = reinterpret_cast<const unsigned short*>(&property.value[3]);
    RGBColor text = {words[0], words[1], words[2]};
    RGBColor back = {words[3], words[4], words[5]};
    port.SetForeColor(text);
    port.SetBackColor(back);
    port.EraseRectToColor(location, &back);
    port.DrawTextInRect(menu.Title(), static_cast<long>(menu.TitleSize()), location, 1);
    return 1;
}

unsigned char CPopupMenuItem::ModifyStatusString(char* buffer) {
    if (!buffer) return 1;
    // The status line shows either the menu title or the item's fixed status text.
    if (TextFlags() & kTitleIsStatus) {
        const vx::StatusArg title[] = {vx::TextArg(menu.Title())};
        vx::FormatStatus(buffer, vx::kStatusLineBytes, "%s", title, 1);
    } else {
        vx::FormatStatus(buffer, vx::kStatusLineBytes, statusText, nullptr, 0);
    }
    return 1;
}

long CPopupMenuItem::HandleUICFTracking(const CAppl::CReceiverData*, const CUIData* ui) {
    // A message is ignored unless it comes from this dialog's layer, is a 'popu' message with this
    // item's identity, and arrives while the item has no status bits set.
    if (!ui || !dialog || !dialog->Layer() || static_cast<unsigned long>(ui->layerId) != dialog->Layer()->LayerID())
        return 0;
    if (status != 0 || ui->type != kPopu || ui->identity != property.identity) return 0;
    if (menu.MenuFlags() & CMenu::kToggleChecks) {
        menu.CheckIdentityItem(ui->trackInfo.value2, 1, 1);
    } else {
        // Zero bounds mean the whole menu, from 1 to 32000.
        const unsigned long first = ui->trackInfo.value3 ? static_cast<unsigned long>(ui->trackInfo.value3) : 1;
        const unsigned long last = ui->trackInfo.value4 ? static_cast<unsigned long>(ui->trackInfo.value4) : 32000;
        menu.SetCheckedIdentityItem(ui->trackInfo.value2, first, last);
    }
    return 0;
}

void CPopupMenuItem::SetTitle(const char* text) {
    menu.SetTitle(text ? text : "");
    if (dialog) HandleUpdate(dialog->DrawingDest());
}

void CPopupMenuItem::RestoreDefaultMenuTitle(unsigned char redrawNow) {
    // Nothing happens when the title is already the default, so no redraw is triggered.
    if (menu.TitleIsDefault()) return;
    menu.RestoreTitle();
    if (redrawNow && dialog)
        HandleUpdate(dialog->DrawingDest());
    else
        Invalidate();
}

unsigned char CPopupMenuItem::LoadTitle(long id, long) {
    const unsigned char ok = menu.LoadTitle(id);
    if (dialog) HandleUpdate(dialog->DrawingDest());
    return ok;
}

unsigned char CPopupMenuItem::SortByName() {
    menu.SortItemsByName(0);
    return 1;
}

unsigned char CPopupMenuItem::SortByID() {
    menu.SortItemsByID(0);
    return 1;
}

unsigned char CPopupMenuItem::AddPopupResMenu(CResourceFile* file, long type, char* fileName, char* creator) {
    CResourceFile* own = nullptr;
    // A file object is made only from a name. It is deleted at the end, whatever the result.
    if (!file) {
        if (!fileName) return 0;
        file = own = new CResourceFile(reinterpret_cast<const unsigned char*>(fileName), 0);
        if (!own) return 0;
    }
    CPluginAppl* app = PluginAppl();
    const char* fileType = app ? reinterpret_cast<const char*>(app->GetPresetFileType(0)) : "";
    unsigned char ok = 0;
    // OpenCreate returns 0 on success. The file type comes from the application, or is empty
    // without one.
    if (file->IsValid() && file->OpenCreate(creator ? creator : "", fileType, CFile::kRead) == 0) {
        ok = 1;
        // When the scan cannot begin, ok stays 1, so a file with nothing of this type reports
        // success.
        if (file->BeginScan(static_cast<unsigned long>(type))) {
            long id = 0;
            unsigned char name[CResourceFile::kNameSize];
            while (ok && file->Next(id, name, nullptr)) {
                char text[CResourceFile::kNameSize];
                std::memcpy(text, name, sizeof text);
                // Forces a terminator even when the name fills the whole buffer.
                text[sizeof text - 1] = 0;
                // The loop stops at the first entry that cannot be added, and that failure is
                // returned.
                ok = menu.AddItem(id, text, 1);
            }
            file->EndScan();
        }
        file->Close();
    }
    delete own;
    return ok;
}
