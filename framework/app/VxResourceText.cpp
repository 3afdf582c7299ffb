/*
 * Copies a registered module's text resource into a caller's buffer, failing unless the text and
 * its NUL fit.
 */
#include "VxResourceText.h"

#include "foundation/CWindowsEnv.h"

#include <cstring>

namespace vx {

bool ReadResourceText(const char* type, long id, char* out, std::size_t capacity) {
    if (!out || capacity == 0) return false;
    out[0] = 0;
    const char* text = CWindowsEnv::GetResource(type, id);
    if (!text) return false;
    const std::size_t size = CWindowsEnv::GetResourceSize(type, id);
    // The NUL must lie within the resource's size; a 36-byte buffer holds at most 35 characters.
    const void* nul = std::memchr(text, 0, size);
    if (!nul) return false;
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
    if (length >= capacity) return false;
    std::memcpy(out, text, length + 1);
    return true;
}

}  // namespace vx
