#include "filters/presets.h"

#include <string.h>

#include "controls/loadstr.h"
#include "filters/driver.h"

int PresetNextInt(const char** cursor) {
    const char* p = *cursor;
    if (!p) return 0;
    while (*p == ',') ++p;  // empty fields are skipped, as a tokenizer does
    if (!*p) {
        *cursor = p;
        return 0;
    }
    const char* end = strchr(p, ',');
    *cursor = end ? end + 1 : p + strlen(p);
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        if (v < 100000000) v = v * 10 + (*p - '0');
        ++p;
    }
    if (negative) v = -v;
    if (v > 2147483647LL) v = 2147483647LL;
    if (v < -2147483647LL) v = -2147483647LL;
    return int(v);
}

void BevelParamsFromText(BevelParams* b, int32_t filterType, const char* values) {
    const char* cursor = values;
    auto next = [&]() -> int16_t {
        int v = PresetNextInt(&cursor);
        return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    };
    if (filterType == kFilterVardane) {
        b->width = next();
        b->height = next();
        b->smoothness = next();
        b->dropOff = next();
    } else {
        b->width = next();
        b->refraction = next();
        b->colour = next();
        b->opacity = next();
        b->smoothness = next();
        b->dropOff = next();
    }
    b->brightness = next();
    b->sharpness = next();
    b->direction = next();
    b->angle = next();
}

bool PresetSplit(char* text, const char** name, const char** values) {
    char* eq = strrchr(text, '=');
    if (!eq) return false;
    *eq = '\0';
    *name = text;
    *values = eq + 1;
    return text[0] != '\0' && eq[1] != '\0';
}

uint32_t BevelDefaultsStringId(int32_t filterType) {
    if (filterType == kFilterGlass) return kIdsGlassDefaults;
    if (filterType == kFilterVardane) return kIdsVardaneDefaults;
    return 0;
}

bool BevelParamsLoadDefaults(BevelParams* block, int32_t filterType) {
    uint32_t id = BevelDefaultsStringId(filterType);
    char text[256];
    if (!id || LoadTextInto(id, text, sizeof text) <= 0) return false;
    const char *name, *values;
    if (!PresetSplit(text, &name, &values)) return false;
    BevelParamsFromText(block, filterType, values);
    return true;
}
