// The tablet library double (see wintab_double.h).
#include "wintab_double.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "controls/tablet.h"

namespace {

std::string Env(const char* name) {
    char buffer[2048];
    DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

void Log(const std::string& entry) {
    std::string log = Env(WINTAB_DOUBLE_LOG_VAR) + entry + ";";
    SetEnvironmentVariableA(WINTAB_DOUBLE_LOG_VAR, log.c_str());
}

// The value of "key=..." in the description, or null.
bool Item(const char* key, std::string* value) {
    std::string all = ";" + Env(WINTAB_DOUBLE_VAR) + ";";
    std::string k = std::string(";") + key;
    size_t at = all.find(k);
    while (at != std::string::npos) {
        size_t end = at + k.size();
        if (all[end] == ';' || all[end] == '=') {
            if (value) {
                size_t stop = all.find(';', end);
                *value = all[end] == '=' ? all.substr(end + 1, stop - end - 1) : std::string();
            }
            return true;
        }
        at = all.find(k, at + 1);
    }
    return false;
}

long Number(const char* key, long otherwise) {
    std::string v;
    return Item(key, &v) ? strtol(v.c_str(), nullptr, 10) : otherwise;
}

UINT Answer(void* out, const void* record, UINT size) {
    if (out) memcpy(out, record, size);
    return size;
}

int g_context = 0;  // the one context handed out

}  // namespace

extern "C" {

UINT WINAPI DoubleInfo(UINT category, UINT index, void* out) {
    Log("info " + std::to_string(category) + " " + std::to_string(index));
    const UINT device = wintab::kInfoDevices + static_cast<UINT>(Number("device", 0));
    if (category == wintab::kInfoDefaultContext && index == 0) {
        if (Item("nocontext", nullptr)) return 0;
        if (Item("big", nullptr) && !out) return 4096;
        wintab::Context c = {};
        strcpy(c.name, "Double default");
        c.options = 0x4;
        c.packetData = 0xFFFF;
        c.buttonDownMask = 0x7;
        c.buttonUpMask = 0x1;
        c.device = 0;
        return Answer(out, &c, sizeof c);
    }
    if (category == device && index == wintab::kDeviceNormalPressure) {
        long maximum = Number("pressure", -1);
        if (maximum < 0) return 0;
        wintab::Axis a = {static_cast<int32_t>(Number("pmin", 0)), static_cast<int32_t>(maximum), 0, 0};
        return Answer(out, &a, sizeof a);
    }
    if (category == device && index == wintab::kDeviceCursorTypes) {
        long n = Number("cursors", -1);
        if (n < 0) return 0;
        uint32_t v = static_cast<uint32_t>(n);
        return Answer(out, &v, sizeof v);
    }
    if (category == wintab::kInfoCursors && index == wintab::kCursorPressureMarks) {
        std::string v;
        if (!Item("marks", &v)) return 0;
        uint32_t marks[2] = {0, 0};
        sscanf(v.c_str(), "%u,%u", &marks[0], &marks[1]);
        return Answer(out, marks, sizeof marks);
    }
    return 0;
}

void* WINAPI DoubleOpen(HWND window, wintab::Context* c, BOOL enable) {
    char line[160];
    snprintf(line, sizeof line, "open %s %x %x %x %x %x %lld %d", c->name, c->packetData, c->moveMask,
             c->packetMode, c->buttonUpMask, c->buttonDownMask,
             static_cast<long long>(reinterpret_cast<intptr_t>(window)), enable ? 1 : 0);
    Log(line);
    return Item("noopen", nullptr) ? nullptr : &g_context;
}

BOOL WINAPI DoubleClose(void* context) {
    Log("close");
    return context == &g_context;
}

BOOL WINAPI DoubleOverlap(void* context, BOOL toTop) {
    Log(std::string("overlap ") + (toTop ? "1" : "0"));
    return context == &g_context;
}

BOOL WINAPI DoubleGet(void* context, wintab::Context* out) {
    Log("get");
    if (context != &g_context || !out) return FALSE;
    out->device = static_cast<uint32_t>(Number("device", 0));
    return TRUE;
}

// Entry points the probe only looks for.
int WINAPI DoublePacketsGet() { return 0; }
int WINAPI DoubleQueueSizeSet() { return 0; }
int WINAPI DoubleMgrOpen() { return 0; }

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) SetEnvironmentVariableA(WINTAB_DOUBLE_LOADED_VAR, "1");
    return TRUE;
}

}  // extern "C"
