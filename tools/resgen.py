#!/usr/bin/env python3
"""Writes binary Win32 resource files (.res) from a readable description.

Used for every resource whose bytes are a file format of their own (PiPL, PiMI, _8BFM, sTx#, ...).
windres then links the .res like any other resource object:  windres -J res -O coff -i x.res -o x.o

Description format (one directive per line, '#' starts a comment outside strings):

    resource <type> <name> [lang=<n>]     start a resource; <type>/<name> are numbers (ordinals)
                                          or words (stored upper-cased, as resource compilers do;
                                          FindResource matches them without regard to case).
                                          Quote a word that holds blanks or '#': "sTx#".
    end                                   finish it
    int8|int16|int32|int64 v...           little-endian signed values
    uint8|uint16|uint32|uint64 v...       little-endian unsigned values
    be16|be32 v...                        big-endian values
    fourcc "abcd"                         four bytes as written
    fourcc_rev "abcd"                     four bytes reversed (how PiPL stores codes)
    text "..."                            the bytes of the text, no terminator
    cstring "..."                         the text and a NUL
    pstring "..."                         a length byte, then the text
    wstring "..."                         UTF-16LE text and a NUL word
    bytes 01 02 ff ...                    raw bytes in hex
    zeros <n>                             n zero bytes
    align <n>                             zero bytes up to a multiple of n (from the resource start)
    len32 [pad=<n>] [extra=<k>] {         int32 length of the enclosed content (+k), then the content,
      ...                                 zero-padded to a multiple of n after the content
    }
    file "path"                           the bytes of a file (relative to the description)
    picture "path.png" bits=24|32         a PNG as a packed device-independent bitmap: the 40-byte
                                          header, then (32 bits only) one zero word, then the rows
                                          bottom-up as blue, green, red [, alpha], each padded to 4
                                          bytes; 24 bits drop the alpha, 32 bits of an opaque PNG
                                          take alpha 255
    #if NAME / #ifnot NAME / #else / #endif   conditional lines on -D NAME[=value] definitions
    ${NAME}                               replaced by the value given with -D NAME=value

Strings take the escapes \\r \\n \\t \\0 \\\\ \\" and \\xHH; text is encoded as Windows-1252.
"""
import argparse
import os
import re
import shlex
import struct
import sys
import zlib


class ResError(Exception):
    pass


def decode_string(tok):
    out = bytearray()
    i = 0
    while i < len(tok):
        c = tok[i]
        if c == '\\' and i + 1 < len(tok):
            n = tok[i + 1]
            if n == 'x':
                out.append(int(tok[i + 2:i + 4], 16))
                i += 4
                continue
            out += {'r': b'\r', 'n': b'\n', 't': b'\t', '0': b'\0', '\\': b'\\', '"': b'"'}[n]
            i += 2
            continue
        out += c.encode('cp1252')
        i += 1
    return bytes(out)


def split_line(line):
    lex = shlex.shlex(line, posix=False)
    lex.whitespace_split = True
    lex.commenters = '#'
    return list(lex)


def unquote(tok):
    if len(tok) >= 2 and tok[0] == tok[-1] == '"':
        return decode_string(tok[1:-1])
    return decode_string(tok)


def parse_int(tok):
    return int(tok, 0)


INT_FORMATS = {
    'int8': '<b', 'uint8': '<B', 'int16': '<h', 'uint16': '<H', 'int32': '<i', 'uint32': '<I',
    'int64': '<q', 'uint64': '<Q', 'be16': '>H', 'be32': '>I',
}


def preprocess(lines, defines):
    """Applies #if/#ifnot/#else/#endif and ${NAME} substitution."""
    out = []
    stack = []
    for num, raw in enumerate(lines, 1):
        s = raw.strip()
        m = re.match(r'#(ifnot|if)\s+(\w+)$', s)
        if m:
            cond = m.group(2) in defines and defines[m.group(2)] not in ('0', '')
            if m.group(1) == 'ifnot':
                cond = not cond
            stack.append(cond)
            continue
        if s == '#else':
            if not stack:
                raise ResError(f'line {num}: #else without #if')
            stack[-1] = not stack[-1]
            continue
        if s == '#endif':
            if not stack:
                raise ResError(f'line {num}: #endif without #if')
            stack.pop()
            continue
        if not all(stack):
            continue

        def sub(mm):
            name = mm.group(1)
            if name not in defines:
                raise ResError(f'line {num}: ${{{name}}} is not defined')
            return defines[name]
        out.append((num, re.sub(r'\$\{(\w+)\}', sub, raw)))
    if stack:
        raise ResError('unterminated #if')
    return out


def read_png(path):
    """Pixels of an 8-bit, non-interlaced PNG as (width, height, rows of (r, g, b, a) tuples)."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ResError(f'{path}: not a PNG file')
    pos, idat, plte, trns, ihdr = 8, bytearray(), None, None, None
    while pos + 8 <= len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if len(body) != n:
            raise ResError(f'{path}: truncated chunk')
        if kind == b'IHDR':
            ihdr = struct.unpack('>IIBBBBB', body)
        elif kind == b'PLTE':
            plte = body
        elif kind == b'tRNS':
            trns = body
        elif kind == b'IDAT':
            idat += body
        elif kind == b'IEND':
            break
        pos += 12 + n
    if ihdr is None:
        raise ResError(f'{path}: no header')
    w, h, depth, ctype, _, _, interlace = ihdr
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(ctype)
    if depth != 8 or channels is None or interlace != 0 or w == 0 or h == 0:
        raise ResError(f'{path}: only 8-bit, non-interlaced PNGs are read')
    if ctype == 3 and plte is None:
        raise ResError(f'{path}: palette missing')
    raw = zlib.decompress(bytes(idat))
    stride = w * channels
    if len(raw) < h * (stride + 1):
        raise ResError(f'{path}: pixel data too short')
    rows, prev = [], bytearray(stride)
    for y in range(h):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            elif kind != 0:
                raise ResError(f'{path}: unknown row filter {kind}')
        prev = line
        px = []
        for x in range(w):
            v = line[x * channels:(x + 1) * channels]
            if ctype == 0:
                px.append((v[0], v[0], v[0], 255))
            elif ctype == 2:
                px.append((v[0], v[1], v[2], 255))
            elif ctype == 3:
                k = v[0]
                if 3 * k + 3 > len(plte):
                    raise ResError(f'{path}: palette index out of range')
                alpha = trns[k] if trns is not None and k < len(trns) else 255
                px.append((plte[3 * k], plte[3 * k + 1], plte[3 * k + 2], alpha))
            elif ctype == 4:
                px.append((v[0], v[0], v[0], v[1]))
            else:
                px.append((v[0], v[1], v[2], v[3]))
        rows.append(px)
    return w, h, rows


def packed_dib(w, h, rows, bits):
    """A bitmap resource's bytes: header, the extra word of 32-bit resources, rows bottom-up."""
    stride = ((bits * w + 31) >> 5) * 4
    out = bytearray(struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, 0, stride * h, 0, 0, 0, 0))
    if bits == 32:
        out += bytes(4)
    for px in reversed(rows):
        line = bytearray()
        for r, g, b, a in px:
            line += bytes((b, g, r, a) if bits == 32 else (b, g, r))
        out += line + bytes(stride - len(line))
    return out


def compile_resources(lines, base_dir):
    resources = []
    cur = None
    stack = []  # (buffer, pad, extra) of open len32 blocks

    def buf():
        return stack[-1][0] if stack else cur['data']

    for num, line in lines:
        toks = split_line(line)
        if not toks:
            continue
        op, args = toks[0], toks[1:]
        try:
            if op == 'resource':
                if cur is not None:
                    raise ResError('resource inside resource')
                lang = 1033
                rest = []
                for a in args:
                    if a.startswith('lang='):
                        lang = parse_int(a[5:])
                    else:
                        rest.append(a)
                if len(rest) != 2:
                    raise ResError('resource needs a type and a name')
                cur = {'type': ident(rest[0]), 'name': ident(rest[1]), 'lang': lang, 'data': bytearray()}
                continue
            if cur is None:
                raise ResError(f'{op} outside a resource')
            if op == 'end':
                if stack:
                    raise ResError('unclosed len32 block')
                resources.append(cur)
                cur = None
            elif op in INT_FORMATS:
                for a in args:
                    buf().extend(struct.pack(INT_FORMATS[op], parse_int(a)))
            elif op in ('fourcc', 'fourcc_rev'):
                code = unquote(args[0])
                if len(code) != 4:
                    raise ResError('a four-character code needs four bytes')
                buf().extend(code if op == 'fourcc' else code[::-1])
            elif op == 'text':
                buf().extend(unquote(args[0]))
            elif op == 'cstring':
                buf().extend(unquote(args[0]) + b'\0')
            elif op == 'pstring':
                t = unquote(args[0])
                if len(t) > 255:
                    raise ResError('pstring longer than 255 bytes')
                buf().append(len(t))
                buf().extend(t)
            elif op == 'wstring':
                buf().extend(unquote(args[0]).decode('cp1252').encode('utf-16-le') + b'\0\0')
            elif op == 'bytes':
                for a in args:
                    buf().append(int(a, 16))
            elif op == 'zeros':
                buf().extend(bytes(parse_int(args[0])))
            elif op == 'align':
                n = parse_int(args[0])
                b = buf()
                b.extend(bytes((-len(b)) % n))
            elif op == 'file':
                path = os.path.join(base_dir, unquote(args[0]).decode('cp1252'))
                with open(path, 'rb') as f:
                    buf().extend(f.read())
            elif op == 'picture':
                if len(args) != 2 or args[1] not in ('bits=24', 'bits=32'):
                    raise ResError('picture needs a file and bits=24 or bits=32')
                path = os.path.join(base_dir, unquote(args[0]).decode('cp1252'))
                w, h, rows = read_png(path)
                buf().extend(packed_dib(w, h, rows, int(args[1][5:])))
            elif op == 'len32':
                if not args or args[-1] != '{':
                    raise ResError('len32 needs a "{"')
                pad, extra = 1, 0
                for a in args[:-1]:
                    k, _, v = a.partition('=')
                    if k == 'pad':
                        pad = parse_int(v)
                    elif k == 'extra':
                        extra = parse_int(v)
                    else:
                        raise ResError(f'unknown len32 option {a}')
                stack.append((bytearray(), pad, extra))
            elif op == '}':
                if not stack:
                    raise ResError('"}" without len32')
                inner, pad, extra = stack.pop()
                inner.extend(bytes((-len(inner)) % pad))
                buf().extend(struct.pack('<i', len(inner) + extra))
                buf().extend(inner)
            else:
                raise ResError(f'unknown directive {op}')
        except (ResError, ValueError, IndexError, KeyError, struct.error, zlib.error) as e:
            raise ResError(f'line {num}: {e}') from None
    if cur is not None:
        raise ResError('missing "end"')
    return resources


def ident(tok):
    s = unquote(tok).decode('cp1252')
    try:
        return int(s, 0)
    except ValueError:
        return s.upper()


def encode_ident(v):
    if isinstance(v, int):
        return struct.pack('<HH', 0xFFFF, v)
    return v.encode('utf-16-le') + b'\0\0'


def res_entry(rtype, name, lang, data, flags=0x1030):
    hdr = encode_ident(rtype) + encode_ident(name)
    hdr += bytes((-len(hdr)) % 4)
    tail = struct.pack('<IHHII', 0, flags, lang, 0, 0)
    header_size = 8 + len(hdr) + len(tail)
    out = struct.pack('<II', len(data), header_size) + hdr + tail + bytes(data)
    out += bytes((-len(out)) % 4)
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('input')
    ap.add_argument('-o', '--output', required=True)
    ap.add_argument('-D', dest='defines', action='append', default=[])
    a = ap.parse_args()
    defines = {}
    for d in a.defines:
        k, _, v = d.partition('=')
        defines[k] = v if _ else '1'
    try:
        with open(a.input, encoding='utf-8') as f:
            lines = preprocess(f.read().splitlines(), defines)
        resources = compile_resources(lines, os.path.dirname(os.path.abspath(a.input)))
    except (ResError, OSError) as e:
        print(f'{a.input}: {e}', file=sys.stderr)
        return 1
    out = res_entry(0, 0, 0, b'', flags=0)  # the empty entry every .res file starts with
    for r in resources:
        out += res_entry(r['type'], r['name'], r['lang'], r['data'])
    tmp = a.output + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(out)
    os.replace(tmp, a.output)
    return 0


if __name__ == '__main__':
    sys.exit(main())
