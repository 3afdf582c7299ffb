/*
 * Keeps a private-profile file as a vector of sections, each a vector of key/value pairs, and
 * serves it through the free functions Read and Write, which Access hands out with the object as
 * `self`. Both trim section and key names of spaces and tabs and match them ignoring case. The
 * broken flag makes reads find nothing and writes answer 0. Find and Keys let a test look at the
 * stored state directly.
 */
#include "memory_profile.h"

#include <string.h>
#include <strings.h>

namespace {

// Strips spaces and tabs at both ends, so " a b\t" gives "a b"; text of blanks only gives "".
std::string Trim(const char* text) {
    std::string s = text;
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool Same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

MemoryProfile::Section* FindSection(MemoryProfile* p, const std::string& name) {
    for (auto& s : p->sections)
        if (Same(s.name, name)) return &s;
    return nullptr;
}

// Copies at most size - 1 characters and always terminates, so "abcdef" into size 4 gives "abc"
// and returns 3; size 0 writes nothing.
uint32_t CopyOut(const std::string& text, char* out, uint32_t size) {
    if (size == 0) return 0;
    uint32_t n = uint32_t(text.size()) < size - 1 ? uint32_t(text.size()) : size - 1;
    memcpy(out, text.data(), n);
    out[n] = '\0';
    return n;
}

uint32_t Read(void* self, const char* section, const char* key, const char* defaultText, char* out, uint32_t size) {
    auto* p = static_cast<MemoryProfile*>(self);
    MemoryProfile::Section* s = p->broken ? nullptr : FindSection(p, Trim(section));
    // A null key asks for the section's key names, each followed by '\0': keys "a" and "bc" give
    // the 5 bytes "a\0bc\0".
    if (!key) {
        std::string list;
        if (s)
            for (auto& k : s->keys) list += k.first + '\0';
        // Below 2 there is no room even for the two terminators of an empty list, so nothing is
        // written.
        if (size < 2) return 0;
        if (list.size() + 1 <= size) {
            memcpy(out, list.data(), list.size());
            out[list.size()] = '\0';
            // An empty list still needs two terminators; size is at least 2 here, so out[1] is in
            // range.
            if (list.empty()) out[1] = '\0';
            return uint32_t(list.size());
        }
        // A list too long keeps size - 2 bytes and two zeros: the list "a\0bc\0" into size 4 gives
        // "a\0\0\0" and returns 2.
        memcpy(out, list.data(), size - 2);
        out[size - 2] = out[size - 1] = '\0';
        return size - 2;
    }
    if (s)
        for (auto& k : s->keys)
            if (Same(k.first, Trim(key))) return CopyOut(k.second, out, size);
    // A missing section or key gives the default, and a null default gives an empty string.
    return CopyOut(defaultText ? defaultText : "", out, size);
}

int Write(void* self, const char* section, const char* key, const char* value) {
    auto* p = static_cast<MemoryProfile*>(self);
    if (p->broken) return 0;
    // All three null is a flush: it is only counted, and not as a write.
    if (!section && !key && !value) {
        ++p->flushes;
        return 1;
    }
    if (!section) return 0;
    ++p->writes;
    MemoryProfile::Section* s = FindSection(p, Trim(section));
    // A null key removes the whole section; the erase index comes from the pointer's offset into
    // sections.
    if (!key) {
        if (s) p->sections.erase(p->sections.begin() + (s - p->sections.data()));
        return 1;
    }
    const std::string name = Trim(key);
    if (!s) {
        // Deleting a key of a section that is not there creates nothing.
        if (!value) return 1;
        p->sections.push_back({Trim(section), {}});
        // The pointer is taken after push_back, which may move the other sections.
        s = &p->sections.back();
    }
    for (size_t i = 0; i < s->keys.size(); ++i)
        if (Same(s->keys[i].first, name)) {
            // A found key keeps the spelling it was stored with; only its value changes, or it is
            // erased when value is null.
            if (value) s->keys[i].second = value;
            else s->keys.erase(s->keys.begin() + i);
            return 1;
        }
    if (value) s->keys.push_back({name, value});
    return 1;
}

}  // namespace

// The table points at this object through `self`, so the object must outlive every use of it.
ProfileAccess MemoryProfile::Access() {
    ProfileAccess a;
    a.self = this;
    a.read = Read;
    a.write = Write;
    return a;
}

// Names are matched ignoring case but not trimmed; the first matching key in any section of that
// name is returned.
const std::string* MemoryProfile::Find(const std::string& section, const std::string& key) const {
    for (auto& s : sections)
        if (Same(s.name, section))
            for (auto& k : s.keys)
                if (Same(k.first, key)) return &k.second;
    return nullptr;
}

// Gathers names from every section of that name, in stored order; an unknown section gives an
// empty vector.
std::vector<std::string> MemoryProfile::Keys(const std::string& section) const {
    std::vector<std::string> names;
    for (auto& s : sections)
        if (Same(s.name, section))
            for (auto& k : s.keys) names.push_back(k.first);
    return names;
}
