#ifndef FHOST_FILES_H
#define FHOST_FILES_H

#include <cstddef>
#include <string>
#include <vector>

namespace fhost {

// Writes to a temporary file in the same folder, flushes it and renames it over `path`;
// on failure the old file is left as it was.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string& error);
bool ReadFileBytes(const std::string& path, std::vector<unsigned char>& out, size_t limit, std::string& error);

}  // namespace fhost

#endif
