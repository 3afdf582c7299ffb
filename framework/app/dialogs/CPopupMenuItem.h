// CPopupMenuItem ('popu'): a dialog item that owns a CMenu. Pressed, it opens the menu at the item
// and sends the choice as a tracking message whose track info names the chosen entry (6, its
// identity, its 1-based index, the id of the menu it was chosen in, its check mark). It shows two
// pictures (normal and hot) or the menu's title as text, which becomes the chosen entry's name.
// Values: 0 low half text flags (0x8000 bold, 0x4000 italic, 0x2000 drop-down, 0x0800 the status
// text is the title), 0 high half font size, 1 low half Mac font number, 2 high half the CMNU id,
// 3 to 5 the text and background colours, 6 and 7 the pictures, 8 the inset of the click area.
#pragma once

#include "app/dialogs/CBitmap.h"
#include "app/dialogs/CDialogItem.h"
#include "app/dialogs/CMenu.h"

class CResourceFile;

class VX_API CPopupMenuItem : public CDialogItem {
public:
    enum EFlags : unsigned long { kBold = 0x8000, kItalic = 0x4000, kDropDown = 0x2000, kTitleIsStatus = 0x0800 };

    CPopupMenuItem(const CDialogItemInit& init, SItemProperty* property);
    CPopupMenuItem(const CPopupMenuItem& o);
    CPopupMenuItem& operator=(const CPopupMenuItem& o);
    ~CPopupMenuItem() override;

    long HandleUpdate(void* destination) override;
    unsigned char ModifyStatusString(char* buffer) override;
    long HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) override;
    long HandleMouseMove(const CAppl::CReceiverData* data, const C2iVector& point) override;
    long HandleUICFTracking(const CAppl::CReceiverData* data, const CUIData* ui) override;

    CMenu& Menu() { return menu; }
    void SetTitle(const char* text);
    void RestoreDefaultMenuTitle(unsigned char redrawNow);
    unsigned char LoadTitle(long id, long ignored);
    unsigned char SortByName();
    unsigned char SortByID();
    // Adds one entry per item of the type in the resource file (its id and its name), in the file's
    // order. The file is opened (created when missing) and closed again; without a file object one
    // is made for the name beside the modules. False when the file cannot be opened or an entry
    // cannot be added.
    unsigned char AddPopupResMenu(CResourceFile* file, long type, char* fileName, char* creator);
    // The click and rollover area: the location inset by value 8 on each side.
    CiRect ClickArea() const;

protected:
    unsigned long TextFlags() const { return static_cast<unsigned long>(property.value[0]) & 0xFFFF; }

    SItemProperty* ownProperty;
    CMenu menu;
    unsigned char hasPictures;
    CBitmap normal;
    CBitmap hot;
};
