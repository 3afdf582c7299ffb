/*
 * Binds ProfileAccess to the system's private-profile functions, with self carrying the file path
 * that every read and write passes on.
 */
#include "filters/profile.h"

#include <windows.h>

namespace {

uint32_t SystemRead(void* self, const char* section, const char* key, const char* defaultText, char* out,
                    uint32_t size) {
    return GetPrivateProfileStringA(section, key, defaultText, out, size, static_cast<const char*>(self));
}

int SystemWrite(void* self, const char* section, const char* key, const char* value) {
    // Reduces the system's BOOL to 0 or 1.
    return WritePrivateProfileStringA(section, key, value, static_cast<const char*>(self)) != 0;
}

}  // namespace

ProfileAccess SystemProfile(const char* path) {
    ProfileAccess access;
    access.self = const_cast<char*>(path);
    access.read = SystemRead;
    access.write = SystemWrite;
    return access;
}
