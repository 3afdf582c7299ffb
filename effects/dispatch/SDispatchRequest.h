// The request an entry point of an effect plug-in module packs from the host's call and hands to
// the module's exported dispatcher `_DISPATCH@4`: packed, little-endian, 26 bytes on 32-bit
// Windows (the data word and the record pointer are pointer-sized on 64-bit Windows).
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct SDispatchRequest {
    std::uint32_t family;    // plug-in family FourCC ('NX21', 'NX01')
    std::uint32_t effect;    // effect code of the entry point
    std::int32_t selector;   // the host's selector, sign-extended
    std::intptr_t data;      // the host's data word
    std::int16_t result;     // result code for the host
    std::int32_t layoutTag;  // 32: FilterRecord, 16: the packed FilterRecord16
    void* record;            // the host's record (an AboutRecord at selector 0)
};
#pragma pack(pop)

#if !defined(_WIN64)
static_assert(sizeof(SDispatchRequest) == 26, "SDispatchRequest is 26 bytes");
static_assert(offsetof(SDispatchRequest, selector) == 8 && offsetof(SDispatchRequest, data) == 12 &&
                  offsetof(SDispatchRequest, result) == 16 && offsetof(SDispatchRequest, layoutTag) == 18 &&
                  offsetof(SDispatchRequest, record) == 22,
              "SDispatchRequest field offsets");
#endif

// The layout tags of the record a request carries.
enum : std::int32_t { kDispatchRecord32 = 32, kDispatchRecord16 = 16 };

// The exported dispatcher's type (stdcall on 32-bit Windows, as its decorated name says).
#if defined(_WIN64)
typedef void (*DispatchProc)(SDispatchRequest* request);
#else
typedef void(__stdcall* DispatchProc)(SDispatchRequest* request);
#endif
