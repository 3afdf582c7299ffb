// Builds system profile bytes for the tests: a RIFF file of form "sp71" with chosen chunks.
#ifndef COLOUR_TESTS_SP71_BUILDER_H
#define COLOUR_TESTS_SP71_BUILDER_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The 364 header bytes with the fields the colour library reads; the rest is a pattern.
struct Comh {
    uint8_t scanner = 0, monitor = 0, rgbPrinter = 0, cmykPrinter = 0;
    int32_t rgbPrinterCmyk = 0;   // offset 324
    int32_t printerType = 0;      // offset 336; 0 the CMYK printer

    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> b(364);
        for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 7 + 1);
        Put32(b, 324, rgbPrinterCmyk);
        b[328] = scanner;
        b[329] = monitor;
        b[330] = rgbPrinter;
        b[331] = cmykPrinter;
        Put32(b, 336, printerType);
        return b;
    }

    static void Put32(std::vector<uint8_t>& b, size_t at, int32_t v)
    {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(uint32_t(v) >> (8 * i));
    }
};

// Bytes 0..n-1 of a recognisable pattern (so a misplaced piece shows).
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 1)
{
    std::vector<uint8_t> b(n);
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = uint8_t(x >> 16);
    }
    return b;
}

class Sp71Builder {
public:
    // A chunk; `declared` overrides the size its header states (the data stays as given).
    Sp71Builder& Chunk(const std::string& id, const std::vector<uint8_t>& data, int64_t declared = -1)
    {
        chunks_.push_back({id, data, declared});
        return *this;
    }
    Sp71Builder& Header(const Comh& comh) { return Chunk("comh", comh.Bytes()); }
    Sp71Builder& Form(const std::string& form) { form_ = form; return *this; }
    Sp71Builder& Outer(const std::string& id) { outer_ = id; return *this; }
    // Overrides the RIFF chunk's stated size.
    Sp71Builder& RiffSize(uint32_t size) { riffSize_ = int64_t(size); return *this; }

    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> out;
        Append(out, outer_);
        Append32(out, 0);
        Append(out, form_);
        for (const Piece& c : chunks_) {
            Append(out, c.id);
            Append32(out, c.declared >= 0 ? uint32_t(c.declared) : uint32_t(c.data.size()));
            out.insert(out.end(), c.data.begin(), c.data.end());
            if (c.data.size() & 1) out.push_back(0);   // chunks are padded to an even size
        }
        const uint32_t size = riffSize_ >= 0 ? uint32_t(riffSize_) : uint32_t(out.size() - 8);
        for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(size >> (8 * i));
        return out;
    }

private:
    struct Piece {
        std::string id;
        std::vector<uint8_t> data;
        int64_t declared;
    };

    static void Append(std::vector<uint8_t>& out, const std::string& four)
    {
        for (size_t i = 0; i < 4; ++i) out.push_back(uint8_t(i < four.size() ? four[i] : ' '));
    }
    static void Append32(std::vector<uint8_t>& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    }

    std::vector<Piece> chunks_;
    std::string outer_ = "RIFF";
    std::string form_ = "sp71";
    int64_t riffSize_ = -1;
};

#endif
