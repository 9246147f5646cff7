#!/usr/bin/python3
"""Start-up of the native program to its first picture on two desktops, measured in one run:
a bare X server (Xvfb) and a Wayland compositor (weston with its X11 backend, inside Xvfb).

    bench/desktop_startup.py [--native PATH] [--snapshot TOOL] [--rounds N] [--work DIR]

Each round starts the program with a small file and times it from the start of the process
until its title bar, which names the file, is on the screen exactly as the snapshot tool draws
it; then the program is ended and the next round waits until the title bar is gone. Both
desktops are looked at the same way: the whole X screen under X11, weston's whole output under
Wayland (weston places each new window somewhere else), read with python3-xlib's get_image and
searched for a row of the title bar through the file's name (a few milliseconds a look). The
rounds alternate between the desktops; the figures are medians. Target: weston at most 1.5
times X11.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPOSITORY, 'tests', 'e2e'))

from harness import (WINDOW_HEIGHT, WINDOW_WIDTH, Failure, Session, log,  # noqa: E402
                     snapshot, wait_until)
from wayland import WaylandSession, missing_tools  # noqa: E402

TARGET = 1.5
TITLE_ROW = 9  # of the window: canvas row 4, through the glyphs of the title
X11_SCREEN = (800, 600)


def row_pattern(picture, row):
    """A pattern that finds one row of the picture in the X screen's 4-byte pixels (blue,
    green, red and a byte that means nothing)."""
    line = picture[row * WINDOW_WIDTH * 3:(row + 1) * WINDOW_WIDTH * 3]
    pixels = (re.escape(bytes((line[i + 2], line[i + 1], line[i]))) + b'.'
              for i in range(0, len(line), 3))
    return re.compile(b''.join(pixels), re.DOTALL)


class Desktop:
    """One desktop: its session, how the program is started there and the part of the X screen
    where the window may show (weston places each new window where it likes)."""

    def __init__(self, label, session, start, area):
        self.label = label
        self.session = session
        self.start = start
        self.area = area
        self.times = []
        self.root = session.x_display().screen().root

    def title_shown(self, pattern):
        """True when the title bar's row shows anywhere in the area."""
        from Xlib import X
        data = self.root.get_image(*self.area, X.ZPixmap, 0xFFFFFFFF).data
        width = self.area[2]
        for found in pattern.finditer(data):
            if found.start() % 4 == 0 and (found.start() // 4) % width + WINDOW_WIDTH <= width:
                return True
        return False

    def round(self, pattern, timeout=15):
        started = time.monotonic()
        process = self.start()
        try:
            while True:
                now = time.monotonic()
                if self.title_shown(pattern):
                    self.times.append(now - started)
                    return
                if process.poll() is not None:
                    raise Failure(f'{self.label}: the viewer ended with exit code '
                                  f'{process.returncode} before its first picture')
                if now - started > timeout:
                    raise Failure(f'{self.label}: no title bar of the file within {timeout} s')
        finally:
            process.kill()
            process.wait()
            if not wait_until(lambda: not self.title_shown(pattern), 10, 0.01):
                raise Failure(f'{self.label}: the title bar is still shown after the end')


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    build = os.path.join(REPOSITORY, 'build', 'native')
    parser.add_argument('--native', default=os.path.join(build, 'marbelquintorvex'))
    parser.add_argument('--snapshot', default=os.path.join(build, 'tools', 'snapshot'))
    parser.add_argument('--rounds', type=int, default=11)
    parser.add_argument('--work', help='the work folder (default: a new temporary folder)')
    options = parser.parse_args()
    missing = missing_tools()
    if missing:
        log(f'this machine has no {", ".join(missing)}')
        return 1
    work = os.path.abspath(options.work or tempfile.mkdtemp(prefix='desktop_startup-'))
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, 'notes.txt')
    with open(path, 'wb') as out:
        out.write(b''.join(b'line %d of a small file\r\n' % n for n in range(1, 101)))
    picture = snapshot(options.snapshot, os.path.join(work, 'expected.png'), [path],
                       flags=('--native',))
    # A row through the file's name in the title bar: no other picture has it.
    pattern = row_pattern(picture, TITLE_ROW)
    try:
        with Session(os.path.join(work, 'x11'), None, *X11_SCREEN) as x11, \
                WaylandSession(os.path.join(work, 'wayland')) as wayland:
            desktops = [
                Desktop('x11', x11, lambda: x11.start_native(options.native, path),
                        (0, 0, *X11_SCREEN)),
                Desktop('weston', wayland, lambda: wayland.start_client(options.native, path),
                        (*wayland.origin, *wayland.output_size)),
            ]
            wayland.park()
            for _ in range(options.rounds):
                for desktop in desktops:
                    desktop.round(pattern)
    except Failure as failure:
        log(f'FAILED: {failure}')
        return 1
    medians = {desktop.label: statistics.median(desktop.times) for desktop in desktops}
    print(f'start-up to the first picture, medians of {options.rounds} rounds:')
    for desktop in desktops:
        rounds = ' '.join(f'{t * 1000:.0f}' for t in desktop.times)
        print(f'  {desktop.label:7} {medians[desktop.label] * 1000:6.1f} ms   ({rounds})')
    ratio = medians['weston'] / medians['x11']
    verdict = 'met' if ratio <= TARGET else 'NOT met'
    print(f'weston / x11: {ratio:.2f} (target <= {TARGET}): {verdict}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
