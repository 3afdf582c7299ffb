// qconfig: sets up and shows the suite configuration.
//   qconfig install CONFIGDIR [--host DIR] [--programs DIR] [--data DIR] [--custom DIR] [--subkey KEY]
//                             [--ship DIR]
//   qconfig show
// install also gives the data folder the catalogues it lacks from the shipped folder: --ship DIR,
// by default "quendal-data" beside qconfig.exe (when there is one).
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "controls/config.h"
#include "controls/ioutils.h"
#include "controls/msgbox.h"
#include "controls/qconfig/install.h"
#include "process_end.h"

namespace {

// Stands in for the message box once main installs it: the caption and text go to standard error
// as one line, with a null shown as empty, and the answer is always IDOK, so any caller waiting
// for a choice goes on as if it were confirmed.
int WINAPI PrintBox(HWND, LPCSTR text, LPCSTR caption, UINT) {
    fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    return IDOK;
}

int Usage() {
    fprintf(stderr,
            "usage: qconfig install CONFIGDIR [--host DIR] [--programs DIR] [--data DIR] [--custom DIR]"
            " [--subkey KEY] [--ship DIR]\n"
            "       qconfig show\n");
    return 1;
}

// Reads argv from index 2 onward. Each option takes the next argument, and a word without a
// leading dash is the configuration folder. An option with nothing after it, an unknown dash word
// or a second folder returns Usage's exit code 1. A failed install returns 2 and success returns
// 0.
int Install(int argc, char** argv) {
    QConfigOptions options = {};
    for (int i = 2; i < argc; ++i) {
        const char* a = argv[i];
        const char** slot = strcmp(a, "--host") == 0       ? &options.hostDir
                            : strcmp(a, "--programs") == 0 ? &options.programsDir
                            : strcmp(a, "--data") == 0     ? &options.dataDir
                            : strcmp(a, "--custom") == 0   ? &options.customDir
                            : strcmp(a, "--subkey") == 0   ? &options.subkey
                            : strcmp(a, "--ship") == 0     ? &options.shippedData
                                                           : nullptr;
        if (slot) {
            if (++i >= argc) return Usage();
            *slot = argv[i];
        } else if (a[0] == '-' || options.configDir) {
            return Usage();
        } else {
            options.configDir = a;
        }
    }
    if (!options.configDir) return Usage();
    char shipped[MAX_PATH];
    // With no --ship given, the last backslash of the executable's path is replaced by
    // \quendal-data, and that path is used only when it names an existing folder. Otherwise
    // shippedData stays null and no catalogues are copied.
    if (!options.shippedData) {
        DWORD n = GetModuleFileNameA(nullptr, shipped, MAX_PATH);
        char* slash = n && n < MAX_PATH ? strrchr(shipped, '\\') : nullptr;
        // sizeof on the literal counts its terminating null, so the check guarantees the appended
        // name and its null fit. For example, with the slash at index 20, 20 + 14 <= 260.
        if (slash && size_t(slash - shipped) + sizeof "\\quendal-data" <= sizeof shipped) {
            strcpy(slash, "\\quendal-data");
            DWORD attributes = GetFileAttributesA(shipped);
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                options.shippedData = shipped;
        }
    }
    char message[512];
    // On failure QConfigInstall leaves its reason in message, which is printed behind the program
    // name.
    if (!QConfigInstall(options, message, sizeof message)) {
        fprintf(stderr, "qconfig: %s\n", message);
        return 2;
    }
    printf("configuration installed in %s\n", options.configDir);
    return 0;
}

// Returns 2 when ConfigLocate(1) fails. Otherwise it prints one name=value line for each setting,
// reusing the same buffer for every path.
int Show() {
    if (!ConfigLocate(1)) return 2;
    char text[kPathMax];
    ConfigGetIniPath(text, sizeof text);
    printf("ini=%s\n", text);
    ConfigGetProgramsDir(text, sizeof text);
    printf("ProgramsDir=%s\n", text);
    ConfigGetDataDir(text, sizeof text);
    printf("DataDir=%s\n", text);
    ConfigGetCustomDir(text, sizeof text);
    printf("CustomDir=%s\n", text);
    ConfigGetHostDir(text, sizeof text);
    printf("VistrelDir=%s\n", text);
    printf("BigPalette=%d\nCPUForBitmapDisplayStretch=%d\nCPUForBitmapDisplayShrink=%d\n", ConfigBigPalette(),
           ConfigCpuStretch(), ConfigCpuShrink());
    return 0;
}

}  // namespace

// Each branch ends through EndProcessAtOnce with its exit code. "show" is accepted only with
// exactly two arguments, and anything else prints the usage.
int main(int argc, char** argv) {
    ControlsSetMessageBox(PrintBox);
    if (argc >= 2 && strcmp(argv[1], "install") == 0) EndProcessAtOnce(Install(argc, argv));
    if (argc == 2 && strcmp(argv[1], "show") == 0) EndProcessAtOnce(Show());
    EndProcessAtOnce(Usage());
}
