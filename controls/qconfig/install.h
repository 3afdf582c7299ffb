// Sets up the configuration the suite looks for at load: the registry value, the suite ini and
// the host ini with their keys, in folders the user chooses.
#ifndef CONTROLS_QCONFIG_INSTALL_H
#define CONTROLS_QCONFIG_INSTALL_H

#include <stddef.h>

struct QConfigOptions {
    const char* configDir;    // required: the folder of the suite ini files
    const char* hostDir;      // null: the configuration folder
    const char* programsDir;  // null: <config>\programs
    const char* dataDir;      // null: <config>\data
    const char* customDir;    // null: <config>\custom
    const char* subkey;       // null: the default product subkey
    const char* shippedData;  // null: none; else a folder whose files the data folder gets when it
                              // lacks them (the catalogues the suite ships)
};

// Creates the folders, adds the keys that the ini files lack (existing values stay), and points
// the registry value at the configuration folder, in both the 32-bit and the 64-bit view.
// Returns 1 on success; otherwise 0 with a reason in the message buffer.
int QConfigInstall(const QConfigOptions& options, char* message, size_t messageSize);

// Copies each file of the shipped folder into the data folder when the data folder has no file of
// that name (files there stay as they are); each copy is written under a temporary name and then
// renamed. Returns 1 on success (also when the shipped folder holds nothing); otherwise 0 with a
// reason in the message buffer.
int QConfigShipData(const char* shippedData, const char* dataDir, char* message, size_t messageSize);

#endif
