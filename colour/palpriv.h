// Helpers shared by the palette store, the ink catalogues and the user inks.
#ifndef COLOUR_PALPRIV_H
#define COLOUR_PALPRIV_H

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "clrcontext.h"

namespace pal {

// "Quendal Color Manager", the caption of the palette store's boxes.
const char* Caption();
// ErrorBox with that caption and the memory flag, for a failed lock or allocation.
void Report(int code, const char* module, int line);

// kReadCannotOpen leaves the system's error of the failed open for GetLastError ().
enum ReadResult { kReadOk = 0, kReadCannotOpen = 1, kReadFailed = 2 };
// The whole file; files of more than `limit` bytes are not read (kReadFailed).
int ReadWholeFile(const char* path, std::vector<uint8_t>* out, size_t limit = 64u << 20);
// At most `limit` bytes from the start of the file.
int ReadFileStart(const char* path, std::vector<uint8_t>* out, size_t limit);

enum WriteResult { kWriteOk = 0, kWriteCannotCreate = 1, kWriteFailed = 2 };
// Writes the bytes to a new file beside `path`, flushes it and renames it over `path`; the old
// file stays as it was when anything fails.
int WriteFileReplacing(const char* path, const std::vector<uint8_t>& bytes);

// The data folder joined with a file name; false (and "") when the folder is not configured or
// the path would not fit kPathMax.
bool DataPath(const char* name, char* out);

// Palette entries of a slot and the room its block has.
PaletteEntry* Entries(PaletteSlot* slot);
int Room(const PaletteSlot* slot);
// Makes room for `entries` entries (a block when there is none); false when it cannot.
bool EnsureRoom(PaletteSlot* slot, int entries);
// Reads a .cpl into a released slot: kLoadOk, kLoadShort (the entries read are kept, Reading was
// shown) or kLoadCannotOpen (nothing changed, nothing shown; GetLastError () tells why the file
// could not be opened).
enum LoadResult { kLoadOk = 0, kLoadShort = 1, kLoadCannotOpen = 2 };
int ReadCplInto(PaletteSlot* slot, int paletteType, const char* path);
// Writes a slot as a current-form .cpl.
int WriteCpl(const PaletteSlot* slot, const char* path);

// The name cut to an entry's 31 characters ("" for null).
void CopyName(char* out, const char* name);

void Announce(const ColourContext* context);

}  // namespace pal

#endif
