// The system profile's RIFF reader over byte buffers: the form, finding chunks, the header and
// copying a chunk in pieces.
#include "clrcms_riff.h"
#include "sp71_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writer callback target for CopyChunkData: it keeps each byte it accepts and the size of each
// piece it is offered, so tests can check both the data and how it was split.
struct Sink {
    std::vector<uint8_t> bytes;
    std::vector<long> pieces;
    long limit = -1;   // a piece is written short once the total passes this

    static long Write(void* context, const uint8_t* data, long count)
    {
        Sink* s = static_cast<Sink*>(context);
        // The requested count is recorded before any shortening, so pieces shows what the copier
        // asked for.
        s->pieces.push_back(count);
        long n = count;
        // With limit 40000 and 32000 bytes already held, a 32000-byte piece is cut to 8000 and
        // that short count is returned; a limit of -1 accepts everything.
        if (s->limit >= 0 && long(s->bytes.size()) + count > s->limit) n = s->limit - long(s->bytes.size());
        s->bytes.insert(s->bytes.end(), data, data + n);
        return n;
    }
};

// Looks up the first chunk with the given four-character id and fills chunk with its data offset
// and its stated and available sizes.
int Find(const std::vector<uint8_t>& file, const char* id, sp71::Chunk* chunk)
{
    return sp71::FindChunk(file.data(), file.size(), id, chunk);
}

}  // namespace

TEST(Sp71Form, OnlyRiffOfFormSp71IsAccepted)
{
    // A valid file: outer id RIFF, form sp71 and one 364-byte comh chunk.
    const std::vector<uint8_t> good = Sp71Builder().Header(Comh()).Build();
    struct Case { std::vector<uint8_t> bytes; int want; const char* what; } cases[] = {
        {good, sp71::kOk, "RIFF sp71"},
        {Sp71Builder().Build(), sp71::kOk, "no chunks at all"},
        {Sp71Builder().Form("sp70").Header(Comh()).Build(), sp71::kNotSp71, "another form"},
        {Sp71Builder().Outer("LIST").Header(Comh()).Build(), sp71::kNotSp71, "not RIFF"},
        {Sp71Builder().Outer("riff").Build(), sp71::kNotSp71, "lower-case RIFF"},
        {std::vector<uint8_t>(good.begin(), good.begin() + 11), sp71::kNotSp71, "11 bytes"},
        {{}, sp71::kNotSp71, "empty"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sp71::CheckForm(c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size()), c.want) << c.what;
}

TEST(Sp71Chunks, FoundPastOddSizedChunksAndOnlyInsideTheRiffChunk)
{
    const std::vector<uint8_t> odd = Pattern(5), icc = Pattern(70, 9);
    const std::vector<uint8_t> file =
        Sp71Builder().Chunk("xtra", odd).Header(Comh()).Chunk("mICC", icc).Chunk("mICC", Pattern(3)).Build();
    sp71::Chunk c;
    ASSERT_EQ(Find(file, "comh", &c), sp71::kOk);
    // 12 bytes of RIFF header and form, 8 of the xtra header, 6 of xtra data and pad, then 8 of
    // the comh header: the offset points at comh's data, byte 34.
    EXPECT_EQ(c.offset, 12u + 8 + 6 + 8);   // "xtra" takes 5 bytes and a pad byte
    EXPECT_EQ(c.declared, 364u);
    ASSERT_EQ(Find(file, "mICC", &c), sp71::kOk);   // the first of two
    EXPECT_EQ(c.declared, 70u);
    EXPECT_EQ(c.available, 70u);
    // The offset must locate the first mICC chunk's data bytes exactly.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + long(c.offset), file.begin() + long(c.offset) + 70), icc);
    // Neither an absent id nor the outer RIFF id is found; only the chunks inside the form are
    // searched.
    EXPECT_EQ(Find(file, "4ICC", &c), sp71::kReadFailed);
    EXPECT_EQ(Find(file, "RIFF", &c), sp71::kReadFailed);

    // A chunk past the RIFF chunk's stated end is not one of its children.
    const std::vector<uint8_t> cut = Sp71Builder().Header(Comh()).Chunk("mICC", icc).RiffSize(4 + 8 + 364).Build();
    EXPECT_EQ(Find(cut, "comh", &c), sp71::kOk);
    EXPECT_EQ(Find(cut, "mICC", &c), sp71::kReadFailed);
    // A stated size beyond the bytes, or a header cut short, is not followed past the end.
    const std::vector<uint8_t> huge = Sp71Builder().Chunk("mICC", icc, 0xFFFFFFF0).Chunk("3ICC", icc).Build();
    ASSERT_EQ(Find(huge, "mICC", &c), sp71::kOk);
    EXPECT_EQ(c.declared, 0xFFFFFFF0u);
    // available is clipped to the bytes left after the offset, while declared keeps the stated
    // size.
    EXPECT_EQ(c.available, huge.size() - c.offset);
    // Skipping by the huge stated size lands past the end, so the chunk after it is never reached.
    EXPECT_EQ(Find(huge, "3ICC", &c), sp71::kReadFailed);
    // The RIFF header and form plus only 6 bytes: a chunk header needs 8, so the partial header is
    // not taken as a chunk.
    const std::vector<uint8_t> stub(file.begin(), file.begin() + 12 + 6);
    EXPECT_EQ(Find(stub, "xtra", &c), sp71::kReadFailed);
}

TEST(Sp71Header, ReadsExactly364BytesOfComh)
{
    Comh h;
    h.scanner = 4;
    h.monitor = 5;
    h.rgbPrinter = 3;
    h.cmykPrinter = 1;
    h.rgbPrinterCmyk = 1;
    h.printerType = 7;
    std::vector<uint8_t> longer = h.Bytes();
    // Bytes of 0xEE past the first 364 must not reach the copy, which is compared with the
    // original 364 bytes.
    longer.resize(400, 0xEE);
    // A comh chunk one byte short, no comh at all, or a form other than sp71 each fail with
    // kReadFailed.
    struct Case { std::vector<uint8_t> file; int want; const char* what; } cases[] = {
        {Sp71Builder().Chunk("mICC", Pattern(9)).Header(h).Build(), sp71::kOk, "after another chunk"},
        {Sp71Builder().Chunk("comh", longer).Build(), sp71::kOk, "a longer chunk"},
        {Sp71Builder().Chunk("comh", std::vector<uint8_t>(363)).Build(), sp71::kReadFailed, "363 bytes"},
        {Sp71Builder().Chunk("mICC", Pattern(400)).Build(), sp71::kReadFailed, "no comh"},
        {Sp71Builder().Form("sp72").Header(h).Build(), sp71::kReadFailed, "another form"},
    };
    for (const Case& c : cases) {
        // A fresh zeroed buffer for each case, so a partial copy would show.
        std::vector<uint8_t> header(364, 0);
        ASSERT_EQ(sp71::ReadHeader(c.file.data(), c.file.size(), header.data()), c.want) << c.what;
        if (c.want != sp71::kOk) continue;
        EXPECT_EQ(header, h.Bytes()) << c.what;
        // DecodeHeader reads the four status bytes at offsets 328 to 331 and the little-endian
        // 32-bit values at 324 and 336, where Comh::Bytes places them.
        const sp71::HeaderFields f = sp71::DecodeHeader(header.data());
        EXPECT_EQ(f.status[0], 4);
        EXPECT_EQ(f.status[1], 5);
        EXPECT_EQ(f.status[2], 3);
        EXPECT_EQ(f.status[3], 1);
        EXPECT_EQ(f.rgbPrinterCmyk, 1);
        EXPECT_EQ(f.printerType, 7);
    }
    // A header cut off by the end of the file.
    std::vector<uint8_t> file = Sp71Builder().Header(h).Build();
    file.resize(file.size() - 1);
    // Dropping the last byte leaves comh one byte short; the failure is reported before anything
    // is copied, so the null destination is never touched.
    EXPECT_EQ(sp71::ReadHeader(file.data(), file.size(), nullptr), sp71::kReadFailed);
}

TEST(Sp71Copy, PiecesOfAtMost32000Bytes)
{
    // Pieces are cut at 32000 bytes: 70000 gives 32000, 32000 and the remaining 6000, and an empty
    // chunk never calls the writer.
    struct Case { size_t size; std::vector<long> pieces; } cases[] = {
        {70000, {32000, 32000, 6000}},
        {64000, {32000, 32000}},
        {32001, {32000, 1}},
        {31999, {31999}},
        {1, {1}},
        {0, {}},
    };
    for (const Case& c : cases) {
        // Seeding with the size gives each case different data.
        const std::vector<uint8_t> icc = Pattern(c.size, uint32_t(c.size));
        const std::vector<uint8_t> file = Sp71Builder().Header(Comh()).Chunk("mICC", icc).Build();
        sp71::Chunk chunk;
        ASSERT_EQ(Find(file, "mICC", &chunk), sp71::kOk);
        Sink sink;
        EXPECT_EQ(sp71::CopyChunkData(file.data(), file.size(), chunk, Sink::Write, &sink), sp71::kOk) << c.size;
        EXPECT_EQ(sink.pieces, c.pieces) << c.size;
        // The joined pieces must equal the chunk data exactly, with no pad byte added for the odd
        // sizes.
        EXPECT_EQ(sink.bytes, icc) << c.size;
    }
}

TEST(Sp71Copy, DataEndingEarlyOrAShortWriteFails)
{
    // The chunk states 70000 bytes but the file ends 1000 bytes into its third piece.
    const std::vector<uint8_t> icc = Pattern(65000);
    // The chunk states 70000 bytes, but only 65000 data bytes follow.
    const std::vector<uint8_t> file = Sp71Builder().Chunk("mICC", icc, 70000).Build();
    sp71::Chunk chunk;
    ASSERT_EQ(Find(file, "mICC", &chunk), sp71::kOk);
    Sink sink;
    EXPECT_EQ(sp71::CopyChunkData(file.data(), file.size(), chunk, Sink::Write, &sink), sp71::kReadFailed);
    // The two full pieces and the 1000 bytes actually present are offered before the shortfall is
    // reported.
    EXPECT_EQ(sink.pieces, (std::vector<long>{32000, 32000, 1000}));

    const std::vector<uint8_t> whole = Sp71Builder().Chunk("mICC", Pattern(70000)).Build();
    ASSERT_EQ(Find(whole, "mICC", &chunk), sp71::kOk);
    Sink shortWrite;
    // At 40000 the second 32000-byte piece is accepted only as 8000, so the copy stops with
    // kWriteFailed and never offers a third piece.
    shortWrite.limit = 40000;
    EXPECT_EQ(sp71::CopyChunkData(whole.data(), whole.size(), chunk, Sink::Write, &shortWrite), sp71::kWriteFailed);
    EXPECT_EQ(shortWrite.pieces, (std::vector<long>{32000, 32000}));
}
