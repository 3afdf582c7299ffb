// CPluginManager: the bridge between one plug-in module's dispatcher and the framework. It keeps
// the framework's copy of the current host call (a CHostEvent), copies the host's filter record
// into it before every framework call, calls the framework's application entry with it and
// writes the areas the plug-in asked for back into the record. Its static members answer what the
// dispatcher asks before any framework object exists (pool sizes, the about box).
#pragma once

#include "app/CHostEvent.h"
#include "foundation/CMemPool.h"
#include "foundation/CPrefsFile.h"

struct FilterRecord;
struct FilterRecord16;

class VX_API CPluginManager {
public:
    struct PoolSizes {
        unsigned long size[4];  // objects pool, data pool, then two that are filled alike and not read
    };
    typedef void (*ApplEntryProc)(CHostEvent* event);

    static const char kPoolSizesResType[];        // "POOL"
    static const unsigned long kResFileNameSize = 36;  // room for a FILN text and its NUL

    // Names the framework resource file from FILN 2 of the registered modules. The error word
    // becomes 0, -108 when no module names the file, or -43 when it cannot be opened.
    explicit CPluginManager(short* error);
    CPluginManager(const CPluginManager& other);
    CPluginManager& operator=(const CPluginManager& other);
    virtual ~CPluginManager();

    // Copy the host's record into the event (the 32-bit form also keeps the record).
    void UpdateHostEvent32(FilterRecord* record);
    void UpdateHostEvent16(FilterRecord16* record);
    // Write the requested input, output and mask areas, the planes and the plane ranges back.
    void GetRequestedAreas32(FilterRecord* record) const;
    void GetRequestedAreas16(FilterRecord16* record) const;
    void CallCApplEntry();

    unsigned char IsValid() const { return valid; }
    short GetEventResult() const { return event.result; }
    CHostEvent::EHostEventType GetEventType() const { return event.type; }
    void SetEventType(CHostEvent::EHostEventType type) { event.type = type; }
    void SetParent(unsigned long family) { event.family = family; }
    void SetParentIndex(unsigned long effect) { event.effect = effect; }
    void SetUIFlag(unsigned char flag) { event.interfaceFlag = flag; }
    void SetImageMode(CConversionNavigator::EImagetype mode) { event.imageMode = mode; }
    CConversionNavigator::EImagetype GetImageMode() const { return event.imageMode; }
    const CHostEvent& HostEvent() const { return event; }
    CHostEvent& HostEvent() { return event; }

    // All four sizes 3,276,800 bytes when a registered module holds a POOL resource of that
    // number (its contents are not read), else all 0 and false.
    static unsigned char GetPoolSizes(PoolSizes& sizes, long id);
    // The text of FILN `id` into name, which holds kResFileNameSize bytes; false when there is no
    // such text or it does not fit.
    static unsigned char GetResFileName(long id, unsigned char* name);
    // The family's about box (dialog 10001 of the first registered module that has it), until the
    // user closes it: 0; CPluginAppl::kNoDisplayResult when the box cannot be made (no display),
    // -43 when no registered module holds it.
    static short DoAboutBox();
    static void ReportMemBar(CMemPool* pool);

protected:
    CPlatformResFile resFile;
    ApplEntryProc entry;
    CHostEvent event;
    unsigned char valid;
};
