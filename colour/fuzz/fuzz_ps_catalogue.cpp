// Fuzz target for the PostScript screen catalogue's reader (built natively with libFuzzer, see
// CMakeLists.txt).  Checks, beyond the sanitizers: at most 100 entries, sorted by name ignoring
// case; names and parameter names terminated within 20 characters; counts of at most 5; every
// atom text begins with its kind letter, stays within 255 characters and was made once per entry.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pscatalog_bytes.h"

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

uint16_t MakeAtom(const char* text, void* user)
{
    auto* texts = static_cast<std::vector<std::string>*>(user);
    Check(text[0] == 'S' || text[0] == 'F');
    Check(std::strlen(text) <= psbytes::kPsAtomTextMax);
    texts->push_back(text);
    return uint16_t(texts->size());
}

std::string Upper(const char* s)
{
    std::string u(s);
    for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

bool Terminated(const char* s) { return std::memchr(s, 0, psbytes::kPsNameMax + 1) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static psbytes::PsBlock block;
    std::vector<std::string> texts;
    const int n = psbytes::PsReadCatalogue(data, size, &block, MakeAtom, &texts);
    Check(n == block.count && n >= 0 && n <= psbytes::kPsEntryMax && size_t(n) == texts.size());
    for (int i = 0; i < n; ++i) {
        const psbytes::PsEntry& e = block.entries[i];
        Check(Terminated(e.name) && e.count <= psbytes::kPsParamMax);
        for (const char* p : e.paramNames) Check(Terminated(p));
        Check(e.atom >= 1 && e.atom <= texts.size());
        if (i > 0) Check(Upper(block.entries[i - 1].name) <= Upper(e.name));
    }
    return 0;
}
