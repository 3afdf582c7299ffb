// The system's serial ports behind the instrument port interface.
#include "instrument_port.h"

#include <cstdio>
#include <new>

namespace {

// Owns the handle from CreateFileA; Close may run before deletion, and the destructor calls it
// again.
class Win32SerialPort : public SerialPort {
public:
    explicit Win32SerialPort(HANDLE handle) : handle_(handle), identity_(handle) {}
    ~Win32SerialPort() override { Close(); }

    // Answers the handle as opened even after Close, so late notifications for this port still
    // match it.
    HANDLE Handle() override { return identity_; }
    BOOL SetState(const DCB* dcb) override {
        // SetCommState takes a non-const block, so a copy is passed and the caller's block is left
        // untouched.
        DCB copy = *dcb;
        return SetCommState(handle_, &copy);
    }
    BOOL SetEventMask(DWORD mask) override { return SetCommMask(handle_, mask); }
    BOOL WaitEvent(DWORD* events, OVERLAPPED* overlapped) override {
        return WaitCommEvent(handle_, events, overlapped);
    }
    BOOL Read(void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped) override {
        return ReadFile(handle_, buffer, size, done, overlapped);
    }
    BOOL Write(const void* bytes, DWORD count, DWORD* done, OVERLAPPED* overlapped) override {
        return WriteFile(handle_, bytes, count, done, overlapped);
    }
    BOOL OverlappedResult(OVERLAPPED* overlapped, DWORD* done, BOOL wait) override {
        return GetOverlappedResult(handle_, overlapped, done, wait);
    }
    BOOL CancelPending() override { return CancelIo(handle_); }
    BOOL ClearError(DWORD* errors, COMSTAT* status) override { return ClearCommError(handle_, errors, status); }
    BOOL Escape(DWORD function) override { return EscapeCommFunction(handle_, function); }
    BOOL Purge(DWORD flags) override { return PurgeComm(handle_, flags); }
    void Close() override {
        // Close marks the handle invalid, so a second call, such as the destructor's after an
        // explicit Close, closes nothing.
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
    HANDLE identity_;  // the handle as opened, still naming the port in late notifications
};

}  // namespace

SerialPort* Win32SerialPortOpen(const char* name) {
    if (!name || !*name) return nullptr;
    // Only a device: a file of the same name in the current folder is never opened.
    char path[64];
    // "COM1" becomes "\\.\COM1"; a result that fills or overflows the buffer is refused rather
    // than opening a truncated name.
    int n = std::snprintf(path, sizeof path, "\\\\.\\%s", name);
    if (n <= 0 || n >= int(sizeof path)) return nullptr;
    // Share mode 0 opens the port exclusively, and the overlapped flag is needed for the
    // OVERLAPPED reads, writes and waits.
    HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    SerialPort* port = new (std::nothrow) Win32SerialPort(handle);
    // When the object cannot be allocated the handle is closed here, since nothing else holds it.
    if (!port) CloseHandle(handle);
    return port;
}
