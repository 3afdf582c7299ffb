// Picture items of resource-built dialogs: CButtonItem ('butn'), a push button drawn from up to
// three pictures (normal, pressed when hot, tracking while pressed); CToggleButtonItem ('tgbn'), a
// button that keeps an on/off state and shows one of two pictures; CDecorationItem ('decr'), a
// picture that is only drawn. Value longs 1 to 3 of the property record are the bitmap ids.
#pragma once

#include "app/dialogs/CBitmap.h"
#include "app/dialogs/CDialogItem.h"

class VX_API CButtonItem : public CDialogItem {
public:
    CButtonItem(const CDialogItemInit& init, SItemProperty* property);
    CButtonItem(const CButtonItem& o);
    CButtonItem& operator=(const CButtonItem& o);
    ~CButtonItem() override;

    long HandleUpdate(void* destination) override;

protected:
    CBitmap normal;
    CBitmap pressed;
    CBitmap tracking;
};

class VX_API CToggleButtonItem : public CDialogItem {
public:
    // Value 3: with this bit each click flips the state; without it each click turns it on.
    enum : unsigned long { kFlips = 0x04000000UL };

    CToggleButtonItem(const CDialogItemInit& init, SItemProperty* property);
    CToggleButtonItem(const CToggleButtonItem& o);
    CToggleButtonItem& operator=(const CToggleButtonItem& o);
    ~CToggleButtonItem() override;

    long HandleUpdate(void* destination) override;
    long HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) override;

    unsigned char IsOn() const { return on; }
    unsigned char IsActive() const { return active; }
    void SetActive(unsigned char state) { on = active = state ? 1 : 0; }
    void ActivateItem(unsigned char state);
    void SetNextToggle(CToggleButtonItem* t) { next = t; }
    void SetPrevToggle(CToggleButtonItem* t) { previous = t; }

protected:
    unsigned char on;
    unsigned char active;
    CBitmap activePicture;
    CBitmap inactivePicture;
    SItemProperty* ownProperty;
    CToggleButtonItem* next;
    CToggleButtonItem* previous;
};

class VX_API CDecorationItem : public CDialogItem {
public:
    CDecorationItem(const CDialogItemInit& init, SItemProperty* property);
    CDecorationItem(const CDecorationItem& o);
    CDecorationItem& operator=(const CDecorationItem& o);
    ~CDecorationItem() override;

    long HandleUpdate(void* destination) override;

protected:
    CBitmap picture;
};
