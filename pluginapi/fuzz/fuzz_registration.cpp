// Fuzz target for the readers of the registration resources (built natively with libFuzzer, see
// CMakeLists.txt). The first byte says which resource the rest is, as fhost finds them in a module:
// 0 a PiPL (then read as fhost reads a filter's: kind, name, category, entry points, modes), 1 a
// PiMI, 2 an _8BFM menu name. Checks, beyond the sanitizers: a PiPL read has no more properties than
// its bytes can hold (16 bytes each at the least) and none with more data than the bytes; a refusal
// says why.
#include "registration.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace pluginapi;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t kind = data[0] % 3;
    ++data, --size;
    std::string why;
    if (kind == 0) {
        PiplInfo pipl;
        const bool ok = ParsePipl(data, size, pipl, &why);
        Check(ok || !why.empty());
        if (!ok) return 0;
        Check(pipl.properties.size() <= size / 16);
        for (const PiplProperty& p : pipl.properties) Check(p.data.size() <= size);
        const std::string text =
            pipl.Kind() + pipl.Name() + pipl.Category() + pipl.EntryPoint(true) + pipl.EntryPoint(false);
        Check(text.size() <= 4 + 4 * size);
        (void)pipl.ModeFlags();
    } else if (kind == 1) {
        PimiInfo pimi;
        const bool ok = ParsePimi(data, size, pimi, &why);
        Check(ok || !why.empty());
        Check(pimi.category.size() <= size);
    } else {
        std::string name;
        const bool ok = ParseMenuName(data, size, name, &why);
        Check(ok || !why.empty());
        Check(name.size() <= size);
    }
    return 0;
}
