#!/usr/bin/env python3
"""Checks built modules: each listed module exists, is for the expected architecture and exports
the names the manifest gives (lines "module: name name ...")."""
import argparse
import os
import re
import subprocess
import sys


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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--objdump', required=True)
    ap.add_argument('--arch', required=True, help='i386 or x86-64')
    ap.add_argument('--manifest', required=True)
    ap.add_argument('bindir')
    a = ap.parse_args()
    failures = 0
    checked = 0
    with open(a.manifest) as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            module, _, names = line.partition(':')
            path = os.path.join(a.bindir, module.strip())
            if not os.path.exists(path):
                print(f'FAIL {module}: not built in {a.bindir}')
                checked += 1
                failures += 1
                continue
            have, fmt = exports_of(a.objdump, path)
            checked += 1
            if f'pei-{a.arch}' not in fmt:
                print(f'FAIL {module}: not a {a.arch} module')
                failures += 1
                continue
            missing = [n for n in names.split() if n not in have]
            if missing:
                print(f'FAIL {module}: missing exports {" ".join(missing)} (has {" ".join(sorted(have))})')
                failures += 1
    print(f'{checked - failures} passed, {failures} failed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
