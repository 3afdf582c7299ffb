#!/usr/bin/env python3
"""Puts the named entries of a module's resource directories in the order the system's resource
lookup searches them: ascending by upper-cased name.

The loader finds a named type or name by binary search over upper-cased names. windres orders
names case-folded to lower case instead, which differs for names holding characters between 'Z'
and 'a' ("_8BFM" sorts before "FILTEROUTSIDE" there, after "PIMI" here), so such resources could
not be found. The entries are rewritten in place in the built module; nothing else moves.

    rsrc_order.py MODULE
"""
import struct
import sys


class ModuleError(Exception):
    pass


def u16(d, o):
    if o < 0 or o + 2 > len(d):
        raise ModuleError('offset %d outside the file' % o)
    return struct.unpack_from('<H', d, o)[0]


def u32(d, o):
    if o < 0 or o + 4 > len(d):
        raise ModuleError('offset %d outside the file' % o)
    return struct.unpack_from('<I', d, o)[0]


def resource_section(d):
    if d[:2] != b'MZ':
        raise ModuleError('not a module')
    pe = u32(d, 0x3C)
    if d[pe:pe + 4] != b'PE\0\0':
        raise ModuleError('not a PE module')
    sections = u16(d, pe + 6)
    first = pe + 24 + u16(d, pe + 20)
    for i in range(sections):
        s = first + 40 * i
        if d[s:s + 8].rstrip(b'\0') == b'.rsrc':
            return u32(d, s + 20), u32(d, s + 16)  # file offset, raw size
    return None, 0


def name_key(d, base, size, entry_name):
    off = entry_name & 0x7FFFFFFF
    if off + 2 > size:
        raise ModuleError('resource name outside the section')
    length = u16(d, base + off)
    if off + 2 + 2 * length > size:
        raise ModuleError('resource name outside the section')
    text = d[base + off + 2:base + off + 2 + 2 * length].decode('utf-16le')
    return tuple(ord(c.upper()) if len(c.upper()) == 1 else ord(c) for c in text)


def order(d, base, size, directory, depth=0):
    if depth > 3 or directory + 16 > size:
        raise ModuleError('damaged resource directory')
    named = u16(d, base + directory + 12)
    ids = u16(d, base + directory + 14)
    first = base + directory + 16
    if directory + 16 + 8 * (named + ids) > size:
        raise ModuleError('resource directory outside the section')
    entries = [struct.unpack_from('<II', d, first + 8 * k) for k in range(named + ids)]
    names = sorted(entries[:named], key=lambda e: name_key(d, base, size, e[0]))
    changed = names != entries[:named]
    for k, e in enumerate(names + entries[named:]):
        struct.pack_into('<II', d, first + 8 * k, *e)
    for e in entries:
        if e[1] & 0x80000000:
            changed |= order(d, base, size, e[1] & 0x7FFFFFFF, depth + 1)
    return changed


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    path = sys.argv[1]
    with open(path, 'rb') as f:
        d = bytearray(f.read())
    try:
        base, size = resource_section(d)
        if base is None:
            return 0
        if not order(d, base, size, 0):
            return 0
    except ModuleError as e:
        print('rsrc_order: %s: %s' % (path, e), file=sys.stderr)
        return 1
    with open(path, 'wb') as f:
        f.write(d)
    return 0


if __name__ == '__main__':
    sys.exit(main())
