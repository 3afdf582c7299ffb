// Fuzz target for the 'Txtr' record reader (built natively with libFuzzer, see CMakeLists.txt).
// Checks, beyond the sanitizers: a refused record leaves the head and the gradient exactly as
// they were; a record shorter than its head is always refused; the colour table always reads as
// 100; a head that reads writes back to the same bytes at every field the reader takes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/texture/VxTextureRecord.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy, so that a read past the record is caught.
    std::vector<std::uint8_t> record(data, data + size);
    vxtex::RecordHead head;
    std::memset(&head, 0xA5, sizeof head);
    vxgrad::Entry gradient[vxgrad::kEntries];
    std::memset(gradient, 0x3C, sizeof gradient);
    const vxtex::RecordHead headBefore = head;
    bool hasGradient = false;
    const bool ok = vxtex::ReadRecord(record.empty() ? nullptr : record.data(), size, head, gradient, hasGradient);
    if (!ok) {
        Check(std::memcmp(&head, &headBefore, sizeof head) == 0);
        for (const vxgrad::Entry& e : gradient) Check(e.a == 0x3C3C && e.r == 0x3C3C && e.g == 0x3C3C && e.b == 0x3C3C);
        return 0;
    }
    Check(size >= vxtex::kRecordHeadBytes);
    Check(hasGradient == (size > vxtex::kRecordHeadBytes));
    Check(head.colourTable == vxtex::kRecordColourTable);
    std::uint8_t out[vxtex::kRecordHeadBytes];
    Check(!vxtex::WriteRecordHead(head, out, vxtex::kRecordHeadBytes - 1));
    Check(vxtex::WriteRecordHead(head, out, sizeof out));
    const std::size_t read[][2] = {{vxtex::kRecMix, 8}, {vxtex::kRecGlueTrans, 72}, {vxtex::kRecGlueId, 12},
                                   {vxtex::kRecScaling, 4}};
    for (const auto& r : read) Check(std::memcmp(out + r[0], record.data() + r[0], r[1]) == 0);
    return 0;
}
