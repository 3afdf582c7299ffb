// The libraries a module file links, read from the file's bytes (its PE import table), in portable
// C++ with no Windows header: fhost reads them from the module a user hands it, and the native fuzz
// build (host/fuzz) hands the reader anything at all.
#ifndef FHOST_PE_IMPORTS_H
#define FHOST_PE_IMPORTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fhost {

// The names of the libraries a module file links (its import table: not those it loads itself, nor
// those it loads when it first calls them), read from the file's bytes; false when they hold no
// import table that can be read.
bool ImportedLibraries(const uint8_t* data, size_t size, std::vector<std::string>& names);

}  // namespace fhost

#endif
