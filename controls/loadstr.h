// String loader: texts of the module's string table in a rotating module-wide buffer.
#ifndef CONTROLS_LOADSTR_H
#define CONTROLS_LOADSTR_H

#include <windows.h>
#include <stdint.h>

enum {
    kTextRingSize = 2304,      // where the write position wraps
    kTextLoadMax = 256,        // one load: at most 255 characters and a terminator
};

// The instance whose string table the libraries read. Until one is set, the module that
// holds this code is used.
void LoadTextSetInstance(HINSTANCE instance);
HINSTANCE LoadTextInstance();

// Text of the id in the ring; valid until later loads overwrite that part. A missing id gives "".
const char* LoadText(uint32_t id);

// Loads a text into a caller's buffer, bypassing the ring. Returns its length.
int LoadTextInto(uint32_t id, char* buffer, int capacity);

#endif
