#!/usr/bin/python3
"""Start-up of the native program to its first picture on two desktops, measured in one run:
a bare X server (Xvfb) and a Wayland compositor (weston with its X11 backend, inside Xvfb).

    bench/desktop_startup.py [--native PATH] [--snapshot TOOL] [--rounds N] [--work DIR]

Each round starts the program with a small file and times it from the start of the process
until its title bar, which names the file, is on the screen exactly as the snapshot tool draws
it; then the program is ended and the next round waits until the title bar is gone. Both
desktops are looked at the same way, the title bar's 663 x 22 pixels read from the X screen with
python3-xlib's get_image (a fraction of a millisecond a look): under X11 where the window is
centred, under weston where the compositor placed it in the first round (weston puts a new
window at the same place every time; the round fails if it does not). The rounds alternate
between the desktops; the figures are medians. Target: weston at most 1.5 times X11.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPOSITORY, 'tests', 'e2e'))

from harness import (WINDOW_HEIGHT, WINDOW_WIDTH, Failure, Session, log,  # noqa: E402
                     snapshot, wait_until)
from wayland import WaylandSession, find_picture, missing_tools  # noqa: E402

TARGET = 1.5
TITLE_ROWS = 22
X11_SCREEN = (800, 600)


def title_rows(picture):
    return picture[:TITLE_ROWS * WINDOW_WIDTH * 3]


class Desktop:
    """One desktop: its session, how the program is started there and where its title bar
    is looked for (the X screen position of the window's top-left corner)."""

    def __init__(self, label, session, start, place=None):
        self.label = label
        self.session = session
        self.start = start
        self.place = place
        self.times = []

    def title_shown(self):
        x, y = self.place
        return self.session.screenshot(x, y, WINDOW_WIDTH, TITLE_ROWS)

    def round(self, title, timeout=15):
        started = time.monotonic()
        process = self.start()
        try:
            while True:
                now = time.monotonic()
                if self.title_shown() == title:
                    self.times.append(now - started)
                    return
                if process.poll() is not None:
                    raise Failure(f'{self.label}: the viewer ended with exit code '
                                  f'{process.returncode} before its first picture')
                if now - started > timeout:
                    raise Failure(f'{self.label}: no title bar of the file within {timeout} s')
                time.sleep(0.0005)
        finally:
            process.kill()
            process.wait()
            if not wait_until(lambda: self.title_shown() != title, 10, 0.01):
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
    title = title_rows(picture)
    try:
        with Session(os.path.join(work, 'x11'), None, *X11_SCREEN) as x11, \
                WaylandSession(os.path.join(work, 'wayland')) as wayland:
            centred = ((X11_SCREEN[0] - WINDOW_WIDTH) // 2, (X11_SCREEN[1] - WINDOW_HEIGHT) // 2)
            desktops = [
                Desktop('x11', x11, lambda: x11.start_native(options.native, path), centred),
                Desktop('weston', wayland, lambda: wayland.start_client(options.native, path)),
            ]
            # Where weston places the window: found once by its whole picture.
            first = wayland.start_client(options.native, path)
            shot = wait_until(lambda: find_picture(wayland.output_shot(), *wayland.output_size,
                                                   picture), 15)
            first.kill()
            first.wait()
            if not shot:
                raise Failure('weston shows the viewer\'s picture nowhere')
            desktops[1].place = (wayland.origin[0] + shot[0], wayland.origin[1] + shot[1])
            wait_until(lambda: desktops[1].title_shown() != title, 10, 0.01)
            wayland.park()
            for _ in range(options.rounds):
                for desktop in desktops:
                    desktop.round(title)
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
