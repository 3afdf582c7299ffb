// Private-profile (ini) files as the system's two functions offer them, behind a small record, so
// that the style file's rules run the same over the system and over a file kept in memory.
#ifndef FILTERS_PROFILE_H
#define FILTERS_PROFILE_H

#include <stdint.h>

struct ProfileAccess {
    void* self;
    // As GetPrivateProfileString: the key's value, or the default when the key is missing; with
    // a null key, the section's key names, each zero-terminated, with an empty name after the
    // last. The result is the length copied, size - 1 when a value was cut and size - 2 when the
    // list of names was cut.
    uint32_t (*read)(void* self, const char* section, const char* key, const char* defaultText, char* out,
                     uint32_t size);
    // As WritePrivateProfileString: a null value removes the key, a null key the section, and
    // all three null write the file out. Non-zero on success.
    int (*write)(void* self, const char* section, const char* key, const char* value);
};

// The system's functions over the file at `path`, which must stay valid while the record is used.
ProfileAccess SystemProfile(const char* path);

#endif
