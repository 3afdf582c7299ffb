// The user's own inks: the user-ink palette, kept here and shared with the named slots that hold
// palette type 16, its file "userinks.cpl" and the references to its inks.
#include "userinks.h"

#include "palfile.h"
#include "palpriv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "controls/ioutils.h"
#include "controls/msgbox.h"

namespace {

const char kModule[] = "userinks";
const char kFile[] = "userinks.cpl";

// Passed as the line argument of pal::Report, so a report tells which entry point found the
// palette without a block.
enum { kLineLookup = 207, kLineName = 281, kLineFind = 441, kLineAdd = 553 };

enum State { kNotLoaded = 0, kLoaded = 1, kLoadFailed = 2 };

// The one user-ink palette. Slots passed to UserInksShare hold copies of this struct, and so point
// at the same entries block.
PaletteSlot g_inks = {};
int g_state = kNotLoaded;
// Each slot appears once; UserInksSync refreshes them all, and Detach and Free clear their entries
// so only g_inks releases the block.
std::vector<PaletteSlot*> g_sharers;
// Set when "userinks.cpl" is there but could not be read whole (held open by another program, a
// share away, damaged): the palette in memory is not the user's, so it must not replace the file
// before the library stops.
bool g_keepFile = false;

// Opening failed because there is no such file (or folder), not because it is held or away.
bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// A user ink as the palette holds it: model 21, source 16, index 0, tint 100.
ColorSpec Key(const ColorSpec& colour)
{
    ColorSpec k = colour;
    k.model = COLOR_MODEL_USERINK;
    k.source = COLOR_SOURCE_USERINKS;
    k.index = 0;
    k.c[3] = 100;
    return k;
}

// An ink's position is kept in two little-endian bytes: position 300 gives c[0] = 44 and c[1] = 1.
int IndexOf(const ColorSpec& colour) { return colour.c[0] | colour.c[1] << 8; }

// Folds ASCII lower case only; other bytes compare as they are.
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// True when text begins with start, ignoring case; an empty start matches any text, and a text
// shorter than start fails.
bool BeginsWithIgnoringCase(const char* text, const char* start)
{
    for (; *start; ++text, ++start)
        if (!*text || Upper(*text) != Upper(*start)) return false;
    return true;
}

// Runs once per load: any state other than kNotLoaded returns at once, so a failed load is not
// retried until UserInksFree. When no data path is found, read stays kLoadCannotOpen and the
// message names the bare file. A palette that could not be opened becomes empty, with room and
// touched set. A damaged read keeps whatever ReadCplInto left, with g_keepFile set.
void Load()
{
    if (g_state != kNotLoaded) return;
    std::memset(&g_inks, 0, sizeof g_inks);
    g_inks.paletteType = COLOR_SOURCE_USERINKS;
    char path[kPathMax];
    int read = pal::kLoadCannotOpen;
    bool reported = false;
    g_keepFile = false;
    if (pal::DataPath(kFile, path)) {
        std::strcpy(g_inks.path, path);
        read = pal::ReadCplInto(&g_inks, COLOR_SOURCE_USERINKS, path);
        // GetLastError is read straight after ReadCplInto, before another call can change it.
        if (read == pal::kLoadCannotOpen && Missing(GetLastError())) {
            // A first start: the file is made with the default inks.
            if (UserInksCreateDefault()) read = pal::ReadCplInto(&g_inks, COLOR_SOURCE_USERINKS, path);
            else reported = true;
        } else if (read != pal::kLoadOk) {
            // There but not readable, or damaged: the user's file stays as it is.
            g_keepFile = true;
        }
    }
    if (read == pal::kLoadCannotOpen) {
        if (!reported) PaletteFileMessage(PALETTE_FILE_OPENING, g_inks.path[0] ? g_inks.path : kFile);
        HeapBlockRelease(&g_inks.entries);
        pal::EnsureRoom(&g_inks, PALETTE_NEW_ROOM);
        g_inks.count = 0;
        g_inks.touched = 1;
    }
    g_inks.paletteType = COLOR_SOURCE_USERINKS;
    g_inks.modified = 0;
    g_state = read == pal::kLoadOk ? kLoaded : kLoadFailed;
}

// The entries, loaded first; reports a palette without a block.
PaletteEntry* Entries(int line)
{
    Load();
    PaletteEntry* e = pal::Entries(&g_inks);
    if (!e) pal::Report(kCondLockFailed, kModule, line);
    return e;
}

}  // namespace

extern "C" {

// Turns an index-form ink into the palette's colour, carrying the tint from c[2] into c[3]; an
// index past the count gives 0.
int UserInkLookup(const ColorSpec* colour, ColorSpec* out)
{
    if (!colour || !out || colour->model != COLOR_MODEL_USERINK_INDEX) return 0;
    const PaletteEntry* e = Entries(kLineLookup);
    const int index = IndexOf(*colour);
    if (!e || index >= g_inks.count) return 0;
    *out = e[index].color;
    out->c[3] = colour->c[2];
    return 1;
}

int UserInkEntry(int index, ColorSpec* out)
{
    if (!out || index < 0) return 0;
    const PaletteEntry* e = Entries(kLineLookup);
    if (!e || index >= g_inks.count) return 0;
    *out = e[index].color;
    return 1;
}

// Finds the index form by position and the full form by a byte comparison against its Key. Because
// Key sets index and tint, a stored ink matches whatever tint the caller's colour carries.
// snprintf cuts the name to size.
int UserInkName(const ColorSpec* colour, char* out, int size)
{
    if (!colour || !out || size <= 0) return 0;
    if (colour->model != COLOR_MODEL_USERINK && colour->model != COLOR_MODEL_USERINK_INDEX) return 0;
    const PaletteEntry* e = Entries(kLineName);
    if (!e) return 0;
    int found = -1;
    if (colour->model == COLOR_MODEL_USERINK_INDEX) {
        if (IndexOf(*colour) < g_inks.count) found = IndexOf(*colour);
    } else {
        const ColorSpec key = Key(*colour);
        for (int i = 0; i < g_inks.count && found < 0; ++i)
            if (std::memcmp(&e[i].color, &key, sizeof key) == 0) found = i;
    }
    if (found < 0) return 0;
    std::snprintf(out, size_t(size), "%s", e[found].name);
    return 1;
}

// Returns the position of the n-th entry (counting from 0) whose name begins with name, ignoring
// case: n = 1 skips the first such entry.
int UserInkFindByName(ColourContext*, const char* name, ColorSpec* out, int n)
{
    if (!name || n < 0) return -1;
    const PaletteEntry* e = Entries(kLineFind);
    if (!e) return -1;
    for (int i = 0; i < g_inks.count; ++i) {
        if (!BeginsWithIgnoringCase(e[i].name, name)) continue;
        if (n-- > 0) continue;
        if (out) *out = e[i].color;
        return i;
    }
    return -1;
}

// Reuses an entry whose name begins with name and whose colour equals the Key; otherwise it
// appends one through PaletteAppend. On success the caller's colour is rewritten in index form:
// the position in c[0] and c[1], the tint kept in c[2].
int UserInkAdd(ColorSpec* colour, const char* name)
{
    if (!colour || colour->model != COLOR_MODEL_USERINK || !name || !*name) return 0;
    if (!Entries(kLineAdd)) return 0;
    const ColorSpec key = Key(*colour);
    int position = -1;
    ColorSpec found;
    for (int n = 0; position < 0; ++n) {
        const int at = UserInkFindByName(nullptr, name, &found, n);
        if (at < 0) break;
        if (std::memcmp(&found, &key, sizeof key) == 0) position = at;
    }
    if (position < 0) position = PaletteAppend(ColourUserInkContext(), &key, name);
    if (position < 0) return 0;
    const uint8_t tint = colour->c[3];
    std::memset(colour, 0, sizeof *colour);
    colour->model = COLOR_MODEL_USERINK_INDEX;
    colour->source = COLOR_SOURCE_USERINKS;
    colour->c[0] = uint8_t(position & 0xFF);
    colour->c[1] = uint8_t((position >> 8) & 0xFF);
    colour->c[2] = tint;
    return 1;
}

// Nothing loaded means nothing to write. With g_keepFile set the file is never replaced. After a
// write the sharers are synced so their copies also carry modified = 0.
int UserInksSave(void)
{
    if (g_state == kNotLoaded) return 1;   // nothing read, nothing changed
    if (g_keepFile) return 0;              // the file could not be read this session (reported then)
    const int written = pal::WriteCpl(&g_inks, g_inks.path);
    if (written != pal::kWriteOk) {
        PaletteFileMessage(written == pal::kWriteCannotCreate ? PALETTE_FILE_OPENING : PALETTE_FILE_WRITING,
                           g_inks.path);
        return 0;
    }
    g_inks.modified = 0;
    UserInksSync();
    return 1;
}

// Writes five default inks (black, red, green, blue, white) to the data file, with the bytes blue
// first, as the RGB models keep them, and tint 100. The temporary block is released whether or not
// the write worked.
int UserInksCreateDefault(void)
{
    struct Ink {
        uint8_t red, green, blue;
        const char* name;
    };
    static const Ink kInks[] = {{0, 0, 0, "Quendal Black"},
                                {255, 0, 0, "Quendal Red"},
                                {0, 255, 0, "Quendal Green"},
                                {0, 0, 255, "Quendal Blue"},
                                {255, 255, 255, "Quendal White"}};
    char path[kPathMax];
    if (!pal::DataPath(kFile, path)) {
        PaletteFileMessage(PALETTE_FILE_OPENING, kFile);
        return 0;
    }
    PaletteEntry entries[5];
    std::memset(entries, 0, sizeof entries);
    for (int i = 0; i < 5; ++i) {
        ColorSpec& c = entries[i].color;
        c.model = COLOR_MODEL_USERINK;
        c.source = COLOR_SOURCE_USERINKS;
        c.c[0] = kInks[i].blue;
        c.c[1] = kInks[i].green;
        c.c[2] = kInks[i].red;
        c.c[3] = 100;
        pal::CopyName(entries[i].name, kInks[i].name);
    }
    PaletteSlot slot = {};
    slot.count = 5;
    if (!pal::EnsureRoom(&slot, 5)) return 0;
    std::memcpy(pal::Entries(&slot), entries, sizeof entries);
    const int written = pal::WriteCpl(&slot, path);
    HeapBlockRelease(&slot.entries);
    if (written != pal::kWriteOk) {
        PaletteFileMessage(written == pal::kWriteCannotCreate ? PALETTE_FILE_OPENING : PALETTE_FILE_WRITING, path);
        return 0;
    }
    return 1;
}

// Loads first, so callers always get the palette in whatever state Load left it.
PaletteSlot* UserInksSlot(void)
{
    Load();
    return &g_inks;
}

int UserInksLoaded(void)
{
    return g_state == kLoaded ? 1 : 0;
}

// Registers the slot once and copies the struct into it; the slot then shares g_inks' entries
// block without owning it.
void UserInksShare(PaletteSlot* slot)
{
    if (!slot || slot == &g_inks) return;
    Load();
    if (std::find(g_sharers.begin(), g_sharers.end(), slot) == g_sharers.end()) g_sharers.push_back(slot);
    *slot = g_inks;
}

int UserInksShared(const PaletteSlot* slot)
{
    return slot && std::find(g_sharers.begin(), g_sharers.end(), slot) != g_sharers.end() ? 1 : 0;
}

// Saves pending changes before letting go, and clears the slot's entries and count so the slot
// never releases the shared block.
void UserInksDetach(PaletteSlot* slot)
{
    auto at = std::find(g_sharers.begin(), g_sharers.end(), slot);
    if (at == g_sharers.end()) return;
    if (g_inks.touched && g_inks.modified) UserInksSave();
    g_sharers.erase(at);
    slot->entries = nullptr;
    slot->count = 0;
}

// Needed after g_inks changes, such as a new block, count or flags, since sharers hold copies and
// not pointers.
void UserInksSync(void)
{
    for (PaletteSlot* s : g_sharers) *s = g_inks;
}

// Saves pending changes, cuts every sharer loose, releases the block and resets the state, so the
// next call loads the file again.
void UserInksFree(void)
{
    if (g_state == kNotLoaded) return;
    if (g_inks.touched && g_inks.modified) UserInksSave();
    for (PaletteSlot* s : g_sharers) {
        s->entries = nullptr;
        s->count = 0;
    }
    g_sharers.clear();
    HeapBlockRelease(&g_inks.entries);
    std::memset(&g_inks, 0, sizeof g_inks);
    g_state = kNotLoaded;
    g_keepFile = false;
}

}  // extern "C"
