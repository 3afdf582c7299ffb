#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_image_loader: a few small files of every kind fhost reads, each
showing a layout its reader must undo (PNG colour types, depths, transparency and interlacing; JPEG
baseline, grey, progressive, arithmetic and CMYK through Debian's cjpeg; GIF with transparency,
interlacing, a picture smaller than its screen and a second frame; TGA uncompressed, run-length,
colour-mapped, grey and 16-bit; BMP in every depth, top-down, RLE8 and RLE4, bit masks and the core
header; Netpbm plain, bitmap, raw of other MAXVALs and PAM with alpha; and files of at most 4 KB that
claim more than their data holds: a tiny GIF picture on a huge screen, run-length codes that end
the picture before the file's bytes do, compressed data that ends early or turns bad, PNG image
data with no proper end (a bad Adler-32, a chunk between its IDAT chunks), JPEG data too short for
its picture, of many scans or missing a restart marker).

    host/fuzz/make_corpus.py host/fuzz/corpus/images
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib


def picture(w, h, planes, seed=1):
    """Deterministic pixels with gradients and a little noise, planes bytes a pixel."""
    out = bytearray()
    for y in range(h):
        for x in range(w):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            for c in range(planes):
                out.append((x * 37 + y * 11 + c * 71 + (seed >> 16) % 7) & 0xFF)
    return bytes(out)


# ---- PNG ------------------------------------------------------------------------------------------
def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(w, h, colour, depth, rows, extra=b"", interlace=0, cut=0):
    """rows: the raw bytes of each row without filter bytes (or, interlaced, the passes' bytes); cut:
    bytes left out at the end of the compressed data."""
    ihdr = struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, interlace)
    raw = b"".join(b"\x00" + r for r in rows)
    data = zlib.compress(raw, 9)
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + extra + png_chunk(b"IDAT", data[:len(data) - cut]) + \
        png_chunk(b"IEND", b"")


def png_files():
    w, h = 9, 7
    files = {}
    for name, colour, planes in [("grey", 0, 1), ("rgb", 2, 3), ("greya", 4, 2), ("rgba", 6, 4)]:
        px = picture(w, h, planes)
        files["png-%s.png" % name] = png(w, h, colour, 8, [px[y * w * planes:(y + 1) * w * planes] for y in range(h)])
    px = picture(w, h, 6)  # 16-bit RGB
    files["png-rgb16.png"] = png(w, h, 2, 16, [px[y * w * 6:(y + 1) * w * 6] for y in range(h)])
    idx = bytes((x + y) % 4 for y in range(h) for x in range(w))
    plte = png_chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9]))
    trns = png_chunk(b"tRNS", bytes([0, 128]))
    files["png-palette-trns.png"] = png(w, h, 3, 8, [idx[y * w:(y + 1) * w] for y in range(h)], plte + trns)
    files["png-grey-trns.png"] = png(w, h, 0, 8, [px[y * w:(y + 1) * w] for y in range(h)],
                                     png_chunk(b"tRNS", b"\x00\x20") + png_chunk(b"pHYs", struct.pack(">IIB", 11811, 11811, 1)))
    # Adam7: the reduced pictures of the seven passes, each row with its filter byte.
    px = picture(w, h, 3)
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    rows = []
    for x0, y0, dx, dy in passes:
        for y in range(y0, h, dy):
            row = b"".join(px[(y * w + x) * 3:(y * w + x) * 3 + 3] for x in range(x0, w, dx))
            if row:
                rows.append(row)
    files["png-interlaced.png"] = png(w, h, 2, 8, rows, interlace=1)
    return files


# ---- JPEG (Debian's cjpeg, when it is there) --------------------------------------------------------
def jpeg_files():
    cjpeg = shutil.which("cjpeg")
    if not cjpeg:
        print("make_corpus: no cjpeg (apt-get install libjpeg-turbo-progs): JPEG seeds skipped", file=sys.stderr)
        return {}
    files = {}
    with tempfile.TemporaryDirectory() as tmp:
        w, h = 24, 17
        ppm = os.path.join(tmp, "in.ppm")
        pgm = os.path.join(tmp, "in.pgm")
        with open(ppm, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (w, h) + picture(w, h, 3))
        with open(pgm, "wb") as f:
            f.write(b"P5\n%d %d\n255\n" % (w, h) + picture(w, h, 1))
        for name, args, src in [("baseline", ["-quality", "80"], ppm), ("grey", [], pgm),
                                ("progressive", ["-progressive"], ppm), ("arithmetic", ["-arithmetic"], ppm),
                                ("arithmetic-progressive", ["-arithmetic", "-progressive"], ppm),
                                ("restart", ["-restart", "1", "-sample", "1x1"], ppm)]:
            files["jpeg-%s.jpg" % name] = subprocess.run([cjpeg] + args + [src], check=True, capture_output=True).stdout
    return files


# ---- GIF ------------------------------------------------------------------------------------------
def lzw(indices, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    table = {bytes([i]): i for i in range(clear)}
    width, nxt = min_size + 1, end + 1
    bits, count, out = 0, 0, bytearray()

    def put(code):
        nonlocal bits, count
        bits |= code << count
        count += width
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8

    put(clear)
    s = b""
    for i in indices:
        t = s + bytes([i])
        if t in table:
            s = t
            continue
        put(table[s])
        if nxt < 4096:
            table[t] = nxt
            nxt += 1
            if nxt > (1 << width) and width < 12:
                width += 1
        s = bytes([i])
    if s:
        put(table[s])
    put(end)
    if count:
        out.append(bits & 0xFF)
    blocks = b"".join(bytes([len(out[i:i + 255])]) + out[i:i + 255] for i in range(0, len(out), 255))
    return bytes([min_size]) + blocks + b"\x00"


def gif(sw, sh, frames, transparent=None):
    palette = bytes(v for i in range(16) for v in (i * 16, 255 - i * 16, (i * 53) & 0xFF))
    out = b"GIF89a" + struct.pack("<HHBBB", sw, sh, 0x80 | 3, 0, 0) + palette
    for (x, y, w, h, interlaced) in frames:
        if transparent is not None:
            out += b"\x21\xF9\x04\x01\x00\x00" + bytes([transparent]) + b"\x00"
        indices = [(a * 3 + b) % 16 for b in range(h) for a in range(w)]
        if interlaced:
            order = [r for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for r in range(start, h, step)]
            indices = [indices[r * w + c] for r in order for c in range(w)]
        out += b"\x2C" + struct.pack("<HHHHB", x, y, w, h, 0x40 if interlaced else 0) + lzw(indices, 4)
    return out + b"\x3B"


def gif_files():
    return {
        "gif-plain.gif": gif(13, 9, [(0, 0, 13, 9, False)]),
        "gif-transparent-interlaced.gif": gif(13, 9, [(0, 0, 13, 9, True)], transparent=5),
        "gif-inside-screen-two-frames.gif": gif(20, 15, [(3, 2, 10, 8, False), (0, 0, 20, 15, False)]),
    }


# ---- TGA ------------------------------------------------------------------------------------------
def tga_header(kind, w, h, bits, descriptor, map_len=0, map_bits=0):
    return struct.pack("<BBBHHBHHHHBB", 0, 1 if map_len else 0, kind, 0, map_len, map_bits, 0, 0, w, h, bits, descriptor)


def tga_rle(pixels, size):
    out, i, n = bytearray(), 0, len(pixels) // size
    while i < n:
        run = 1
        while i + run < n and run < 128 and pixels[(i + run) * size:(i + run + 1) * size] == pixels[i * size:(i + 1) * size]:
            run += 1
        if run > 1:
            out += bytes([0x80 | (run - 1)]) + pixels[i * size:(i + 1) * size]
            i += run
        else:
            lit = 1
            while i + lit < n and lit < 128 and pixels[(i + lit) * size:(i + lit + 1) * size] != pixels[(i + lit - 1) * size:(i + lit) * size]:
                lit += 1
            out += bytes([lit - 1]) + pixels[i * size:(i + lit) * size]
            i += lit
    return bytes(out)


def tga_files():
    w, h = 11, 6
    flat = bytes(v for i in range(w * h) for v in ((i // 4) * 30 & 0xFF, 90, 200, 255 - i))
    return {
        "tga-24.tga": tga_header(2, w, h, 24, 0) + picture(w, h, 3),
        "tga-32-rle-topdown.tga": tga_header(10, w, h, 32, 0x28) + tga_rle(flat, 4),
        "tga-mapped-rle.tga": tga_header(9, w, h, 8, 0, 4, 24) + bytes([0, 0, 255, 0, 255, 0, 255, 0, 0, 9, 9, 9]) +
        tga_rle(bytes((i // 5) % 4 for i in range(w * h)), 1),
        "tga-grey-right-left.tga": tga_header(3, w, h, 8, 0x10) + picture(w, h, 1),
        "tga-16.tga": tga_header(2, w, h, 16, 0) + picture(w, h, 2),
    }


# ---- BMP ------------------------------------------------------------------------------------------
def bmp(w, h, bits, rows, palette=b"", compression=0, header=40, masks=b"", data=None):
    stride = (w * bits + 31) // 32 * 4
    if data is None:
        data = b"".join(r + b"\x00" * (stride - len(r)) for r in rows)
    if header == 12:
        info = struct.pack("<IHHHH", 12, w, abs(h), 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", header, w, h, 1, bits, compression, len(data), 2835, 2835,
                           len(palette) // (3 if header == 12 else 4), 0)
        info += masks + b"\x00" * (header - 40 - len(masks))
        masks = b""
    offset = 14 + len(info) + len(masks) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + masks + palette + data


def bmp_files():
    w, h = 10, 6
    pal16 = bytes(v for i in range(16) for v in (i * 16, 255 - i * 16, i * 7, 0))
    pal256 = bytes(v for i in range(256) for v in (i, 255 - i, (i * 3) & 0xFF, 0))
    rows24 = [picture(w, 1, 3, y + 1) for y in range(h)]
    rows8 = [bytes((x * 3 + y * 5) & 0xFF for x in range(w)) for y in range(h)]
    rows4 = [bytes(((2 * x + y) % 16) << 4 | ((2 * x + 1 + y) % 16) for x in range((w + 1) // 2)) for y in range(h)]
    rows1 = [bytes([0b10110010 ^ y, 0b01000000]) for y in range(h)]
    rows16 = [b"".join(struct.pack("<H", (x * 2 & 31) << 11 | (y * 9 & 63) << 5 | (x + y) & 31) for x in range(w)) for y in range(h)]
    rows32 = [b"".join(bytes([x * 20, y * 40, 99, (x * 25) & 0xFF]) for x in range(w)) for y in range(h)]
    rle8 = bytes([3, 7, 0, 4, 1, 2, 3, 4, 2, 9, 0, 0,  # a run, four indices as they stand, a run, end of row
                  0, 2, 2, 1,                          # move 2 right and a row down
                  5, 200, 0, 0, 10, 30, 0, 1])         # runs, end of row, end of picture
    rle4 = bytes([4, 0x12, 0, 5, 0x34, 0x56, 0x70, 0, 1, 0x0F, 0, 0, 10, 0xAB, 0, 1])
    return {
        "bmp-24.bmp": bmp(w, h, 24, rows24),
        "bmp-8-topdown.bmp": bmp(w, -h, 8, rows8, pal256),
        "bmp-4.bmp": bmp(w, h, 4, rows4, pal16),
        "bmp-1.bmp": bmp(w, h, 1, rows1, bytes([0, 0, 0, 0, 255, 255, 255, 0])),
        "bmp-16-565.bmp": bmp(w, h, 16, rows16, compression=3, masks=struct.pack("<III", 0xF800, 0x07E0, 0x001F)),
        "bmp-32-v5-alpha.bmp": bmp(w, h, 32, rows32, compression=3, header=124,
                                   masks=struct.pack("<IIII", 0xFF0000, 0xFF00, 0xFF, 0xFF000000)),
        "bmp-rle8.bmp": bmp(w, 4, 8, [], pal256[:64], compression=1, data=rle8),
        "bmp-rle4.bmp": bmp(w, 3, 4, [], pal16, compression=2, data=rle4),
        "bmp-core.bmp": bmp(w, h, 8, rows8, bytes(v for i in range(256) for v in (i, i, 255 - i)), header=12),
    }


# ---- Netpbm ---------------------------------------------------------------------------------------
def netpbm_files():
    w, h = 7, 5
    plain = lambda px, per: "\n".join(" ".join(str(v) for v in px[y * w * per:(y + 1) * w * per]) for y in range(h)).encode()
    pam = lambda tupl, depth: b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n" % (w, h, depth, tupl) + \
        picture(w, h, depth)
    grey16 = [v * 257 for v in picture(w, h, 1)]
    return {
        "pbm-plain.pbm": b"P1\n# plain bitmap\n%d %d\n" % (w, h) + "".join("01"[(x ^ y) & 1] for y in range(h) for x in range(w)).encode(),
        "pbm-raw.pbm": b"P4\n%d %d\n" % (w, h) + bytes((0b10101010 >> (y & 1)) & 0xFE for y in range(h)),
        "pgm-plain-15.pgm": b"P2\n%d %d\n15\n" % (w, h) + plain([v % 16 for v in picture(w, h, 1)], 1),
        "pgm-plain-16bit.pgm": b"P2\n%d %d\n65535\n" % (w, h) + plain(grey16, 1),
        "ppm-plain.ppm": b"P3\n%d %d\n255\n" % (w, h) + plain(picture(w, h, 3), 3),
        "pgm-raw.pgm": b"P5\n%d %d\n255\n" % (w, h) + picture(w, h, 1),
        "ppm-raw.ppm": b"P6 %d %d 255\n" % (w, h) + picture(w, h, 3),
        "pam-rgb-alpha.pam": pam(b"RGB_ALPHA", 4),
        "pam-grey-alpha.pam": pam(b"GRAYSCALE_ALPHA", 2),
        "pam-cmyk.pam": pam(b"CMYK", 4),
        "pam-cmyk-alpha.pam": pam(b"CMYK_ALPHA", 5),
        "pam-blackandwhite-alpha.pam": b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 2\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE_ALPHA\nENDHDR\n" % (w, h) +
        bytes((x ^ y ^ c) & 1 for y in range(h) for x in range(w) for c in range(2)),
    }


# ---- Files that claim more than their data holds ---------------------------------------------------
class Bits:
    """Bits least significant first, as deflate and GIF's LZW pack them."""

    def __init__(self):
        self.out, self.bits, self.count = bytearray(), 0, 0

    def put(self, value, n):
        self.bits |= value << self.count
        self.count += n
        while self.count >= 8:
            self.out.append(self.bits & 0xFF)
            self.bits >>= 8
            self.count -= 8

    def code(self, value, n):  # a Huffman code, its most significant bit first
        for i in range(n - 1, -1, -1):
            self.put(value >> i & 1, 1)

    def done(self):
        return bytes(self.out) + (bytes([self.bits]) if self.count else b"")


def gif_long_strings(w, h, nbytes):
    """One w x h picture whose LZW data codes ever longer strings of index 0, then the longest again."""
    lzw, width, nxt = Bits(), 3, 6
    lzw.put(4, width)
    lzw.put(0, width)
    while len(lzw.out) < nbytes:
        lzw.put(min(nxt, 4095), width)
        if nxt < 4096:
            nxt += 1
            if nxt == 1 << width and width < 12:
                width += 1
    data = lzw.done()
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    return b"GIF89a" + struct.pack("<HHBBB", w, h, 0x81, 0, 0) + bytes(12) + b"\x2C" + \
        struct.pack("<HHHHB", 0, 0, w, h, 0) + b"\x02" + blocks + b"\x00\x3B"


def zeros_then_bad_code(good):
    """A zlib stream of zeros in matches of 258 bytes (fixed codes) that turns bad after `good` bytes."""
    z = Bits()
    z.put(0x78, 8), z.put(0x01, 8), z.put(1, 1), z.put(1, 2)
    z.code(0x30, 8)
    for _ in range(1, good, 258):
        z.code(0xC5, 8), z.code(0, 5)
    z.code(0xC6, 8)
    return z.done()


def jpeg_segment(marker, body):
    return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body


def jpeg_scan(components, ss, se):
    return jpeg_segment(0xDA, bytes([len(components)]) + b"".join(bytes([c + 1, 0]) for c in components) + bytes([ss, se, 0]))


def jpeg_made(w, h, frame, sampling, first, data, more=b"", restart=0):
    """A JPEG of quantization values 1 whose Huffman tables (for frames 0xC0 and 0xC2) have one code
    each, of one bit: DC difference 0 and the end of a block. Then the restart interval (when not
    0), the first scan, of the components `first` (the DC coefficients in a progressive frame), its
    data and the rest of the file."""
    progressive = frame in (0xC2, 0xCA)
    out = b"\xFF\xD8" + jpeg_segment(0xDB, bytes(1) + bytes([1] * 64))
    out += jpeg_segment(frame, bytes([8]) + struct.pack(">HHB", h, w, len(sampling)) +
                        b"".join(bytes([i + 1, hs << 4 | vs, 0]) for i, (hs, vs) in enumerate(sampling)))
    if frame in (0xC0, 0xC2):
        out += jpeg_segment(0xC4, b"".join(bytes([t, 1]) + bytes(15) + bytes([0]) for t in (0x00, 0x10)))
    if restart:
        out += jpeg_segment(0xDD, struct.pack(">H", restart))
    return out + jpeg_scan(first, 0, 0 if progressive else 63) + data + more + b"\xFF\xD9"


def jpeg_runs_of_blocks(scans):
    """An AC table whose one code is a run of 16384 blocks, and that many AC scans of 16384 blocks."""
    out = jpeg_segment(0xC4, bytes([0x10, 1]) + bytes(15) + bytes([0xE0]))
    return out + (jpeg_scan([0], 1, 63) + bytes(2)) * scans


def flip_adler(data):
    """A zlib stream whose Adler-32 (its last four bytes) is wrong by one bit."""
    return data[:-1] + bytes([data[-1] ^ 1])


def png_of_data(w, h, rows, chunks, flushed=False):
    """A PNG of 1-bit palette indices whose compressed rows go through chunks(data): a list of the
    data of each IDAT chunk, and b"tEXt" for a tEXt chunk between them. flushed: the rows' codes
    end on a byte of their own (a flush), before the end of the stream."""
    z = zlib.compressobj(9)
    data = z.compress(b"".join(b"\x00" + r for r in rows(w, h)))
    data += (z.flush(zlib.Z_SYNC_FLUSH) if flushed else b"") + z.flush()
    body = b"".join(png_chunk(b"tEXt", b"Comment\x00between") if c == b"tEXt" else png_chunk(b"IDAT", c) for c in chunks(data))
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 1, 3, 0, 0, 0)) + \
        png_chunk(b"PLTE", bytes([0, 0, 0, 255, 255, 255])) + body + png_chunk(b"IEND", b"")


def rows_1bit(w, h):
    return [bytes((w + 7) // 8)] * h


def hostile_files():
    """Files that claim more than their data holds, within the target's picture limit (512 x 512)."""
    pal = bytes([0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0])
    rgb16 = picture(5, 3, 6)
    return {
        # A 1 x 1 picture on a 16384 x 16384 screen: read as the picture.
        "hostile-gif-1x1-on-a-large-screen.gif": b"GIF89a" + struct.pack("<HHBBB", 16384, 16384, 0x80, 0, 0) +
        bytes([0, 0, 0, 255, 255, 255]) + b"\x2C" + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + bytes([2, 2, 0x44, 0x01, 0, 0x3B]),
        "hostile-gif-data-ends-early.gif": gif_long_strings(512, 512, 700),
        # RLE8 pictures of 512 x 512: one run and the end, then zeros the codes do not reach (read:
        # the rest takes the first colour); ends of rows, then no more data.
        "hostile-bmp-rle8-end-then-zeros.bmp": bmp(512, 512, 8, [], pal, compression=1, data=bytes([255, 1, 0, 1]) + bytes(3900)),
        "hostile-bmp-rle8-ends-of-rows.bmp": bmp(512, 512, 8, [], pal, compression=1, data=bytes([0, 0]) * 400),
        # Run-length grey TGA whose last packet is cut.
        "hostile-tga-rle-cut.tga": tga_header(11, 500, 512, 8, 0) + bytes([0xFF, 7]) * (500 * 512 // 128 - 1) + bytes([5, 1, 2]),
        # Interlaced PNG whose image data is no deflate data, and whose data turns bad near its end;
        # rows of 1-bit palette indices with a transparent colour, their data cut 10 bytes before its end.
        "hostile-png-interlaced-not-deflate.png": png_chunk_file(512, 512, 0, b"\x78\x9C\xFF" + bytes(1100)),
        "hostile-png-interlaced-bad-late.png": png_chunk_file(400, 400, 2, zeros_then_bad_code(420000)),
        "hostile-png-palette-cut.png": png(512, 500, 3, 1, [bytes(64)] * 500,
                                            png_chunk(b"PLTE", bytes([0, 0, 0, 255, 255, 255])) + png_chunk(b"tRNS", b"\x00"),
                                            cut=10),
        # 1-bit palette indices whose image data has no proper end: its Adler-32 wrong by one bit
        # (refused), then with bytes after it (refused), or in an IDAT chunk of its own (read: libpng
        # finds it only after the rows, a warning); a tEXt chunk between its IDAT chunks, in the
        # rows or before the stream's end (refused); bytes after the stream's end (read).
        "hostile-png-bad-adler.png": png_of_data(512, 500, rows_1bit, lambda d: [flip_adler(d)]),
        "hostile-png-bad-adler-then-bytes.png": png_of_data(512, 500, rows_1bit, lambda d: [flip_adler(d) + bytes(40)]),
        "hostile-png-bad-adler-own-chunk.png": png_of_data(512, 500, rows_1bit, lambda d: [flip_adler(d)[:-4], flip_adler(d)[-4:]],
                                                           flushed=True),
        "hostile-png-text-between-idat.png": png_of_data(512, 500, rows_1bit, lambda d: [d[:len(d) // 2], b"tEXt", d[len(d) // 2:]]),
        "hostile-png-end-after-text.png": png_of_data(512, 500, rows_1bit, lambda d: [d[:-8], b"tEXt", d[-8:]]),
        "png-bytes-after-the-end.png": png_of_data(512, 500, rows_1bit, lambda d: [d + b"\x07" * 30]),
        # JPEG: a progressive 512 x 512 picture whose first scan codes a component of a sixteenth
        # of its blocks in too few bytes; 512 x 512 grey with 130 scans of runs of blocks after its DC
        # scan (past the 128 passes the host allows) and 256 x 256 with 100 (read); arithmetic-coded
        # 4:2:0 with no data, its first scan and AC scans of every component; arithmetic-coded grey
        # of one scan whose last restart marker is missing.
        "hostile-jpeg-progressive-short.jpg": jpeg_made(512, 512, 0xC2, [(4, 4)] * 3, [0], bytes(20)),
        "hostile-jpeg-many-scans.jpg": jpeg_made(512, 512, 0xC2, [(1, 1)], [0], bytes(512), jpeg_runs_of_blocks(130)),
        "hostile-jpeg-scans-within-the-limit.jpg": jpeg_made(256, 256, 0xC2, [(1, 1)], [0], bytes(128), jpeg_runs_of_blocks(100)),
        "hostile-jpeg-arithmetic-no-data.jpg": jpeg_made(600, 400, 0xCA, [(2, 2), (1, 1), (1, 1)], [0, 1, 2], b"",
                                                         b"".join(jpeg_scan([c], 1, 63) for c in (0, 1, 2))),
        "hostile-jpeg-arithmetic-missing-restart.jpg": jpeg_made(512, 512, 0xC9, [(1, 1)], [0],
                                                                 b"".join(bytes([0xFF, 0xD0 + i]) for i in range(6)), restart=512),
        # Raw Netpbm of other MAXVALs, and a 32-bit BMP with alpha in its fourth bytes.
        "ppm-raw-16bit.ppm": b"P6\n5 3\n65535\n" + rgb16,
        "pgm-raw-maxval-1023.pgm": b"P5 5 3 1023\n" + bytes(v for i in range(15) for v in ((i * 68) >> 8, (i * 68) & 0xFF)),
        "pam-rgba-16bit.pam": b"P7\nWIDTH 3\nHEIGHT 2\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + picture(3, 2, 8),
        "bmp-32-alpha-in-fourth-byte.bmp": bmp(10, 6, 32, [b"".join(bytes([x * 20, y * 40, 99, x * 25]) for x in range(10))
                                                            for y in range(6)]),
    }


def png_chunk_file(w, h, colour, idat):
    ihdr = struct.pack(">IIBBBBB", w, h, 8, colour, 0, 0, 1)
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", idat) + png_chunk(b"IEND", b"")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "images")
    os.makedirs(out, exist_ok=True)
    files = {}
    for make in (png_files, jpeg_files, gif_files, tga_files, bmp_files, netpbm_files, hostile_files):
        files.update(make())
    for name, data in sorted(files.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    print("make_corpus: %d files in %s" % (len(files), out))


if __name__ == "__main__":
    main()
