// CPlugin: the base of the object a plug-in module creates when it receives the create message.
// It binds the object to the plug-in application, owns the dialog layer of the plug-in's dialogs
// when the host asked for a user interface, gives the subclass views of the current host event,
// sets the areas the plug-in wants from the host next, and disables and re-enables the host's
// window around a dialog.
#pragma once

#include "app/CPluginAppl.h"
#include "foundation/CBaseObject.h"
#include "foundation/CMemPool.h"

class CDialogLayer;

class VX_API CPlugin : public CBaseObject {
public:
    CPlugin(CPluginAppl* application, unsigned long family, CMemPool* pool);
    CPlugin(const CPlugin& other);
    CPlugin& operator=(const CPlugin& other);
    ~CPlugin() override;

    virtual long HandleSuspend(const CAppl::CReceiverData* data);
    virtual long HandleResume(const CAppl::CReceiverData* data);
    // Handles one continue call of the host; 0 means the event was not handled.
    virtual long ProcessHostEvent() = 0;
    // Asks for the next square tile of the process area (left to right, then top to bottom),
    // from the first tile when restart is set. True when the walk is over and the areas are empty.
    virtual unsigned char RequestNextImage(unsigned char restart, unsigned char withMask, unsigned long tile);
    // Asks for these areas next; a null pointer asks for none.
    virtual void RequestImage(const CiRect* in, const CiRect* out, const CiRect* mask);
    virtual CPluginAppl* Appl();
    virtual CDialogLayer* Layer();
    virtual void ClearCurPluginFocusItem();
    virtual void BringPluginToFront();

    unsigned char IsValid() const { return valid; }
    unsigned long Family() const { return family; }
    void DisableHostWindow();
    void EnableHostWindow();

protected:
    CHostEvent& Event() const { return *application->HostEvent(); }
    C2iVector TotalImageSize() const { return Event().totalImageSize; }
    CiRect ProcessArea() const { return Event().processArea; }
    CiRect InputArea() const { return Event().inputArea; }
    CiRect OutputArea() const { return Event().outputArea; }
    CiRect MaskArea() const { return Event().maskArea; }
    unsigned char MaskExists() const { return Event().maskExists; }
    CConversionNavigator* InputImage() const { return Event().inputImage; }
    CConversionNavigator* OutputImage() const { return Event().outputImage; }
    CConversionNavigator* MaskImage() const { return Event().maskImage; }
    unsigned long TotalPlanes() const { return Event().totalPlanes; }
    C2iVector InPlanes() const { return Event().inPlanes; }
    C2iVector OutPlanes() const { return Event().outPlanes; }
    RGBColor ForeColor() const { return Event().foreColor; }
    RGBColor BackColor() const { return Event().backColor; }
    void SetInputRect(const CiRect* r) { Event().inputArea = r ? *r : CiRect(0); }
    void SetOutputRect(const CiRect* r) { Event().outputArea = r ? *r : CiRect(0); }
    void SetMaskRect(const CiRect* r) { Event().maskArea = r ? *r : CiRect(0); }
    void VerifyImageRect(CiRect*) {}

    CPluginAppl* application;
    CDialogLayer* layer;
    unsigned long family;
    unsigned char dialogOpen;
    unsigned char valid;
};

// A pool holder without state; both pools it names are the application's data pool.
class VX_API CPluginPool {
public:
    CPluginPool() {}
    CPluginPool(const CPluginPool&) {}
    CPluginPool& operator=(const CPluginPool&) { return *this; }
    ~CPluginPool() {}
    static CMemPool* Pool() { return CMemPool::Data(); }
    static CMemPool* ObjPool() { return CMemPool::Data(); }
};
