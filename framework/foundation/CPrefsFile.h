// CPrefsFile: a resource file beside the plug-in modules that comes into being the first time it is
// opened. CPlatformResFile: a platform resource file, which on Windows is only recorded.
#pragma once

#include "CResourceFile.h"

class VX_API CPrefsFile : public CResourceFile {
public:
    CPrefsFile(const FSSpec& spec, CMemPool* pool = nullptr);
    CPrefsFile(const unsigned char* name, CMemPool* pool = nullptr);
    CPrefsFile(const CPrefsFile& other);
    CPrefsFile& operator=(const CPrefsFile& other);
    ~CPrefsFile() override;

    unsigned char IsValid() const { return prefsValid; }
    // Opens the file; a missing file is first created empty with creator "NUX3" and type "Pref".
    unsigned long Open(EPermission permission);

protected:
    unsigned char prefsValid;
};
VX_LAYOUT32(CPrefsFile, 480);

class VX_API CPlatformResFile {
public:
    CPlatformResFile();
    explicit CPlatformResFile(const FSSpec& spec);
    CPlatformResFile(const unsigned char* name, long unused);
    CPlatformResFile(const CPlatformResFile& other);
    CPlatformResFile& operator=(const CPlatformResFile& other);
    virtual ~CPlatformResFile();

    void Setup(const FSSpec& spec);
    void Setup(const unsigned char* name, long unused);
    void SetAsCurrent() {}
    unsigned char Create(const char* creator, const char* type);
    unsigned char Open();
    unsigned char OpenReadOnly();
    unsigned char Close();
    const FSSpec& FileSpec() const { return spec; }
    unsigned char IsValid() const { return valid; }
    unsigned char FileExists() const { return fileExists; }
    unsigned char IsOpen() const { return static_cast<unsigned char>(open); }

protected:
    unsigned char valid;
    unsigned char fileExists;
    unsigned long open;
    FSSpec spec;
};
VX_LAYOUT32(CPlatformResFile, 272);
