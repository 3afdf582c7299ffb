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
        except (ResError, ValueError, IndexError, KeyError, struct.error) as e:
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
