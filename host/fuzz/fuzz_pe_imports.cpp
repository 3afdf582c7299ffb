// Fuzz target for the reader of a module file's import table (built natively with libFuzzer, see
// CMakeLists.txt): the bytes are a module file a user hands fhost. Checks, beyond the sanitizers:
// the names it reads are those of libraries (not empty, no NUL, at most 260 bytes, at most 4096 of
// them), and a refusal leaves no name behind.
#include "pe_imports.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace fhost;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> names = {"left over"};
    const bool ok = ImportedLibraries(data, size, names);
    if (!ok && !names.empty()) std::abort();
    if (names.size() > 4096) std::abort();
    for (const std::string& name : names)
        if (name.empty() || name.size() > 260 || name.find('\0') != std::string::npos) std::abort();
    return 0;
}
