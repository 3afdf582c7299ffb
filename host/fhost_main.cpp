// fhost: runs the suite's filter plug-ins on image files.
#include "host.h"
#include "maker_host.h"
#include "process_end.h"
#include "terminal_boxes.h"
#include "timing.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <exception>
#include <new>
#include <string>

// Ctrl-C is caught from the program's first code on: a TLS callback, which the system calls while
// it still holds the loader's lock, before any static object and main. A Ctrl-C that came while the
// process was set up is handled by a thread that waits for that lock, and so finds this handler in
// place, not Wine's own, which would end the process with exit status 0 and no word. (Before Wine
// has set up the process far enough to hand a Ctrl-C on at all, it is Wine's: see README.)
namespace {
void NTAPI CatchInterruptsAtLoad(void*, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) fhost::CatchInterrupts();
}
}  // namespace
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK fhost_catch_interrupts = CatchInterruptsAtLoad;

namespace {

// The command runs on a thread of its own while the main thread waits for it. Under Wine a Ctrl-C
// is a signal, which Linux hands to the main thread first, and Wine's handler of it makes a thread,
// which takes the C library's allocator lock: had the signal come while that very thread held the
// lock (as it does often while the window system loads its fonts, when a module is loaded), the
// process would hang for good. The waiting main thread holds no such lock.
struct Command {
    const fhost::Args* args;
    int status;
};

DWORD WINAPI RunCommandThread(void* param) {
    Command& c = *static_cast<Command*>(param);
    const fhost::Args& args = *c.args;
    std::string error;
    c.status = 2;
    try {
        // The maker's program sets up what its module needs before loading it, and offers its
        // private channel to every run.
        std::unique_ptr<fhost::MakerHost> maker;
        if (args.makerHost || fhost::IsMakerModule(args.module)) {
            if (!fhost::EnsureMakerConfiguration(fhost::DefaultMakerConfigFolder(), error)) {
                std::fprintf(stderr, "fhost: %s\n", error.c_str());
                return 0;
            }
            fhost::TimingMark("maker configuration");
            // Its message boxes are answered on the terminal unless the run shows a window anyway
            // (a dialog, an about box: then a display is there, or the run is refused).
            maker.reset(new fhost::MakerHost(!args.dialog && !args.about));
            fhost::TimingMark("maker host");
            fhost::MakerHost* m = maker.get();
            fhost::SetRunHooks({[m](fhost::RunOptions& opt) {
                                    opt.bindHost = [m](FilterRecord& record, const fhost::ImageView& document,
                                                       const fhost::ImageView* mask) { m->BeginRun(record, document, mask); };
                                },
                                [m] {
                                    if (m->command())
                                        std::fprintf(stderr, "fhost: the filter asked the host to run its command %d\n",
                                                     int(m->command()));
                                },
                                [m](fhost::FilterInfo& filter, const std::string& path, std::string& e) {
                                    return m->LoadParameters(filter, path, e);
                                },
                                [m](fhost::FilterInfo& filter, const std::string& path, std::string& e) {
                                    return m->SaveParameters(filter, path, e);
                                }});
        } else {
            // The maker's module under another name says that this host is not its maker's: how
            // to have fhost play that host.
            fhost::SetBoxFollowUp("This program is another host",
                                  "add --maker-host to run it: fhost then plays the paint program the QORVA62 "
                                  "filters were made for (it does so by itself only for a module named QORVA62.8bf)");
        }
        c.status = fhost::FindCommand(args.command)->handler(args);
        maker.reset();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "fhost: not enough memory\n");
        c.status = 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fhost: internal error: %s\n", e.what());
        c.status = 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    fhost::TimingMark("process start");
    fhost::Args args;
    std::string error;
    if (!fhost::ParseArgs(argc, argv, args, error)) {
        std::fprintf(stderr, "fhost: %s\n", error.c_str());
        EndProcessAtOnce(2);
    }
    if (args.command == "help") {
        std::fputs(fhost::UsageText().c_str(), stdout);
        EndProcessAtOnce(0);
    }
    Command command{&args, 2};
    if (HANDLE thread = CreateThread(nullptr, 0, RunCommandThread, &command, 0, nullptr)) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    } else {
        RunCommandThread(&command);
    }
    fhost::EndOtherThreads();
    fhost::TimingMark("release");
    fhost::TimingReport();
    // (at once: see process_end.h)
    EndProcessAtOnce(command.status);
}
