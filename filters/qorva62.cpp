// QORVA62.8bf: the module's application object, its DllMain and the four filters' entry points.
#include <windows.h>

#include "filters/cwinapp.h"
#include "filters/driver.h"

namespace {

// The module-wide application object, constructed during static initialization.
CQorvaApp theApp;

// The result pointer may be null. When it is given, it receives the same value that is returned.
int16_t Enter(int16_t selector, void* record, intptr_t* data, int16_t* result, int32_t type) {
    int16_t r = FilterDriver(selector, record, data, type);
    if (result) *result = r;
    return r;
}

}  // namespace

extern "C" {

// Forwards the instance and reason, ignoring the third argument.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) { return AfxDllMain(instance, reason); }

// The four entry points differ only in the filter type: Glass, Vardane, Pigmora, Ornavel, in that
// order.
int16_t ENTRYPOINT1(int16_t selector, void* record, intptr_t* data, int16_t* result) {
    return Enter(selector, record, data, result, kFilterGlass);
}
int16_t ENTRYPOINT2(int16_t selector, void* record, intptr_t* data, int16_t* result) {
    return Enter(selector, record, data, result, kFilterVardane);
}
int16_t ENTRYPOINT3(int16_t selector, void* record, intptr_t* data, int16_t* result) {
    return Enter(selector, record, data, result, kFilterPigmora);
}
int16_t ENTRYPOINT4(int16_t selector, void* record, intptr_t* data, int16_t* result) {
    return Enter(selector, record, data, result, kFilterOrnavel);
}

}  // extern "C"
