// Colour-management settings records, the state they share, the start-up of the first record and
// the shut-down of the last one, and the answers taken from the system profile's header.
#include "clrcms_settings.h"
#include "clrcms_kinds.h"
#include "clrcms_print.h"
#include "clrcms_riff.h"
#include "clrcms_state.h"

#include <cstring>

#include "controls/config.h"
#include "controls/ioutils.h"
#include "qheap.h"

namespace clrcms {

namespace {

ColorSpec Green()
{
    return ColorMakeRGB(0, 255, 0);
}

// Zeroes the whole state and then sets only what must not be zero. This gives a record count of 0,
// match mode 0 and no profile present. Statuses and the two cached header answers are marked
// unread, so they are read on first use. The default render mode of 1 is what
// RecomputeDefaultRenderMode gives for match mode 0. The intents equal the ini defaults Startup
// uses. CmsResetGlobals uses this to return to the module-load state.
State InitialState()
{
    State s;
    std::memset(&s, 0, sizeof s);
    s.entries = StubEntries();
    for (uint8_t& status : s.status) status = kStatusUnread;
    s.printerIsCmyk = kUnread;
    s.rgbPrinterUsesCmyk = kUnread;
    s.defaultRenderMode = 1;
    s.intent[CMS_INTENT_MONITOR] = 1;
    s.intent[CMS_INTENT_SCANNER] = 1;
    s.intent[CMS_INTENT_PRINTER_PHOTO] = 2;
    s.intent[CMS_INTENT_PRINTER_ILLUSTRATION] = 3;
    s.gamutAlarmColor = Green();
    return s;
}

// All entries stay null until CmsSetLifecycleHooks; RunHook skips null entries, so any subset may
// be set.
CmsLifecycleHooks g_hooks = {nullptr, nullptr, nullptr, nullptr, nullptr};

void RunHook(void (*hook)(void))
{
    if (hook) hook();
}

const char kSection[] = "Color Calibration";

// Answers the default when the ini path cannot be had, and GetPrivateProfileIntA answers it too
// when the key is missing; IniInt("MonRenderMode", 1) is then 1.
int IniInt(const char* key, int defaultValue)
{
    char ini[kPathMax];
    if (ConfigGetIniPath(ini, sizeof ini) <= 0) return defaultValue;
    return int(GetPrivateProfileIntA(kSection, key, defaultValue, ini));
}

void IniText(const char* key, char* out, int capacity)
{
    char ini[kPathMax];
    // Cleared first, so callers see an empty string when there is no ini path.
    out[0] = '\0';
    if (ConfigGetIniPath(ini, sizeof ini) > 0) GetPrivateProfileStringA(kSection, key, "", out, DWORD(capacity), ini);
}

void RecomputeDefaultRenderMode()
{
    State& g = Globals();
    // Match mode 1 gives 0 and every other mode gives 1, matching what CmsSettingsGetRenderMode
    // answers without a record.
    g.defaultRenderMode = g.matchMode == 1 ? 0 : 1;
}

// Kinds whose table state is taken as "evaluate": they never use a lookup table.
bool NeverTable(int kind)
{
    switch (kind) {
    case 0: case 2: case 3: case 9: case 10: case 17: case 18: case 19: case 20: case 23: case 24:
        return true;
    default:
        return false;
    }
}

// The system profile's header, when the profile opened at the start-up and can be read now.
bool ReadSystemHeader(uint8_t* header)
{
    // No file is touched when the start-up found no profile. The file is opened and closed on each
    // call, and it is closed before the result is judged, so a failed read leaves no handle open.
    if (!Globals().profilePresent) return false;
    char path[kPathMax];
    if (!SysProfilePath(path)) return false;
    SysProfile* file = nullptr;
    int readOnly = 0;
    if (SysProfileOpen(path, &file, &readOnly) != SYSPROF_OK) return false;
    const int result = SysProfileReadHeader(file, header);
    SysProfileClose(file);
    return result == SYSPROF_OK;
}

int StatusOk(int which)
{
    State& g = Globals();
    // One unread status triggers a read of all four. Anything but absent counts as usable,
    // including the present-unknown that an unreadable header leaves.
    if (g.status[which] == kStatusUnread) CmsReadProfileStatus();
    return g.status[which] != kStatusAbsent ? 1 : 0;
}

// Run by the first record's creation, before the record is made.
void Startup()
{
    State& g = Globals();
    // Clearing the cached answers makes each start-up read the header afresh.
    g.printerIsCmyk = kUnread;
    g.rgbPrinterUsesCmyk = kUnread;
    for (uint8_t& status : g.status) status = kStatusUnread;

    // A separation made while no record lived goes with the library that made it.
    CmsFreeHexTransform();
    BridgeForget();

    char path[kPathMax];
    if (SysProfilePath(path)) {
        SysProfile* file = nullptr;
        int readOnly = 0;
        // Only whether the file opens is kept here; the header itself is read later, on demand.
        g.profilePresent = SysProfileOpen(path, &file, &readOnly) == SYSPROF_OK ? 1 : 0;
        SysProfileClose(file);
    }

    // Clearing this lets each embedded profile be copied out again after this start-up.
    std::memset(g.extracted, 0, sizeof g.extracted);
    ForgetKinds();
    g.hexMode = 0;
    RunHook(g_hooks.forget);

    const int present = g.profilePresent;
    // Must follow the setting of profilePresent, because the status calls read the header only
    // when it is set. When the profile is absent, && skips them and the statuses stay unread. With
    // monitor and CMYK printer usable and the RGB printer absent, printer simulation is 1 and the
    // RGB printer flag is 0.
    g.cmykPrinterUsable = present && CmsCmykPrinterStatusOk();
    g.printerSimUsable = present && CmsMonitorStatusOk() && (CmsRgbPrinterStatusOk() || CmsCmykPrinterStatusOk());
    g.monitorUsable = present && CmsMonitorStatusOk();
    g.rgbPrinterUsable = present && CmsRgbPrinterStatusOk();

    RecomputeDefaultRenderMode();

    ColorSpec alarm = Green();
    if (CmsAvailable()) {
        char text[kPathMax];
        IniText("GamutAlarmColor", text, sizeof text);
        // Text that names no colour leaves the alarm green.
        if (ColorTextReadable(text)) ColorFromText(&alarm, text);
    }
    // Passed through the setter, so a colour read in another model is converted to RGB255.
    CmsSetGamutAlarmColor(&alarm);

    g.intent[CMS_INTENT_MONITOR] = IniInt("MonRenderMode", 1);
    g.intent[CMS_INTENT_SCANNER] = IniInt("ScnRenderMode", 1);
    g.intent[CMS_INTENT_PRINTER_PHOTO] = IniInt("PrnPhotoRenderMode", 2);
    g.intent[CMS_INTENT_PRINTER_ILLUSTRATION] = IniInt("PrnIllustRenderMode", 3);

    // Reads ProfileMatchMode into iniMatchMode and puts it in force, dropping any override from
    // before the start-up.
    CmsSetMatchMode(CmsReadMatchMode());
    g.gamutAlarmOn = 0;
    // Row hooks go in last, once every setting above is ready.
    InstallRowHooks();
}

// Run when the last record goes (or the first one could not be made).
void Shutdown()
{
    // From here on rows take their built-in paths.
    RemoveRowHooks();
    // Each free is followed by its hook. Transform and Hexachrome work runs before BridgeRelease;
    // table and palette work runs after it.
    CmsFreeTransforms();
    RunHook(g_hooks.freeTransforms);
    CmsFreeHexTransform();
    RunHook(g_hooks.freeHexachrome);
    // A library whose start was refused is let go as well, so the next start-up binds it afresh.
    BridgeRelease();
    FreeTables();
    RunHook(g_hooks.freeTables);
    CmsDeletePalettes();
    RunHook(g_hooks.deletePalettes);
}

}  // namespace

State& Globals()
{
    // A function-local static built on first call; every reader and writer of the shared state
    // goes through here.
    static State state = InitialState();
    return state;
}

int PrinterIsCmyk()
{
    State& g = Globals();
    if (g.printerIsCmyk == kUnread) {
        uint8_t header[SYSPROF_HEADER_SIZE];
        // The result is cached until the next start-up, so an unreadable header answers 0 without
        // retrying.
        g.printerIsCmyk = ReadSystemHeader(header) && sp71::DecodeHeader(header).printerType == 0 ? 1 : 0;
    }
    return g.printerIsCmyk;
}

}  // namespace clrcms

using clrcms::Globals;

extern "C" {

CmsSettings* CmsSettingsCreate(void)
{
    clrcms::State& g = Globals();
    // Startup runs before the allocation so the first record is made against started state. On
    // failure Shutdown undoes it, and the count rises only on success.
    const bool first = g.recordCount == 0;
    if (first) clrcms::Startup();
    CmsSettings* s = static_cast<CmsSettings*>(QHeapAlloc(sizeof(CmsSettings), QHEAP_ZERO));
    if (!s) {
        if (first) clrcms::Shutdown();
        return nullptr;
    }
    // Marking each kind unset first makes every request below differ from what is stored. For kind
    // 23, off turns into table and then into evaluate.
    for (int32_t& state : s->state) state = CMS_STATE_UNSET;
    for (int kind = 0; kind < CMS_KIND_COUNT; ++kind) CmsSettingsSetState(s, kind, CMS_STATE_OFF);
    s->printerSim = 0;
    s->gamutAlarm = 0;
    ++g.recordCount;
    return s;
}

int CmsSettingsDestroy(CmsSettings* settings)
{
    if (!settings) return 0;
    clrcms::State& g = Globals();
    // The count guard keeps a destroy after CmsResetGlobals from underflowing or shutting down
    // twice; the record is freed either way.
    if (g.recordCount > 0 && --g.recordCount == 0) clrcms::Shutdown();
    QHeapFree(settings);
    return 1;
}

int CmsSettingsCount(void)
{
    return Globals().recordCount;
}

int CmsSettingsSetState(CmsSettings* settings, int kind, int32_t state)
{
    if (!settings || kind < 0 || kind >= CMS_KIND_COUNT) return 0;
    int32_t& stored = settings->state[kind];
    int32_t request = state;
    // At most three passes. For kind 0, table turns into evaluate; for kind 23, off turns into
    // table and then evaluate. The loop also stops as soon as the request equals the stored state.
    // The call answers 1 even when nothing changed.
    while (request != stored) {
        if (request == CMS_STATE_OFF) {
            if (kind != 23) {
                stored = CMS_STATE_OFF;
                break;
            }
            request = CMS_STATE_TABLE;   // kind 23 is never off
        } else if (request == CMS_STATE_EVALUATE) {
            stored = CMS_STATE_EVALUATE;
            break;
        } else if (request == CMS_STATE_TABLE) {
            if (!clrcms::NeverTable(kind)) {
                stored = CMS_STATE_TABLE;
                break;
            }
            request = CMS_STATE_EVALUATE;
        } else {
            break;   // not a state: nothing stored
        }
    }
    return 1;
}

int CmsSettingsCopy(CmsSettings* destination, const CmsSettings* source)
{
    if (!destination || !source) return 0;
    // Kind 25 keeps the destination's state, and the other kinds go through the state rule rather
    // than raw copy.
    for (int kind = 0; kind < CMS_KIND_COUNT; ++kind)
        if (kind != 25) CmsSettingsSetState(destination, kind, source->state[kind]);
    destination->printerSim = source->printerSim;
    destination->gamutAlarm = source->gamutAlarm;
    return 1;
}

CmsSettings* CmsSettingsSetPrinterSim(CmsSettings* settings, int32_t value)
{
    // Answers the same pointer, null for null.
    if (settings) settings->printerSim = value;
    return settings;
}

int32_t CmsSettingsSetGamutAlarm(CmsSettings* settings, int32_t value)
{
    if (!settings) return 0;
    const int32_t previous = settings->gamutAlarm;
    settings->gamutAlarm = value;
    return previous;
}

int32_t CmsSettingsSetRenderMode(CmsSettings* settings, int32_t mode)
{
    clrcms::State& g = Globals();
    int32_t previous = g.defaultRenderMode;
    if (settings) {
        previous = settings->renderMode;
        // Match mode 0 stores the asked mode; 1 stores 0; any other stores 1, so mode 0 under
        // match mode 2 is stored as 1.
        settings->renderMode = g.matchMode == 0 ? mode : (g.matchMode == 1 ? 0 : 1);
    }
    clrcms::RecomputeDefaultRenderMode();
    return previous;
}

int32_t CmsSettingsGetRenderMode(const CmsSettings* settings)
{
    const int32_t matchMode = Globals().matchMode;
    // The match mode overrides the record's field; with mode 0 and no record the answer is 1.
    if (matchMode == 2) return 1;
    if (matchMode == 1) return 0;
    return settings ? settings->renderMode : 1;
}

int32_t CmsGamutAlarmBegin(const CmsSettings* settings)
{
    clrcms::State& g = Globals();
    // Copies the record's flag into the shared flag; it stays 0 without a record until
    // CmsGamutAlarmEnd or the next begin.
    g.gamutAlarmOn = settings ? settings->gamutAlarm : 0;
    return g.gamutAlarmOn;
}

int32_t CmsGamutAlarmEnd(void)
{
    Globals().gamutAlarmOn = 0;
    return 0;
}

int32_t CmsGamutAlarmOn(void)
{
    return Globals().gamutAlarmOn;
}

void CmsSetGamutAlarmColor(const ColorSpec* color)
{
    if (!color) return;
    ColorSpec rgb = *color;
    if (rgb.model != COLOR_MODEL_RGB255) ColorConvert(&rgb, COLOR_MODEL_RGB255, color);
    // The colour is kept only if it is RGB255 after conversion; otherwise the previous alarm
    // colour stays.
    if (rgb.model == COLOR_MODEL_RGB255) Globals().gamutAlarmColor = rgb;
}

void CmsGetGamutAlarmColor(ColorSpec* color)
{
    if (color) *color = Globals().gamutAlarmColor;
}

int32_t CmsReadMatchMode(void)
{
    clrcms::State& g = Globals();
    g.iniMatchMode = clrcms::IniInt("ProfileMatchMode", 0);
    return g.iniMatchMode;
}

int32_t CmsSetMatchMode(int32_t mode)
{
    clrcms::State& g = Globals();
    const int32_t previous = g.matchMode;
    g.matchMode = mode;
    clrcms::RecomputeDefaultRenderMode();
    return previous;
}

int32_t CmsGetMatchMode(void)
{
    return Globals().matchMode;
}

void CmsMatchModeOverride(int32_t mode)
{
    clrcms::State& g = Globals();
    // A non-zero ini mode wins over any override; CmsMatchModeRestore puts iniMatchMode back
    // whatever was overridden.
    if (g.iniMatchMode != 0) return;
    g.matchMode = mode;
    clrcms::RecomputeDefaultRenderMode();
}

void CmsMatchModeRestore(void)
{
    clrcms::State& g = Globals();
    g.matchMode = g.iniMatchMode;
    clrcms::RecomputeDefaultRenderMode();
}

int32_t CmsRenderIntent(int which)
{
    // Any index outside 0-3 answers 0.
    if (which < 0 || which > 3) return 0;
    return Globals().intent[which];
}

int CmsProfilePresent(void)
{
    return Globals().profilePresent;
}

void CmsReadProfileStatus(void)
{
    clrcms::State& g = Globals();
    // Setting every status to present-unknown first means a failed read still leaves nothing
    // unread. This stops repeated reads until the next start-up, and the statuses count as usable.
    for (uint8_t& status : g.status) status = clrcms::kStatusPresentUnknown;
    uint8_t header[SYSPROF_HEADER_SIZE];
    if (clrcms::ReadSystemHeader(header)) std::memcpy(g.status, sp71::DecodeHeader(header).status, 4);
}

int CmsMonitorStatusOk(void)
{
    return clrcms::StatusOk(clrcms::kMonitor);
}

int CmsRgbPrinterStatusOk(void)
{
    return clrcms::StatusOk(clrcms::kRgbPrinter);
}

int CmsCmykPrinterStatusOk(void)
{
    return clrcms::StatusOk(clrcms::kCmykPrinter);
}

int CmsPrinterStatusOk(int cmyk)
{
    return cmyk ? CmsCmykPrinterStatusOk() : CmsRgbPrinterStatusOk();
}

int CmsRgbPrinterUsesCmyk(void)
{
    clrcms::State& g = Globals();
    // Cached like PrinterIsCmyk and reset by each start-up.
    if (g.rgbPrinterUsesCmyk == clrcms::kUnread) {
        uint8_t header[SYSPROF_HEADER_SIZE];
        g.rgbPrinterUsesCmyk =
            clrcms::ReadSystemHeader(header) && sp71::DecodeHeader(header).rgbPrinterCmyk == 1 ? 1 : 0;
    }
    return g.rgbPrinterUsesCmyk;
}

int CmsMonitorUsable(void)
{
    // Fixed at the start-up; 0 before the first one, since the state starts zeroed.
    return Globals().monitorUsable;
}

int CmsRgbPrinterUsable(void)
{
    return Globals().rgbPrinterUsable;
}

int CmsCmykPrinterUsable(void)
{
    return Globals().cmykPrinterUsable;
}

int CmsPrinterSimUsable(void)
{
    return Globals().printerSimUsable;
}

void CmsSetLifecycleHooks(const CmsLifecycleHooks* hooks)
{
    // Copied by value, so the caller's struct need not outlive the call.
    if (hooks) clrcms::g_hooks = *hooks;
    else clrcms::g_hooks = CmsLifecycleHooks{nullptr, nullptr, nullptr, nullptr, nullptr};
}

void CmsResetGlobals(void)
{
    clrcms::RemoveRowHooks();
    // The same teardown as Shutdown but without running hooks, and transforms are freed only when
    // cms is set. The state is then rebuilt from InitialState, so the next record created runs
    // Startup; the hooks themselves are kept.
    if (Globals().cms) CmsFreeTransforms();
    CmsFreeHexTransform();
    clrcms::BridgeRelease();
    clrcms::FreeTables();
    CmsDeletePalettes();
    Globals() = clrcms::InitialState();
}

}  // extern "C"
