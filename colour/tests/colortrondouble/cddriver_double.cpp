// The Colortron II driver double (see colortron_double.h).
#include "colortron_double.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "instrument_colortron_api.h"

namespace {

// Serialises whole-line appends to the log, which can come from the caller's thread and from
// notification threads at once.
SRWLOCK g_logLock = SRWLOCK_INIT;
// Guards g_devices and the test settings; it lives as long as the library is loaded (see DllMain).
CRITICAL_SECTION g_lock;

struct Device {
    int32_t port = 0;
    bool open = false;
    bool active = false;
    CdNotifyFn notify = nullptr;
    // -1 whenever no notification function is set.
    int32_t slot = -1;
    // Raised by CdTestNotify and lowered by NotifyThread; Quiesce waits for it to reach zero.
    int32_t calls = 0;  // notification calls under way
};

// Keyed by port; a device's handle is kColortronDoubleDeviceBase plus the port, so port 2 has
// handle 0x102.
std::map<int32_t, Device> g_devices;
float g_reading[3] = {50.0f, 10.0f, -20.0f};
// Answer of CdAbsoluteReferencesDialog: [0] is its result, [1] and [2] fill first and second.
int32_t g_references[3] = {0, 1, 1};

std::string Env(const char* name) {
    char buffer[1024];
    const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    // An unset variable, or a value too long for the buffer (the call then returns the size it
    // needs), gives an empty string.
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

std::vector<std::string> List(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream list(text);
    std::string item;
    // Empty items are dropped, so "A,,B," gives {"A", "B"}.
    while (std::getline(list, item, ','))
        if (!item.empty()) items.push_back(item);
    return items;
}

void Log(const char* entry, const std::string& arguments) {
    // The variable is read on every call, so a test can start or stop logging at any time.
    const std::string path = Env(COLORTRON_DOUBLE_LOG_VAR);
    if (path.empty()) return;
    std::string line = entry;
    if (!arguments.empty()) line += " " + arguments;
    line += " tid=" + std::to_string(GetCurrentThreadId()) + "\n";
    AcquireSRWLockExclusive(&g_logLock);
    // The file is opened and closed for each line, so no handle stays open between calls.
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
    ReleaseSRWLockExclusive(&g_logLock);
}

// Checked first by most entries, so a refused entry writes only its "refused" line and changes
// nothing.
bool Refused(const char* entry) {
    for (const std::string& name : List(Env(COLORTRON_DOUBLE_REFUSE_VAR)))
        if (name == entry) {
            Log(entry, "refused");
            return true;
        }
    return false;
}

std::vector<std::string> Ports() {
    const std::string text = Env(COLORTRON_DOUBLE_PORTS_VAR);
    // An empty or unset variable gives the two default ports; "COM1" alone gives one port.
    return text.empty() ? std::vector<std::string>{"Modem Port", "Printer Port"} : List(text);
}

std::string Hex(uintptr_t value) {
    char text[32];
    // Lowercase hex without a prefix, so handle 0x101 logs as "device=101".
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string Arg(const char* name, long long value) {
    return std::string(name) + "=" + std::to_string(value);
}

// The device of a handle, under the lock; null for a handle the driver never gave.
Device* Find(CdDevice device) {
    // A linear scan; every entry in the map is open, since CdClose erases devices rather than
    // marking them closed.
    for (auto& entry : g_devices)
        if (uintptr_t(kColortronDoubleDeviceBase + entry.first) == device) return &entry.second;
    return nullptr;
}

struct Lock {
    Lock() { EnterCriticalSection(&g_lock); }
    ~Lock() { LeaveCriticalSection(&g_lock); }
};

// Waits until no notification call of the device is under way: after this the driver no longer
// runs the function it forgot.
void Quiesce(CdDevice device) {
    // The lock is held only while checking, never while sleeping, because NotifyThread needs it to
    // lower the count.
    for (;;) {
        {
            Lock lock;
            Device* d = Find(device);
            // A device that has gone away also ends the wait.
            if (!d || d->calls == 0) return;
        }
        Sleep(1);
    }
}

int32_t Simple(const char* entry, CdDevice device, bool (*change)(Device&)) {
    if (Refused(entry)) return kColortronDoubleRefused;
    Log(entry, "device=" + Hex(device));
    Lock lock;
    Device* d = Find(device);
    if (!d || !d->open) return kColortronDoubleNoDevice;
    // A null change only checks the handle; a change that returns false is reported as
    // kColortronDoubleNoDevice.
    return change && !change(*d) ? kColortronDoubleNoDevice : 0;
}

struct NotifyCall {
    CdNotifyFn fn;
    int32_t word, value, slot, port;
};

// The thread owns the record and frees it once done.
DWORD WINAPI NotifyThread(void* param) {
    NotifyCall* call = static_cast<NotifyCall*>(param);
    Log("notify", Arg("word", call->word) + " " + Arg("value", call->value) + " " + Arg("slot", call->slot));
    // The function runs without g_lock, so it may call driver entries that take the lock.
    call->fn(call->word, call->value, call->slot);
    {
        Lock lock;
        // The count is found again by port because the device may have been closed during the
        // call.
        auto it = g_devices.find(call->port);
        if (it != g_devices.end()) --it->second.calls;
    }
    delete call;
    return 0;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) InitializeCriticalSection(&g_lock);
    if (reason == DLL_PROCESS_DETACH) DeleteCriticalSection(&g_lock);
    return TRUE;
}

extern "C" {

// Unlike the other entries, CdInit logs before checking for refusal, so a refused call writes two
// lines.
int32_t WINAPI CdInit(HWND window) {
    Log("CdInit", "window=" + Hex(uintptr_t(window)));
    return Refused("CdInit") ? kColortronDoubleRefused : 0;
}

int32_t WINAPI CdOpen(int32_t port, CdDevice* device) {
    if (Refused("CdOpen")) return kColortronDoubleRefused;
    Log("CdOpen", Arg("port", port));
    // A null out-pointer is refused before the port is checked.
    if (!device) return kColortronDoubleNoDevice;
    *device = 0;
    // Ports are numbered from 1; with the two default ports, 1 and 2 are valid and 3 gives
    // kColortronDoubleNoPort with the handle left at 0.
    if (port < 1 || port > int32_t(Ports().size())) return kColortronDoubleNoPort;
    Lock lock;
    Device& d = g_devices[port];
    // A second open of the same port fails while the first is still open.
    if (d.open) return kColortronDoubleNoDevice;
    // Resets the entry that operator[] may just have created, so no old state carries over.
    d = Device();
    d.port = port;
    d.open = true;
    *device = kColortronDoubleDeviceBase + uintptr_t(port);
    return 0;
}

int32_t WINAPI CdFlush(CdDevice device) {
    return Simple("CdFlush", device, nullptr);
}

int32_t WINAPI CdSetMeasurementParameters(CdDevice device, int32_t first, int32_t second, int32_t mode) {
    if (Refused("CdSetMeasurementParameters")) return kColortronDoubleRefused;
    Log("CdSetMeasurementParameters",
        "device=" + Hex(device) + " " + Arg("first", first) + " " + Arg("second", second) + " " + Arg("mode", mode));
    Lock lock;
    // Only checks that the handle is known; the parameters are logged and kept nowhere.
    return Find(device) ? 0 : kColortronDoubleNoDevice;
}

int32_t WINAPI CdSetNotificationFunction(CdDevice device, CdNotifyFn fn, int32_t slot) {
    if (Refused("CdSetNotificationFunction")) return kColortronDoubleRefused;
    Log("CdSetNotificationFunction",
        "device=" + Hex(device) + " fn=" + (fn ? std::string("set") : std::string("none")) + " " + Arg("slot", slot));
    {
        Lock lock;
        Device* d = Find(device);
        if (!d) return kColortronDoubleNoDevice;
        d->notify = fn;
        // Clearing the function also clears the slot, so CdTestSlot then answers -1.
        d->slot = fn ? slot : -1;
    }
    // The wait runs after the lock is released, so a running notification can finish; once it
    // returns, the old function is no longer running.
    if (!fn) Quiesce(device);
    return 0;
}

int32_t WINAPI CdSetFootMode(CdDevice device, int32_t mode) {
    if (Refused("CdSetFootMode")) return kColortronDoubleRefused;
    Log("CdSetFootMode", "device=" + Hex(device) + " " + Arg("mode", mode));
    Lock lock;
    return Find(device) ? 0 : kColortronDoubleNoDevice;
}

int32_t WINAPI CdCountPorts(int32_t* count) {
    if (Refused("CdCountPorts")) return kColortronDoubleRefused;
    const int32_t n = int32_t(Ports().size());
    Log("CdCountPorts", Arg("count", n));
    // A null count is tolerated; the call still succeeds.
    if (count) *count = n;
    return 0;
}

int32_t WINAPI CdGetPortName(int32_t port, char* name, int32_t size) {
    if (Refused("CdGetPortName")) return kColortronDoubleRefused;
    Log("CdGetPortName", Arg("port", port) + " " + Arg("size", size));
    const std::vector<std::string> ports = Ports();
    if (port < 1 || port > int32_t(ports.size()) || !name || size <= 0) return kColortronDoubleNoPort;
    // The name is cut to fit size, with room for the terminator: size 6 and "Modem Port" give
    // "Modem".
    std::snprintf(name, size_t(size), "%s", ports[size_t(port - 1)].c_str());
    return 0;
}

int32_t WINAPI CdDeactivate(CdDevice device) {
    return Simple("CdDeactivate", device, [](Device& d) {
        // The active flag is read only by CdTestState.
        d.active = false;
        return true;
    });
}

int32_t WINAPI CdActivate(CdDevice device) {
    return Simple("CdActivate", device, [](Device& d) {
        d.active = true;
        return true;
    });
}

int32_t WINAPI CdClose(CdDevice device) {
    if (Refused("CdClose")) return kColortronDoubleRefused;
    // The entry is logged before the handle is checked, so a failing close still counts in the
    // log.
    Log("CdClose", "device=" + Hex(device));
    // Running notifications are drained before the device is erased.
    Quiesce(device);
    Lock lock;
    Device* d = Find(device);
    if (!d || !d->open) return kColortronDoubleNoDevice;
    // After erasure the handle is unknown, so a second close answers kColortronDoubleNoDevice.
    g_devices.erase(d->port);
    return 0;
}

// Never refused and never checks the handle; it always succeeds with a scale of 1.
int32_t WINAPI CdGetEmissiveScaleValue(CdDevice device, float* scale) {
    Log("CdGetEmissiveScaleValue", "device=" + Hex(device));
    if (scale) *scale = 1.0f;
    return 0;
}

int32_t WINAPI CdReadEmissiveBand(CdDevice device, int32_t band, float* value) {
    Log("CdReadEmissiveBand", "device=" + Hex(device) + " " + Arg("band", band));
    if (value) *value = 0.0f;
    return 0;
}

int32_t WINAPI CdStartMeasurement(CdDevice device) {
    return Simple("CdStartMeasurement", device, nullptr);
}

// Only logs; any band and any handle succeed.
int32_t WINAPI CdMoveToBand(CdDevice device, int32_t band) {
    Log("CdMoveToBand", "device=" + Hex(device) + " " + Arg("band", band));
    return 0;
}

int32_t WINAPI CdReadMeasurement(CdDevice device, CdSpectrum* spectrum) {
    if (Refused("CdReadMeasurement")) return kColortronDoubleRefused;
    Log("CdReadMeasurement", "device=" + Hex(device));
    Lock lock;
    Device* d = Find(device);
    if (!d || !d->open || !spectrum) return kColortronDoubleNoDevice;
    std::memset(spectrum, 0, sizeof *spectrum);
    // ClSpectrumToXYZ rejects a record whose size field differs from sizeof(CdSpectrum).
    spectrum->size = sizeof *spectrum;
    spectrum->bands = kCdSpectrumBands;
    // The first three bands carry the reading the test chose; the rest a smooth curve.
    for (int i = 0; i < 3; ++i) spectrum->values[i] = g_reading[i];
    // Band 3 gets 0.53 and band 10 gets 0.60.
    for (int i = 3; i < kCdSpectrumBands; ++i) spectrum->values[i] = 0.5f + 0.01f * float(i);
    return 0;
}

int32_t WINAPI CdAbsoluteReferencesDialog(CdDevice device, int32_t a, int32_t b, int32_t c, char* buffer,
                                          int32_t* first, int32_t* second) {
    bool zeroed = buffer != nullptr;
    // Reported as zeroed only for a non-null buffer whose first kCdReferenceBufferSize bytes are
    // all zero; it is logged as 1 or 0.
    for (int i = 0; zeroed && i < kCdReferenceBufferSize; ++i) zeroed = buffer[i] == 0;
    Log("CdAbsoluteReferencesDialog", "device=" + Hex(device) + " " + Arg("a", a) + " " + Arg("b", b) + " " +
                                          Arg("c", c) + " " + Arg("zeroed", zeroed));
    if (first) *first = g_references[1];
    if (second) *second = g_references[2];
    // With the defaults, the answer is result 0, first 1 and second 1.
    return g_references[0];
}

// ---- The tests' own ----

int32_t WINAPI CdTestNotify(int32_t port, int32_t word, int32_t value) {
    NotifyCall* call = nullptr;
    {
        Lock lock;
        auto it = g_devices.find(port);
        if (it == g_devices.end() || !it->second.notify) return 0;
        // The function and slot are copied under the lock, so a later change does not affect this
        // call.
        call = new NotifyCall{it->second.notify, word, value, it->second.slot, port};
        // The raised count makes CdClose and a clearing CdSetNotificationFunction wait until the
        // thread ends.
        ++it->second.calls;
    }
    HANDLE thread = CreateThread(nullptr, 0, NotifyThread, call, 0, nullptr);
    if (!thread) {
        Lock lock;
        // When no thread can be made, the count and the record are undone and 0 is returned, as
        // for a device without a function.
        --g_devices[port].calls;
        delete call;
        return 0;
    }
    // Waiting makes the notification synchronous for the test, although the function runs on
    // another thread.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return 1;
}

void WINAPI CdTestSetReading(float l, float a, float b) {
    Lock lock;
    g_reading[0] = l;
    g_reading[1] = a;
    g_reading[2] = b;
}

void WINAPI CdTestSetReferences(int32_t result, int32_t first, int32_t second) {
    Lock lock;
    g_references[0] = result;
    g_references[1] = first;
    g_references[2] = second;
}

int32_t WINAPI CdTestState(int32_t port) {
    Lock lock;
    auto it = g_devices.find(port);
    if (it == g_devices.end()) return 0;
    const Device& d = it->second;
    // An open device with a notification function but not active gives 1 | 4 = 5; an unknown port
    // gives 0.
    return (d.open ? kColortronDoubleOpen : 0) | (d.active ? kColortronDoubleActive : 0) |
           (d.notify ? kColortronDoubleNotifySet : 0);
}

int32_t WINAPI CdTestSlot(int32_t port) {
    Lock lock;
    auto it = g_devices.find(port);
    return it == g_devices.end() ? -1 : it->second.slot;
}

}  // extern "C"
