// The private channel to the maker's paint program: its host state (document and mask images,
// display object, colour context, help file, host command menu) fetched through hostProc, and
// host commands handed back to it.
#ifndef FILTERS_HOSTCHAN_H
#define FILTERS_HOSTCHAN_H

#include "pluginapi/filter_api.h"
#include "pluginapi/host_info.h"

// True when the record comes from the maker's paint program and offers its hostProc.
bool HostIsMaker(const FilterRecord* record);

// Zeroes the record and sets its head (signature, version, filter record); returns the record.
FilterRecord* HostInfoInit(HostInfoRecord* info, FilterRecord* record);
// HostInfoInit, then hostProc selector 1. Callers test HostIsMaker first.
void HostGetInfo(HostInfoRecord* info, FilterRecord* record);
// With the maker's host: sets the head of the caller's record and calls hostProc; else nothing.
void HostCall(FilterRecord* record, int16 selector, HostInfoRecord* info);
// The host's state with the module's own display object and colour context in place of the host's,
// which are first brought in line with the host's. Copied to `out`, which is returned.
HostInfoRecord* HostSyncDisplay(HostInfoRecord* out, FilterRecord* record);

#endif
