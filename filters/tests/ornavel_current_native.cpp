// Where the module's driver is not built (the native sanitizer build): the current record is kept
// here, and global memory blocks, parameter handles and compaction are plain heap memory.
#include <stdlib.h>

#include "filters/current.h"
#include "filters/ornavel.h"
#include "filters/paramblk.h"
#include "ornavel_support.h"

namespace {
FilterRecord* g_current = nullptr;
}

FilterRecord* FilterCurrentRecord() { return g_current; }

void MakeRecordCurrent(FilterRecord* record) { g_current = record; }

int16_t ParamLastError = 0;

void* GlobalBlockAlloc(int32_t bytes) { return bytes < 0 ? nullptr : calloc(1, size_t(bytes > 0 ? bytes : 1)); }

void GlobalBlockFree(void* block) { free(block); }

ParamHandle* ParamHandleAlloc(int32_t bytes) {
    ParamLastError = 0;
    if (bytes < 0) return nullptr;
    auto* handle = static_cast<ParamHandle*>(GlobalBlockAlloc(sizeof(ParamHandle)));
    void* block = handle ? GlobalBlockAlloc(bytes) : nullptr;
    if (!handle || !block) {
        GlobalBlockFree(handle);
        ParamLastError = -108;
        return nullptr;
    }
    handle->tag = kParamHandleTag;
    handle->block = static_cast<FilterParams*>(block);
    return handle;
}

void ParamHandleFree(ParamHandle* handle) {
    ParamLastError = 0;
    if (!handle) {
        ParamLastError = -109;
        return;
    }
    GlobalBlockFree(handle->block);
    GlobalBlockFree(handle);
}

uint64_t OrnavelSystemCompact(uint64_t) { return 0; }
