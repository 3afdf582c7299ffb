// Fuzz target for the system profile reader (built natively with libFuzzer, see CMakeLists.txt).
// Checks, beyond the sanitizers: a chunk that is found lies inside the bytes as far as it is
// present; the header is read only from a whole "comh"; a copy writes pieces of at most 32000
// bytes that are the chunk's own bytes, and succeeds exactly when all the declared bytes were there.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "clrcms_riff.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

struct Sink {
    std::vector<uint8_t> bytes;
    long refuseAfter;   // pieces written before a short write; -1 never

    static long Write(void* context, const uint8_t* data, long count) {
        Sink* s = static_cast<Sink*>(context);
        Check(count > 0 && size_t(count) <= sp71::kCopyPiece);
        if (s->refuseAfter == 0) return count - 1;
        if (s->refuseAfter > 0) --s->refuseAfter;
        s->bytes.insert(s->bytes.end(), data, data + count);
        return count;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool form = sp71::CheckForm(data, size) == sp71::kOk;
    const char* ids[] = {"comh", "mICC", "sICC", "3ICC", "4ICC"};
    for (const char* id : ids) {
        sp71::Chunk chunk;
        const int found = sp71::FindChunk(data, size, id, &chunk);
        Check(found == sp71::kOk || found == sp71::kReadFailed);
        if (found != sp71::kOk) continue;
        Check(form);
        Check(chunk.offset >= sp71::kFormHeaderSize + 8 && chunk.offset <= size);
        Check(std::memcmp(data + chunk.offset - 8, id, 4) == 0);
        Check(chunk.available <= chunk.declared && chunk.available <= size - chunk.offset);

        for (long refuseAfter : {-1L, 0L, 1L}) {
            Sink sink{{}, refuseAfter};
            const int copied = sp71::CopyChunkData(data, size, chunk, Sink::Write, &sink);
            Check(sink.bytes.size() <= chunk.available);
            Check(sink.bytes.empty() || std::memcmp(sink.bytes.data(), data + chunk.offset, sink.bytes.size()) == 0);
            if (copied == sp71::kOk) Check(sink.bytes.size() == chunk.declared);
            if (refuseAfter == -1) Check((copied == sp71::kOk) == (chunk.available == chunk.declared));
        }
    }
    uint8_t header[sp71::kHeaderChunkSize];
    if (sp71::ReadHeader(data, size, header) == sp71::kOk) {
        sp71::Chunk chunk;
        Check(sp71::FindChunk(data, size, "comh", &chunk) == sp71::kOk);
        Check(chunk.available >= sp71::kHeaderChunkSize);
        Check(std::memcmp(header, data + chunk.offset, sizeof header) == 0);
        const sp71::HeaderFields f = sp71::DecodeHeader(header);
        Check(std::memcmp(f.status, header + 328, 4) == 0);
    }
    return 0;
}
