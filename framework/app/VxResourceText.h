// Texts kept in the registered modules' resources (file names, file types, patterns), copied into
// the caller's buffer only when the resource holds a NUL-terminated text that fits it.
#pragma once

#include <cstddef>

namespace vx {

// The text of the first registered module's resource of that type and number. False, with out
// emptied, when there is none, when it has no NUL within its bytes or when it needs more than
// capacity bytes with its NUL.
bool ReadResourceText(const char* type, long id, char* out, std::size_t capacity);

}  // namespace vx
