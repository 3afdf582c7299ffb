// The palette store of a colour context: access, editing of the custom palette, the palette files
// (.cpl read and written, .pal and .ipl read) and the palette-file messages.
#include "palfile.h"

#include "clrinks.h"
#include "palfile_bytes.h"
#include "palhex.h"
#include "palmain.h"
#include "palpriv.h"
#include "userinks.h"

#include <cstdio>
#include <cstring>

#include "controls/config.h"
#include "controls/ctlinit.h"
#include "controls/ioutils.h"
#include "controls/loadstr.h"
#include "controls/msgbox.h"

namespace {

// Module name that Report passes to ErrorBox together with one of the kLine values below, so each
// lock-failure box names this module and the operation that failed.
const char kModule[] = "palfile";

// Lines of the lock failures, by operation.
enum { kLineGetEntry = 477, kLineSetEntry = 626, kLineDelete = 719, kLineInsert = 1015, kLineSave = 1653,
       kLineProcess = 1748, kLineMove = 2652 };

// The named palettes kept in files of the data folder (null: built another way).
const char* const kNamedFiles[17] = {
    nullptr, "trumatch.cpl", "pantone.cpl", nullptr, nullptr, nullptr, nullptr, "rgbstd.cpl", "focolton.cpl",
    "dupont.cpl", "toyo.cpl", "dic.cpl", nullptr, "labpal.cpl", "netscape.cpl", "explorer.cpl", "userinks.cpl"};

// Strings from the string table, loaded once by PaletteMessagesLoad. format takes two %s: the
// operation word, then the path. operation holds the words for opening, reading and writing in
// that order, which PaletteFileMessage indexes 0 to 2.
struct Texts {
    bool loaded;
    char format[64];
    char operation[3][32];
    char caption[64];
    // Shown by PaletteSetEntry when a rename would give an entry the same name and colour as
    // another entry.
    char nameUsed[160];
};
// Zero-initialised, so loaded stays false until EnsureTexts or the library's message hook fills
// the strings.
Texts g_texts = {};

// Set by PaletteSetFileWriter. When non-null, WriteFileReplacing calls it in place of WriteFile
// with the same handle, buffer, length and written-count arguments.
PaletteWriteFn g_writer = nullptr;

// Loads the strings lazily, so any message box or Caption works even if the library hook has not
// run.
void EnsureTexts()
{
    if (!g_texts.loaded) PaletteMessagesLoad();
}

// Types 1-3 and 7-16 are loaded into the named slot on demand. Type 6 shares that slot but is not
// in this set, so PaletteLock and ColourContextSelectPaletteType never call PaletteLoad for it.
bool IsNamedType(int t) { return (t >= 1 && t <= 3) || (t >= 7 && t <= 16); }

// The slot that holds palette t.
PaletteSlot* SlotFor(ColourContext* c, int t)
{
    // The image palette (4) has its own slot. Types 1-3 and 6-16 share one named slot, so loading
    // one of them replaces another. Everything else, including 5 and out-of-range values, maps to
    // the custom slot.
    if (t == 4) return &c->image;
    if ((t >= 1 && t <= 3) || (t >= 6 && t <= 16)) return &c->named;
    return &c->custom;
}

// The slot palette t is read from (the custom one for the image palette while it has no block).
PaletteSlot* ReadSlotFor(ColourContext* c, int t)
{
    // Only reading falls back to the custom slot. SlotFor, used by PaletteUnlock and PaletteGrow,
    // still returns the image slot.
    if (t == 4 && !c->image.entries) return &c->custom;
    return SlotFor(c, t);
}

// Compares ASCII letters without regard to case; other bytes must match exactly. Both strings must
// end together: "PAL" against "pal" is true, while "pa" against "pal" is false because the loop
// stops at the first terminator and the final test sees '\0' against 'l'.
bool SameTextIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    return *a == *b;
}

// The extension of a path's file name (after its last dot), or null when it has none.
const char* Extension(const char* path)
{
    // name moves past each backslash, slash or colon, so only the last path component is searched
    // for a dot. "C:\\a.b\\file" gives null rather than "b\\file".
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    const char* dot = std::strrchr(name, '.');
    return dot ? dot + 1 : nullptr;
}

bool CopyPath(char* out, size_t size, const char* path)
{
    // Fails on null or on a path whose length is size or more, which would leave no room for the
    // terminator. memmove lets out and path overlap.
    if (!path || std::strlen(path) >= size) return false;
    std::memmove(out, path, std::strlen(path) + 1);
    return true;
}

// Every edit of a slot's entries sets both flags; loads clear modified but keep touched.
void Changed(PaletteSlot* s)
{
    s->modified = 1;
    s->touched = 1;
}

// Zeroes the whole entry first, so bytes after the name's terminator and any fields not set here
// are zero.
void WriteEntry(PaletteEntry* e, const ColorSpec& colour, const char* name)
{
    std::memset(e, 0, sizeof *e);
    e->color = colour;
    pal::CopyName(e->name, name);
}

// An empty palette of type t with room for 100 entries, touched.
void EmptyPalette(PaletteSlot* s, int t)
{
    // The old block is released before new room is made, and modified stays 0 so the empty palette
    // does not count as an unsaved edit.
    PaletteRelease(s);
    pal::EnsureRoom(s, PALETTE_NEW_ROOM);
    s->count = 0;
    s->paletteType = uint32_t(t);
    s->modified = 0;
    s->touched = 1;
}

// The user inks stand in for a slot that shares them.
PaletteSlot* Editable(PaletteSlot* s, bool* inks)
{
    *inks = UserInksShared(s) != 0;
    // When the slot shares the user inks, growth goes to the user-ink slot itself, and inks tells
    // the caller to resync the sharing slots afterwards.
    return *inks ? UserInksSlot() : s;
}

// Returns the new entry's index, or -1 when there is no user-ink slot, it is full, or growth
// fails. The ink is synced to sharing slots before the change is announced, falling back to the
// user-ink context when c is null.
int AppendUserInk(ColourContext* c, const ColorSpec& colour, const char* name)
{
    PaletteSlot* s = UserInksSlot();
    if (!s || s->count >= PALETTE_CUSTOM_MAX) return -1;
    if (!pal::EnsureRoom(s, s->count + 2)) return -1;
    const int at = s->count;
    WriteEntry(pal::Entries(s) + at, colour, name);
    ++s->count;
    Changed(s);
    UserInksSync();
    pal::Announce(c ? c : ColourUserInkContext());
    return at;
}

// given may be the custom slot's own path, because LoadCustom passes it. The local copy stays the
// same while PaletteNew releases and rewrites that slot, and it names the file in any message.
int ReadProcessPalette(ColourContext* c, const char* given)
{
    char path[sizeof c->custom.path];
    if (!CopyPath(path, sizeof path, given)) return 0;
    std::vector<uint8_t> bytes;
    const int read = pal::ReadWholeFile(path, &bytes);
    if (read != pal::kReadOk) {
        // A failed read reports and leaves the current palette in place; only touched is set.
        PaletteFileMessage(read == pal::kReadCannotOpen ? PALETTE_FILE_OPENING : PALETTE_FILE_READING, path);
        c->custom.touched = 1;
        return 0;
    }
    PaletteNew(c, path);
    PaletteSlot* s = &c->custom;
    // PaletteNew left count at zero, so this sizes the block to PALETTE_CUSTOM_MAX entries, the
    // most the loop can fill. Lines are then parsed straight into e without further growth.
    PaletteEntry* e = PaletteGrow(c, 5, PALETTE_CUSTOM_MAX) ? pal::Entries(s) : nullptr;
    if (!e) {
        pal::Report(kCondLockFailed, kModule, kLineProcess);
        s->touched = 1;
        return 0;
    }
    BusyCursorBegin();
    palbytes::TextLines lines(bytes.data(), bytes.size(), palbytes::kPaletteLineMax);
    char line[palbytes::kPaletteLineMax + 1];
    for (int n = 1; s->count < PALETTE_CUSTOM_MAX && lines.Next(line) >= 0; ++n) {
        // A line that does not parse is skipped without using a slot.
        if (palbytes::PalParseLine(line, &e[s->count])) ++s->count;
        if (n % 25 == 0) BusyCursorStep();
    }
    // The freshly read palette counts as touched but not modified.
    ColourContextStoreUserPalette(c);
    s->touched = 1;
    s->modified = 0;
    BusyCursorEnd();
    return 1;
}

// Entries go through PaletteAppend, which grows the custom slot as needed and announces each
// addition to the owner.
int ReadSpotPalette(ColourContext* c, const char* given)
{
    char path[sizeof c->custom.path];
    if (!CopyPath(path, sizeof path, given)) return 0;
    std::vector<uint8_t> bytes;
    const int read = pal::ReadWholeFile(path, &bytes);
    if (read != pal::kReadOk) {
        PaletteFileMessage(read == pal::kReadCannotOpen ? PALETTE_FILE_OPENING : PALETTE_FILE_READING, path);
        c->custom.touched = 1;
        return 0;
    }
    PaletteNew(c, path);
    BusyCursorBegin();
    palbytes::TextLines lines(bytes.data(), bytes.size(), palbytes::kPaletteLineMax);
    char line[palbytes::kPaletteLineMax + 1];
    for (int n = 1; c->custom.count < PALETTE_CUSTOM_MAX && lines.Next(line) >= 0; ++n) {
        if (n % 25 == 0) BusyCursorStep();
        palbytes::IplLine ipl;
        // Lines that IplParseLine rejects are skipped.
        if (!palbytes::IplParseLine(line, &ipl)) continue;
        ColorSpec colour;
        std::memset(&colour, 0, sizeof colour);
        char name[PALETTE_NAME_MAX] = "";
        // Ink 0 of a 'P' line becomes process black, with K the tint capped at 100; a tint of 130
        // gives K 100.
        if (ipl.kind == 'P' && ipl.ink == 0) {
            colour = ColorMakeCMYK(0, 0, 0, ipl.tint > 100 ? 100 : ipl.tint);
            colour.model = COLOR_MODEL_CMYK;
            std::strcpy(name, "BLACK");
        } else if (ipl.kind == 'P') {
            colour.model = COLOR_MODEL_PANTONE;
            colour.source = COLOR_SOURCE_PANTONE_SPOT;
            const int16_t ink = int16_t(ipl.ink);
            const uint16_t tint = uint16_t(ipl.tint);
            std::memcpy(colour.c, &ink, 2);
            std::memcpy(colour.c + 2, &tint, 2);
            SpotInkName(ipl.ink, name, sizeof name);
        } else {
            colour = ColorMakeCMYK(ipl.cmyk[0], ipl.cmyk[1], ipl.cmyk[2], ipl.cmyk[3]);
            colour.model = COLOR_MODEL_CMYK;
        }
        // An ink the catalogue lacks is still added.
        if (ipl.kind == 'P') ColorValidate(&colour);
        // The model here is never a user-ink model, so the colour always lands in the custom slot.
        // The loop condition stops before the slot is full, so no entry is overwritten.
        PaletteAppend(c, &colour, name);
    }
    BusyCursorEnd();
    ColourContextStoreUserPalette(c);
    c->custom.modified = 0;
    return 1;
}

// A null given reloads from the slot's current path. The reader is chosen from the extension
// without regard to case. A path with no extension gives 0 with no message, and loadResult records
// the outcome either way.
int LoadCustom(ColourContext* c, const char* given)
{
    PaletteSlot* s = &c->custom;
    if (given && !CopyPath(s->path, sizeof s->path, given)) {
        s->loadResult = 0;
        return 0;
    }
    const char* ext = Extension(s->path);
    int result;
    if (!ext) {
        result = 0;
    } else if (SameTextIgnoringCase(ext, "pal")) {
        result = ReadProcessPalette(c, s->path);
    } else if (SameTextIgnoringCase(ext, "ipl")) {
        result = ReadSpotPalette(c, s->path);
    } else {
        // A nonzero type means a palette was in the slot before this read; only then is
        // ColourContextStoreUserPalette called after it.
        const bool loadedBefore = s->paletteType != 0;
        PaletteRelease(s);
        const int read = pal::ReadCplInto(s, COLOR_SOURCE_USER, s->path);
        // If the file cannot be opened, the slot becomes an empty user palette. A short read keeps
        // the entries that were read but returns 0.
        if (read == pal::kLoadCannotOpen) {
            PaletteFileMessage(PALETTE_FILE_OPENING, s->path);
            EmptyPalette(s, COLOR_SOURCE_USER);
            result = 0;
        } else {
            if (loadedBefore) ColourContextStoreUserPalette(c);
            s->paletteType = COLOR_SOURCE_USER;
            s->modified = 0;
            result = read == pal::kLoadOk ? 1 : 0;
        }
    }
    s->loadResult = uint32_t(result);
    return result;
}

// The spot (3) and Hexachrome (12) palettes, one entry per catalogue ink.
int LoadCataloguePalette(ColourContext* c, int t)
{
    int count;
    if (t == 3) {
        if (SpotCatalogueUseCount() == 0 && !SpotCatalogueLoad()) return 0;
        count = SpotCatalogueCount();
    } else {
        if (HexCatalogueUseCount() == 0) return 0;
        count = HexCatalogueCount();
    }
    PaletteSlot* s = &c->named;
    PaletteRelease(s);
    // The path is cleared because the palette is built from a catalogue, not a file.
    s->path[0] = '\0';
    if (!pal::EnsureRoom(s, count)) {
        // Type 0 makes the next LoadNamed call retry instead of finding a cached palette.
        s->paletteType = 0;
        return 0;
    }
    PaletteEntry* e = pal::Entries(s);
    for (int i = 0; i < count; ++i) {
        ColorSpec colour;
        char name[PALETTE_NAME_MAX] = "";
        if (t == 3) {
            SpotCatalogueEntry(i, &colour);
            SpotCatalogueEntryName(i, name, sizeof name);
        } else {
            HexCatalogueEntry(i, &colour);
            // The Hexachrome ink number is stored low byte in c[0] and high byte in c[1].
            HexachromeInkName(int16_t(colour.c[0] | colour.c[1] << 8), name, sizeof name);
        }
        WriteEntry(&e[i], colour, name);
    }
    s->count = count;
    s->paletteType = uint32_t(t);
    s->modified = 0;
    return 1;
}

int LoadNamed(ColourContext* c, int t)
{
    // Returns 1 when the named slot already holds type t. Otherwise it loads the palette,
    // replacing whatever that slot held.
    PaletteSlot* s = &c->named;
    // A slot that shares the user inks sees them as they are now.
    if (UserInksShared(s)) UserInksSync();
    if (s->entries && s->paletteType == uint32_t(t)) return 1;
    if (t == 3 || t == 12) return LoadCataloguePalette(c, t);
    // Types with no file and no catalogue, and anything outside 1-16, fail with no message.
    if (t < 1 || t > 16 || !kNamedFiles[t]) return 0;
    // For the user inks, the named slot shares the user-ink slot's entries rather than reading a
    // file. The result is whether the inks are loaded.
    if (t == COLOR_SOURCE_USERINKS) {
        PaletteRelease(s);
        UserInksSlot();
        UserInksShare(s);
        return UserInksLoaded();
    }
    char path[kPathMax];
    // If the data folder is unknown, the message names the bare file name and the slot becomes an
    // empty palette of type t.
    const bool located = pal::DataPath(kNamedFiles[t], path);
    PaletteRelease(s);
    std::strcpy(s->path, located ? path : "");
    const int read = located ? pal::ReadCplInto(s, t, path) : pal::kLoadCannotOpen;
    if (read == pal::kLoadCannotOpen) {
        PaletteFileMessage(PALETTE_FILE_OPENING, located ? path : kNamedFiles[t]);
        EmptyPalette(s, t);
        return 0;
    }
    s->paletteType = uint32_t(t);
    s->modified = 0;
    // Once the file opens, type t is recorded even after a short read, so the partial palette is
    // cached and not read again; only the return value shows the shortfall.
    return read == pal::kLoadOk ? 1 : 0;
}

// Reloads the custom palette from the path already in its slot.
void HookLoadCustom(ColourContext* c) { PaletteLoad(c, COLOR_SOURCE_USER, nullptr); }

void HookRelease(ColourContext*, PaletteSlot* slot) { PaletteRelease(slot); }

// The library's stop lets go of the user inks and of every use of the spot ink catalogue, and
// takes the catalogues' lookups out of the conversions.
void HookStopInks()
{
    UserInksFree();
    while (SpotCatalogueUseCount() > 0) SpotCatalogueFree();
    ColorSetInkSource(nullptr);
}

int HookLoadHex() { return HexCatalogueLoad(); }

// Aggregate initialisation, so the order must follow the field order of ColourLibraryHooks.
const ColourLibraryHooks kHooks = {PaletteMessagesLoad, HookLoadHex, HexCatalogueFree, HookStopInks, HookLoadCustom,
                                   HookRelease};

}  // namespace

namespace pal {

const char* Caption()
{
    EnsureTexts();
    return g_texts.caption;
}

// Error code, module and operation value go to ErrorBox under the palette caption.
void Report(int code, const char* module, int line)
{
    ErrorBox(code, module, line, Caption(), 1);
}

// Reads at most limit bytes from the start of the file. Writers may keep the file open meanwhile.
// Reading goes in pieces of up to 1 MiB because ReadFile takes a DWORD length. A read that returns
// 0 bytes before the buffer is full counts as a failure, and any failure leaves out empty.
int ReadFileStart(const char* path, std::vector<uint8_t>* out, size_t limit)
{
    out->clear();
    if (!path || !*path) return kReadCannotOpen;
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return kReadCannotOpen;
    LARGE_INTEGER size;
    int result = kReadOk;
    if (!GetFileSizeEx(h, &size) || size.QuadPart < 0) {
        result = kReadFailed;
    } else {
        // want is the smaller of file size and limit: a 5000-byte file with limit 1024 gives 1024.
        const uint64_t want = uint64_t(size.QuadPart) < limit ? uint64_t(size.QuadPart) : uint64_t(limit);
        try {
            // resize can throw when memory runs out; the catch turns that into kReadFailed.
            out->resize(size_t(want));
        } catch (...) {
            result = kReadFailed;
        }
        size_t at = 0;
        while (result == kReadOk && at < out->size()) {
            DWORD got = 0;
            const DWORD piece = DWORD(out->size() - at < (1u << 20) ? out->size() - at : (1u << 20));
            if (!::ReadFile(h, out->data() + at, piece, &got, nullptr) || got == 0) result = kReadFailed;
            at += got;
        }
    }
    CloseHandle(h);
    if (result != kReadOk) out->clear();
    return result;
}

// With limit 100, a 101-byte file reads 101 bytes and fails, while a 100-byte file is accepted.
int ReadWholeFile(const char* path, std::vector<uint8_t>* out, size_t limit)
{
    // One byte past the limit tells a file that is too large.
    const int result = ReadFileStart(path, out, limit + 1);
    if (result == kReadOk && out->size() > limit) {
        out->clear();
        return kReadFailed;
    }
    return result;
}

// Writes to a temporary file in the target's folder, flushes it, then moves it over the target. An
// existing file is therefore replaced only by a complete copy, and the temporary file is deleted
// on any failure.
int WriteFileReplacing(const char* path, const std::vector<uint8_t>& bytes)
{
    if (!path || !*path || std::strlen(path) >= kPathMax) return kWriteCannotCreate;
    char folder[kPathMax], temp[MAX_PATH];
    PathSplit(path, folder, nullptr);
    // A path with no folder part writes its temporary file in the current directory.
    if (!folder[0]) std::strcpy(folder, ".");
    // With a unique value of 0, GetTempFileNameA creates an empty file under a new name;
    // CREATE_ALWAYS then opens it for writing.
    if (!GetTempFileNameA(folder, "pal", 0, temp)) return kWriteCannotCreate;
    HANDLE h = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DeleteFileA(temp);
        return kWriteCannotCreate;
    }
    bool ok = true;
    size_t at = 0;
    while (ok && at < bytes.size()) {
        const DWORD piece = DWORD(bytes.size() - at < (1u << 20) ? bytes.size() - at : (1u << 20));
        DWORD written = 0;
        const BOOL wrote = g_writer ? g_writer(h, bytes.data() + at, piece, &written)
                                    : ::WriteFile(h, bytes.data() + at, piece, &written, nullptr);
        // A short write counts as failure, so a partly written temporary file is never moved into
        // place.
        ok = wrote && written == piece;
        at += written;
    }
    ok = ok && FlushFileBuffers(h);
    CloseHandle(h);
    ok = ok && MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileA(temp);
    return ok ? kWriteOk : kWriteFailed;
}

// name is appended to ConfigGetDataDir's result with no separator added. out must hold kPathMax
// bytes and is empty on failure.
bool DataPath(const char* name, char* out)
{
    out[0] = '\0';
    char folder[kPathMax];
    if (ConfigGetDataDir(folder, sizeof folder) <= 0) return false;
    const int n = std::snprintf(out, kPathMax, "%s%s", folder, name);
    if (n < 0 || n >= kPathMax) {
        out[0] = '\0';   // a path cut short would name another file
        return false;
    }
    return true;
}

// Locks and returns the slot's block, or null when the slot or its block is null.
PaletteEntry* Entries(PaletteSlot* slot)
{
    return slot && slot->entries ? static_cast<PaletteEntry*>(HeapBlockLock(slot->entries)) : nullptr;
}

// Capacity in whole entries: the block's byte size divided by the entry size, rounded down.
int Room(const PaletteSlot* slot)
{
    return slot && slot->entries ? int(slot->entries->size / sizeof(PaletteEntry)) : 0;
}

// Grows the block only; a block that already has room is left as it is. Requests below 1 become 1,
// and more than 1<<20 entries fails before the byte count is computed.
bool EnsureRoom(PaletteSlot* slot, int entries)
{
    if (entries < 1) entries = 1;
    if (entries > (1 << 20)) return false;
    if (Room(slot) >= entries) return true;
    const uint32_t bytes = uint32_t(entries) * uint32_t(sizeof(PaletteEntry));
    if (slot->entries) return HeapBlockResize(slot->entries, bytes) != nullptr;
    slot->entries = HeapBlockAlloc(bytes);
    return slot->entries != nullptr;
}

// Returns kLoadCannotOpen without a message, since callers show their own. Every other shortfall
// shows a reading message and returns kLoadShort. count reflects the entries actually decoded.
// Room is made for one more entry than the header states, even when it states none.
int ReadCplInto(PaletteSlot* slot, int paletteType, const char* path)
{
    std::vector<uint8_t> bytes;
    const int read = ReadWholeFile(path, &bytes);
    if (read == kReadCannotOpen) return kLoadCannotOpen;
    const palbytes::CplHeader h = palbytes::CplReadHeader(bytes.data(), bytes.size());
    slot->count = 0;
    bool whole = read == kReadOk && h.whole;
    // A file of another kind where a palette that is saved again is read (the custom palette,
    // the user inks) is a read error: taken as an empty palette, it would be replaced by one at
    // the next save.  An empty file is a new palette; the catalogues, never saved, read any other
    // file as an empty palette.
    const bool savedAgain = paletteType == COLOR_SOURCE_USER || paletteType == COLOR_SOURCE_USERINKS;
    if (savedAgain && h.form == palbytes::kCplUnknown && !bytes.empty()) whole = false;
    if (!EnsureRoom(slot, int(h.count) + 1)) {
        whole = false;
    } else if (h.count) {
        BusyCursorBegin();
        const uint32_t got = palbytes::CplReadEntries(bytes.data(), bytes.size(), paletteType, Entries(slot), h.count);
        BusyCursorEnd();
        slot->count = int32_t(got);
        // A header count that the bytes cannot fill makes the load short.
        whole = whole && got == h.count;
    }
    if (!whole) PaletteFileMessage(PALETTE_FILE_READING, path);
    return whole ? kLoadOk : kLoadShort;
}

// A slot with no block or no entries writes an empty palette. CplWrite grows a vector, so its
// throw is caught and reported as a failed write.
int WriteCpl(const PaletteSlot* slot, const char* path)
{
    std::vector<uint8_t> bytes;
    PaletteEntry* e = Entries(const_cast<PaletteSlot*>(slot));
    const uint32_t count = e && slot->count > 0 ? uint32_t(slot->count) : 0;
    try {
        if (!palbytes::CplWrite(e, count, &bytes)) return kWriteFailed;
    } catch (...) {
        return kWriteFailed;
    }
    return WriteFileReplacing(path, bytes);
}

// Copies at most PALETTE_ENTRY_NAME_MAX characters and always terminates, so out must hold that
// many plus one. A null name gives an empty string.
void CopyName(char* out, const char* name)
{
    size_t n = 0;
    if (name)
        while (n < size_t(PALETTE_ENTRY_NAME_MAX) && name[n]) ++n;
    if (n) std::memcpy(out, name, n);
    out[n] = '\0';
}

// SendMessageA delivers the change notice synchronously, before the caller continues.
void Announce(const ColourContext* context)
{
    if (context && context->owner) SendMessageA(context->owner, PALETTE_MSG_CHANGED, PALETTE_MSG_CHANGED_WPARAM, 0);
}

}  // namespace pal

extern "C" {

// Named types are loaded on demand before locking. Image type 4 reads the custom slot while it has
// no block.
PaletteEntry* PaletteLock(ColourContext* context, int t)
{
    if (!context) return nullptr;
    if (IsNamedType(t)) PaletteLoad(context, t, nullptr);
    return pal::Entries(ReadSlotFor(context, t));
}

void PaletteUnlock(ColourContext* context, int t)
{
    if (context) {
        PaletteSlot* s = SlotFor(context, t);
        if (s->entries) HeapBlockUnlock(s->entries);
    }
}

// Types 4, 5 and 6 report their slot's count without loading. Other named types are loaded first
// and count 0 when the named slot ends up holding another type.
int PaletteCount(ColourContext* context, int t)
{
    if (!context || t < 1 || t > 16) return 0;
    if (t == 4) return context->image.count;
    if (t == 5) return context->custom.count;
    if (t == 6) return context->named.count;
    PaletteLoad(context, t, nullptr);
    return context->named.paletteType == uint32_t(t) ? context->named.count : 0;
}

// The index is checked against the slot that is read. A user ink is returned as an index
// reference, not a colour: index 300 gives c[0] 44 and c[1] 1, with c[2] taken from the stored
// entry's c[3].
int PaletteGetEntry(ColourContext* context, int t, int index, ColorSpec* colour, char* name)
{
    if (!context) return 0;
    PaletteEntry* e = PaletteLock(context, t);
    const PaletteSlot* s = ReadSlotFor(context, t);
    if (index < 0 || index >= s->count) return 0;
    if (!e) {
        pal::Report(kCondLockFailed, kModule, kLineGetEntry);
        return 0;
    }
    if (colour) {
        if (t == COLOR_SOURCE_USERINKS) {
            std::memset(colour, 0, sizeof *colour);
            colour->model = COLOR_MODEL_USERINK_INDEX;
            colour->c[0] = uint8_t(index & 0xFF);
            colour->c[1] = uint8_t((index >> 8) & 0xFF);
            colour->c[2] = e[index].color.c[3];
        } else {
            *colour = e[index].color;
        }
        // Colours from named palettes carry their palette type as their source.
        if (IsNamedType(t)) colour->source = int16_t(t);
    }
    if (name) PaletteColorName(name, PALETTE_NAME_MAX, e[index].name, t);
    return 1;
}

// Always edits the custom palette and overwrites the caller's colour source with
// COLOR_SOURCE_USER. An index past the end appends, naming the colour when name is null. Editing
// an existing entry requires a name.
int PaletteSetEntry(ColourContext* context, int index, ColorSpec* colour, const char* name)
{
    if (!context || !colour || index < 0) return -1;
    colour->source = COLOR_SOURCE_USER;
    PaletteSlot* s = &context->custom;
    if (index >= s->count) {
        char named[PALETTE_NAME_MAX];
        if (!name) {
            std::snprintf(named, sizeof named, "%s", ColorName(context, COLOR_SOURCE_USER, colour));
            name = named;
        }
        return PaletteAppend(context, colour, name);
    }
    if (!name) return -1;
    PaletteEntry* e = pal::Entries(s);
    if (!e) {
        pal::Report(kCondLockFailed, kModule, kLineSetEntry);
        return -1;
    }
    PaletteEntry& entry = e[index];
    char wanted[PALETTE_ENTRY_NAME_MAX + 1];
    pal::CopyName(wanted, name);
    // A new colour rewrites the whole entry. The same colour with an empty name clears the name.
    // The same colour and name returns without marking or announcing. A rename is refused only
    // when another entry has both that name and this colour.
    if (!ColorEqual(colour, &entry.color)) {
        WriteEntry(&entry, *colour, wanted);
    } else if (!wanted[0]) {
        entry.name[0] = '\0';
    } else {
        if (std::strcmp(entry.name, wanted) == 0) return index;
        for (int j = 0; j < s->count; ++j) {
            if (j != index && std::strcmp(e[j].name, wanted) == 0 && ColorEqual(&e[j].color, colour)) {
                EnsureTexts();
                ControlsMessageBox(context->owner, g_texts.nameUsed, g_texts.caption, MB_OK);
                return -1;
            }
        }
        std::strcpy(entry.name, wanted);
    }
    Changed(s);
    pal::Announce(context);
    return index;
}

// A user-ink index model is rejected. A user-ink colour goes to the user inks even when context is
// null. Anything else is added to the custom palette.
int PaletteAppend(ColourContext* context, const ColorSpec* colour, const char* name)
{
    if (!colour || colour->model == COLOR_MODEL_USERINK_INDEX) return -1;
    if (colour->model == COLOR_MODEL_USERINK) return AppendUserInk(context, *colour, name);
    if (!context) return -1;
    PaletteSlot* s = &context->custom;
    int at = s->count;
    if (at >= PALETTE_CUSTOM_MAX) {
        // A full palette: the new colour takes the last entry's place; nothing else is dropped.
        at = s->count - 1;
    } else if (!pal::EnsureRoom(s, s->count + 2)) {
        return -1;
    }
    PaletteEntry* e = pal::Entries(s);
    if (!e) return -1;
    WriteEntry(&e[at], *colour, name);
    // The count rises only for a true append, not when the last entry was replaced.
    if (at == s->count) ++s->count;
    Changed(s);
    pal::Announce(context);
    return at;
}

// index must name an existing entry, so this cannot add at the end. It returns 0 for bad arguments
// or a lock failure, -1 when growth fails and 1 on success, and it sends no change notice.
int PaletteInsertEntry(ColourContext* context, const ColorSpec* colour, const char* name, int index)
{
    if (!context || !colour) return 0;
    PaletteSlot* s = &context->custom;
    if (index < 0 || index >= s->count || s->count >= PALETTE_CUSTOM_MAX) return 0;
    if (!pal::Entries(s)) {
        pal::Report(kCondLockFailed, kModule, kLineInsert);
        return 0;
    }
    if (!pal::EnsureRoom(s, s->count + 2)) return -1;
    // Entries are fetched again because EnsureRoom may have resized the block.
    PaletteEntry* e = pal::Entries(s);
    // Shifts the tail up by one: with count 5 and index 2, entries 2-4 move to 3-5.
    std::memmove(&e[index + 1], &e[index], size_t(s->count - index) * sizeof *e);
    WriteEntry(&e[index], *colour, name);
    ++s->count;
    Changed(s);
    return 1;
}

// An index past the end deletes the last entry. The result is the entry to select next: deleting 2
// of 3 returns 1, deleting 0 of 3 returns 0, and deleting the only entry returns -1.
int PaletteDeleteEntry(ColourContext* context, int index)
{
    if (!context || index < 0) return -1;
    PaletteSlot* s = &context->custom;
    if (s->count <= 0) return -1;
    PaletteEntry* e = pal::Entries(s);
    if (!e) {
        pal::Report(kCondLockFailed, kModule, kLineDelete);
        return -1;
    }
    if (index >= s->count) index = s->count - 1;
    std::memmove(&e[index], &e[index + 1], size_t(s->count - index - 1) * sizeof *e);
    --s->count;
    Changed(s);
    pal::Announce(context);
    if (s->count == 0) return -1;
    return index < s->count ? index : s->count - 1;
}

int PaletteMoveEntry(ColourContext* context, int from, int to)
{
    if (!context) return 0;
    PaletteSlot* s = &context->custom;
    if (from < 0 || from >= s->count || to < 0 || to >= s->count) return 0;
    PaletteEntry* e = pal::Entries(s);
    if (!e) {
        pal::Report(kCondLockFailed, kModule, kLineMove);
        return 0;
    }
    // The entry is copied out before the shift overwrites it. Moving 1 to 3 shifts entries 2 and 3
    // down to 1 and 2, then puts the copy at 3.
    const PaletteEntry moving = e[from];
    if (from < to) std::memmove(&e[from], &e[from + 1], size_t(to - from) * sizeof *e);
    else if (from > to) std::memmove(&e[to + 1], &e[to], size_t(from - to) * sizeof *e);
    e[to] = moving;
    Changed(s);
    pal::Announce(context);
    return 1;
}

// Unlike EnsureRoom, this always resizes the block to count plus extra entries (at least 1), even
// when that is smaller than the current room.
int PaletteGrow(ColourContext* context, int t, int extra)
{
    if (!context) return 0;
    bool inks;
    PaletteSlot* s = Editable(SlotFor(context, t), &inks);
    if (!s) return 0;
    int64_t want = int64_t(s->count) + extra;
    if (want < 1) want = 1;
    if (want > (1 << 20)) return 0;
    const uint32_t bytes = uint32_t(want) * uint32_t(sizeof(PaletteEntry));
    bool ok;
    if (s->entries) {
        ok = HeapBlockResize(s->entries, bytes) != nullptr;
    } else {
        s->entries = HeapBlockAlloc(bytes);
        ok = s->entries != nullptr;
    }
    if (inks) UserInksSync();
    return ok ? 1 : 0;
}

// Without a path, the new palette is named untitled.cpl in the custom folder. A path too long for
// the slot fails before the old palette is released.
int PaletteNew(ColourContext* context, const char* path)
{
    if (!context) return 0;
    PaletteSlot* s = &context->custom;
    char wanted[sizeof s->path];
    if (path) {
        if (!CopyPath(wanted, sizeof wanted, path)) return 0;
    } else {
        const int n = std::snprintf(wanted, sizeof wanted, "%suntitled.cpl", context->customDir ? context->customDir : "");
        if (n < 0 || n >= int(sizeof wanted)) return 0;
    }
    PaletteRelease(s);
    std::strcpy(s->path, wanted);
    s->count = 0;
    s->paletteType = COLOR_SOURCE_USER;
    s->touched = 1;
    s->modified = 0;
    return pal::EnsureRoom(s, PALETTE_NEW_ROOM) ? 1 : 0;
}

// The named slot is reset when it holds another type. The colours are appended unnamed, and the
// count is returned even when nothing was added.
int PaletteAddFixed(ColourContext* context, const ColorSpec* colours, int n)
{
    if (!context) return 0;
    PaletteSlot* s = &context->named;
    if (s->paletteType != COLOR_SOURCE_CUSTOM_FIXED || !s->entries) {
        PaletteRelease(s);
        s->paletteType = COLOR_SOURCE_CUSTOM_FIXED;
        s->count = 0;
        s->path[0] = '\0';
        s->modified = 0;
    }
    if (n <= 0 || !colours || !pal::EnsureRoom(s, s->count + n + 1)) return s->count;
    PaletteEntry* e = pal::Entries(s);
    for (int i = 0; i < n; ++i) WriteEntry(&e[s->count + i], colours[i], "");
    s->count += n;
    return s->count;
}

int PaletteLoad(ColourContext* context, int t, const char* path)
{
    if (!context) return 0;
    if (t == COLOR_SOURCE_USER) return LoadCustom(context, path);
    return LoadNamed(context, t);
}

// PALETTE_KIND_CPL goes through LoadCustom, which still picks its reader by the path's extension.
// The other two kinds use their reader whatever the extension.
int PaletteOpenAs(ColourContext* context, const char* path, int kind)
{
    if (!context || !path) return 0;
    PaletteSlot* s = &context->custom;
    if (!CopyPath(s->path, sizeof s->path, path)) {
        s->loadResult = 0;
        return 0;
    }
    int result;
    switch (kind) {
    case PALETTE_KIND_CPL: result = PaletteLoad(context, COLOR_SOURCE_USER, nullptr); break;
    case PALETTE_KIND_IPL: result = ReadSpotPalette(context, s->path); break;
    case PALETTE_KIND_PAL: result = ReadProcessPalette(context, s->path); break;
    default: result = 0; break;
    }
    s->loadResult = uint32_t(result);
    return result;
}

// Only the first 1024 bytes are read, enough to check a header or first line.
int PaletteFileValid(const char* path, int kind)
{
    if (kind < PALETTE_KIND_CPL || kind > PALETTE_KIND_PAL) return 0;
    std::vector<uint8_t> bytes;
    if (pal::ReadFileStart(path, &bytes, 1024) != pal::kReadOk) return 0;
    switch (kind) {
    case PALETTE_KIND_CPL: return palbytes::CplReadHeader(bytes.data(), bytes.size()).form != palbytes::kCplUnknown;
    case PALETTE_KIND_PAL: return palbytes::PalFirstLineValid(bytes.data(), bytes.size()) ? 1 : 0;
    default: return palbytes::IplFirstLineValid(bytes.data(), bytes.size()) ? 1 : 0;
    }
}

int PaletteSave(ColourContext* context)
{
    if (!context) return 0;
    PaletteSlot* s = &context->custom;
    // .pal and .ipl paths are refused with a writing message, so those files are never
    // overwritten.
    const char* ext = Extension(s->path);
    // A palette read from a text palette file is not written back as one.
    if (ext && (SameTextIgnoringCase(ext, "pal") || SameTextIgnoringCase(ext, "ipl"))) {
        PaletteFileMessage(PALETTE_FILE_WRITING, s->path);
        return 0;
    }
    // An empty palette may have no block; WriteCpl then writes an empty file.
    if (s->count > 0 && !pal::Entries(s)) {
        pal::Report(kCondLockFailed, kModule, kLineSave);
        return 0;
    }
    if (pal::WriteCpl(s, s->path) != pal::kWriteOk) {
        PaletteFileMessage(PALETTE_FILE_WRITING, s->path);
        return 0;
    }
    ColourContextStoreUserPalette(context);
    return 1;
}

// A slot that shares the user inks only detaches from them, leaving their block in place.
void PaletteRelease(PaletteSlot* slot)
{
    if (!slot) return;
    if (UserInksShared(slot)) {
        UserInksDetach(slot);
        return;
    }
    HeapBlockRelease(&slot->entries);
    slot->count = 0;
}

// Type 0 makes the next LoadNamed read again; the image slot returns to the image type.
void PaletteStoreReset(ColourContext* context)
{
    if (!context) return;
    PaletteRelease(&context->named);
    context->named.paletteType = 0;
    PaletteRelease(&context->image);
    context->image.paletteType = COLOR_SOURCE_IMAGE;
}

void PaletteReleaseCustomAndNamed(ColourContext* context)
{
    if (!context) return;
    PaletteRelease(&context->custom);
    PaletteRelease(&context->named);
}

// The custom palette is released too and is not reloaded here.
void ColourContextSelectPaletteType(ColourContext* context, int t)
{
    if (!context) return;
    PaletteReleaseCustomAndNamed(context);
    if (IsNamedType(t)) PaletteLoad(context, t, nullptr);
    context->dropDownPaletteType = uint8_t(t);
}

int ColourContextGetPaletteType(const ColourContext* context)
{
    return context ? context->dropDownPaletteType : 0;
}

// Any operation other than opening or reading uses the writing word. The box has no owner and is
// task-modal.
void PaletteFileMessage(int operation, const char* path)
{
    EnsureTexts();
    const char* what = g_texts.operation[operation == PALETTE_FILE_OPENING   ? 0
                                         : operation == PALETTE_FILE_READING ? 1
                                                                             : 2];
    char text[2 * kPathMax];
    std::snprintf(text, sizeof text, g_texts.format, what, path ? path : "");
    ControlsMessageBox(nullptr, text, g_texts.caption, MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}

// The format check accepts only exactly two %s: "%s: %s" is kept, while "%d %s", a lone "%s", or
// "%%" anywhere falls back to "%s %s".
void PaletteMessagesLoad(void)
{
    LoadTextInto(PAL_IDS_FILE_ERROR, g_texts.format, sizeof g_texts.format);
    LoadTextInto(PAL_IDS_OPENING, g_texts.operation[0], sizeof g_texts.operation[0]);
    LoadTextInto(PAL_IDS_READING, g_texts.operation[1], sizeof g_texts.operation[1]);
    LoadTextInto(PAL_IDS_WRITING, g_texts.operation[2], sizeof g_texts.operation[2]);
    LoadTextInto(PAL_IDS_CAPTION, g_texts.caption, sizeof g_texts.caption);
    LoadTextInto(PAL_IDS_NAME_USED, g_texts.nameUsed, sizeof g_texts.nameUsed);
    // The format is the string table's own; anything but two %s in it would read past the arguments.
    int specs = 0;
    bool safe = true;
    for (const char* p = g_texts.format; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == 's') {
            ++specs;
            ++p;
        } else {
            safe = false;
        }
    }
    if (!safe || specs != 2) std::strcpy(g_texts.format, "%s %s");
    g_texts.loaded = true;
}

// Pass null to return to WriteFile.
void PaletteSetFileWriter(PaletteWriteFn fn)
{
    g_writer = fn;
}

// Returns the table of hooks that give the library this store's message loading, catalogue
// handling and custom-palette loading.
const ColourLibraryHooks* PaletteStoreHooks(void)
{
    return &kHooks;
}

}  // extern "C"
