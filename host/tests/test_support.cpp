#include "test_support.h"

#include <windows.h>

#include <atomic>

namespace fhost_test {

std::string BinDir() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    return p.substr(0, p.find_last_of("\\/"));
}

std::string BinPath(const std::string& name) { return BinDir() + "\\" + name; }

std::string TempDir(const std::string& tag) {
    static std::atomic<int> counter{0};
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    // Process ids come round again (under Wine from one run to the next): take the first name that
    // is not there yet, so the folder is empty.
    for (;;) {
        std::string dir = std::string(base) + "fhost-" + tag + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                          std::to_string(counter++);
        if (CreateDirectoryA(dir.c_str(), nullptr) || GetLastError() != ERROR_ALREADY_EXISTS) return dir;
    }
}

ProcessResult RunProcess(const std::string& commandLine, const std::function<bool(unsigned long pid)>& tick) {
    ProcessResult result;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE readPipe, writePipe;
    if (!CreatePipe(&readPipe, &writePipe, &sa, 0)) {
        result.output = "RunProcess: could not make a pipe (error " + std::to_string(GetLastError()) + ")";
        return result;
    }
    SetHandleInformation(readPipe, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writePipe;
    si.hStdError = writePipe;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    // A loaded Wine server now and then refuses a process start once: try again a few times, and
    // say why when it still fails, so a failure is never an exit code with nothing behind it.
    DWORD startError = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string cmd = commandLine;
        if (CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
            startError = 0;
            break;
        }
        startError = GetLastError();
        Sleep(200);
    }
    if (startError) {
        CloseHandle(readPipe);
        CloseHandle(writePipe);
        result.output = "RunProcess: could not start the process (error " + std::to_string(startError) + ")";
        return result;
    }
    CloseHandle(writePipe);
    // Read until the process has ended, not until the pipe's end of file: a process that the child
    // starts (a Wine service started for a new server, say) inherits the pipe and may keep it open
    // long after the child is gone.
    char buf[4096];
    auto drain = [&] {
        DWORD available = 0, got = 0;
        while (PeekNamedPipe(readPipe, nullptr, 0, nullptr, &available, nullptr) && available &&
               ReadFile(readPipe, buf, sizeof buf < available ? sizeof buf : available, &got, nullptr) && got)
            result.output.append(buf, got);
    };
    while (WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT) {
        drain();
        if (tick && !tick(pi.dwProcessId)) {
            TerminateProcess(pi.hProcess, 3);
            WaitForSingleObject(pi.hProcess, 10000);
            break;
        }
    }
    drain();
    CloseHandle(readPipe);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    result.exitCode = int(code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return result;
}

}  // namespace fhost_test
