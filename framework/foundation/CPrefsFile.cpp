/*
 * Wraps a resource file so that an open whose first result is 2 creates the file and then opens it
 * again. Also defines a platform resource-file record that keeps only a name and flags. Its Setup
 * marks it valid, and its Create, Open, OpenReadOnly and Close touch no file and return fixed
 * values.
 */
#include "CPrefsFile.h"

#include <cstring>

CPrefsFile::CPrefsFile(const FSSpec& s, CMemPool* p) : CResourceFile(s, p), prefsValid(1) {}

// The name goes to the resource-file constructor with 0 as its unnamed long argument. prefsValid
// starts at 1 in both non-copy constructors.
CPrefsFile::CPrefsFile(const unsigned char* name, CMemPool* p) : CResourceFile(name, 0, p), prefsValid(1) {}

CPrefsFile::CPrefsFile(const CPrefsFile& o) : CResourceFile(o), prefsValid(o.prefsValid) {}

CPrefsFile& CPrefsFile::operator=(const CPrefsFile& o) {
    if (this != &o) {
        CResourceFile::operator=(o);
        prefsValid = o.prefsValid;
    }
    return *this;
}

CPrefsFile::~CPrefsFile() {}

unsigned long CPrefsFile::Open(EPermission permission) {
    unsigned long r = CResourceFile::Open(permission);
    // Any result other than 2, success included, is returned as it is. After a successful Create,
    // the second open gives the final result.
    if (r != 2) return r;
    r = CResourceFile::Create("NUX3", "Pref");
    if (r) return r;
    return CResourceFile::Open(permission);
}

CPlatformResFile::CPlatformResFile() : valid(0), fileExists(0), open(0) { std::memset(spec.name, 0, sizeof(spec.name)); }

CPlatformResFile::CPlatformResFile(const FSSpec& s) : valid(0), fileExists(0), open(0) { Setup(s); }

CPlatformResFile::CPlatformResFile(const unsigned char* name, long unused) : valid(0), fileExists(0), open(0) {
    std::memset(spec.name, 0, sizeof(spec.name));
    Setup(name, unused);
}

CPlatformResFile::CPlatformResFile(const CPlatformResFile& o)
    : valid(o.valid), fileExists(o.fileExists), open(o.open), spec(o.spec) {}

CPlatformResFile& CPlatformResFile::operator=(const CPlatformResFile& o) {
    if (this != &o) {
        valid = o.valid;
        fileExists = o.fileExists;
        open = o.open;
        spec = o.spec;
    }
    return *this;
}

CPlatformResFile::~CPlatformResFile() {}

void CPlatformResFile::Setup(const FSSpec& s) {
    std::memset(spec.name, 0, sizeof(spec.name));
    // At most sizeof(name)-1 bytes go into the zeroed buffer, so the stored name stays terminated
    // even when the source fills its whole array.
    std::memcpy(spec.name, s.name, strnlen(s.name, sizeof(s.name) - 1));
    fileExists = 0;
    open = 0;
    valid = 1;
}

// Only sets valid; the name and the other flags are left as they were.
void CPlatformResFile::Setup(const unsigned char*, long) { valid = 1; }

unsigned char CPlatformResFile::Create(const char*, const char*) { return 0; }
unsigned char CPlatformResFile::Open() { return 1; }
unsigned char CPlatformResFile::OpenReadOnly() { return 1; }
unsigned char CPlatformResFile::Close() { return 1; }
