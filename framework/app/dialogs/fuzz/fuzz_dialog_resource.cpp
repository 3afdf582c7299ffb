// Fuzz target for the dialog resource readers and the status-text formatter (built natively with
// libFuzzer, see CMakeLists.txt). The input is read as DLGS, PrIL and sTx# bytes in turn; when a
// count is accepted, every row reads within the bytes, accepted rectangles have bounded sizes, and
// the status texts come out terminated inside their fields. The same bytes then serve as a status format with a number and a text: the
// output stays inside its buffer and holds no more than it reports.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/dialogs/VxDialogResource.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    const unsigned char* p = bytes.empty() ? nullptr : bytes.data();

    const long rects = vx::DialogRectCount(p, size);
    if (rects >= 0) {
        Check(size == vx::kDlgsHeaderBytes + static_cast<std::size_t>(rects) * vx::kDlgsRectBytes);
        vx::DialogFrame(p);
        for (long i = 0; i < rects; ++i) vx::DialogItemRect(p, static_cast<std::size_t>(i));
        // Accepted rectangles have sizes that no pixel count built from them can overflow.
        if (vx::DialogRectsAreSound(p, rects)) {
            const vx::DialogRect f = vx::DialogFrame(p);
            const std::int64_t fw = static_cast<std::int64_t>(f.right) - f.left;
            const std::int64_t fh = static_cast<std::int64_t>(f.bottom) - f.top;
            Check(fw >= 1 && fw <= vx::kDialogCoordinateLimit && fh >= 1 && fh <= vx::kDialogCoordinateLimit);
            for (long i = 0; i < rects; ++i) {
                const vx::DialogRect r = vx::DialogItemRect(p, static_cast<std::size_t>(i));
                const std::int64_t w = static_cast<std::int64_t>(r.right) - r.left;
                const std::int64_t h = static_cast<std::int64_t>(r.bottom) - r.top;
                Check(w >= 1 && h >= 1 && w <= 2 * vx::kDialogCoordinateLimit && h <= 2 * vx::kDialogCoordinateLimit);
            }
        }
    }
    const long records = vx::ItemRecordCount(p, size);
    if (records >= 0) {
        Check(size == vx::kPrilHeaderBytes + static_cast<std::size_t>(records) * vx::kPrilRecordBytes);
        for (long i = 0; i < records; ++i) vx::DialogItemRecord(p, static_cast<std::size_t>(i));
    }
    const long rows = vx::StatusRowCount(p, size);
    if (rows >= 0) {
        Check(size == vx::kStatusHeaderBytes + static_cast<std::size_t>(rows) * vx::kStatusRowBytes);
        for (long i = 0; i < rows; ++i) {
            const vx::StatusRow r = vx::DialogStatusRow(p, static_cast<std::size_t>(i));
            Check(std::memchr(r.text, 0, sizeof r.text) != nullptr);
            Check(std::memchr(r.extra1, 0, sizeof r.extra1) != nullptr);
            Check(std::memchr(r.extra2, 0, sizeof r.extra2) != nullptr);
        }
    }

    std::vector<char> format(bytes.begin(), bytes.end());
    format.push_back('\0');
    const vx::StatusArg args[] = {vx::NumberArg(-2147483647L - 1), vx::TextArg("text")};
    std::vector<char> out(33, '#');
    const std::size_t n = vx::FormatStatus(out.data(), 32, format.data(), args, 2);
    Check(n < 32);
    Check(out[n] == '\0');
    Check(std::strlen(out.data()) == n);
    Check(out[32] == '#');
    return 0;
}
