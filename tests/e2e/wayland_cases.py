#!/usr/bin/python3
"""End-to-end cases of the native program under a real Wayland compositor: weston with its X11
backend inside a private Xvfb.

    wayland_cases.py --native PROGRAM --snapshot TOOL --work DIR [--env NAME=VALUE ...]
                     CASE [PARAMETER...]

Each case runs in a session of its own (Xvfb, weston, the viewer) and prints what it checked;
the exit code is 0 when every check held, 1 when one failed and 77 when the case cannot run
here. --env adds a setting to the viewer's environment. Pictures are compared pixel for pixel
with what the snapshot tool renders for the same start-up and events, on the viewer's own
rectangle of weston's output, wherever the compositor put it.
"""

import argparse
import os
import subprocess
import sys
import time

from cases import (FEWEST_LINES_HELD, GADGET_HOLDS, KEY_SEQUENCE, SKIPPED, WINDOW_MOVES,
                   Skipped, expect, file_snapshot, held_lines, hundred_lines, numbered_lines,
                   startup_picture, write_file)
from harness import WINDOW_HEIGHT, WINDOW_WIDTH, Failure, NativeProgram, log, wait_until, write_png
from wayland import OUTPUT, POINTER_ROOM, WaylandSession, missing_tools, time_to_first_window

# The close gadget, where a press ends the viewer when the button comes up on it.
CLOSE_GADGET = (8, 10)
# The most a viewer may take to end after it was asked to.
END_LIMIT = 15


def session(options):
    return WaylandSession(options.work, options.env)


def start_viewer(session, options, *arguments, picture=None):
    """Starts the viewer and waits until the output shows its first picture, the snapshot
    tool's of the same start-up unless given; the viewer's process, its place on the output and
    the picture. The start-up time is logged."""
    if picture is None:
        picture = startup_picture(options)
    seconds, gap, viewer, place = time_to_first_window(session, options.native, picture,
                                                       *arguments)
    log(f'the first picture showed {seconds * 1000:.0f} ms after the start (looked every '
        f'{gap * 1000:.0f} ms at most), at {place} of the output')
    return viewer, place, picture


def start_with_file(session, options, name, data):
    """Starts the viewer on a new file of the work folder; the viewer, its place and the
    file's path."""
    path = write_file(os.path.join(options.work, name), data)
    viewer, place, _ = start_viewer(session, options, os.path.abspath(path),
                                    picture=file_snapshot(options, path))
    return viewer, place, path


def wait_for_end(viewer, what):
    try:
        return viewer.wait(timeout=END_LIMIT)
    except subprocess.TimeoutExpired:
        raise Failure(f'the viewer still runs {END_LIMIT} s after {what}')


def room_beside(session, place):
    """A column outside the viewer's rectangle, in its pixels, where the pointer can be while a
    button is held without being painted over the rectangle: right of it, or else left."""
    right = WINDOW_WIDTH + 8
    if place[0] + right + POINTER_ROOM < OUTPUT[0]:
        return right
    left = -POINTER_ROOM
    if place[0] + left >= 0:
        return left
    raise Failure(f'the viewer at {place} leaves no room on the output left or right of it')


def startup_no_file(session, options):
    return [], startup_picture(options)


def startup_file(session, options):
    path = write_file(os.path.join(options.work, 'hundred_lines.txt'), hundred_lines())
    picture = file_snapshot(options, path, label='text-snapshot')
    expect(picture != startup_picture(options), 'the snapshot of the file shows no file')
    return [os.path.abspath(path)], picture


STARTUPS = {
    'no_file': startup_no_file,
    'file': startup_file,
}


def case_startup(options, kind):
    """Started without a file, or with one, the viewer's window shows exactly the snapshot
    tool's picture of the same start-up, and the viewer runs on."""
    with session(options) as wayland:
        arguments, picture = STARTUPS[kind](wayland, options)
        viewer, place, _ = start_viewer(wayland, options, *arguments, picture=picture)
        time.sleep(0.3)
        wayland.expect_shown(place, picture, kind)
        expect(viewer.poll() is None, f'the viewer ended with exit code {viewer.returncode}')


def case_keys(options):
    """The keys move the view as the snapshot tool shows for the same key presses and
    releases, each picture looked at after each."""
    with session(options) as wayland:
        _, place, path = start_with_file(wayland, options, 'three_hundred_lines.txt',
                                         numbered_lines(300, 'a line to move through by key'))
        wayland.focus_output()
        events = []
        for x_key, snapshot_key in KEY_SEQUENCE:
            for action in ('down', 'up'):
                wayland.x('xdotool', f'key{action}', x_key)
                events.append(f'key-{action}:{snapshot_key}')
                wayland.expect_shown(place, file_snapshot(options, path, events),
                                     f'{snapshot_key}-{action}')


def case_wheel(options):
    """Each notch of the wheel over the text moves the view three lines, down or up."""
    with session(options) as wayland:
        _, place, path = start_with_file(wayland, options, 'three_hundred_lines.txt',
                                         numbered_lines(300, 'a line to move through by wheel'))
        events = []
        for button, delta in ((5, -120), (5, -120), (4, 120), (5, -120), (5, -120)):
            wayland.enter_viewer(place, 300, 250)
            wayland.x('xdotool', 'click', str(button))
            events.append(f'wheel:{delta}')
            wayland.park(place)
            wayland.expect_shown(place, file_snapshot(options, path, events),
                                 f'wheel-{len(events)}')


def case_arrow_gadget_held(options):
    """Holding an arrow gadget scrolls line by line, as the snapshot tool shows for the same
    press and release with some number of frames between them, at least ten for the time
    held; after the release the view stays."""
    with session(options) as wayland:
        _, place, path = start_with_file(wayland, options, 'three_hundred_lines.txt',
                                         numbered_lines(300, 'a line to move through by gadget'))
        events = []
        for gadget, (wx, wy), hold in GADGET_HOLDS:
            wayland.enter_viewer(place, wx, wy)
            wayland.x('xdotool', 'mousedown', '1')
            pressed = time.monotonic()
            time.sleep(hold)
            wayland.x('xdotool', 'mouseup', '1')
            held = time.monotonic() - pressed
            wayland.park(place)
            shown = wayland.still_shown(place)
            expect(shown is not None, f'the view still moves 10 s after the {gadget} release')
            lines = held_lines(options, path, shown, events, (wx, wy), held)
            if lines is None:
                write_png(os.path.join(options.work, f'{gadget}-shown.png'), shown)
            expect(lines is not None, f'after a {held:.2f} s hold of the {gadget} gadget the '
                                      'viewer shows no snapshot of that many frames held '
                                      f'(see {gadget}-shown.png)')
            log(f'{gadget} gadget held {held:.2f} s: the view moved {lines} lines and stays')
            expect(lines >= FEWEST_LINES_HELD, f'a {held:.2f} s hold moved only {lines} lines')
            events += [f'press:{wx},{wy}', f'frames:{lines}', f'release:{wx},{wy}']


def case_knob_drag(options):
    """Dragging the knob keeps the grabbed row under the pointer: the view follows the
    pointer's row, also above the window, and after the release the knob is drawn normal where
    the drag left it and pointer moves change nothing. While the button is held the pointer
    is beside the window, where weston paints it outside the viewer's rectangle."""
    with session(options) as wayland:
        _, place, path = start_with_file(wayland, options, 'hundred_lines.txt',
                                         numbered_lines(100, 'a line to move through by knob'))
        column = room_beside(wayland, place)
        wayland.enter_viewer(place, 653, 100)
        wayland.x('xdotool', 'mousedown', '1')
        events = ['press:653,100']
        time.sleep(0.1)
        wx, wy = 653, 100
        for x, y in ((column, 120), (column, -20), (column, 300)):
            wayland.move_by(x - wx, y - wy)
            wx, wy = x, y
            events.append(f'move:{x},{y}')
            wayland.expect_shown(place, file_snapshot(options, path, events), f'move-{y}')
        wayland.x('xdotool', 'mouseup', '1')
        events.append(f'release:{wx},{wy}')
        released = file_snapshot(options, path, events)
        wayland.expect_shown(place, released, 'release')
        # Over the scroller and the text after the release: the pointer is then parked.
        for x, y in ((653, 400), (300, 200)):
            wayland.move_by(x - wx, y - wy)
            wx, wy = x, y
        time.sleep(0.2)
        wayland.park(place)
        time.sleep(0.2)
        wayland.expect_shown(place, released, 'moves-after-release', timeout=1)


def case_close(options, how):
    """A click on the close gadget, and Escape, end the viewer with exit code 0, and its
    window leaves the output."""
    with session(options) as wayland:
        viewer, place, picture = start_viewer(wayland, options)
        if how == 'gadget':
            wayland.enter_viewer(place, *CLOSE_GADGET)
            wayland.x('xdotool', 'mousedown', '1')
            time.sleep(0.1)
            wayland.x('xdotool', 'mouseup', '1')
        elif how == 'escape':
            wayland.focus_output()
            wayland.x('xdotool', 'key', 'Escape')
        else:
            raise Failure(f'no way to close called "{how}"')
        code = wait_for_end(viewer, f'the request ({how})')
        expect(code == 0, f'{how}: the viewer ended with exit code {code}')
        wayland.park()
        gone = wait_until(lambda: wayland.locate(picture) is None, 5)
        expect(gone, f'{how}: the output still shows the viewer\'s picture after its end')
        log(f'{how}: the viewer ended with exit code 0 and its window is gone')


def pointer_box(wx, wy):
    """The box of the viewer's pixels (left, top, right, bottom) where weston may paint its
    pointer when the hot spot is at wx, wy: the arrow reaches right of and below it."""
    return wx - 4, wy - 4, wx + POINTER_ROOM, wy + POINTER_ROOM


def sweep_direction(place):
    """The sign, for each axis, of the direction with more room on the output."""
    room_x, room_y = OUTPUT[0] - WINDOW_WIDTH, OUTPUT[1] - WINDOW_HEIGHT
    return (1 if place[0] < room_x // 2 else -1), (1 if place[1] < room_y // 2 else -1)


def case_window_move(options):
    """A press on the text area or the title bar, and moves with the button held, move the
    window in the compositor with the pointer, step by step; after the release it stays where
    the last step left it, its picture unchanged. A quick sweep of many small moves ends
    where the pointer holds it."""
    with session(options) as wayland:
        viewer, place, picture = start_viewer(wayland, options)
        for (wx, wy), steps in WINDOW_MOVES:
            start = place
            wayland.enter_viewer(place, wx, wy)
            wayland.x('xdotool', 'mousedown', '1')
            time.sleep(0.1)
            done = (0, 0)
            for dx, dy in steps:
                wayland.move_by(dx - done[0], dy - done[1])
                done = (dx, dy)
                place = (start[0] + dx, start[1] + dy)
                # The pointer is over the viewer, at the pixel pressed.
                wayland.expect_shown(place, picture, f'moved-{wx}-{wy}-by-{dx}-{dy}',
                                     hidden=pointer_box(wx, wy))
            wayland.x('xdotool', 'mouseup', '1')
            wayland.park(place)
            wayland.expect_shown(place, picture, f'released-{wx}-{wy}')
            log(f'a press at ({wx}, {wy}) moved the window with the pointer through {steps}: '
                f'it is at {place} of the output')
        sx, sy = sweep_direction(place)
        start = place
        wayland.enter_viewer(place, 300, 200)
        wayland.x('xdotool', 'mousedown', '1')
        time.sleep(0.1)
        sweep = []
        for _ in range(40):
            sweep += ['mousemove_relative', '--', str(4 * sx), str(3 * sy)]
        wayland.x('xdotool', *sweep)
        place = (start[0] + 160 * sx, start[1] + 120 * sy)
        wayland.expect_shown(place, picture, 'swept', hidden=pointer_box(300, 200))
        wayland.x('xdotool', 'mouseup', '1')
        wayland.park(place)
        wayland.expect_shown(place, picture, 'after-sweep')
        log(f'a sweep of 40 quick moves by ({4 * sx}, {3 * sy}) left the window at {place}')
        expect(viewer.poll() is None, f'the viewer ended with exit code {viewer.returncode}')


CASES = {
    'startup': case_startup,
    'keys': case_keys,
    'wheel': case_wheel,
    'arrow_gadget_held': case_arrow_gadget_held,
    'knob_drag': case_knob_drag,
    'close': case_close,
    'window_move': case_window_move,
}


def setting(text):
    name, equals, value = text.partition('=')
    if not equals or not name:
        raise argparse.ArgumentTypeError(f'"{text}" is not NAME=VALUE')
    return name, value


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--native', required=True, help='the native program')
    parser.add_argument('--snapshot', required=True, help='the native snapshot tool')
    parser.add_argument('--work', required=True, help="the case's own work folder")
    parser.add_argument('--env', type=setting, action='append', default=[],
                        metavar='NAME=VALUE', help="a setting added to the viewer's environment")
    parser.add_argument('case', choices=sorted(CASES))
    parser.add_argument('parameters', nargs='*')
    options = parser.parse_args()
    for name in ('native', 'snapshot', 'work'):
        setattr(options, name, os.path.abspath(getattr(options, name)))
    options.env = dict(options.env)
    os.makedirs(options.work, exist_ok=True)
    started = time.monotonic()
    try:
        missing = missing_tools()
        if missing:
            raise Skipped(f'this machine has no {", ".join(missing)}')
        options.program = NativeProgram(options.native)
        log(f'{" ".join([options.case, *options.parameters])}: the native program under '
            f'weston{", with " + str(options.env) if options.env else ""}')
        CASES[options.case](options, *options.parameters)
    except Skipped as reason:
        log(f'SKIPPED: {reason}')
        return SKIPPED
    except (Failure, OSError, subprocess.SubprocessError) as failure:
        log(f'FAILED: {failure}')
        return 1
    log(f'passed in {time.monotonic() - started:.1f} s')
    return 0


if __name__ == '__main__':
    sys.exit(main())
