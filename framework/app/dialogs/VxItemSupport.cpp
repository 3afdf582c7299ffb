/*
 * Copies an item's own text into a bounded status-line buffer for its dialog, and prints a status
 * format with one real number: the format is walked here, and only its first floating conversion
 * is handed to snprintf, while everything else is copied literally.
 */
#include "VxItemSupport.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace vx {

void ShowStatusText(CDialog* dialog, const char* text) {
    if (!dialog) return;
    char buffer[kStatusLineBytes];
    std::size_t n = text ? std::strlen(text) : 0;
    // A text of 256 or more characters is cut to 255, so the NUL still fits.
    if (n >= sizeof buffer) n = sizeof buffer - 1;
    if (n) std::memcpy(buffer, text, n);
    buffer[n] = 0;
    dialog->UpdateStatusItem(buffer);
}

std::size_t FormatStatusReal(char* out, std::size_t outSize, const char* format, double value) {
    if (!out || outSize == 0) return 0;
    std::string result;
    bool used = false;
    const char* p = format ? format : "";
    while (*p) {
        if (*p != '%') {
            result += *p++;
            continue;
        }
        if (p[1] == '%') {
            result += '%';
            p += 2;
            continue;
        }
        // A conversion: flags, width up to two digits, precision up to two digits, then the letter.
        const char* q = p + 1;
        while (*q && std::strchr("-+ #0", *q)) ++q;
        for (int i = 0; i < 2 && *q >= '0' && *q <= '9'; ++i) ++q;
        if (*q == '.') {
            ++q;
            for (int i = 0; i < 2 && *q >= '0' && *q <= '9'; ++i) ++q;
        }
        // Only the first floating conversion takes the value; a second one, or "%d", is copied
        // character by character, so snprintf never meets a conversion without its argument. The
        // length test keeps the spec, its letter and NUL within 16 bytes.
        if (!used && *q && std::strchr("fFgGeE", *q) && q - p < 12) {
            char spec[16];
            std::memcpy(spec, p, static_cast<std::size_t>(q - p + 1));
            spec[q - p + 1] = 0;
            char number[96];
            std::snprintf(number, sizeof number, spec, value);
            result += number;
            used = true;
            p = q + 1;
        } else {
            result += *p++;
        }
    }
    std::size_t n = result.size();
    // The result is built unbounded and cut only here: "%.2f" with 3.14159 gives "3.14", and with
    // outSize 3 the output is "3.".
    if (n >= outSize) n = outSize - 1;
    std::memcpy(out, result.data(), n);
    out[n] = 0;
    return n;
}

}  // namespace vx
