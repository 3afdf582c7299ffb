// nx_mx_settings: stores NUX3QX_MX's settings in a module folder for runs by hand and for the
// benchmark script (a helper of the tests, not a deliverable): the state naming one effect and
// the eight effect records at their defaults.
//   nx_mx_settings FOLDER EFFECT [DIAL [MODE]]   (EFFECT: edge gaus glas nois pxfx sctr drip kscp)
// DIAL, when given, is the effect's intensity dial (1..1000, as the dialog's dial sets it: the
// Gaussian's 1000 is a blur of 20 pixels; Twirl's 500 is an angle of 0, which turns nothing, as its
// defaults do, and 1000 one of 180 degrees); MODE its 'efct' choice (the Gaussian's 0 Blur,
// 1 Weave, 2 Block, 3 Diamond; Twirl's 1 Prismora, whose slices the dial then sets).
#include "mx_settings.h"
#include "process_end.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static int Run(int argc, char** argv) {
    if (argc < 3 || argc > 5 || std::strlen(argv[2]) != 4) {
        std::fprintf(stderr,
                     "usage: nx_mx_settings FOLDER EFFECT [DIAL [MODE]] (edge gaus glas nois pxfx sctr drip kscp)\n");
        return 2;
    }
    const char* e = argv[2];
    const std::uint32_t effect = static_cast<std::uint32_t>(static_cast<unsigned char>(e[0])) << 24 |
                                 static_cast<std::uint32_t>(static_cast<unsigned char>(e[1])) << 16 |
                                 static_cast<std::uint32_t>(static_cast<unsigned char>(e[2])) << 8 |
                                 static_cast<unsigned char>(e[3]);
    if (!nxrec::RecordOfEffect(effect)) {
        std::fprintf(stderr, "nx_mx_settings: no effect '%s'\n", e);
        return 2;
    }
    std::vector<mxtest::Item> items;
    {
        mxtest::Pools pools;
        CMultiEffectSet set;
        set.state = nxrec::SEffectState{effect, nxrec::kNormalMode, 0, 1};
        CNavProcess* process = set.ProcessOf(effect);
        const long dial = static_cast<long>(vx::FourCC("inty")), mode = static_cast<long>(vx::FourCC("efct"));
        // The mode first: Twirl's dial sets its angle or its slices by its mode. The dialog hands a
        // dial's value in both of the command's first two values.
        if (process && argc >= 5) process->SetParameter(mode, 0, std::atol(argv[4]), 0, 0);
        if (process && argc >= 4) process->SetParameter(dial, 0, std::atol(argv[3]), std::atol(argv[3]), 0);
        items = mxtest::ItemsOf(set);
    }
    std::string error;
    if (!mxtest::WriteItems(argv[1], items, error)) {
        std::fprintf(stderr, "nx_mx_settings: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// (The end at once: see process_end.h.)
int main(int argc, char** argv) { EndProcessAtOnce(Run(argc, argv)); }
