/*
 * Converts the composite file's fixed structures between byte buffers and the Entry, Record and
 * Tag structs, and checks them before the store relies on them. Every 32-bit field is read or
 * written through Get32 or Put32 at a fixed offset, and the encoders zero their padding bytes. The
 * Check functions order their tests so that each subtraction or multiplication is bounded before
 * it is evaluated.
 */
#include "CmFormat.h"

#include <cstring>

namespace vx {
namespace cmf {

const char kBanner[] = "CCmF -- Mac7 -- VEXIL -- Composite File Resource System (MacOS)";

Entry DecodeEntry(const unsigned char* p) {
    Entry e;
    // Only byte 0 holds the flag, and its raw value is returned; Composite::Row and Open fold it
    // to 1 or 0.
    e.used = p[0];
    e.size = Get32(p + 4);
    e.first = Get32(p + 8);
    return e;
}

void EncodeEntry(unsigned char* p, const Entry& e) {
    p[0] = e.used ? 1 : 0;
    p[1] = p[2] = p[3] = 0;
    Put32(p + 4, e.size);
    Put32(p + 8, e.first);
}

Record DecodeRecord(const unsigned char* p) {
    Record r;
    r.directory = DecodeEntry(p);
    r.freeSpace = DecodeEntry(p + 12);
    r.allocated = Get32(p + 24);
    r.usedEntries = Get32(p + 28);
    r.expansion = Get32(p + 32);
    return r;
}

void EncodeRecord(unsigned char* p, const Record& r) {
    std::memset(p, 0, kDirRecordSize);
    EncodeEntry(p, r.directory);
    EncodeEntry(p + 12, r.freeSpace);
    Put32(p + 24, r.allocated);
    Put32(p + 28, r.usedEntries);
    Put32(p + 32, r.expansion);
}

Tag DecodeTag(const unsigned char* p) {
    Tag t;
    t.chunkSize = Get32(p);
    t.used = Get32(p + 4);
    t.next = Get32(p + 8);
    return t;
}

void EncodeTag(unsigned char* p, const Tag& t) {
    Put32(p, t.chunkSize);
    Put32(p + 4, t.used);
    Put32(p + 8, t.next);
}

void EncodeHeader(unsigned char* p) {
    std::memset(p, 0, kHeaderSize);
    // sizeof copies the banner's terminating zero as well; the rest of the 512 bytes stays zero
    // from the memset.
    std::memcpy(p, kBanner, sizeof(kBanner));
    Put32(p + 512, kFormatId);
}

unsigned long CheckHeader(const unsigned char* header, std::uint32_t fileSize) {
    if (fileSize <= kFirstChunk) return kNotComposite;
    if (Get32(header + 512) != kFormatId) return kNotComposite;
    if (Get32(header + 516) != 0) return kBadTagCode;
    if (Get32(header + 520) != 0) return kBadKeyCode;
    return kOk;
}

unsigned long CheckRecord(const Record& r) {
    if (r.allocated == 0 || r.usedEntries > r.allocated) return kBadDirectory;
    if (!r.directory.used || !r.freeSpace.used) return kBadDirectory;
    // Tested before the size comparison below, so that allocated * kEntrySize cannot wrap.
    if (r.allocated > 0xFFFFFFFFu / kEntrySize) return kBadDirectory;
    if (r.expansion > kMaxExpansion) return kBadDirectory;
    if (r.directory.size != r.allocated * kEntrySize) return kBadDirectory;
    return kOk;
}

unsigned long CheckTag(std::uint32_t offset, const Tag& t, std::uint32_t fileSize) {
    // Offset is bounded by fileSize first and chunkSize by kTagSize, so fileSize - offset and
    // chunkSize - kTagSize cannot wrap.
    if (offset < kFirstChunk || offset > fileSize) return kBadChain;
    if (t.chunkSize < kTagSize || t.chunkSize > fileSize - offset) return kBadChain;
    if (t.used > t.chunkSize - kTagSize) return kBadChain;
    return kOk;
}

}  // namespace cmf
}  // namespace vx
