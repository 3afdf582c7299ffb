// Remembered hint settings in the registry (HKEY_LOCAL_MACHINE, one key per build).
#pragma once

#include "enhance_params.h"

// Reads the hint settings and defaultDialog from the build's key. A missing key leaves the record
// unchanged; a missing value, or one not of type REG_DWORD, leaves its field unchanged. A choice
// outside its list takes its initial value; a defaultDialog above 2 becomes 0.
void SettingsLoadRegistry(EnhanceParams* params);

// Writes the hint settings and defaultDialog to the build's key (created when missing).
// Returns false when the key cannot be opened or a value cannot be written.
bool SettingsSaveRegistry(const EnhanceParams* params);

// Set when the system keeps only one unnamed text value per key (Win32s): each value is then a
// subkey named like the value whose unnamed value holds the number as decimal text.
extern bool g_oldRegistry;
