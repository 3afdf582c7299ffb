// Byte layouts of the composite file: header, directory record, directory rows and chunk tags,
// decoded from and encoded into little-endian byte buffers with every field checked. Portable:
// no system header, so the checks can be exercised on any byte string.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx {
namespace cmf {

const std::uint32_t kHeaderSize = 556;      // banner, format id, tag code, key code, reserved
const std::uint32_t kBannerSize = 512;
const std::uint32_t kDirRecordOffset = 556;
const std::uint32_t kDirRecordSize = 72;
const std::uint32_t kFirstChunk = 628;      // no chunk lies before this offset
const std::uint32_t kTagSize = 12;
const std::uint32_t kEntrySize = 12;
const std::uint32_t kFormatId = 1;
const std::uint32_t kMaxExpansion = 4096;   // rows a directory grows by at once, at most (48 KB)
extern const char kBanner[];

// Result codes of the composite and resource file layers.
enum : unsigned long {
    kOk = 0, kReadOnly = 5, kBadDirectory = 6, kNotComposite = 7, kBadTagCode = 8, kBadKeyCode = 9,
    kBadChain = 10, kNoMemory = 11, kNotOpen = 12, kSameState = 13, kCannotGrow = 14, kTooSmall = 15,
    kNoSuchItem = 17, kDiskFull = 39
};

// Whether a code of the file layers says that the file is not a sound file of its kind (damaged,
// cut short, or some other file), rather than one the system would not open, read or write. 38 is
// the system's end of file: a read past the end of a file shorter than its own records say.
inline bool IsDamage(unsigned long code) {
    return code == kBadDirectory || code == kNotComposite || code == kBadTagCode || code == kBadKeyCode ||
           code == kBadChain || code == kTooSmall || code == 38;
}

inline std::uint32_t Get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void Put32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

struct Entry {           // a directory row
    std::uint32_t used;  // 1 or 0
    std::uint32_t size;
    std::uint32_t first;
};

struct Record {  // the directory record at 556
    Entry directory;
    Entry freeSpace;
    std::uint32_t allocated;
    std::uint32_t usedEntries;
    std::uint32_t expansion;
};

struct Tag {
    std::uint32_t chunkSize;
    std::uint32_t used;
    std::uint32_t next;
};

Entry DecodeEntry(const unsigned char* p);
void EncodeEntry(unsigned char* p, const Entry& e);
Record DecodeRecord(const unsigned char* p);
void EncodeRecord(unsigned char* p, const Record& r);
Tag DecodeTag(const unsigned char* p);
void EncodeTag(unsigned char* p, const Tag& t);
void EncodeHeader(unsigned char* p);  // kHeaderSize bytes

// 0 when the header's fixed words are right, else 7, 8 or 9; fileSize is the length of the file.
unsigned long CheckHeader(const unsigned char* header, std::uint32_t fileSize);
// 0 when the record is consistent (its expansion at most kMaxExpansion rows), else 6.
unsigned long CheckRecord(const Record& r);
// 0 when a chunk with this tag at this offset lies wholly inside a file of fileSize bytes and
// carries no more than its capacity, else 10.
unsigned long CheckTag(std::uint32_t offset, const Tag& t, std::uint32_t fileSize);

}  // namespace cmf
}  // namespace vx
