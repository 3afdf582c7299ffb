// Fuzz target for the CMNU menu reader (built natively with libFuzzer, see CMakeLists.txt).
// Checks, beyond the sanitizers: an accepted header announces no more records than the bytes
// hold, and every record then reads within them with its name NUL-terminated inside 64 bytes;
// the title is terminated likewise; a refusal leaves the header record untouched; the same bytes
// one short of the last record are refused.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/dialogs/VxMenuResource.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so that any read past them is reported.
    std::vector<std::uint8_t> bytes(data, data + size);
    vx::MenuHeader h;
    std::memset(&h, 0x5A, sizeof h);
    const bool accepted = vx::ReadMenuHeader(bytes.data(), bytes.size(), h);
    if (!accepted) {
        const unsigned char* raw = reinterpret_cast<const unsigned char*>(&h);
        for (std::size_t i = 0; i < sizeof h; ++i) Check(raw[i] == 0x5A);
        return 0;
    }
    Check(h.count <= vx::MenuRecordsThatFit(bytes.size()));
    Check(std::memchr(h.title, 0, sizeof h.title) != nullptr);
    for (std::uint32_t i = 0; i < h.count; ++i) {
        vx::MenuRecord r;
        vx::ReadMenuRecord(bytes.data(), i, r);
        Check(std::memchr(r.name, 0, sizeof r.name) != nullptr);
    }
    if (h.count > 0) {
        const std::size_t need = vx::kMenuHeaderBytes + static_cast<std::size_t>(h.count) * vx::kMenuRecordBytes;
        vx::MenuHeader shorter;
        Check(!vx::ReadMenuHeader(bytes.data(), need - 1, shorter));
    }
    return 0;
}
