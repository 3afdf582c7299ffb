// Transform kinds: which profiles each one chains, with which intents and roles, copying the
// embedded device profiles out of the system profile, and the chain built through the profile
// library.
#include "clrcms_kinds.h"
#include "clrcms_bridge.h"
#include "clrcms_settings.h"
#include "clrcms_state.h"

#include <cstdio>
#include <cstring>

#include "controls/ioutils.h"
#include "controls/loadstr.h"
#include "qheap.h"

namespace {

using clrcms::Globals;

// The profile files of the chains.
enum Profile : uint8_t {
    kThMon,     // the working RGB space
    // Lab.CC and the working RGB space ThMon.CC are never copied out of the system profile:
    // ChunkOf and FileIdOf give 0 for both, and ProfilePath names them directly.
    kLab,
    kMonitor,
    kScanner,
    kPrnRgb,
    kPrnCmyk,
    kPrinter,   // the printer of the gamut tests: the CMYK one or the RGB one, as the header says
};

// Rendering intents: from the ini, or 0.
enum Intent : uint8_t { kMon, kScn, kPhoto, kIllu, kZero };

// One link of a chain: which profile file to load and which intent to ask for; the role is not
// stored here but derived from the link's position when CmsBuildKind walks the recipe.
struct Step {
    Profile profile;
    Intent intent;
};

// One kind's chain: the first step has role 1, a middle step 4, the last 2; the second step of a
// gamut test (gamut set) role 3.
struct Recipe {
    // Matched together with chunk by FindRecipe; kinds 25, 44 and 45 have no recipe, so
    // CmsBuildKind returns 0 for them.
    int8_t kind;
    // Four characters and the terminator, compared with strcmp against the text loaded for the
    // kind's string id; kinds 23 and 24 carry four spaces.
    char chunk[5];
    // Set only for kinds 16 and 43: their second step takes the gamut role instead of the last
    // role.
    bool gamut;
    // How many of steps are used, 2 or 3.
    uint8_t count;
    Step steps[3];
};

// clang-format off
const Recipe kRecipes[] = {
    { 0, "s__1", false, 2, {{kScanner, kScn}, {kThMon, kMon}}},
    { 1, "m__1", false, 2, {{kThMon, kMon}, {kMonitor, kMon}}},
    { 2, "ipr1", false, 2, {{kThMon, kIllu}, {kPrnRgb, kIllu}}},
    { 3, "ipc1", false, 2, {{kThMon, kIllu}, {kPrnCmyk, kIllu}}},
    { 4, "irm1", false, 3, {{kThMon, kMon}, {kPrnRgb, kIllu}, {kMonitor, kMon}}},
    { 5, "icm1", false, 3, {{kThMon, kMon}, {kPrnCmyk, kIllu}, {kMonitor, kMon}}},
    { 6, "pr_1", false, 2, {{kPrnRgb, kIllu}, {kThMon, kMon}}},
    { 7, "pc_1", false, 2, {{kPrnCmyk, kIllu}, {kThMon, kMon}}},
    { 8, "pcm1", false, 2, {{kPrnCmyk, kIllu}, {kMonitor, kMon}}},
    { 9, "iprP", false, 2, {{kThMon, kPhoto}, {kPrnRgb, kPhoto}}},
    {10, "ipcP", false, 2, {{kThMon, kPhoto}, {kPrnCmyk, kPhoto}}},
    {11, "irmP", false, 3, {{kThMon, kMon}, {kPrnRgb, kPhoto}, {kMonitor, kMon}}},
    {12, "icmP", false, 3, {{kThMon, kMon}, {kPrnCmyk, kPhoto}, {kMonitor, kMon}}},
    {13, "pr_P", false, 2, {{kPrnRgb, kPhoto}, {kThMon, kMon}}},
    {14, "pc_P", false, 2, {{kPrnCmyk, kPhoto}, {kThMon, kMon}}},
    {15, "pcmP", false, 2, {{kPrnCmyk, kPhoto}, {kMonitor, kMon}}},
    {16, "ip_G", true,  2, {{kThMon, kPhoto}, {kPrinter, kPhoto}}},
    {17, "2r21", false, 3, {{kThMon, kMon}, {kPrnRgb, kPhoto}, {kThMon, kMon}}},
    {18, "2c21", false, 3, {{kThMon, kMon}, {kPrnCmyk, kPhoto}, {kThMon, kMon}}},
    {19, "2r2P", false, 3, {{kThMon, kMon}, {kPrnRgb, kPhoto}, {kThMon, kMon}}},
    {20, "2c2P", false, 3, {{kThMon, kMon}, {kPrnCmyk, kPhoto}, {kThMon, kMon}}},
    {21, "prm1", false, 2, {{kPrnRgb, kIllu}, {kMonitor, kMon}}},
    {22, "prmP", false, 2, {{kPrnRgb, kPhoto}, {kMonitor, kMon}}},
    {23, "    ", false, 2, {{kLab, kMon}, {kThMon, kMon}}},
    {24, "    ", false, 2, {{kThMon, kMon}, {kLab, kMon}}},
    {26, "lm_1", false, 2, {{kLab, kMon}, {kMonitor, kMon}}},
    {27, "lpr1", false, 2, {{kLab, kIllu}, {kPrnRgb, kIllu}}},
    {28, "lpc1", false, 2, {{kLab, kIllu}, {kPrnCmyk, kIllu}}},
    {29, "lrm1", false, 3, {{kLab, kMon}, {kPrnRgb, kIllu}, {kMonitor, kMon}}},
    {30, "lcm1", false, 3, {{kLab, kMon}, {kPrnCmyk, kIllu}, {kMonitor, kMon}}},
    {31, "prl1", false, 2, {{kPrnRgb, kIllu}, {kLab, kMon}}},
    {32, "pcl1", false, 2, {{kPrnCmyk, kIllu}, {kLab, kMon}}},
    {33, "lprP", false, 2, {{kLab, kPhoto}, {kPrnRgb, kPhoto}}},
    {34, "lpcP", false, 2, {{kLab, kPhoto}, {kPrnCmyk, kPhoto}}},
    {35, "lrmP", false, 3, {{kLab, kMon}, {kPrnRgb, kPhoto}, {kMonitor, kMon}}},
    {36, "lcmP", false, 3, {{kLab, kMon}, {kPrnCmyk, kPhoto}, {kMonitor, kMon}}},
    {37, "prlP", false, 2, {{kPrnRgb, kPhoto}, {kLab, kMon}}},
    {38, "pclP", false, 2, {{kPrnCmyk, kPhoto}, {kLab, kMon}}},
    {39, "lrl1", false, 3, {{kLab, kMon}, {kPrnRgb, kPhoto}, {kLab, kMon}}},
    {40, "lrlP", false, 3, {{kLab, kMon}, {kPrnRgb, kPhoto}, {kLab, kMon}}},
    {41, "lcl1", false, 3, {{kLab, kMon}, {kPrnCmyk, kPhoto}, {kLab, kMon}}},
    {42, "lclP", false, 3, {{kLab, kMon}, {kPrnCmyk, kPhoto}, {kLab, kMon}}},
    {43, "lp_G", true,  2, {{kLab, kPhoto}, {kPrinter, kZero}}},
};
// clang-format on

const Recipe* FindRecipe(const char* chunkId, int kind)
{
    if (!chunkId) return nullptr;
    // A linear search over the 43 recipes; both kind and chunk must match, so a chunk id loaded
    // for another kind finds nothing.
    for (const Recipe& r : kRecipes)
        if (r.kind == kind && std::strcmp(r.chunk, chunkId) == 0) return &r;
    return nullptr;
}

Profile Resolve(Profile p)
{
    // kPrinter is resolved at each use, so the printer file that is copied and loaded follows
    // PrinterIsCmyk at the time of the build.
    if (p != kPrinter) return p;
    return clrcms::PrinterIsCmyk() ? kPrnCmyk : kPrnRgb;
}

// The embedded chunk a device profile is copied from (string id), and the file it goes to; 0 for
// the two profiles that lie in the colour folder already.
int ChunkOf(Profile p)
{
    // kThMon and kLab give 0 here; kPrinter would too, but callers resolve it first.
    switch (p) {
    case kMonitor: return CMS_IDS_CHUNK_MONITOR;
    case kScanner: return CMS_IDS_CHUNK_SCANNER;
    case kPrnRgb: return CMS_IDS_CHUNK_RGB_PRINTER;
    case kPrnCmyk: return CMS_IDS_CHUNK_CMYK_PRINTER;
    default: return 0;
    }
}

int FileIdOf(Profile p)
{
    switch (p) {
    case kMonitor: return CMS_IDS_FILE_MONITOR;
    case kScanner: return CMS_IDS_FILE_SCANNER;
    case kPrnRgb: return CMS_IDS_FILE_RGB_PRINTER;
    case kPrnCmyk: return CMS_IDS_FILE_CMYK_PRINTER;
    default: return 0;
    }
}

// The profile's path in the colour folder, into a buffer of kPathMax; false when it has none.
bool ProfilePath(Profile p, char* out)
{
    // The two fixed profiles have literal names; the device profiles take theirs from the string
    // table, and an empty load fails.
    char name[kTextLoadMax];
    switch (p) {
    case kThMon: std::strcpy(name, "ThMon.CC"); break;
    case kLab: std::strcpy(name, "Lab.CC"); break;
    default:
        if (LoadTextInto(uint32_t(FileIdOf(p)), name, sizeof name) <= 0) return false;
        break;
    }
    const char* path = ColorDirPath(name);
    // An empty path or one that would not fit kPathMax with its terminator fails rather than being
    // cut short.
    if (!path[0] || std::strlen(path) >= size_t(kPathMax)) return false;
    std::strcpy(out, path);
    return true;
}

int32_t IntentValue(Intent intent)
{
    // kZero gives intent 0; only the printer step of kind 43 uses it.
    switch (intent) {
    case kMon: return CmsRenderIntent(CMS_INTENT_MONITOR);
    case kScn: return CmsRenderIntent(CMS_INTENT_SCANNER);
    case kPhoto: return CmsRenderIntent(CMS_INTENT_PRINTER_PHOTO);
    case kIllu: return CmsRenderIntent(CMS_INTENT_PRINTER_ILLUSTRATION);
    default: return 0;
    }
}

// Copies out the embedded profiles a chain needs, the monitor's first, then the scanner's, then
// the printers'; stops at the first copy that fails.
bool CopyEmbedded(const Recipe& r, SysProfile* file)
{
    // The copy order is fixed, not the step order: kind 4 (ThMon, PrnRgb, Monitor) copies the
    // monitor profile, then the RGB printer.
    const Profile order[] = {kMonitor, kScanner, kPrnRgb, kPrnCmyk};
    for (Profile wanted : order) {
        bool needed = false;
        // Resolving here lets kinds 16 and 43 copy whichever printer profile currently applies.
        for (int i = 0; i < r.count; ++i) needed = needed || Resolve(r.steps[i].profile) == wanted;
        if (!needed) continue;
        char path[kPathMax];
        if (!ProfilePath(wanted, path)) return false;
        // Profiles copied before a failure stay in the colour folder.
        if (SysProfileExtract(file, ChunkOf(wanted), path) != SYSPROF_OK) return false;
    }
    return true;
}

bool ValidKind(int kind)
{
    // The bounds of the kinds array, 0 to 45.
    return kind >= 0 && kind < CMS_KIND_COUNT;
}

}  // namespace

namespace clrcms {

void ForgetKinds()
{
    // Zeroing the whole record also clears the loaded and failed flags, so the next CmsEnsureKind
    // tries to build again.
    for (KindRecord& k : Globals().kinds) {
        QHeapFree(k.table);
        k = KindRecord{0, 0, 0, nullptr, 0};
    }
}

}  // namespace clrcms

extern "C" {

int CmsKindChunkStringId(int kind)
{
    // For example kind 11 gives 15020 and kind 12 gives 15022, skipping 15021; kind 24 gives 15034
    // and kind 26 gives 15035, so kind 25 would collide and is excluded; kind 43 gives 15052.
    if (kind < 0 || kind == 25 || kind >= 44) return 0;
    // The ids run in kind order, with "m__P" between kinds 11 and 12.
    return CMS_IDS_KIND_FIRST + kind + (kind >= 12 && kind <= 24 ? 1 : 0);
}

SpXform CmsKindTransform(int kind)
{
    return ValidKind(kind) ? Globals().kinds[kind].xform : 0;
}

int CmsKindLoaded(int kind)
{
    return ValidKind(kind) ? Globals().kinds[kind].loaded : 0;
}

int CmsKindFailed(int kind)
{
    return ValidKind(kind) ? Globals().kinds[kind].failed : 0;
}

int CmsEnsureKind(int kind)
{
    if (!ValidKind(kind)) return 0;
    clrcms::KindRecord& k = Globals().kinds[kind];
    // A kind is tried at most once until ForgetKinds clears the flags.
    if (!k.loaded && !k.failed) {
        if (CmsLoadKind(kind)) k.loaded = 1;
        else k.failed = 1;
    }
    // After CmsFreeTransforms a kind stays loaded with no transform, so this answers 0 without
    // rebuilding.
    return k.loaded && k.xform ? 1 : 0;
}

int CmsLoadKind(int kind)
{
    const int id = CmsKindChunkStringId(kind);
    if (!id) return 0;
    char chunk[kTextLoadMax];
    // Chunk ids are exactly four characters; a string of any other length fails the build.
    if (LoadTextInto(uint32_t(id), chunk, sizeof chunk) != 4) return 0;
    return CmsBuildKind(chunk, kind);
}

int CmsBuildKind(const char* chunkId, int kind)
{
    if (!ValidKind(kind)) return 0;
    clrcms::State& g = Globals();
    clrcms::KindRecord& k = g.kinds[kind];
    // Cleared first so that every failure path below leaves the kind's transform at 0.
    k.xform = 0;
    const Recipe* r = FindRecipe(chunkId, kind);
    // Without the system profile present no embedded profile can be copied, so nothing is built.
    if (!r || !g.profilePresent) return 0;

    char path[kPathMax];
    if (!SysProfilePath(path)) return 0;
    SysProfile* file = nullptr;
    int readOnly = 0;
    if (SysProfileOpen(path, &file, &readOnly) != SYSPROF_OK) return 0;
    const bool copied = CopyEmbedded(*r, file);
    // The system profile is closed before chaining, whether or not the copies succeeded.
    SysProfileClose(file);
    if (!copied) return 0;

    CmsEnsureStarted();
    // Off the starting thread this keeps SpInitThread in force until the function returns.
    CmsThreadScope bracket;
    SpXform chain = 0;
    bool ok = true;
    for (int i = 0; ok && i < r->count; ++i) {
        const Step& step = r->steps[i];
        // For example kind 4 (three steps) gets roles 1, 4, 2; kind 16 gets 1, 3.
        const int32_t role = i == 0                  ? CMS_ROLE_FIRST
                             : r->gamut              ? CMS_ROLE_GAMUT
                             : i == r->count - 1     ? CMS_ROLE_LAST
                                                     : CMS_ROLE_MIDDLE;
        ok = ProfilePath(Resolve(step.profile), path) && CmsChainAdd(&chain, path, IntentValue(step.intent), role);
    }
    if (!ok) {
        // A refused combination has already emptied the chain, so only a chain built from earlier
        // steps is freed here.
        if (chain) CmsEntries()->SpXformFree(&chain);
        return 0;
    }
    k.xform = chain;
    // Each recipe has at least two steps, so a chain that got this far is non-zero.
    return chain ? 1 : 0;
}

int CmsChainAdd(SpXform* chain, const char* path, int32_t intent, int32_t role)
{
    if (!chain || !path) return 0;
    CmsEnsureStarted();
    const CmsEntryTable* e = CmsEntries();
    SpProfile profile = 0;
    // The profile is only needed to get its transform; it is freed right after, whatever
    // SpXformGet answered.
    if (e->SpProfileLoadProfile(CmsHandle(), path, nullptr, &profile) != SP_STATUS_OK) return 0;
    SpXform xform = 0;
    const SpStatus got = e->SpXformGet(profile, intent, role, &xform);
    e->SpProfileFree(&profile);
    if (got != SP_STATUS_OK) return 0;
    // From here CmsChainCombine owns xform and frees it.
    return CmsChainCombine(chain, xform);
}

int CmsChainAddFirst(SpXform* chain, const char* path, int32_t intent)
{
    return CmsChainAdd(chain, path, intent, CMS_ROLE_FIRST);
}

int CmsChainAddMiddle(SpXform* chain, const char* path, int32_t intent)
{
    return CmsChainAdd(chain, path, intent, CMS_ROLE_MIDDLE);
}

int CmsChainAddLast(SpXform* chain, const char* path, int32_t intent)
{
    return CmsChainAdd(chain, path, intent, CMS_ROLE_LAST);
}

int CmsChainAddGamut(SpXform* chain, const char* path, int32_t intent)
{
    return CmsChainAdd(chain, path, intent, CMS_ROLE_GAMUT);
}

int CmsChainCombine(SpXform* chain, SpXform xform)
{
    if (!chain) return 0;
    // The first link needs no library call: the empty chain simply takes the transform.
    if (!*chain) {
        *chain = xform;
        return 1;
    }
    const CmsEntryTable* e = CmsEntries();
    SpXform pair[2] = {*chain, xform};
    int32_t scratch = 0;
    // The combination is written straight into *chain; scratch receives a value that is not read.
    const SpStatus combined = e->SpCombineXforms(2, pair, chain, &scratch, nullptr, nullptr);
    // Both inputs are freed after combining, whether or not the combination succeeded.
    e->SpXformFree(&pair[0]);
    e->SpXformFree(&pair[1]);
    // Both parts are gone: a refused combination leaves an empty chain, never the freed one.
    if (combined != SP_STATUS_OK) {
        *chain = 0;
        return 0;
    }
    return 1;
}

int CmsFreeTransforms(void)
{
    // Only transforms are freed; the loaded and failed flags stay as they are.
    for (clrcms::KindRecord& k : Globals().kinds)
        if (k.xform) {
            CmsEntries()->SpXformFree(&k.xform);
            k.xform = 0;
        }
    return 0;
}

}  // extern "C"
