/*
 * Recognises an image file's kind from its leading bytes, parses the headers of raw Netpbm files
 * (P5, P6, P7) into size, mode, alpha, MAXVAL and pixel offset, and builds the headers the host
 * writes. ParseNetpbmHeader moves one cursor through the buffer, reading whitespace-separated
 * tokens and skipping '#' comments. It then maps PAM's DEPTH and TUPLTYPE to a mode and checks the
 * size last. NetpbmHeaderText writes headers with MAXVAL 255 that this same parser accepts.
 */
#include "image_formats.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace fhost {

// Each test first checks that n covers the bytes it compares, so a short buffer yields Other
// instead of a read past its end.
FileKind DetectFileKind(const uint8_t* d, size_t n) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 8 && std::memcmp(d, kPng, 8) == 0) return FileKind::Png;
    // All of P1 to P7 count as Netpbm here, plain and bitmap kinds included; ParseNetpbmHeader
    // takes only 5, 6 and 7 and answers NotThisKind for the rest.
    if (n >= 2 && d[0] == 'P' && d[1] >= '1' && d[1] <= '7') return FileKind::Netpbm;
    if (n >= 2 && d[0] == 'B' && d[1] == 'M') return FileKind::Bmp;
    if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0)) return FileKind::Gif;
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return FileKind::Jpeg;
    return FileKind::Other;
}

namespace {

// A word of a file's header as a message can show it: printable ASCII, other bytes as \xNN, and at
// most 32 bytes of it.
std::string Printable(const std::string& word) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < word.size() && i < 32; ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        // A backslash is escaped too, so every backslash in the result starts an \xNN: byte 0x1B,
        // for instance, gives kHex[1] and kHex[11], "\x1B".
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += char(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    // Only a word longer than 32 bytes gets the marker; one of exactly 32 is shown whole.
    if (word.size() > 32) out += "...";
    return out;
}

}  // namespace

HeaderResult ParseNetpbmHeader(const uint8_t* buf, size_t size, NetpbmHeader& header, std::string& error) {
    // At least three bytes are required because the kind byte is read next and a header needs
    // something after its magic.
    if (size < 3 || buf[0] != 'P') return HeaderResult::NotThisKind;
    const char kind = char(buf[1]);
    if (kind != '5' && kind != '6' && kind != '7') return HeaderResult::NotThisKind;
    size_t pos = 2;
    auto space = [&](size_t p) { return std::isspace(static_cast<unsigned char>(buf[p])) != 0; };
    auto skipSpace = [&] {
        while (pos < size) {
            // A comment runs to the newline, which the next pass then skips as whitespace.
            if (buf[pos] == '#') {
                while (pos < size && buf[pos] != '\n') ++pos;
            } else if (space(pos)) {
                ++pos;
            } else {
                break;
            }
        }
    };
    // A longer token is still consumed to its end, so pos stays in step; a numeral kept at 64
    // bytes then fails readInt's nine-digit limit.
    auto readToken = [&] {  // (its first 64 bytes: enough for any word a header holds)
        skipSpace();
        std::string t;
        for (; pos < size && !space(pos); ++pos)
            if (t.size() < 64) t += char(buf[pos]);
        return t;
    };
    auto readInt = [&](long& v) {
        const std::string t = readToken();
        // Nine digits at most keeps stol within a 32-bit long; a sign, an empty token or any other
        // character makes the field damaged.
        if (t.empty() || t.size() > 9 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        v = std::stol(t);
        return true;
    };
    auto damaged = [&](const char* why) {
        error = why;
        return HeaderResult::Damaged;
    };
    long w = 0, h = 0, depth = 0, maxval = 0;
    std::string tupl;
    if (kind == '5' || kind == '6') {
        if (!readInt(w) || !readInt(h) || !readInt(maxval)) return damaged("damaged PGM/PPM header");
        depth = kind == '5' ? 1 : 3;
        // In "P5\n4 2\n255\n" the token loop stops on the final newline, and this step puts pos
        // just past it, at the first sample.
        ++pos;  // one whitespace byte ends the header
    } else {
        for (;;) {
            const std::string key = readToken();
            // An empty token means the buffer ended before ENDHDR.
            if (key.empty()) return damaged("PAM header has no ENDHDR");
            if (key == "ENDHDR") {
                while (pos < size && buf[pos] != '\n') ++pos;
                ++pos;
                break;
            }
            if (key == "WIDTH") {
                if (!readInt(w)) return damaged("damaged PAM WIDTH");
            } else if (key == "HEIGHT") {
                if (!readInt(h)) return damaged("damaged PAM HEIGHT");
            } else if (key == "DEPTH") {
                if (!readInt(depth)) return damaged("damaged PAM DEPTH");
            } else if (key == "MAXVAL") {
                if (!readInt(maxval)) return damaged("damaged PAM MAXVAL");
            } else if (key == "TUPLTYPE") {
                // A field given twice keeps its later value, for TUPLTYPE as for the numbers.
                tupl = readToken();
            } else {
                error = "unknown PAM header field " + Printable(key);
                return HeaderResult::Damaged;
            }
        }
    }
    // A PAM without MAXVAL reaches here with 0 and is reported as MAXVAL 0.
    if (maxval < 1 || maxval > 65535) {
        error = "damaged image (MAXVAL " + std::to_string(maxval) + " is outside 1..65535)";
        return HeaderResult::Damaged;
    }
    // The tuple type says what the samples are; without one, DEPTH does. Another type at a depth
    // that fits (YCbCr, say) holds samples of another meaning, which the host does not read.
    header.alpha = false;
    // DEPTH 4 without a TUPLTYPE is taken as CMYK, and DEPTH 2 is accepted only with an explicit
    // _ALPHA type.
    if (depth == 1 && (tupl == "GRAYSCALE" || tupl == "BLACKANDWHITE" || tupl.empty())) header.mode = Mode::Grey;
    else if (depth == 3 && (tupl == "RGB" || tupl.empty())) header.mode = Mode::RGB;
    else if (depth == 4 && (tupl == "CMYK" || tupl.empty())) header.mode = Mode::CMYK;
    else if (depth == 2 && (tupl == "GRAYSCALE_ALPHA" || tupl == "BLACKANDWHITE_ALPHA"))
        header.mode = Mode::Grey, header.alpha = true;
    else if (depth == 4 && tupl == "RGB_ALPHA") header.mode = Mode::RGB, header.alpha = true;
    else if (depth == 5 && tupl == "CMYK_ALPHA") header.mode = Mode::CMYK, header.alpha = true;
    else {
        error = "not a readable image (a PAM of DEPTH " + std::to_string(depth) +
                (tupl.empty() ? std::string(" and no TUPLTYPE") : " and TUPLTYPE " + Printable(tupl)) +
                "; the host reads GRAYSCALE, BLACKANDWHITE, RGB and CMYK tuples, each also with _ALPHA)";
        return HeaderResult::Damaged;
    }
    // On failure mode and alpha have already been written; width, height, maxval and dataOffset
    // are set only on Ok.
    if (!CheckFileImageSize(w, h, error)) return HeaderResult::Damaged;
    header.width = int(w);
    header.height = int(h);
    header.maxval = int(maxval);
    header.dataOffset = pos;
    return HeaderResult::Ok;
}

std::string NetpbmHeaderText(const std::string& kind, int width, int height, Mode mode, bool alpha) {
    const std::string size = std::to_string(width) + " " + std::to_string(height);
    // PGM and PPM headers ignore mode and alpha, so the caller must pass grey or RGB pixels to
    // match.
    if (kind == "pgm") return "P5\n" + size + "\n255\n";
    if (kind == "ppm") return "P6\n" + size + "\n255\n";
    const std::string tupl = std::string(mode == Mode::Grey ? "GRAYSCALE" : mode == Mode::RGB ? "RGB" : "CMYK") +
                             (alpha ? "_ALPHA" : "");
    // DEPTH counts the planes plus one for alpha, matching the depth the parser pairs with each
    // tuple type, 4 for RGB_ALPHA.
    return "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) + "\nDEPTH " +
           std::to_string(PlanesOf(mode) + (alpha ? 1 : 0)) + "\nMAXVAL 255\nTUPLTYPE " + tupl + "\nENDHDR\n";
}

}  // namespace fhost
