#!/usr/bin/env python3
"""Checks the #include lines of Common/, GameCube/ and Console/ against the layer table.

A library of Common/ may include itself and the libraries its line in Layers.txt names, and it
must name exactly the libraries it includes. No file of Common/ includes the platform layer
(GameCube/) or the SDK stand-in (Console/), and Console/ includes neither Common/ nor GameCube/.
Every breach is printed as "file:line: reason"; the exit status is 1 when there is any.

Usage: check_layers.py [repository root]
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_table(path):
    """The table's rows in order: {library: (folder, [libraries it stands on])}."""
    table = {}
    for number, line in enumerate(open(path), 1):
        fields = line.split('#', 1)[0].split()
        if not fields:
            continue
        if len(fields) < 2:
            sys.exit(f'{path}:{number}: a row needs a library and its folder')
        lib, folder, deps = fields[0], fields[1], fields[2:]
        for dep in deps:
            if dep not in table:
                sys.exit(f'{path}:{number}: {lib} stands on {dep}, which is not a row above it')
        table[lib] = (folder, deps)
    return table


def library_of(path, folders):
    for lib, folder in folders.items():
        if path.startswith(folder + '/'):
            return lib
    return None


def sources(root, top):
    for folder, _, files in os.walk(os.path.join(root, top)):
        for name in sorted(files):
            if name.endswith(('.h', '.cpp', '.inl')):
                yield os.path.relpath(os.path.join(folder, name), root)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\nUsage:')[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('root', nargs='?', default=os.path.join(os.path.dirname(__file__), '..', '..'),
                        help='the repository root (default: the one this script is in)')
    root = parser.parse_args().root
    table = read_table(os.path.join(root, 'tools', 'layers', 'Layers.txt'))
    folders = {lib: folder for lib, (folder, _) in table.items()}
    breaches, used = [], {lib: set() for lib in table}
    for top in ('Common', 'GameCube', 'Console'):
        for path in sources(root, top):
            lib = library_of(path, folders)
            if top == 'Common' and lib is None:
                breaches.append(f'{path}:1: a folder of Common/ that the layer table does not list')
                continue
            for number, line in enumerate(open(os.path.join(root, path), errors='replace'), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                where = f'{path}:{number}'
                if top == 'Common' and target.startswith(('Console/', 'GameCube/')):
                    breaches.append(f'{where}: Common/ includes the platform layer: {target}')
                elif top == 'Console' and target.startswith(('Common/', 'GameCube/')):
                    breaches.append(f'{where}: the SDK stand-in includes the engine: {target}')
                elif lib is not None:
                    other = library_of(target, folders)
                    if other is None or other == lib:
                        continue
                    used[lib].add(other)
                    if other not in table[lib][1]:
                        breaches.append(f'{where}: {lib} includes {other}, which is not below it: {target}')
    for lib, (folder, deps) in table.items():
        for dep in deps:
            if dep not in used[lib]:
                breaches.append(f'tools/layers/Layers.txt:1: {lib} names {dep}, which no file of {folder} includes')
    for breach in breaches:
        print(breach)
    print(f'{len(table)} libraries, {len(breaches)} breaches of the layers')
    return 1 if breaches else 0


if __name__ == '__main__':
    sys.exit(main())
