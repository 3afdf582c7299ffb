// The module's own current record: the driver's.
#include "filters/driver.h"
#include "ornavel_support.h"

void MakeRecordCurrent(FilterRecord* record) { g_filterModule.currentRecord = record; }

// The engine draws the module's outline: nothing here makes it fail.
bool FailFeatherOutline(bool) { return false; }
