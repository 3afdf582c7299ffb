// The private channel between QORVA62 and its maker's paint program: the record both sides pass
// through hostProc, and the host signature that tells the module it runs in that program.
// 396 bytes on 32-bit Windows; on 64-bit Windows every pointer and handle is pointer-sized and the
// record is laid out naturally.
#ifndef PLUGINAPI_HOST_INFO_H
#define PLUGINAPI_HOST_INFO_H

#include <stddef.h>
#include <stdint.h>

#include "filter_api.h"

struct GfxImage;
struct GfxDisplay;
struct ColourContext;

// hostSig of the maker's paint program ('QVST').
constexpr uint32 kMakerHostSig = FourCC("QVST");

// hostProc selectors of the channel.
enum HostInfoSelector : int16 {
    hostInfoFetch = 1,       // the host fills its state into the record
    hostInfoRunCommand = 3,  // the host runs the command whose id is in commandId
};

constexpr int32 kHostInfoVersion = 4;
constexpr int kHostHelpPathSize = 260;

struct HostInfoRecord {
    uint32 hostSig;              // copy of FilterRecord.hostSig (module)
    int32 version;               // 4 (module)
    FilterRecord* filterRecord;  // the record of the call (module)
    GfxImage* hostImage;         // the document's image (host)
    GfxDisplay* display;         // the host's display object (host)
    uint8 reserved1[84];
    ColourContext* colourContext;  // the host's colour context (host)
    int32 commandId;             // host command chosen in a dialog (module, selector 3)
    void* commandMenu;           // HMENU of a popup menu of host commands (host)
    int16 commandSpan;           // command ids are firstCommandId .. firstCommandId + span
    uint16 firstCommandId;
    GfxImage* maskImage;         // 8-bit image of the selection mask (host)
    uint8 reserved2[12];
    char helpPath[kHostHelpPathSize];  // the host's help file, zero-terminated (host)
};

#if !defined(_WIN64) && !defined(__x86_64__)
static_assert(sizeof(HostInfoRecord) == 396, "HostInfoRecord size");
static_assert(offsetof(HostInfoRecord, version) == 4, "HostInfoRecord.version");
static_assert(offsetof(HostInfoRecord, filterRecord) == 8, "HostInfoRecord.filterRecord");
static_assert(offsetof(HostInfoRecord, hostImage) == 12, "HostInfoRecord.hostImage");
static_assert(offsetof(HostInfoRecord, display) == 16, "HostInfoRecord.display");
static_assert(offsetof(HostInfoRecord, colourContext) == 104, "HostInfoRecord.colourContext");
static_assert(offsetof(HostInfoRecord, commandId) == 108, "HostInfoRecord.commandId");
static_assert(offsetof(HostInfoRecord, commandMenu) == 112, "HostInfoRecord.commandMenu");
static_assert(offsetof(HostInfoRecord, commandSpan) == 116, "HostInfoRecord.commandSpan");
static_assert(offsetof(HostInfoRecord, firstCommandId) == 118, "HostInfoRecord.firstCommandId");
static_assert(offsetof(HostInfoRecord, maskImage) == 120, "HostInfoRecord.maskImage");
static_assert(offsetof(HostInfoRecord, helpPath) == 136, "HostInfoRecord.helpPath");
#endif

#endif
