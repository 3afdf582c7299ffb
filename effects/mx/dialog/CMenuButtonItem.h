// CMenuButtonItem ('mbtn'): a picture button tinted by its state: 'norm' (value 1, 0 untinted),
// 'hilt' when hot (value 2) and 'selc' while pressed (value 3). Its owner supplies the pictures
// with SetImages before it is drawn: the background it draws into, its base picture and a working
// copy of the item's size.
#pragma once

#include "app/dialogs/CDialogItem.h"
#include "app/dialogs/CPreviewImage.h"

class CMenuButtonItem : public CDialogItem {
public:
    CMenuButtonItem(const CDialogItemInit& init, SItemProperty* property);
    ~CMenuButtonItem() override;

    long HandleUpdate(void* destination) override;
    unsigned char TrackMask(const C2iVector& point) override;

    void DrawAs(void* destination, unsigned long state);
    void SetImages(CPreviewImage* background_, CPreviewImage* base_, CPreviewImage* working_) {
        background = background_;
        base = base_;
        working = working_;
    }
    unsigned long DrawnState() const { return drawn; }

protected:
    SItemProperty ownProperty;
    unsigned long drawn;
    CPreviewImage* background;
    CPreviewImage* base;
    CPreviewImage* working;
};
