#!/usr/bin/env python3
"""Checks built modules: each listed module exists, is for the expected architecture, exports the
names the manifest gives (lines "module: name name ...") and links no library a Windows user does
not have: only the system's own, and the suite's framework NUX3QXHUB.dll for the modules built on
it. Libraries loaded when first called (delay-loaded) count as linked.

  check_modules.py --objdump OBJDUMP --arch i386|x86-64 --manifest FILE [--imports-only] BINDIR
  check_modules.py --objdump OBJDUMP --arch i386|x86-64 --self-check --cc COMPILER

--imports-only leaves the exports out (the manifest gives the 32-bit build's names; a 64-bit
module's C++ names differ where a type's size does).
--self-check builds two small modules with COMPILER (a MinGW-w64 gcc) and checks that the one that
links the MinGW thread library is refused, naming it, and the one that links only the system's
libraries passes."""
import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile

# Libraries of every Windows the suite runs on (lower case).
SYSTEM_LIBRARIES = {
    'advapi32.dll', 'bcrypt.dll', 'comctl32.dll', 'comdlg32.dll', 'crypt32.dll', 'dbghelp.dll',
    'dwmapi.dll', 'gdi32.dll', 'glu32.dll', 'imm32.dll', 'kernel32.dll', 'mpr.dll', 'msimg32.dll',
    'msvcrt.dll', 'ntdll.dll', 'ole32.dll', 'oleaut32.dll', 'opengl32.dll', 'psapi.dll', 'rpcrt4.dll',
    'secur32.dll', 'setupapi.dll', 'shell32.dll', 'shlwapi.dll', 'user32.dll', 'userenv.dll',
    'uxtheme.dll', 'version.dll', 'wininet.dll', 'winmm.dll', 'winspool.drv', 'ws2_32.dll',
}

# The compiler's run-time libraries, which the suite links statically: no Windows has them.
RUNTIME_LIBRARIES = re.compile(r'^(libwinpthread-\d+|libgcc_s_[a-z0-9]+-\d+|libstdc\+\+-\d+|libssp-\d+|'
                               r'libgomp-\d+|libatomic-\d+|libquadmath-\d+)\.dll$')

# The suite's own libraries a module may link, shipped beside it.
SUITE_LIBRARIES = {
    'nux3qx_mx.8bf': {'nux3qxhub.dll'},
    'nux3qx_px.8bf': {'nux3qxhub.dll'},
}


def exports_of(objdump, path):
    out = subprocess.run([objdump, '-p', path], capture_output=True, text=True, check=True).stdout
    names = set()
    in_table = False
    for line in out.splitlines():
        if line.startswith('[Ordinal/Name Pointer] Table'):
            in_table = True
            continue
        if in_table:
            m = re.match(r'\s*\[\s*\d+\]\s+(\S+)', line)
            if m:
                names.add(m.group(1))
            elif line.strip() == '':
                in_table = False
    fmt = subprocess.run([objdump, '-f', path], capture_output=True, text=True, check=True).stdout
    return names, fmt


def linked_libraries(path):
    """The libraries a module's import table and delay-load table name, read from its headers."""
    with open(path, 'rb') as f:
        data = f.read()

    def u16(at):
        return struct.unpack_from('<H', data, at)[0]

    def u32(at):
        return struct.unpack_from('<I', data, at)[0]

    if data[:2] != b'MZ':
        raise ValueError('not a module (no MZ header)')
    pe = u32(0x3C)
    if data[pe:pe + 4] != b'PE\0\0':
        raise ValueError('not a module (no PE header)')
    sections, optional_size = u16(pe + 6), u16(pe + 20)
    optional = pe + 24
    magic = u16(optional)
    if magic == 0x10B:
        image_base, directories = u32(optional + 28), optional + 96
    elif magic == 0x20B:
        image_base, directories = struct.unpack_from('<Q', data, optional + 24)[0], optional + 112
    else:
        raise ValueError(f'unknown optional header {magic:#x}')
    image_size = u32(optional + 56)
    count = u32(directories - 4)
    table = optional + optional_size
    spans = []
    for s in range(sections):
        h = table + 40 * s
        virtual_size, address, raw_size, raw = struct.unpack_from('<IIII', data, h + 8)
        spans.append((address, max(virtual_size, raw_size), raw))

    def offset(rva):
        for address, size, raw in spans:
            if address <= rva < address + size:
                return raw + rva - address
        raise ValueError(f'address {rva:#x} is in no section')

    def name_at(rva):
        at = offset(rva)
        end = data.index(b'\0', at)
        if end - at > 260:
            raise ValueError(f'no name at {rva:#x}')
        return data[at:end].decode('ascii')

    names = []
    # Imports (directory 1): 20-byte records, the name at 12, until one without a name or addresses.
    if count > 1 and u32(directories + 8):
        at = offset(u32(directories + 8))
        while u32(at + 12) and u32(at + 16):
            names.append(name_at(u32(at + 12)))
            at += 20
    # Delay-load imports: 32-byte records, attributes and the name first (then the module handle's,
    # the address table's and the name table's places); the name is an address relative to the
    # module, or (older records, attribute bit 0 clear) a full one. The delay-load directory
    # (13) lists them; GNU ld leaves it empty, so the records are also looked for in the module's
    # sections (GNU ld puts them among the code), where each points at a library's name and at
    # places inside the module.
    def delay_record(at):
        attributes, name, handle, addresses, names_at = struct.unpack_from('<IIIII', data, at)
        if attributes & ~1 or not (name and handle and addresses and names_at):
            return None
        base = 0 if attributes & 1 else image_base
        try:
            rvas = [v - base for v in (name, handle, addresses, names_at)]
            if any(r < 0 or r >= image_size for r in rvas):
                return None
            text = name_at(rvas[0])
        except (ValueError, UnicodeDecodeError):
            return None
        return text if re.fullmatch(r'[A-Za-z0-9_.+-]+\.(dll|drv)', text, re.I) else None

    if count > 13 and u32(directories + 13 * 8):
        at = offset(u32(directories + 13 * 8))
        while u32(at + 4):
            name = delay_record(at)
            if name is None:
                raise ValueError(f'damaged delay-load record at {at:#x}')
            names.append(name)
            at += 32
    for address, size, raw in spans:
        end = min(raw + size, len(data))
        for m in re.finditer(b'\x01\0\0\0', data[raw:end]):
            at = raw + m.start()
            if at % 4 == 0 and at + 32 <= end:
                name = delay_record(at)
                if name is not None and name not in names:
                    names.append(name)
    return names


def import_failures(module, names):
    """Why the libraries a module links are not what a Windows user has: one line each."""
    allowed = SUITE_LIBRARIES.get(module.lower(), set())
    failures = []
    for name in names:
        lower = name.lower()
        if lower in SYSTEM_LIBRARIES or lower in allowed:
            continue
        if RUNTIME_LIBRARIES.match(lower):
            failures.append(f'links {name}, a run-time library of the compiler that Windows does not have '
                            f'(link it statically)')
        else:
            failures.append(f'links {name}, which is neither part of Windows (the list in {os.path.basename(__file__)}) '
                            f'nor a library of the suite it may link')
    return failures


def check_module(objdump, arch, path, module, wanted_exports):
    """The failures of one module, as lines."""
    if not os.path.exists(path):
        return [f'not built in {os.path.dirname(path)}']
    have, fmt = exports_of(objdump, path)
    if f'pei-{arch}' not in fmt:
        return [f'not a {arch} module']
    failures = []
    missing = [n for n in wanted_exports if n not in have]
    if missing:
        failures.append(f'missing exports {" ".join(missing)} (has {" ".join(sorted(have))})')
    try:
        failures += import_failures(module, linked_libraries(path))
    except (ValueError, struct.error) as e:
        failures.append(f'its import tables cannot be read: {e}')
    return failures


def self_check(objdump, arch, cc):
    """Builds a module that links the MinGW thread library and one that links only the system's:
    the first must be refused, naming the library, the second must pass."""
    ok = True
    with tempfile.TemporaryDirectory() as work:
        sources = {
            'links_winpthread.dll': ('#include <pthread.h>\n'
                                     '__declspec(dllexport) int Probe(void) { return pthread_self() != 0; }\n',
                                     ['-Wl,-Bdynamic', '-lwinpthread']),
            'links_system.dll': ('#include <windows.h>\n'
                                 '__declspec(dllexport) int Probe(void) { return (int)GetCurrentProcessId(); }\n',
                                 ['-static']),
        }
        for module, (code, flags) in sources.items():
            source = os.path.join(work, module + '.c')
            with open(source, 'w') as f:
                f.write(code)
            subprocess.run([cc, '-shared', '-o', os.path.join(work, module), source] + flags, check=True)
        refused = check_module(objdump, arch, os.path.join(work, 'links_winpthread.dll'), 'links_winpthread.dll', [])
        print(f'links_winpthread.dll: {"; ".join(refused) or "passed"}')
        if not any('links libwinpthread-1.dll' in line for line in refused):
            print('FAIL the module that links libwinpthread-1.dll was not refused for it')
            ok = False
        passed = check_module(objdump, arch, os.path.join(work, 'links_system.dll'), 'links_system.dll', [])
        print(f'links_system.dll: {"; ".join(passed) or "passed"}')
        if passed:
            print('FAIL the module that links only the system\'s libraries was refused')
            ok = False
    print('self-check passed' if ok else 'self-check failed')
    return 0 if ok else 1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--objdump', required=True)
    ap.add_argument('--arch', required=True, help='i386 or x86-64')
    ap.add_argument('--manifest')
    ap.add_argument('--imports-only', action='store_true')
    ap.add_argument('--self-check', action='store_true')
    ap.add_argument('--cc', help='the compiler --self-check builds its modules with')
    ap.add_argument('bindir', nargs='?')
    a = ap.parse_args()
    if a.self_check:
        if not a.cc:
            ap.error('--self-check needs --cc')
        return self_check(a.objdump, a.arch, a.cc)
    if not a.manifest or not a.bindir:
        ap.error('needs --manifest and BINDIR (or --self-check)')
    failures = 0
    checked = 0
    with open(a.manifest) as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            module, _, names = line.partition(':')
            module = module.strip()
            checked += 1
            wanted = [] if a.imports_only else names.split()
            problems = check_module(a.objdump, a.arch, os.path.join(a.bindir, module), module, wanted)
            for problem in problems:
                print(f'FAIL {module}: {problem}')
            failures += bool(problems)
    print(f'{checked - failures} passed, {failures} failed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
