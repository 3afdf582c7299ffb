// A private-profile file kept in memory, answering as the system's two functions do: key names
// lose their blanks at either end and are found ignoring case, a section's key names come back
// zero-terminated with an empty name after the last, and a buffer too small for them is filled
// as far as it goes with the length size - 2.
#ifndef FILTERS_TESTS_MEMORY_PROFILE_H
#define FILTERS_TESTS_MEMORY_PROFILE_H

#include <string>
#include <utility>
#include <vector>

#include "filters/profile.h"

struct MemoryProfile {
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
    };
    std::vector<Section> sections;
    int flushes = 0;
    int writes = 0;
    bool broken = false;  // reads find nothing and writes fail, as with a file that cannot be opened

    ProfileAccess Access();
    // The value of a key, or null when it is missing.
    const std::string* Find(const std::string& section, const std::string& key) const;
    std::vector<std::string> Keys(const std::string& section) const;
};

#endif
