// Where the module's driver is not built (the native sanitizer build), the current record is
// kept here.
#include "filters/current.h"
#include "ornavel_support.h"

namespace {
FilterRecord* g_current = nullptr;
}

FilterRecord* FilterCurrentRecord() { return g_current; }

void MakeRecordCurrent(FilterRecord* record) { g_current = record; }
