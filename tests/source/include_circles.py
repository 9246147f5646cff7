#!/usr/bin/python3
"""Checks that no file of the program includes, through any chain, a file that includes it
back, a header and its source counted as one unit (viewer/find.h and viewer/find.cpp are the
unit viewer/find).

    include_circles.py ROOT

ROOT is the source tree; the program is what lies in its folders base, document, render,
viewer and shell. Prints each circle found and exits 1, or says that there is none and exits 0.
"""

import os
import re
import sys

FOLDERS = ('base', 'document', 'render', 'viewer', 'shell')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def units(root):
    """Each unit of the program and the units its files include."""
    graph = {}
    for folder in FOLDERS:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                stem, extension = os.path.splitext(name)
                if extension not in ('.h', '.cpp'):
                    continue
                path = os.path.join(directory, name)
                unit = os.path.relpath(os.path.join(directory, stem), root)
                with open(path, encoding='utf-8') as source:
                    included = INCLUDE.findall(source.read())
                targets = graph.setdefault(unit, set())
                for header in included:
                    target = os.path.splitext(header)[0]
                    if target != unit and os.path.exists(os.path.join(root, header)):
                        targets.add(target)
    return graph


def circles(graph):
    """The circles of the graph, each once, as lists of units that begin and end alike."""
    found = []
    seen = set()
    state = {}  # 1 while on the path, 2 when done

    def visit(unit, path):
        state[unit] = 1
        path.append(unit)
        for target in sorted(graph.get(unit, ())):
            if state.get(target) == 1:
                circle = path[path.index(target):] + [target]
                key = frozenset(circle)
                if key not in seen:
                    seen.add(key)
                    found.append(circle)
            elif state.get(target) is None:
                visit(target, path)
        path.pop()
        state[unit] = 2

    for unit in sorted(graph):
        if unit not in state:
            visit(unit, [])
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '.'
    graph = units(root)
    found = circles(graph)
    for circle in found:
        print('include circle: ' + ' -> '.join(circle))
    if found:
        return 1
    print(f'{len(graph)} units of the program, no include circle')
    return 0


if __name__ == '__main__':
    sys.exit(main())
