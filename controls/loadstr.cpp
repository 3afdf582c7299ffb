/*
 * Loads string-table texts either into a caller's buffer or into a module-wide ring. The ring's
 * write position advances past each loaded text, so recent results stay readable until the
 * position comes round again.
 */
#include "controls/loadstr.h"

namespace {

// The kTextLoadMax bytes beyond the wrap point let a load starting anywhere up to kTextRingSize
// still fit.
char g_ring[kTextRingSize + kTextLoadMax];
int32_t g_writePos = 0;
HINSTANCE g_instance = nullptr;

HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ThisModule), &module);
    return module;
}

}  // namespace

void LoadTextSetInstance(HINSTANCE instance) {
    g_instance = instance;
}

HINSTANCE LoadTextInstance() {
    if (!g_instance) g_instance = ThisModule();
    return g_instance;
}

int LoadTextInto(uint32_t id, char* buffer, int capacity) {
    if (!buffer || capacity <= 0) return 0;
    buffer[0] = '\0';
    int len = LoadStringA(LoadTextInstance(), id, buffer, capacity);
    // A failed or overlong load counts as empty.
    if (len < 0 || len >= capacity) len = 0;
    buffer[len] = '\0';
    return len;
}

const char* LoadText(uint32_t id) {
    int32_t p = g_writePos;
    int len = LoadTextInto(id, g_ring + p, kTextLoadMax);
    int32_t next = p + len + 1;
    // A 10-character load at 2300 ends at 2310; next is 2311, which exceeds 2304, so the following
    // load starts at 0.
    g_writePos = next > kTextRingSize ? 0 : next;
    return g_ring + p;
}
