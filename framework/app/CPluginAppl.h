// CPluginAppl: the one application of a process that turns host calls into plug-in runs. The
// framework's application entry (PluginApplEntry) creates it at the first call of a filter run;
// it finds and loads the plug-in module of the calling family, forwards each host event to the
// plug-in as a message, runs the framework's message loop while a plug-in dialog is open, offers
// the plug-ins a user-interaction broadcast, defers subscriptions and plug-in calls made while a
// broadcast runs, and keeps the family's global preferences.
#pragma once

#include "app/CHostEvent.h"
#include "foundation/CAppl.h"
#include "foundation/CDynTable.h"
#include "foundation/CWinAppl.h"

class CPlugin;

class VX_API CPluginAppl : public CWinAppl {
public:
    // Messages of the user-interaction call-function (UICF).
    enum EUserInterfaceMsg : unsigned long {
        kPointerMoved = 0xFF000000UL,
        kSelection = 0xFF000001UL,
        kBeginTrack = 0xFF000002UL,
        kTracking = 0xFF000003UL,
        kEndTrack = 0xFF000004UL
    };
    // The result of a run that wants a dialog where no window can be made (no display): the
    // interface's "the host lacks what the plug-in needs".
    static const short kNoDisplayResult = -30900;
    // The result of a run whose plug-in module was not found or would not load, after a box said
    // which file was looked for and where: positive, as the user has been told why.
    static const short kModuleMissingTold = 9;

    // Messages a plug-in module's PluginEntry receives.
    enum EPluginMsg : unsigned long {
        kPluginCreate = 0xFF000000UL,
        kPluginRun = 0xFF000001UL,
        kPluginDestroy = 0xFF000002UL,
        kPluginSuspend = 3,
        kPluginResume = 4
    };

    // One loaded plug-in module; its address is the plug-in's identity in the Receivers.
    struct SPluginRegItem {
        unsigned long family;
        ProcPtr entry;    // the module's PluginEntry
        CPlugin* plugin;  // stored by the plug-in when it handles the create message
        void* module;     // the search's own load of the module
    };

    // The loaded plug-ins in the order they were registered (emptied rows hold null).
    class VX_API CPluginRegistry : public CDynTable {
    public:
        explicit CPluginRegistry(CMemPool* pool = nullptr);
        CPluginRegistry(const CPluginRegistry& o);
        CPluginRegistry& operator=(const CPluginRegistry& o);
        ~CPluginRegistry() override;

        SPluginRegItem* Item(unsigned long row) const { return *reinterpret_cast<SPluginRegItem**>(GetEntry(row)); }
        SPluginRegItem* Current(const CIterator& it) const { return Item(it.index); }
        void SetItem(unsigned long row, SPluginRegItem* item) {
            *reinterpret_cast<SPluginRegItem**>(GetEntry(row)) = item;
        }
        unsigned char Append(SPluginRegItem* item) { return Grow(reinterpret_cast<const char*>(&item), 1); }
    };

    // Membership changes and plug-in calls asked for while a call-function was executing.
    class VX_API CCFQueue : public CDynTable {
    public:
        enum ECode : unsigned long {
            kSubscribeRCF = 1,
            kRemoveRCF = 2,
            kSubscribeUICF = 3,
            kRemoveUICF = 4,
            kCallPlugin = 5,
            kTerminatePlugin = 6
        };
        struct SSubscribeParam {
            unsigned long code;
            std::intptr_t id;  // identity, or the family for codes 5 and 6
            ProcPtr proc;
            long priority;
        };
        explicit CCFQueue(CMemPool* pool = nullptr);
        CCFQueue(const CCFQueue& o);
        CCFQueue& operator=(const CCFQueue& o);
        ~CCFQueue() override;

        SSubscribeParam* Row(unsigned long row) const { return reinterpret_cast<SSubscribeParam*>(GetEntry(row)); }
        unsigned char Add(unsigned long code, std::intptr_t id, ProcPtr proc, long priority);
    };

    // The family's check-box preferences: item 'gPrf' id 1 of the settings file.
    struct SGlobalPrefs {
        long value[37];
    };
    static const unsigned long kGlobalPrefsType = 0x67507266UL;  // 'gPrf'
    static const long kGlobalPrefsId = 1;

    CPluginAppl(const CAppContext& context, CHostEvent* event, unsigned long objectsPoolSize,
                unsigned long dataPoolSize);
    CPluginAppl(const CPluginAppl& other);
    CPluginAppl& operator=(const CPluginAppl& other);
    ~CPluginAppl() override;

protected:
    long Dispatch() override;

public:
    void Run() override;
    void Stop() override;
    unsigned char IsValid() const override;
    unsigned char IsHCFSubscriber(std::intptr_t identity) override;
    unsigned char SubscribeToHCF(std::intptr_t identity, ProcPtr proc) override;
    unsigned char RemoveFromHCF(std::intptr_t identity) override;
    unsigned char Heartbeat(unsigned char dispatch) override;
    unsigned char IsRCFSubscriber(std::intptr_t identity) override;
    unsigned char SubscribeToRCF(std::intptr_t identity, ProcPtr proc, long priority) override;
    unsigned char RemoveFromRCF(std::intptr_t identity) override;
    unsigned char GetRCFSubscriberPriority(std::intptr_t identity, long& priority) override;
    unsigned char SetRCFSubscriberPriority(std::intptr_t identity, long priority) override;

protected:
    long DispatchMouseDown(CReceiverData& data) override;

public:
    virtual void DispatchHostEvent();
    // Ends the message loop; returnToHost 0 lets Run deliver the host event again in this call.
    virtual void Stop(unsigned char returnToHost);
    // Finds, loads and creates the plug-in of a family. A module not found, or one that would not
    // load, is told in a box (which file was looked for, and where) and answers kModuleMissingTold.
    virtual short CallPlugin(unsigned long family);
    // Seam for the box of a module not found: MessageBoxA's arguments. Null puts the system's box
    // back.
    typedef int (*MessageBoxProcPtr)(HWND owner, const char* text, const char* caption, UINT type);
    static void SetMessageBoxProc(MessageBoxProcPtr proc);
    virtual CPlugin* GetPlugin(unsigned long family);
    virtual unsigned char TerminatePlugin(unsigned long family);
    virtual void TerminateAllPlugins();
    virtual void CallHostEventProc(char* data);
    virtual unsigned char CallAdvanceStateProc();
    virtual void CallProgressProc(long done, long total);
    virtual void FlushHostEvents(unsigned long ticks);
    virtual void RestoreBlackState();
    virtual long SendUserInteraction(EUserInterfaceMsg message, const CReceiverData& data);
    virtual unsigned char IsUICFSubscriber(std::intptr_t identity);
    virtual unsigned char SubscribeToUICF(std::intptr_t identity, ProcPtr proc, long priority);
    virtual unsigned char RemoveFromUICF(std::intptr_t identity);
    virtual unsigned char GetResFileName(unsigned char* name, long id, long unused);
    virtual unsigned char* GetPresetFileName(long id);
    virtual unsigned char* GetPrefsFileName();
    virtual unsigned char* GetNUX3FileCreator();
    virtual unsigned char* GetPresetFileType(long id);
    virtual unsigned char ReadGlobalPrefs();
    virtual unsigned char WriteGlobalPrefs();
    virtual unsigned char SpaceBarIsDown();

    // --- preference pages, about box and help (CPluginApplDialogs.cpp) ------------------------------
    // Seam for the help viewer: WinHelp's arguments. Null puts the system's WinHelp back.
    typedef BOOL (*WinHelpProcPtr)(HWND owner, const char* helpFile, UINT command, ULONG_PTR data);
    static void SetWinHelpProc(WinHelpProcPtr proc);

    // The preference page 10000; true when it could be shown.
    virtual unsigned char DoPrefsDialog();
    // Runs preference page `id` of the application's module, owned by the foreground window; OK
    // stores the record in the settings file. True when the page could be shown.
    virtual unsigned char WinPrefsDialog(long id);
    // The about box `id` of the application's module, owned by the foreground window.
    virtual unsigned char DoAboutBogDialog(long id);
    virtual unsigned char WinAboutBogDialog(long id);
    // WinHelp on the family's help file (WHLP 1) for the application window: topic 0 quits help,
    // another opens the key of WHLP `topic`, or the contents when there is no such key. False when
    // there is no help file.
    virtual unsigned char DoHelpDialog(long topic);
    virtual unsigned char WinHelpDialog(long topic);

    // The one procedure of every preference page.
    static INT_PTR CALLBACK WinPrefsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    // The page number a preference dialog carries in its hidden control 9999: 1 to 5, else 0.
    static long WhatPrefsDialogAmI(HWND dialog);
    // Checks the page's boxes from the record, or stores them into it (nothing on page 0).
    static void SetDefaultState(HWND dialog);
    static void SaveNewState(HWND dialog);
    // The about box's dialog procedure (dialog 10001).
    static INT_PTR CALLBACK WinAboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    // Places the about box at (0, 0) with the size of its two bitmaps side by side.
    static void ShapeDlg(HWND dialog);
    // Draws bitmap 32010 (32020 when alternate) at the left and bitmap 32000 to its right.
    static void PaintDlg(HWND dialog, unsigned char alternate);
    // Centres a window on the screen, keeping its size.
    static void CenterDlg(HWND dialog);
    // Sets the longs that have a default to it; the others keep their values.
    static void SetDefaultPrefs(SGlobalPrefs& prefs);
    // Whether the application window is shown behind the dialogs of a plug-in started by this
    // event: never without an interface, never for 'NX21'; for 'NX01', 'NX05', 'NX04' and 'NX02'
    // the low byte of their own preference, for other families preference 3; the space bar held
    // down turns the answer round.
    static unsigned char ShowsBackdrop(const CHostEvent& event, const SGlobalPrefs& prefs, unsigned char spaceDown);

    // --- the current host event -----------------------------------------------------------------
    CHostEvent* HostEvent() const { return hostEvent; }
    unsigned long HostEventTarget() const { return target; }
    unsigned char IsTarget(unsigned long family) const { return target == family ? 1 : 0; }
    void SetTarget(unsigned long family) { target = family; }
    void SetHostResult(short result) {
        if (hostEvent) hostEvent->result = result;
    }
    short GetHostResult() const { return hostEvent ? hostEvent->result : 0; }
    void EnableOSProcessing(unsigned char flag) {
        if (hostEvent) hostEvent->runFlag = flag;
    }
    void EnableHost(unsigned char flag) { returnToHost = flag; }
    unsigned char UseUI() const { return hostEvent ? hostEvent->interfaceFlag : 0; }
    void SuspendCurrentEvent(unsigned char flag) {
        suspended = flag;
        returnToHost = flag;
        if (flag) CAppl::Stop();
    }
    unsigned char IsSuspended() const { return suspended; }
    void DenyMenuMouseDowns(unsigned char flag) { denyMenuMouseDowns = flag; }
    unsigned char MenuMouseDownsDenied() const { return denyMenuMouseDowns; }
    SGlobalPrefs* GetGlobalPrefs() const { return globalPrefs; }
    unsigned char ReturnToHost() const { return returnToHost; }

    C2iVector TotalImageSize() const { return hostEvent->totalImageSize; }
    CiRect ProcessArea() const { return hostEvent->processArea; }
    CiRect InputArea() const { return hostEvent->inputArea; }
    CiRect OutputArea() const { return hostEvent->outputArea; }
    CiRect MaskArea() const { return hostEvent->maskArea; }
    unsigned char MaskExists() const { return hostEvent->maskExists; }
    unsigned long InRowBytes() const { return hostEvent->inRowBytes; }
    unsigned long OutRowBytes() const { return hostEvent->outRowBytes; }
    unsigned long MaskRowBytes() const { return hostEvent->maskRowBytes; }
    unsigned long TotalPlanes() const { return hostEvent->totalPlanes; }
    C2iVector InPlanes() const { return hostEvent->inPlanes; }
    C2iVector OutPlanes() const { return hostEvent->outPlanes; }
    unsigned char* InData() const { return hostEvent->inData; }
    unsigned char* OutData() const { return hostEvent->outData; }
    unsigned char* MaskData() const { return hostEvent->maskData; }
    CConversionNavigator* InputImage() const { return hostEvent->inputImage; }
    CConversionNavigator* OutputImage() const { return hostEvent->outputImage; }
    CConversionNavigator* MaskImage() const { return hostEvent->maskImage; }
    RGBColor ForeColor() const { return hostEvent->foreColor; }
    RGBColor BackColor() const { return hostEvent->backColor; }
    void SetInputRect(const CiRect* r) { hostEvent->inputArea = r ? *r : CiRect(0); }
    void SetOutputRect(const CiRect* r) { hostEvent->outputArea = r ? *r : CiRect(0); }
    void SetMaskRect(const CiRect* r) { hostEvent->maskArea = r ? *r : CiRect(0); }
    void VerifyImageRect(CiRect*) {}
    // Moves the input area by the vector, keeping its size and keeping it inside the process area.
    void OffsetInputRect(const C2iVector& by);

    static SGlobalPrefs gGlobalprefs;
    static char gPrefsfilename[36];
    static char gPresetfilename[40];
    static char gPresetFileType[8];
    static char gNUXFileCreator[5];

protected:
    // Finds the module of a family: 0 with the loaded module and its PluginEntry, 2 when there is none.
    static short GetWindowsPlugin(unsigned long family, void*& module, ProcPtr& entry);
    long CallPluginEntry(SPluginRegItem* item, const CCFEntryParms* parms, CCFEntryData* data) {
        return item->entry(reinterpret_cast<std::intptr_t>(item), parms, data);
    }
    CCFEntry* UICFIdToEntry(std::intptr_t identity);
    void ProcessCFQueue();
    // Sends a plug-in message straight to one registered plug-in.
    long SendToPlugin(SPluginRegItem* item, unsigned long message);
    unsigned char RCFExecuting() const;
    unsigned char UICFExecuting() const;

    static long RCFProc(std::intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);
    static long HBProc(std::intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);
    static long UICFProc(std::intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);

    unsigned char constructed;
    unsigned char pointerWatch;
    CHostEvent* hostEvent;
    unsigned long target;
    CPluginRegistry registry;
    unsigned char returnToHost;
    CCmFunction* uicf;
    unsigned char uicfUnsorted;
    unsigned char suspended;
    CPlatformData savedMessage;
    CCFQueue queue;
    CAppContext appContext;
    C2iVector lastPointer;
    unsigned long lastPointerCheck;
    unsigned char denyMenuMouseDowns;
    SGlobalPrefs* globalPrefs;
    char* prefsFileName;
    char* fileCreator;
    unsigned char noDisplay;  // the run wants a dialog and the application window could not be made

private:
    friend void PluginApplEntry(CHostEvent* event);
    void StopInterfaceClasses();
    void Unregister();
};
VX_LAYOUT32(CPluginAppl::SPluginRegItem, 16);
VX_LAYOUT32(CPluginAppl::CCFQueue::SSubscribeParam, 16);
VX_LAYOUT32(CPluginAppl::SGlobalPrefs, 148);

// The one plug-in application of the process, or null.
extern VX_API CPluginAppl* gPluginAppl;

// The framework's application entry, which every plug-in manager calls with its event.
void PluginApplEntry(CHostEvent* event);

// The framework library's own module (its dialogs, resources and window class instance).
void* VexilFrameworkModule_();
void VexilSetFrameworkModule_(void* module);
