// Fuzz target for the tile decoders (built natively with libFuzzer, see CMakeLists.txt).
// Input: one byte of choices, two bytes of block length (little-endian, one more when the top
// choice bit is set), then the
// stored bytes.  Checks, beyond the sanitizers (every buffer is exactly as long as it says):
// the decoders stay inside the block and answer within it; whatever they accept codes and
// decodes back to itself; an unknown codec fails and leaves the block; the stored bytes taken as
// a block survive both encoders and the filter of every type.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "gfxglobals.h"
#include "packcodec.h"
#include "tilecodec.h"

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

LzwContext* Context()
{
    static LzwContext* ctx = new LzwContext;
    return ctx;
}

std::vector<uint8_t> LzwBack(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> stream(size_t(LzwEncodeBound(int32_t(raw.size()))));
    stream.resize(size_t(LzwEncode(Context(), stream.data(), raw.data(), int32_t(raw.size()))));
    std::vector<uint8_t> back(raw.size());
    const int32_t n = LzwDecode(Context(), back.data(), stream.data(), int32_t(stream.size()), int32_t(back.size()));
    Check(n == int32_t(raw.size()) || raw.empty());
    return back;
}

std::vector<uint8_t> PackBack(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> stream(size_t(PackEncodeBound(int32_t(raw.size()))));
    stream.resize(size_t(PackEncode(stream.data(), raw.data(), int32_t(raw.size()))));
    std::vector<uint8_t> back(raw.size());
    Check(PackDecode(back.data(), stream.data(), int32_t(stream.size()), int32_t(back.size())) == 1);
    return back;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const uint8_t choice = data[0];
    const int32_t blockLength = int32_t(data[1] | data[2] << 8) + ((choice & 0x80) ? 1 : 0);   // 0 .. 65,536
    const std::vector<uint8_t> stored(data + 3, data + size);   // exactly the stored bytes
    const int32_t storedLength = int32_t(stored.size());

    // LZW: within the block; what it produced codes and decodes back to itself.
    {
        std::vector<uint8_t> block(static_cast<size_t>(blockLength));
        const int32_t n = LzwDecode(Context(), block.data(), stored.data(), storedLength, blockLength);
        Check(n >= 0 && n <= blockLength);
        if (n > 0) {
            block.resize(size_t(n));
            Check(LzwBack(block) == block);
        }
    }
    // Packed: all or nothing of the block; an accepted block codes back to itself.
    {
        std::vector<uint8_t> block(static_cast<size_t>(blockLength));
        const int ok = PackDecode(block.data(), stored.data(), storedLength, blockLength);
        Check(ok == 0 || ok == 1);
        if (ok) Check(PackBack(block) == block);
    }
    // The dispatch: unknown codecs fail and leave the block as it was.
    {
        const int32_t codec = choice & 7;
        std::vector<uint8_t> block(static_cast<size_t>(blockLength), 0x6B);
        const int32_t r = TileDecode(Context(), block.data(), stored.data(), storedLength, blockLength, 256, 5, codec);
        if (codec != TILE_CODEC_RAW && codec != TILE_CODEC_LZW && codec != TILE_CODEC_PACKED) {
            Check(r == 0);
            for (uint8_t v : block) Check(v == 0x6B);
        }
        if (codec == TILE_CODEC_RAW) Check(r == (storedLength >= blockLength ? -1 : 0));
    }
    // The stored bytes as a block: both codecs and the filter of a type give them back.
    {
        Check(LzwBack(stored) == stored);
        Check(PackBack(stored) == stored);
        static const int32_t kTypes[] = {1, 3, 5, 11, 99, 6, 10};
        const int32_t type = kTypes[(choice >> 3) % 7];
        const int32_t rowBytes = 1 + data[1] % 64;
        GfxForceCpuClass(choice & 0x40 ? GFX_CPU_686 : GFX_CPU_586, choice & 0x40 ? GFX_CPUF_MMX : 0x1);
        std::vector<uint8_t> block(stored);
        int16_t filter = TILE_FILTER_ROWS;
        const int codec = TileFilterChoose(block.data(), rowBytes, type, storedLength, nullptr, &filter);
        Check(codec == TILE_CODEC_RAW || codec == TILE_CODEC_LZW || codec == TILE_CODEC_SOLID || codec == TILE_CODEC_PACKED);
        TileUnfilter(block.data(), rowBytes, type, storedLength, nullptr, filter);
        const size_t end = filter == TILE_FILTER_ROWS ? size_t(storedLength / rowBytes * rowBytes) : stored.size();
        Check(end == 0 || std::memcmp(block.data(), stored.data(), end) == 0);
        for (size_t i = end; i < block.size(); ++i) Check(block[i] == 0);
    }
    return 0;
}
