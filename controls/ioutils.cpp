/*
 * Drive-letter path text helpers built on one tokenizer. ComponentLength yields each component
 * with its trailing backslash, and splitting, removing, short-form checking, dot resolution and
 * absolute/relative conversion all walk paths through it. Stepping uses CharNextA and CharPrevA,
 * so a double-byte character whose second byte equals a backslash is not taken for a separator.
 * Most entry points copy their input through CopyPath, which truncates at kPathMax - 1 characters.
 * The absolute and relative conversions lowercase with CharLowerA, so their comparisons ignore
 * case.
 */
#include "controls/ioutils.h"

#include <windows.h>

#include <ctype.h>
#include <string.h>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool HasDrive(const char* p) {
    return p[0] && isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

// Copies at most kPathMax - 1 characters and terminates.
void CopyPath(char* out, const char* in) {
    size_t n = strnlen(in, kPathMax - 1);
    memmove(out, in, n);
    out[n] = '\0';
}

// Start of the components: after "x:\" (or "x:"), else the text itself.
const char* ComponentStart(const char* p) {
    if (HasDrive(p)) return p + (p[2] == '\\' ? 3 : 2);
    return p;
}

// Only a backslash ends a component, not a slash. The backslash is counted, so "ab\c" gives 3 and
// then 1, and 0 marks the end.
size_t ComponentLength(const char* p) {
    const char* q = p;
    while (*q && *q != '\\') q = CharNextA(q);
    return static_cast<size_t>(q - p) + (*q == '\\' ? 1 : 0);
}

size_t CountComponents(const char* p) {
    size_t n = 0;
    for (size_t len; (len = ComponentLength(p)) != 0; p += len) ++n;
    return n;
}

// Name and extension rule of one component (without its backslash).
bool ComponentIsShort(const char* p, size_t len, size_t maxName) {
    size_t dots = 0, name = 0, ext = 0;
    for (size_t i = 0; i < len; ++i) {
        if (p[i] == '.') {
            ++dots;
        } else if (dots) {
            ++ext;
        } else {
            ++name;
        }
    }
    return dots <= 1 && name <= maxName && ext <= 3;
}

}  // namespace

void PathTrimLeading(char* text) {
    if (!text) return;
    size_t skip = 0;
    while (IsBlank(text[skip])) ++skip;
    // The terminator moves along with the text.
    if (skip) memmove(text, text + skip, strlen(text + skip) + 1);
}

void PathTrimTrailing(char* text) {
    if (!text) return;
    size_t len = strlen(text);
    while (len && IsBlank(text[len - 1])) text[--len] = '\0';
}

size_t PathAppendBackslashLen(char* text, size_t length, size_t capacity) {
    if (!text) return 0;
    if (length) {
        const char* last = CharPrevA(text, text + length);
        if (IsSeparator(*last)) return length;
    }
    // Room is needed for the backslash and the terminator, so length 5 requires a capacity of at
    // least 7.
    if (length + 2 > capacity) return length;
    text[length] = '\\';
    text[length + 1] = '\0';
    return length + 1;
}

int PathAppendBackslash(char* text, size_t capacity) {
    if (!text) return 0;
    size_t len = strlen(text);
    // Returns 1 when a backslash was added or the text already ended in a separator, and 0 only
    // when there was no room.
    return PathAppendBackslashLen(text, len, capacity) != len || (len && IsSeparator(*CharPrevA(text, text + len)));
}

void PathSplit(const char* path, char* folder, char* name) {
    char copy[kPathMax];
    CopyPath(copy, path ? path : "");
    // The drive prefix always stays in the folder part, so "c:x.txt" splits into "c:" and "x.txt".
    const char* split = HasDrive(copy) ? copy + 2 : copy;
    for (const char* p = split; *p; p = CharNextA(p)) {
        if (IsSeparator(*p)) split = p + 1;
    }
    if (folder) {
        size_t n = static_cast<size_t>(split - copy);
        memcpy(folder, copy, n);
        folder[n] = '\0';
    }
    if (name) strcpy(name, split);
}

int PathHasDriveAndName(const char* path) {
    if (!path || !HasDrive(path)) return 0;
    char name[kPathMax];
    // A folder-only path such as "c:\dir\" has an empty name and gives 0.
    PathSplit(path, nullptr, name);
    return name[0] != '\0';
}

size_t PathNextComponent(const char* text, char* out) {
    if (!text) return 0;
    size_t len = ComponentLength(text);
    if (out) {
        size_t n = len < kPathMax - 1 ? len : kPathMax - 1;
        memcpy(out, text, n);
        out[n] = '\0';
    }
    return len;
}

int PathRemoveLastComponent(char* text) {
    if (!text || !*text) return 0;
    char* p = const_cast<char*>(ComponentStart(text));
    char* last = nullptr;
    // last ends at the start of the final component, and cutting there keeps the parent's
    // backslash. "c:\a\b\" becomes "c:\a\", while "c:\" with no components returns 0.
    for (size_t len; (len = ComponentLength(p)) != 0; p += len) last = p;
    if (!last) return 0;
    *last = '\0';
    return 1;
}

int PathIsShortForm(const char* path) {
    if (!path || !HasDrive(path) || strlen(path) < 3) return 0;
    for (const char* p = path + 3; *p;) {
        size_t len = ComponentLength(p);
        // A component ending in a backslash is a folder and needs a non-empty stem and an 8.3
        // name. The last component may have up to 26 name characters, still with at most a
        // 3-character extension.
        bool folder = p[len - 1] == '\\';
        if (folder) {
            size_t nameLen = len - 1;
            const char* dot = static_cast<const char*>(memchr(p, '.', nameLen));
            size_t stem = dot ? static_cast<size_t>(dot - p) : nameLen;
            if (stem < 1 || !ComponentIsShort(p, nameLen, 8)) return 0;
        } else if (!ComponentIsShort(p, len, 26)) {
            return 0;
        }
        p += len;
    }
    return 1;
}

int PathResolveDots(char* out, const char* tail) {
    char in[kPathMax];
    CopyPath(in, tail ? tail : "");
    char result[kPathMax];
    size_t resultLen = 0;
    size_t marks[kPathMax];  // start of each component in the result
    size_t count = 0;
    bool invalid = false;

    // marks records where each kept component begins, so a "..\" can cut the result back to its
    // parent. "a\.\b\..\c" keeps "a\", drops ".\", keeps "b\", cuts it for "..\" and ends as
    // "a\c".
    for (const char* p = in; *p && !invalid;) {
        size_t len = ComponentLength(p);
        if (p[0] != '.') {
            marks[count++] = resultLen;
            memcpy(result + resultLen, p, len);
            resultLen += len;
        } else if (len == 2) {
            // ".\", a final "..", or a two-character name such as ".a": dropped.
        } else if (len == 3 && p[1] == '.' && p[2] == '\\') {
            if (count == 0) {
                invalid = true;
            } else {
                resultLen = marks[--count];
            }
        } else {
            // Any other component starting with a dot, such as "...", a lone "." or ".git\", makes
            // the whole tail invalid, and out gets the input unchanged.
            invalid = true;
        }
        p += len;
    }
    if (invalid) {
        strcpy(out, in);
        return 0;
    }
    result[resultLen] = '\0';
    strcpy(out, result);
    // Returns 1 only when something was removed, that is when the result is shorter than the
    // input.
    return resultLen < strlen(in) ? 1 : 0;
}

int PathMakeAbsolute(const char* baseFolder, const char* path, char* out) {
    char original[kPathMax];
    CopyPath(original, path ? path : "");
    if (HasDrive(original)) {
        strcpy(out, original);
        return 0;
    }
    // The buffer is large enough for a full base, the inserted backslash and a full path; the
    // length check below rejects joins that do not fit a path.
    char joined[2 * kPathMax + 2];
    size_t baseLen = strnlen(baseFolder ? baseFolder : "", kPathMax - 1);
    memcpy(joined, baseFolder ? baseFolder : "", baseLen);
    joined[baseLen] = '\0';
    if (baseLen == 0 || !IsSeparator(*CharPrevA(joined, joined + baseLen))) joined[baseLen++] = '\\';
    strcpy(joined + baseLen, original);
    CharLowerA(joined);

    if (!HasDrive(joined) || joined[2] == '\0' || strlen(joined) >= kPathMax) {
        strcpy(out, original);
        return 0;
    }
    char resolved[kPathMax];
    // The drive and root are set aside and rebuilt afterwards, and a leading "..\" makes the tail
    // invalid, so the result cannot climb above the root.
    if (!PathResolveDots(resolved, joined + 3)) {
        strcpy(out, original);
        return 0;
    }
    out[0] = joined[0];
    out[1] = ':';
    out[2] = '\\';
    strcpy(out + 3, resolved);
    return 1;
}

int PathMakeRelative(const char* baseFolder, const char* path, char* out, int minCommonDepth) {
    char original[kPathMax];
    CopyPath(original, path ? path : "");
    char base[kPathMax], target[kPathMax];
    CopyPath(base, baseFolder ? baseFolder : "");
    CopyPath(target, original);
    CharLowerA(base);
    CharLowerA(target);
    PathTrimLeading(base);
    PathTrimTrailing(base);
    PathTrimLeading(target);
    PathTrimTrailing(target);

    // Both paths, trimmed of blanks and lowercased, must share the same three-character drive root
    // and be in short form.
    if (strlen(base) < 3 || strncmp(base, target, 3) != 0 || !PathIsShortForm(base) ||
        !PathIsShortForm(target)) {
        strcpy(out, original);
        return 0;
    }
    const char* b = base + 3;
    const char* t = target + 3;
    int common = 0;
    for (;;) {
        size_t bl = ComponentLength(b), tl = ComponentLength(t);
        // Components are compared with their backslashes, so a folder "a\" never matches a final
        // name "a".
        if (!bl || bl != tl || memcmp(b, t, bl) != 0) break;
        b += bl;
        t += tl;
        ++common;
    }
    if (common < minCommonDepth) {
        strcpy(out, original);
        return 0;
    }
    char result[3 * kPathMax];
    // One "..\" is written per base component left after the common part, or ".\" when the base is
    // fully shared. Base "c:\x\y\" and target "c:\x\z\f.txt" share one component and give
    // "..\z\f.txt", in lowercase since t points into the lowered copy.
    size_t ups = CountComponents(b);
    result[0] = '\0';
    if (ups == 0) strcat(result, ".\\");
    for (size_t i = 0; i < ups; ++i) strcat(result, "..\\");
    strcat(result, t);
    if (strlen(result) >= kPathMax) {
        strcpy(out, original);
        return 0;
    }
    strcpy(out, result);
    return 1;
}
