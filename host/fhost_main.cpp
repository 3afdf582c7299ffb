// fhost: runs the suite's filter plug-ins on image files.
#include "host.h"
#include "maker_host.h"
#include "timing.h"

#include <cstdio>
#include <memory>
#include <exception>
#include <new>
#include <string>

int main(int argc, char** argv) {
    fhost::TimingMark("process start");
    fhost::CatchInterrupts();
    fhost::Args args;
    std::string error;
    if (!fhost::ParseArgs(argc, argv, args, error)) {
        std::fprintf(stderr, "fhost: %s\n", error.c_str());
        return 2;
    }
    if (args.command == "help") {
        std::fputs(fhost::UsageText().c_str(), stdout);
        return 0;
    }
    try {
        // The maker's program sets up what its module needs before loading it, and offers its
        // private channel to every run.
        std::unique_ptr<fhost::MakerHost> maker;
        if (args.makerHost || fhost::IsMakerModule(args.module)) {
            if (!fhost::EnsureMakerConfiguration(fhost::DefaultMakerConfigFolder(), error)) {
                std::fprintf(stderr, "fhost: %s\n", error.c_str());
                return 2;
            }
            fhost::TimingMark("maker configuration");
            maker.reset(new fhost::MakerHost(!args.dialog));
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
        }
        const int status = fhost::FindCommand(args.command)->handler(args);
        maker.reset();
        fhost::EndOtherThreads();
        fhost::TimingMark("release");
        fhost::TimingReport();
        return status;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "fhost: not enough memory\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fhost: internal error: %s\n", e.what());
        return 2;
    }
}
