// The PostScript screen catalogue: its file read into a heap block, atoms made with AddAtom
// (see pscatalog.h; the file's form is in pscatalog_bytes.h).
#include "pscatalog.h"

#include "palpriv.h"
#include "pscatalog_bytes.h"

#include "controls/config.h"
#include "controls/loadstr.h"
#include "controls/utils.h"

#include <cstdio>
#include <vector>

namespace {

HeapBlock* g_block = nullptr;
int g_useCount = 0;

psbytes::PsBlock* Block()
{
    return g_block ? static_cast<psbytes::PsBlock*>(HeapBlockLock(g_block)) : nullptr;
}

uint16_t MakeAtom(const char* text, void*)
{
    return AddAtomA(text);
}

// The catalogue file's bytes; empty when its folder or name is missing, the path does not fit or
// the file cannot be read.
std::vector<uint8_t> ReadFile()
{
    std::vector<uint8_t> bytes;
    char folder[MAX_PATH];
    char name[kTextLoadMax];
    if (ConfigGetCustomDir(folder, sizeof folder) <= 0) return bytes;
    if (LoadTextInto(PSCATALOGUE_FILE_NAME_ID, name, sizeof name) <= 0) return bytes;
    char path[MAX_PATH];
    const int n = std::snprintf(path, sizeof path, "%s%s", folder, name);
    if (n < 0 || n >= int(sizeof path)) return bytes;   // a path cut short would name another file
    if (pal::ReadWholeFile(path, &bytes) != pal::kReadOk) bytes.clear();
    return bytes;
}

// The kind bit of an entry's atom: its text's first letter.
int KindOf(ATOM atom)
{
    char text[psbytes::kPsAtomTextMax + 1] = "";
    if (!atom || GetAtomNameA(atom, text, sizeof text) == 0) return 0;
    return text[0] == 'S' ? psbytes::kPsKindS : text[0] == 'F' ? psbytes::kPsKindF : 0;
}

}  // namespace

extern "C" {

void PsCatalogueAddRef(void)
{
    ++g_useCount;
}

void PsCatalogueRelease(void)
{
    if (g_useCount <= 0) return;
    if (g_useCount == 1 && g_block) {
        HeapBlockFree(g_block);
        g_block = nullptr;
    }
    --g_useCount;
}

int PsCatalogueLoad(void)
{
    if (g_block) return 1;
    HeapBlock* block = HeapBlockAlloc(sizeof(psbytes::PsBlock));
    auto* data = block ? static_cast<psbytes::PsBlock*>(HeapBlockLock(block)) : nullptr;
    if (!data) {
        if (block) HeapBlockFree(block);
        return 0;
    }
    const std::vector<uint8_t> bytes = ReadFile();
    psbytes::PsReadCatalogue(bytes.data(), bytes.size(), data, MakeAtom, nullptr);
    g_block = block;
    return 1;
}

int PsCatalogueEnum(int kindMask, PsCatalogueEnumFn fn, LPARAM user)
{
    if (!PsCatalogueLoad()) return 0;
    const psbytes::PsBlock* block = Block();
    if (!block) return 0;
    for (int i = 0; i < block->count; ++i) {
        const psbytes::PsEntry& e = block->entries[i];
        if (!(KindOf(e.atom) & kindMask)) continue;
        if (fn && !fn(e.atom, e.name, user)) break;
    }
    return 1;
}

ATOM PsCatalogueFindNth(int kindMask, int n)
{
    if (n < 0 || !PsCatalogueLoad()) return 0;
    const psbytes::PsBlock* block = Block();
    if (!block) return 0;
    for (int i = 0; i < block->count; ++i) {
        const psbytes::PsEntry& e = block->entries[i];
        if (!(KindOf(e.atom) & kindMask)) continue;
        if (n-- == 0) return e.atom;
    }
    return 0;
}

int PsCatalogueUseCount(void)
{
    return g_useCount;
}

int PsCatalogueCount(void)
{
    const psbytes::PsBlock* block = Block();
    return block ? block->count : -1;
}

}  // extern "C"
