// Readers of the registration resources a host looks at to find a module's filters: the PiPL
// property list, and the older PiMI record with its _8BFM menu-name resource. They work on byte
// buffers (no Windows headers), check every length against the buffer and never read past it.
#ifndef PLUGINAPI_REGISTRATION_H
#define PLUGINAPI_REGISTRATION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pluginapi {

struct PiplProperty {
    uint32_t vendor = 0;  // four-character codes as numbers ('8BIM'), read back from their stored bytes
    uint32_t key = 0;
    int32_t id = 0;
    std::vector<uint8_t> data;
};

struct PiplInfo {
    int16_t version = 0;
    std::vector<PiplProperty> properties;

    const PiplProperty* Find(uint32_t key) const;
    std::string Kind() const;          // 'kind' as text, e.g. "8BFM"
    std::string Name() const;          // 'name' (length-prefixed string)
    std::string Category() const;      // 'catg'
    std::string EntryPoint(bool win64) const;  // '8664' on 64-bit (falling back to 'wx86'), else 'wx86'
    uint16_t ModeFlags() const;        // 'mode' word (stored high byte first)
};

// Parses a PiPL resource. Returns false with a reason on any length or count that does not fit.
bool ParsePipl(const uint8_t* data, size_t size, PiplInfo& out, std::string* error = nullptr);

struct PimiInfo {
    uint16_t version = 0;
    std::string category;
    uint16_t imageModes = 0;  // bit (1 << mode) per accepted image mode
};

bool ParsePimi(const uint8_t* data, size_t size, PimiInfo& out, std::string* error = nullptr);

// _8BFM: a 16-bit version, then the NUL-terminated menu name.
bool ParseMenuName(const uint8_t* data, size_t size, std::string& out, std::string* error = nullptr);

}  // namespace pluginapi

#endif
