// The profile library double (see sprof_double.h).
#include "clrcms_sprof.h"
#include "sprof_double.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Every handle the double hands out points at an object whose first field holds one of these tags;
// AsChain uses them to tell profiles and transforms apart from anything else.
enum : uint32_t { kInstanceMagic = 0x53504349, kProfileMagic = 0x53505046, kXformMagic = 0x53505846 };

// One parsed profile line; a and b carry the line's numbers, and their meaning depends on kind.
struct Op {
    enum Kind { kIdentity, kInvert, kGain, kSwap, kSeparate, kCombine, kGamut, kAppend } kind;
    // The channel for invert (-1 means every channel), the numerator for gain, the first channel
    // for swap and gamut, or the value for append.
    int a;
    // The denominator for gain (never 0 once parsed), the second channel for swap, or the limit
    // for gamut.
    int b;
    int role;   // 0: every role; else only in transforms got with this role
};

// What SpInitialize and SpInitializeEx return as the cms handle; it holds nothing but the tag.
struct Instance {
    uint32_t magic;
};

// Profiles and transforms share this shape and differ only in magic, so every call that takes a
// chain accepts either kind.
struct Chain {
    uint32_t magic;
    std::vector<Op> ops;
};

// Serialises appends to the log file across this process's threads.
SRWLOCK g_logLock = SRWLOCK_INIT;

// GetEnvironmentVariableA returns the size it needs when the buffer is too small, so a value of
// 1024 characters or more is treated like an unset variable and gives an empty string.
std::string Env(const char* name)
{
    char buffer[1024];
    const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// The variable is read afresh on every call, so a test can change the refused set between calls.
// Names must match exactly, and spaces around commas are not trimmed.
bool Refused(const char* entry)
{
    std::stringstream list(Env(SPROF_DOUBLE_REFUSE_VAR));
    std::string name;
    while (std::getline(list, name, ','))
        if (name == entry) return true;
    return false;
}

void Log(const char* entry, const std::string& arguments)
{
    const std::string path = Env(SPROF_DOUBLE_LOG_VAR);
    // With no log variable set, nothing is written.
    if (path.empty()) return;
    std::string line = entry;
    if (!arguments.empty()) line += " " + arguments;
    line += " tid=" + std::to_string(GetCurrentThreadId()) + "\n";
    AcquireSRWLockExclusive(&g_logLock);
    // The file is opened in append mode and closed under the lock on every call, so lines from
    // this process's threads do not interleave, and fclose flushes each line before the entry goes
    // on.
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
    ReleaseSRWLockExclusive(&g_logLock);
}

// Handles and pointers are logged as lower-case hex without a prefix; a null pointer or a zero
// handle logs as 0.
std::string Hex(uintptr_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string Ptr(const void* p)
{
    return Hex(reinterpret_cast<uintptr_t>(p));
}

// Logs the call; true when the entry is to be refused.
bool Enter(const char* entry, const std::string& arguments)
{
    // Logging comes before any argument check, so even calls that then fail with a bad argument
    // leave a line.
    const bool refused = Refused(entry);
    // A refused call with no arguments logs just the word refused; otherwise refused follows the
    // arguments.
    Log(entry, refused ? (arguments.empty() ? "refused" : arguments + " refused") : arguments);
    return refused;
}

// The first bad line makes the whole text fail and leaves ops partly filled; every caller then
// deletes the chain.
bool ParseOps(const std::string& text, std::vector<Op>* ops)
{
    std::istringstream lines(text);
    std::string line;
    // Empty text has no first line and is rejected.
    if (!std::getline(lines, line)) return false;
    // getline keeps the carriage return of CRLF text, and stripping it lets such files pass the
    // exact SPDOUBLE match. Later lines need no such step because >> treats the return as
    // whitespace.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line != "SPDOUBLE") return false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name;
        // Blank lines and lines whose first word starts with # are skipped; any words after an
        // operation's numbers are ignored.
        if (!(words >> name) || name[0] == '#') continue;
        // Role 0 means every role, and a = -1 is what invert keeps when no channel is given.
        Op op{Op::kIdentity, -1, 0, 0};
        if (name[0] == '@') {
            // atoi gives 0 for @ followed by no digits, so @x and @0 are rejected, and so is @2
            // with no operation after it.
            op.role = std::atoi(name.c_str() + 1);
            if (op.role <= 0 || !(words >> name)) return false;
        }
        if (name == "identity") {
            op.kind = Op::kIdentity;
        } else if (name == "invert") {
            op.kind = Op::kInvert;
            if (!(words >> op.a)) op.a = -1;
        } else if (name == "gain") {
            op.kind = Op::kGain;
            // A zero denominator is rejected here because Apply divides by b.
            if (!(words >> op.a >> op.b) || op.b == 0) return false;
        } else if (name == "swap") {
            op.kind = Op::kSwap;
            if (!(words >> op.a >> op.b)) return false;
        } else if (name == "separate") {
            op.kind = Op::kSeparate;
        } else if (name == "combine") {
            op.kind = Op::kCombine;
        } else if (name == "append") {
            op.kind = Op::kAppend;
            if (!(words >> op.a)) return false;
        } else if (name == "gamut") {
            op.kind = Op::kGamut;
            if (!(words >> op.a >> op.b)) return false;
        } else {
            return false;
        }
        ops->push_back(op);
    }
    return true;
}

// Keeps every value in 0..255; together with the other operations this means the uint8_t cast in
// SpEvaluate never wraps.
int Clamp(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Runs the operations in order on one pixel's channel values, and v may change length along the
// way.
void Apply(const std::vector<Op>& ops, std::vector<int>& v)
{
    for (const Op& op : ops) {
        // n is read for each operation because separate, combine, append and gamut change the
        // channel count.
        const int n = int(v.size());
        switch (op.kind) {
        case Op::kIdentity:
            break;
        case Op::kInvert:
            for (int i = 0; i < n; ++i)
                if (op.a < 0 || op.a == i) v[i] = 255 - v[i];
            break;
        case Op::kGain:
            // Integer division truncates: gain 1 2 on 255 gives 127, and gain 3 1 on 200 gives
            // 600, which is clamped to 255.
            for (int& x : v) x = Clamp(x * op.a / op.b);
            break;
        case Op::kSwap:
            // An out-of-range index makes swap do nothing rather than fail.
            if (op.a >= 0 && op.a < n && op.b >= 0 && op.b < n) std::swap(v[op.a], v[op.b]);
            break;
        case Op::kSeparate: {
            // Missing channels are padded with 0 and any beyond the third are dropped, so the
            // formula always sees exactly R, G and B.
            v.resize(3, 0);
            const int c = 255 - v[0], m = 255 - v[1], y = 255 - v[2];
            const int k = std::min(c, std::min(m, y));
            v = {c - k, m - k, y - k, k};
            break;
        }
        case Op::kCombine: {
            v.resize(4, 0);
            const int k = v[3];
            // Inverts separate's output: 0, 180, 190, 55 gives 255 - 55, 255 - 235, 255 - 245 =
            // 200, 20, 10.
            v = {255 - std::min(255, v[0] + k), 255 - std::min(255, v[1] + k), 255 - std::min(255, v[2] + k)};
            break;
        }
        case Op::kAppend:
            // append 300 adds a channel holding 255.
            v.push_back(Clamp(op.a));
            break;
        case Op::kGamut: {
            // A channel index outside the pixel counts as 0, and the result is always a single
            // channel: gamut 0 128 on 200 gives 255.
            const int x = op.a >= 0 && op.a < n ? v[op.a] : 0;
            v = {x > op.b ? 255 : 0};
            break;
        }
        }
    }
}

// A zero handle, an instance handle, or an object with neither chain tag yields null; callers then
// report a bad argument, and the free calls delete nothing.
Chain* AsChain(uintptr_t handle)
{
    Chain* c = reinterpret_cast<Chain*>(handle);
    return c && (c->magic == kProfileMagic || c->magic == kXformMagic) ? c : nullptr;
}

// Only the first `channels` pointers are checked, and rowBytes and pixelBytes are not checked at
// all. A width or row count of zero passes and evaluates nothing.
bool LayoutOk(const CmsPixelLayout* l)
{
    if (!l || l->kind != CMS_LAYOUT_KIND || l->channels < 1 || l->channels > CMS_LAYOUT_MAX_CHANNELS ||
        l->width < 0 || l->rows < 0)
        return false;
    for (int c = 0; c < l->channels; ++c)
        if (!l->channel[c]) return false;
    return true;
}

// For example, width 1, 2 rows, 3 channels, 8-byte rows and 3-byte pixels give src=1x2x3/8/3.
std::string LayoutText(const char* prefix, const CmsPixelLayout* l)
{
    if (!l) return std::string(prefix) + "=null";
    return std::string(prefix) + "=" + std::to_string(l->width) + "x" + std::to_string(l->rows) + "x" +
           std::to_string(l->channels) + "/" + std::to_string(l->rowBytes) + "/" + std::to_string(l->pixelBytes);
}

}  // namespace

extern "C" {

// The exports (named in the .def file) take exactly the arguments the colour library passes.
#define SPROF_DOUBLE_DECLARE(name, id, args, params, stub) SpStatus WINAPI name params;
CMS_SPROF_ENTRIES(SPROF_DOUBLE_DECLARE)
#undef SPROF_DOUBLE_DECLARE

SpStatus WINAPI SpInitialize(SpCms* cms, void* a, void* b)
{
    // Refusal is checked before the argument, so a refused call here leaves *cms untouched, unlike
    // SpInitializeEx.
    if (Enter("SpInitialize", "a=" + Ptr(a) + " b=" + Ptr(b))) return kSprofDoubleRefused;
    if (!cms) return kSprofDoubleBadArgument;
    *cms = reinterpret_cast<SpCms>(new Instance{kInstanceMagic});
    return 0;
}

SpStatus WINAPI SpInitializeEx(SpCms* cms, void* a, void* b, const CmsStartRecord* start)
{
    std::string args = "a=" + Ptr(a) + " b=" + Ptr(b);
    args += start ? " size=" + std::to_string(start->size) + " instance=" + Ptr(start->instance) : " start=null";
    if (Enter("SpInitializeEx", args)) {
        // A refused start still clears the caller's handle, so a caller testing it for zero sees
        // no instance.
        if (cms) *cms = 0;
        return kSprofDoubleRefused;
    }
    if (!cms) return kSprofDoubleBadArgument;
    *cms = reinterpret_cast<SpCms>(new Instance{kInstanceMagic});
    return 0;
}

SpStatus WINAPI SpTerminate(SpCms* cms)
{
    // The handle is read for the log only when the pointer is non-null.
    if (Enter("SpTerminate", "cms=" + Hex(cms ? *cms : 0))) return kSprofDoubleRefused;
    if (!cms || !*cms) return kSprofDoubleBadArgument;
    // Deletes the Instance made by an initialize call and zeroes the caller's copy, so a second
    // terminate returns kSprofDoubleBadArgument.
    delete reinterpret_cast<Instance*>(*cms);
    *cms = 0;
    return 0;
}

SpStatus WINAPI SpInitThread(SpCms cms, void* a, void* b)
{
    if (Enter("SpInitThread", "cms=" + Hex(cms) + " a=" + Ptr(a) + " b=" + Ptr(b))) return kSprofDoubleRefused;
    // The thread calls only require a non-zero cms and keep no per-thread state.
    return cms ? 0 : kSprofDoubleBadArgument;
}

SpStatus WINAPI SpTermThread(SpCms cms)
{
    if (Enter("SpTermThread", "cms=" + Hex(cms))) return kSprofDoubleRefused;
    return cms ? 0 : kSprofDoubleBadArgument;
}

SpStatus WINAPI SpProfileLoadProfile(SpCms cms, const char* path, void* reserved, SpProfile* profile)
{
    if (Enter("SpProfileLoadProfile",
              "cms=" + Hex(cms) + " reserved=" + Ptr(reserved) + " path=" + std::string(path ? path : "")))
        return kSprofDoubleRefused;
    if (!profile || !path) return kSprofDoubleBadArgument;
    *profile = 0;
    FILE* f = std::fopen(path, "rb");
    if (!f) return kSprofDoubleNoFile;
    std::string text;
    char chunk[512];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    std::fclose(f);
    Chain* c = new Chain{kProfileMagic, {}};
    if (!ParseOps(text, &c->ops)) {
        delete c;
        return kSprofDoubleBadProfile;
    }
    *profile = reinterpret_cast<SpProfile>(c);
    return 0;
}

SpStatus WINAPI SpProfileFree(SpProfile* profile)
{
    if (Enter("SpProfileFree", "profile=" + Hex(profile ? *profile : 0))) return kSprofDoubleRefused;
    if (!profile) return kSprofDoubleBadArgument;
    // Deleting the null that AsChain gives for 0 or an untagged handle does nothing, and *profile
    // is zeroed either way.
    delete AsChain(*profile);
    *profile = 0;
    return 0;
}

SpStatus WINAPI SpXformGet(SpProfile profile, int32_t intent, int32_t role, SpXform* xform)
{
    if (Enter("SpXformGet",
              "profile=" + Hex(profile) + " intent=" + std::to_string(intent) + " role=" + std::to_string(role)))
        return kSprofDoubleRefused;
    Chain* p = AsChain(profile);
    if (!p || !xform) return kSprofDoubleBadArgument;
    Chain* c = new Chain{kXformMagic, {}};
    // With role 2, a line @2 invert is kept and @1 invert is dropped; lines without @ are always
    // kept.
    for (const Op& op : p->ops)
        if (op.role == 0 || op.role == role) c->ops.push_back(op);
    *xform = reinterpret_cast<SpXform>(c);
    return 0;
}

SpStatus WINAPI SpXformCreateFromData(int32_t size, const void* data, SpXform* xform)
{
    if (Enter("SpXformCreateFromData", "size=" + std::to_string(size))) return kSprofDoubleRefused;
    // A negative size is rejected before it can be converted to a size_t length.
    if (!xform || !data || size < 0) return kSprofDoubleBadArgument;
    *xform = 0;
    Chain* c = new Chain{kXformMagic, {}};
    // The string is built from exactly size bytes, so the data needs no terminator; size 0 fails
    // ParseOps and gives kSprofDoubleBadProfile.
    if (!ParseOps(std::string(static_cast<const char*>(data), size_t(size)), &c->ops)) {
        delete c;
        return kSprofDoubleBadProfile;
    }
    *xform = reinterpret_cast<SpXform>(c);
    return 0;
}

SpStatus WINAPI SpCombineXforms(int32_t count, SpXform* list, SpXform* result, int32_t* word, void* a, void* b)
{
    if (Enter("SpCombineXforms",
              "count=" + std::to_string(count) + " word=" + std::string(word ? "set" : "null") + " a=" + Ptr(a) +
                  " b=" + Ptr(b)))
        return kSprofDoubleRefused;
    // count must be at least 1, so an empty chain is never built.
    if (count < 1 || !list || !result) return kSprofDoubleBadArgument;
    Chain* c = new Chain{kXformMagic, {}};
    for (int32_t i = 0; i < count; ++i) {
        Chain* part = AsChain(list[i]);
        // A bad handle anywhere in the list discards the partial chain and leaves *result
        // unchanged.
        if (!part) {
            delete c;
            return kSprofDoubleBadArgument;
        }
        // Appending in list order means list[0]'s operations run first on each pixel.
        c->ops.insert(c->ops.end(), part->ops.begin(), part->ops.end());
    }
    // word is optional; when it is given, success always sets it to 0.
    if (word) *word = 0;
    *result = reinterpret_cast<SpXform>(c);
    return 0;
}

SpStatus WINAPI SpXformFree(SpXform* xform)
{
    if (Enter("SpXformFree", "xform=" + Hex(xform ? *xform : 0))) return kSprofDoubleRefused;
    if (!xform) return kSprofDoubleBadArgument;
    delete AsChain(*xform);
    *xform = 0;
    return 0;
}

// Each pixel's channels are all read into v before any are written, so source and destination may
// point at the same bytes.
SpStatus WINAPI SpEvaluate(SpXform xform, const CmsPixelLayout* source, CmsPixelLayout* destination, void* a, void* b)
{
    if (Enter("SpEvaluate", "xform=" + Hex(xform) + " " + LayoutText("src", source) + " " +
                                LayoutText("dst", destination) + " a=" + Ptr(a) + " b=" + Ptr(b)))
        return kSprofDoubleRefused;
    Chain* c = AsChain(xform);
    // The two layouts must agree in width and rows; their channel counts may differ.
    if (!c || !LayoutOk(source) || !LayoutOk(destination) || source->width != destination->width ||
        source->rows != destination->rows)
        return kSprofDoubleBadArgument;
    std::vector<int> v;
    for (int y = 0; y < source->rows; ++y) {
        for (int x = 0; x < source->width; ++x) {
            // s and d are byte offsets added to every channel pointer; for example, row 1 of a
            // layout with 8-byte rows at x 0 gives 8.
            const ptrdiff_t s = ptrdiff_t(y) * source->rowBytes + ptrdiff_t(x) * source->pixelBytes;
            const ptrdiff_t d = ptrdiff_t(y) * destination->rowBytes + ptrdiff_t(x) * destination->pixelBytes;
            // v is reset to the source channel count for each pixel because Apply may have resized
            // it.
            v.assign(size_t(source->channels), 0);
            for (int ch = 0; ch < source->channels; ++ch) v[size_t(ch)] = source->channel[ch][s];
            Apply(c->ops, v);
            // Result channels beyond the destination's count are dropped, and destination channels
            // beyond the result are written as 0.
            for (int ch = 0; ch < destination->channels; ++ch)
                destination->channel[ch][d] = uint8_t(size_t(ch) < v.size() ? v[size_t(ch)] : 0);
        }
    }
    return 0;
}

// Entries the colour library does not call: logged, answered with success.
#define SPROF_DOUBLE_PLAIN(name)                  \
    if (Enter(#name, "")) return kSprofDoubleRefused; \
    return 0;

// Each of these only logs its name and answers 0, or kSprofDoubleRefused when refused; the
// arguments are never read.
SpStatus WINAPI SpTagFree(void*) { SPROF_DOUBLE_PLAIN(SpTagFree) }
SpStatus WINAPI SpTagGetById(SpProfile, int32_t, void*) { SPROF_DOUBLE_PLAIN(SpTagGetById) }
SpStatus WINAPI SpProfileGetHeader(SpProfile, void*) { SPROF_DOUBLE_PLAIN(SpProfileGetHeader) }
SpStatus WINAPI SpProfileSaveProfile(SpProfile, void*, void*) { SPROF_DOUBLE_PLAIN(SpProfileSaveProfile) }
SpStatus WINAPI SpGetErrorText(SpStatus, char*, int32_t) { SPROF_DOUBLE_PLAIN(SpGetErrorText) }
SpStatus WINAPI SpGetInfo(void*, void*) { SPROF_DOUBLE_PLAIN(SpGetInfo) }
SpStatus WINAPI SpProfileSetHeader(SpProfile, const void*) { SPROF_DOUBLE_PLAIN(SpProfileSetHeader) }
SpStatus WINAPI SpTagSet(SpProfile, void*) { SPROF_DOUBLE_PLAIN(SpTagSet) }
SpStatus WINAPI SpProfileSaveToDiskEx(SpProfile, const char*, void*, void*) { SPROF_DOUBLE_PLAIN(SpProfileSaveToDiskEx) }
SpStatus WINAPI SpProfileCreate(SpCms, SpProfile*) { SPROF_DOUBLE_PLAIN(SpProfileCreate) }
SpStatus WINAPI SpXformSetData(SpXform, void*, void*, void*, void*) { SPROF_DOUBLE_PLAIN(SpXformSetData) }
SpStatus WINAPI SpXformGenerateDisplay(SpProfile, void*, void*, void*, SpXform*)
{
    SPROF_DOUBLE_PLAIN(SpXformGenerateDisplay)
}
SpStatus WINAPI SpProfileSaveToDisk(SpProfile, const char*, void*) { SPROF_DOUBLE_PLAIN(SpProfileSaveToDisk) }
SpStatus WINAPI SpXformSet(SpXform, void*, void*, void*, void*) { SPROF_DOUBLE_PLAIN(SpXformSet) }
SpStatus WINAPI SpXformGetDesc(SpXform, void*) { SPROF_DOUBLE_PLAIN(SpXformGetDesc) }

#undef SPROF_DOUBLE_PLAIN

}  // extern "C"

// Every export has the type the colour library calls it through.
#define SPROF_DOUBLE_CHECK_TYPE(name, id, args, params, stub) \
    static_assert(std::is_same<decltype(&name), name##Fn>::value, #name " signature");
CMS_SPROF_ENTRIES(SPROF_DOUBLE_CHECK_TYPE)
#undef SPROF_DOUBLE_CHECK_TYPE
