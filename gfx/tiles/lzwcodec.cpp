// The LZW tile codec: codes of 9 to 12 bits, least significant bit first; 256 clears the string
// table, 257 ends the stream, new strings take the codes from 258 up to 4,093.
#include <algorithm>
#include <cstring>

#include "bitstream.h"
#include "tilecodec.h"

namespace {

constexpr uint32_t kClear = 256;
constexpr uint32_t kEnd = 257;
constexpr uint32_t kFirstFree = 258;
constexpr uint32_t kEncoderLastFree = 4094;   // the encoder clears when its next code reaches this
constexpr uint32_t kDecoderTableEnd = 4095;   // the decoder adds no entry at or above this
constexpr int kHashSize = 8191;
constexpr int kMaxWidth = 12;
constexpr size_t kStaging = sizeof(LzwContext::staging);
constexpr size_t kStack = sizeof(LzwContext::stack);

void EmptyHash(LzwContext* ctx) { std::fill(ctx->hashKeys, ctx->hashKeys + kHashSize, -1); }

}  // namespace

extern "C" {

int32_t LzwEncodeBound(int32_t length)
{
    // Every code is at most 12 bits: the opening clear, at most one code per input byte, a
    // clear every 3,836 codes and the end code.
    const int64_t n = length > 0 ? length : 0;
    const int64_t codes = 1 + n + n / 3836 + 1 + 1;
    const int64_t bytes = (codes * kMaxWidth + 7) / 8;
    return bytes > INT32_MAX ? INT32_MAX : int32_t(bytes);
}

int32_t LzwEncode(LzwContext* ctx, uint8_t* dst, const uint8_t* src, int32_t length)
{
    tilebits::BitWriter out(dst);
    EmptyHash(ctx);
    int width = 9;
    uint32_t limit = 512, next = kFirstFree;
    out.Put(kClear, width);
    if (length <= 0) {
        out.Put(kEnd, width);
        return int32_t(out.Flush());
    }
    uint32_t prefix = src[0];
    for (int32_t i = 1; i < length; ++i) {
        const uint32_t c = src[i];
        const int32_t key = int32_t(c << 12 | prefix);
        int idx = int(c << 4 ^ prefix);
        const int step = idx == 0 ? 1 : kHashSize - idx;
        bool found = false;
        for (;;) {
            const int32_t k = ctx->hashKeys[idx];
            if (k == key) {
                prefix = uint32_t(ctx->hashCodes[idx]);
                found = true;
                break;
            }
            if (k == -1) break;
            idx -= step;
            if (idx < 0) idx += kHashSize;
        }
        if (found) continue;
        out.Put(prefix, width);
        if (next == kEncoderLastFree) {
            out.Put(kClear, width);
            EmptyHash(ctx);
            width = 9;
            limit = 512;
            next = kFirstFree;
        } else {
            if (limit - next == 1) {
                ++width;
                limit *= 2;
            }
            ctx->hashKeys[idx] = key;
            ctx->hashCodes[idx] = int16_t(next);
            ++next;
        }
        prefix = c;
    }
    out.Put(prefix, width);
    // The decoder learns each string one code later than the encoder, so after the last data
    // code it may add the entry that takes it to the next width (when that code is the 254th,
    // 766th or 1,790th after a clear).  The end code goes out with the width it will read.
    const int endWidth = next + 1 == limit ? width + 1 : width;
    out.Put(kEnd, endWidth);
    return int32_t(out.Flush());
}

int32_t LzwDecode(LzwContext* ctx, uint8_t* dst, const uint8_t* src, int32_t srcLength, int32_t dstLength)
{
    if (srcLength < 0 || dstLength < 0) return 0;
    tilebits::BitReader in(src, size_t(srcLength));
    for (uint32_t i = 0; i < 256; ++i) ctx->suffix[i] = uint8_t(i);

    int width = 9;
    uint32_t limit = 511, next = kFirstFree;
    int32_t prev = -1;            // -1: the next code is the first after a clear
    int32_t flushed = 0;          // bytes copied to dst
    size_t staged = 0;            // bytes waiting in the staging buffer

    // Appends the string held last byte first in stack[0..depth) to the output.
    auto emit = [&](size_t depth) -> bool {
        if (int64_t(flushed) + int64_t(staged) + int64_t(depth) > dstLength) return false;
        if (staged + depth > kStaging) {
            std::memcpy(dst + flushed, ctx->staging, staged);
            flushed += int32_t(staged);
            staged = 0;
        }
        uint8_t* out = ctx->staging + staged;
        for (size_t i = 0; i < depth; ++i) out[i] = ctx->stack[depth - 1 - i];
        staged += depth;
        return true;
    };
    // Pushes the string of a defined code onto the stack; its length, or 0 for a broken chain.
    auto push = [&](uint32_t code, size_t depth) -> size_t {
        while (code >= kFirstFree) {
            if (code >= kDecoderTableEnd || depth >= kStack - 1) return 0;
            ctx->stack[depth++] = ctx->suffix[code];
            const uint32_t up = ctx->prefix[code];
            if (up == code) return 0;
            code = up;
        }
        if (code > 255) return 0;
        ctx->stack[depth++] = uint8_t(code);
        return depth;
    };

    for (;;) {
        uint32_t code;
        if (!in.Get(width, &code)) break;   // a code cut off by the end of the stream ends it
        if (code == kEnd) break;
        if (code == kClear) {
            width = 9;
            limit = 511;
            next = kFirstFree;
            prev = -1;
            continue;
        }
        if (prev < 0) {
            if (code > 255) return 0;
            ctx->stack[0] = uint8_t(code);
            if (!emit(1)) return 0;
            prev = int32_t(code);
            continue;
        }
        size_t depth;
        if (code < next) {
            depth = push(code, 0);
            if (depth == 0) return 0;
        } else if (code == next && next < kDecoderTableEnd) {
            // The string being defined: the previous string and its own first byte.
            depth = push(uint32_t(prev), 1);
            if (depth == 0) return 0;
            ctx->stack[0] = ctx->stack[depth - 1];
        } else {
            return 0;   // a code that is not defined yet
        }
        if (!emit(depth)) return 0;   // the stream would pass the end of the block
        if (next < kDecoderTableEnd) {
            ctx->prefix[next] = uint16_t(prev);
            ctx->suffix[next] = ctx->stack[depth - 1];
            ++next;
            if (next == limit && width < kMaxWidth) {
                ++width;
                limit = limit * 2 + 1;
            }
        }
        prev = int32_t(code);
    }
    if (staged) std::memcpy(dst + flushed, ctx->staging, staged);
    return flushed + int32_t(staged);
}

}  // extern "C"
