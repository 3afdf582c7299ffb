// CDialog: a borderless framework window whose size and items come from three resources sharing
// the dialog's id: DLGS (window and item rectangles), PrIL (one property record per item) and sTx#
// (one row of status texts per item). PrepareDialog centres the window on the application's
// desktop and asks the virtual factory AddDItem for one item per record. The dialog hands mouse,
// key, pointer-movement and heartbeat events to its items, presses '  ok' and 'cncl' from the
// keyboard, hides itself when either is selected, and drags its window from empty space.
// CDialogLayer: one plug-in's dialogs, with its front dialog and modal state; its id is the
// plug-in family.
#pragma once

#include "app/dialogs/CDialogItem.h"
#include "foundation/CCanvas.h"

class CDialogLayer;
class CSpoolEnv;

class VX_API CDialogInit : public CBaseObject {
public:
    CDialogInit()
        : application(nullptr), layer(nullptr), pool(nullptr), spoolEnv(nullptr), resourceId(0), canvasValue(131),
          priority(0x7FFFFFEE) {}
    CDialogInit(const CDialogInit& o);
    CDialogInit& operator=(const CDialogInit& o);
    ~CDialogInit() override;

    CAppl* application;  // a CPluginAppl
    CDialogLayer* layer;
    CMemPool* pool;
    CSpoolEnv* spoolEnv;
    long resourceId;
    long canvasValue;
    long priority;
};

// The items of a dialog, one entry per PrIL record (null where none was made).
class VX_API CDialogItemList : public CDynTable {
public:
    explicit CDialogItemList(unsigned long initial = 32, CMemPool* pool = nullptr);
    CDialogItemList(const CDialogItemList& o) : CDynTable(o) {}
    CDialogItemList& operator=(const CDialogItemList& o) {
        CDynTable::operator=(o);
        return *this;
    }
    ~CDialogItemList() override;

    CDialogItem* GetEntry(unsigned long row) const {
        return row < Used() ? *reinterpret_cast<CDialogItem**>(CDynTable::GetEntry(row)) : nullptr;
    }
    CDialogItem* Current(const CIterator& it) const { return GetEntry(it.index); }
    void SetItem(unsigned long row, CDialogItem* item) {
        *reinterpret_cast<CDialogItem**>(CDynTable::GetEntry(row)) = item;
    }
};

class VX_API CDialog : public CCanvas {
public:
    explicit CDialog(const CDialogInit& init);
    // Copies make no window of their own (see CCanvas) and own no items.
    CDialog(const CDialog& o);
    CDialog& operator=(const CDialog& o);
    ~CDialog() override;

protected:
    long HandleMouseDown(const CReceiverData* data) override;
    long HandleKeyDown(const CReceiverData* data) override;
    long HandleResume(const CReceiverData* data) override;
    long HandleEraseBkgnd(const CReceiverData* data) override;
    long HandleMouseMove(const CReceiverData* data) override;

public:
    unsigned char Repaint(const CiRect* area) override;
    unsigned char ToFront() override;

    virtual unsigned char PrepareDialog();
    virtual CDialogItem* AddDItem(const CDialogItemInit& init, CDialogItem::SItemProperty* property);
    virtual void RemoveDialogItems();
    virtual unsigned char LoadStatusTable(long id);
    virtual CDialogItem* FocusItem();
    virtual void SetFocusItem(CDialogItem* item);
    virtual void ClearFocusItem();
    virtual unsigned char IsFront();
    virtual unsigned char IsFrontLayer();
    virtual long Heartbeat();
    virtual long HandleMouseDown(const CReceiverData* data, const C2iVector& point);
    virtual long HandleUICFSelection(const CReceiverData* data, const CUIData* ui);
    virtual long HandleUICFBeginTrack(const CReceiverData* data, const CUIData* ui);
    virtual long HandleUICFTracking(const CReceiverData* data, const CUIData* ui);
    virtual long HandleUICFEndTrack(const CReceiverData* data, const CUIData* ui);
    virtual void ForceUpdate();
    virtual void UpdateItem(CDialogItem* item);
    virtual void UpdateStatusItem(char* text);
    virtual void Drag(const CReceiverData* data);

    CDialogItem* GetDialogItem(unsigned long type, unsigned long identity) const;
    // The item at a list index when its type matches; null past the end of the list.
    CDialogItem* GetDialogItemByIndex(unsigned long type, unsigned long index) const;
    unsigned long ItemCount() const { return items ? items->Used() : 0; }
    CDialogItem* ItemAt(unsigned long index) const { return items ? items->GetEntry(index) : nullptr; }

    unsigned char IsValid() const { return dialogValid; }
    CPluginAppl* PluginAppl() const { return static_cast<CPluginAppl*>(application); }
    CDialogLayer* Layer() const { return layer; }
    CSpoolEnv* GetSpoolEnv() const { return spoolEnv; }
    CMemPool* GetMemPool() const { return pool; }
    long ResourceId() const { return resourceId; }
    static unsigned char IsCurrentPort() { return 1; }
    void RemoveFromHCF();

    static long RCFProc(std::intptr_t dialog, const CCFEntryParms* parms, CCFEntryData* data);
    static long UICFProc(std::intptr_t dialog, const CCFEntryParms* parms, CCFEntryData* data);
    static long HBProc(std::intptr_t dialog, const CCFEntryParms* parms, CCFEntryData* data);

    // Key codes of the dialog's own keys.
    enum EKeys : long { kKeyReturn = 0x0D, kKeyEscape = 0x1B };

protected:
    unsigned char dialogValid;
    long resourceId;
    CDialogLayer* layer;
    CDialogItemList* items;
    CDialogItem* focusItem;
    CSpoolEnv* spoolEnv;
    CMemPool* pool;
    CDialogItem::CStatusTextTable statusTable;
    unsigned long heartbeatStamp;
    long priority;
    unsigned char uicfSubscribed;

private:
    CDialogItem* MakePlainItem(const CDialogItemInit& init, CDialogItem::SItemProperty* property);
};

class VX_API CDialogLayer : public CDynTable {
public:
    CDialogLayer(unsigned long layerId, unsigned long growth, unsigned long initial, CMemPool* pool);
    CDialogLayer(const CDialogLayer& o);
    CDialogLayer& operator=(const CDialogLayer& o);
    ~CDialogLayer() override;

    unsigned long LayerID() const { return layerId; }
    CDialog* IsFront() const { return front; }
    void SetFront(CDialog* dialog) { front = dialog; }
    unsigned char IsModal() const { return modal; }
    void SetFrontModal(unsigned char on) { modal = on; }
    CDialog* Dialog(unsigned long row) const {
        return row < Used() ? *reinterpret_cast<CDialog**>(CDynTable::GetEntry(row)) : nullptr;
    }
    CDialog* Current(const CIterator& it) const { return Dialog(it.index); }
    unsigned char Add(CDialog* dialog) { return Grow(reinterpret_cast<const char*>(&dialog), 1); }
    // Removes the dialog from the list (and as front dialog); false when it is not there.
    unsigned char RemoveDialog(CDialog* dialog);

    void ToFront(CDialog* dialog);
    void ClearFocusItem();

private:
    unsigned long layerId;
    CDialog* front;
    unsigned char modal;
};
