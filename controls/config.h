// Suite configuration: finds the suite's configuration folder through the marker file "box.id"
// and the registry, checks its application ini, and reads the suite folders and switches.
#ifndef CONTROLS_CONFIG_H
#define CONTROLS_CONFIG_H

#include <stddef.h>
#include <stdint.h>

enum {
    kIdsConfigCaption = 20648,
    kIdsConfigNoIni = 20775,
    kIdsConfigNoKey = 20776,
};

#define QCONFIG_ROOT_KEY "SOFTWARE\\Quendal"
#define QCONFIG_DEFAULT_SUBKEY "Velloran\\7.0"
#define QCONFIG_VALUE "ConfigDir"
#define QCONFIG_APP_INI "quendalapp.ini"
#define QCONFIG_MARKER "box.id"

int ConfigOpen();
int ConfigLocate(int32_t warn);
// Forgets the located configuration and every cache (module unload).
void ConfigClose();

// The registry subkey named by the first line of a "box.id" text (bytes as read, at most 260).
// Writes the subkey (or the default one) to out (260 bytes); returns its length.
size_t BoxIdParseSubkey(const char* bytes, size_t count, char* out);
int BoxIdReadConfigDir(char* folderOut, char* keyOut);

int ConfigGetIniPath(char* buffer, int capacity);
int ConfigGetProgramsDir(char* buffer, int capacity);
int ConfigGetDataDir(char* buffer, int capacity);
int ConfigGetCustomDir(char* buffer, int capacity);
int ConfigGetHostDir(char* buffer, int capacity);

int ConfigBigPalette();
int Config3DLook();
int ConfigCpuStretch();
int ConfigCpuShrink();

int ConfigGetUserPalette(char* buffer, int capacity, const char* iniPath);
int ConfigSetUserPalette(const char* path, const char* iniPath);
int ConfigGetPaintArea(char* buffer, int capacity, const char* iniPath);
int ConfigGetRollupPaintArea(char* buffer, int capacity, const char* iniPath);
int ConfigSetPaintArea(const char* value, const char* iniPath);

int IniReadPath(const char* section, const char* key, const char* defaultText, char* buffer, int capacity,
                const char* iniPath);
int IniWritePath(const char* section, const char* key, const char* path, const char* iniPath);

int DisplayColorCount();

// Seams: where the host program lives (the folder searched for "box.id", with its trailing
// backslash) and how many colours the screen shows. Null restores the system's own.
typedef size_t (*ProgramFolderFn)(char* buffer, size_t capacity);
typedef int (*ColorCountFn)();
void ConfigSetProgramFolderSource(ProgramFolderFn fn);
void ConfigSetColorCountSource(ColorCountFn fn);

#endif
