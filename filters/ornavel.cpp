#include "filters/ornavel.h"

#include "filters/current.h"

OrnavelState g_ornavel;

int OrnavelProgress(int32_t done, int32_t total) {
    FilterRecord* record = FilterCurrentRecord();
    if (!record || !record->progressProc) return 1;
    record->progressProc(done, total);
    return 0;
}

int OrnavelAbort() {
    FilterRecord* record = FilterCurrentRecord();
    if (!record || !record->abortProc) return 0;
    return record->abortProc() ? 1 : 0;
}
