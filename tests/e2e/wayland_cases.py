#!/usr/bin/python3
"""End-to-end cases of the native program under a real Wayland compositor: weston with its X11
backend inside a private Xvfb.

    wayland_cases.py --native PROGRAM --snapshot TOOL --work DIR [--env NAME=VALUE ...]
                     CASE [PARAMETER...]

Each case runs in a session of its own (Xvfb, weston, the viewer) and prints what it checked;
the exit code is 0 when every check held, 1 when one failed and 77 when the case cannot run
here. --env adds a setting to the viewer's environment. Pictures are compared pixel for pixel
with what the snapshot tool renders for the same start-up and events, on the viewer's own
rectangle of weston's output, wherever the compositor put it; picture_search checks that search
itself, without a compositor.
"""

import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import time

from common import (KEY_SEQUENCE, Skipped, expect, file_snapshot, numbered_lines, run_case,
                    shown_text, startup_picture, write_file)
from harness import WINDOW_HEIGHT, WINDOW_WIDTH, Failure, NativeProgram, log, wait_until, write_png
from input_cases import FEWEST_LINES_HELD, GADGET_HOLDS, WINDOW_MOVES, held_lines
from startup_cases import hundred_lines
from wayland import (OUTPUT, PANEL_HEIGHT, POINTER_ROOM, WaylandSession, enlarge, find_picture,
                     missing_tools, time_to_first_window)

# The close gadget, where a press ends the viewer when the button comes up on it.
CLOSE_GADGET = (8, 10)
# The most a viewer may take to end after it was asked to.
END_LIMIT = 15


def wayland_session(options):
    """A session of Xvfb and weston for the case; a skip when this machine lacks them."""
    missing = missing_tools()
    if missing:
        raise Skipped(f'this machine has no {", ".join(missing)}')
    return WaylandSession(options.work, options.env)


def start_viewer(wayland, options, *arguments, picture=None):
    """Starts the viewer and waits until the output shows its first picture, the snapshot
    tool's of the same start-up unless given; the viewer's process, its place on the output and
    the picture. The start-up time is logged."""
    if picture is None:
        picture = startup_picture(options)
    seconds, gap, viewer, place = time_to_first_window(wayland, options.native, picture,
                                                       *arguments)
    log(f'the first picture showed {seconds * 1000:.0f} ms after the start (looked every '
        f'{gap * 1000:.0f} ms at most), at {place} of the output')
    return viewer, place, picture


def start_with_file(wayland, options, name, data):
    """Starts the viewer on a new file of the work folder; the viewer, its place and the
    file's path."""
    path = write_file(os.path.join(options.work, name), data)
    viewer, place, _ = start_viewer(wayland, options, os.path.abspath(path),
                                    picture=file_snapshot(options, path))
    return viewer, place, path


def wait_for_end(viewer, what):
    try:
        return viewer.wait(timeout=END_LIMIT)
    except subprocess.TimeoutExpired:
        raise Failure(f'the viewer still runs {END_LIMIT} s after {what}')


def room_beside(place):
    """A column outside the viewer's rectangle, in its pixels, where the pointer can be while a
    button is held without being painted over the rectangle: right of it, or else left."""
    right = WINDOW_WIDTH + 8
    if place[0] + right + POINTER_ROOM < OUTPUT[0]:
        return right
    left = -POINTER_ROOM
    if place[0] + left >= 0:
        return left
    raise Failure(f'the viewer at {place} leaves no room on the output left or right of it')


def pointer_box(wx, wy):
    """The box of the viewer's pixels (left, top, right, bottom) where weston may paint its
    pointer when the hot spot is at wx, wy: the arrow reaches right of and below it, the hand
    that it shows while it moves a window reaches round it."""
    return wx - POINTER_ROOM // 2, wy - POINTER_ROOM // 2, wx + POINTER_ROOM, wy + POINTER_ROOM


def sweep_direction(place, distance):
    """The sign, for each axis, of a move by distance that keeps the viewer at place wholly on
    the output and below the panel: forward where there is room, else back."""
    signs = []
    for at, size, low, high, by in ((place[0], WINDOW_WIDTH, 0, OUTPUT[0], distance[0]),
                                    (place[1], WINDOW_HEIGHT, PANEL_HEIGHT, OUTPUT[1],
                                     distance[1])):
        if at + by + size <= high:
            signs.append(1)
        elif at - by >= low:
            signs.append(-1)
        else:
            raise Failure(f'the viewer at {place} has no room for a sweep by {distance}')
    return signs


def startup_no_file(options):
    return [], startup_picture(options)


def startup_file(options):
    path = write_file(os.path.join(options.work, 'hundred_lines.txt'), hundred_lines())
    picture = file_snapshot(options, path, label='text-snapshot')
    expect(picture != startup_picture(options), 'the snapshot of the file shows no file')
    return [os.path.abspath(path)], picture


STARTUPS = {
    'no_file': startup_no_file,
    'file': startup_file,
}


def case_driver_found(options):
    """With no driver named and no X display, SDL's X11 driver fails first and Wayland is the
    driver found: the window shows as when Wayland is named, and the program's hints hold
    after the failed attempt: libdecor's decoration plugins, which they keep out, are not
    loaded (SDL loads the library itself in any case)."""
    arguments, picture = startup_file(options)
    with wayland_session(options) as wayland:
        env = wayland.client_env()
        env.pop('SDL_VIDEODRIVER')
        started = time.monotonic()
        viewer = wayland.start_native(options.native, *arguments, env=env)
        place = wait_until(lambda: wayland.locate(picture) or viewer.poll() is not None, 15)
        expect(viewer.poll() is None, f'the viewer ended with exit code {viewer.returncode}')
        expect(place, 'the output shows the viewer\'s picture nowhere within 15 s')
        log(f'the first picture showed {(time.monotonic() - started) * 1000:.0f} ms after the '
            f'start, at {place} of the output')
        with open(f'/proc/{viewer.pid}/maps') as maps:
            libraries = {line.split()[-1] for line in maps if '/' in line}
        plugins = sorted(path for path in libraries if '/libdecor/plugins' in path)
        expect(not plugins, f'the viewer loaded {plugins}: its hints were lost with the failed '
                            'X11 attempt')
        log('no decoration plugin of libdecor loaded: the hints held')


def case_output_scale(options, scale):
    """On an output of scale 2 (weston --scale), every pixel of the picture is a 2 x 2 block
    of the output's pixels, and keys and the knob work at that scale."""
    k = int(scale)
    missing = missing_tools()
    if missing:
        raise Skipped(f'this machine has no {", ".join(missing)}')
    path = write_file(os.path.join(options.work, 'hundred_lines.txt'),
                      numbered_lines(100, 'a line on an output of scale 2'))
    with WaylandSession(options.work, options.env, screen=(2100, 1500), output=(2000, 1400),
                        scale=k, output_scale=k) as wayland:
        _, place, _ = start_viewer(wayland, options, os.path.abspath(path),
                                   picture=file_snapshot(options, path))
        events = ['key-down:PageDown', 'key-up:PageDown']
        wayland.x('xdotool', 'key', 'Next')
        wayland.expect_shown(place, file_snapshot(options, path, events), 'page-down')
        wayland.enter_viewer(place, 653, 100)
        wayland.x('xdotool', 'mousedown', '1')
        time.sleep(0.1)
        wayland.move_by(-k * 353, k * 100)
        wayland.x('xdotool', 'mouseup', '1')
        events += ['press:653,100', 'move:300,200', 'release:300,200']
        wayland.park(place)
        wayland.expect_shown(place, file_snapshot(options, path, events), 'knob-dragged')


def case_startup(options, kind):
    """Started without a file, or with one, the viewer's window shows exactly the snapshot
    tool's picture of the same start-up, and the viewer runs on."""
    if kind not in STARTUPS:
        raise Failure(f'no start-up "{kind}"; they are {", ".join(STARTUPS)}')
    arguments, picture = STARTUPS[kind](options)
    with wayland_session(options) as wayland:
        viewer, place, _ = start_viewer(wayland, options, *arguments, picture=picture)
        # The first picture stays: nothing drawn later spoils it.
        time.sleep(0.3)
        wayland.expect_shown(place, picture, kind)
        expect(viewer.poll() is None, f'the viewer ended with exit code {viewer.returncode}')


def case_keys(options):
    """The keys move the view as the snapshot tool shows for the same key presses and
    releases, each picture looked at after each."""
    with wayland_session(options) as wayland:
        _, place, path = start_with_file(wayland, options, 'three_hundred_lines.txt',
                                         numbered_lines(300, 'a line to move through by key'))
        events = []
        for x_key, snapshot_key in KEY_SEQUENCE:
            for action in ('down', 'up'):
                wayland.x('xdotool', f'key{action}', x_key)
                events.append(f'key-{action}:{snapshot_key}')
                wayland.expect_shown(place, file_snapshot(options, path, events),
                                     f'{snapshot_key}-{action}')


def case_wheel(options):
    """Each notch of the wheel over the text moves the view three lines, down or up."""
    with wayland_session(options) as wayland:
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
    with wayland_session(options) as wayland:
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
    pointer's row, also beside and above the window, and after the release, here over the
    text, the knob is drawn normal where the drag left it and pointer moves change nothing.
    Beside the window weston paints its pointer outside the viewer's rectangle; over the text
    the pointer's box is not compared."""
    with wayland_session(options) as wayland:
        _, place, path = start_with_file(wayland, options, 'hundred_lines.txt',
                                         numbered_lines(100, 'a line to move through by knob'))
        column = room_beside(place)
        wayland.enter_viewer(place, 653, 100)
        wayland.x('xdotool', 'mousedown', '1')
        events = ['press:653,100']
        time.sleep(0.1)
        wx, wy = 653, 100
        for x, y in ((column, 120), (column, -20), (column, 300), (300, 300)):
            wayland.move_by(x - wx, y - wy)
            wx, wy = x, y
            events.append(f'move:{x},{y}')
            inside = 0 <= x < WINDOW_WIDTH and 0 <= y < WINDOW_HEIGHT
            wayland.expect_shown(place, file_snapshot(options, path, events), f'move-{x}-{y}',
                                 hidden=pointer_box(x, y) if inside else None)
        wayland.x('xdotool', 'mouseup', '1')
        events.append(f'release:{wx},{wy}')
        released = file_snapshot(options, path, events)
        wayland.park(place)
        wayland.expect_shown(place, released, 'release')
        # Over the scroller and the text after the release; the pointer is then parked.
        wayland.enter_viewer(place, 653, 400)
        wayland.move_by(-353, -200)
        time.sleep(0.2)
        wayland.park(place)
        time.sleep(0.2)
        wayland.expect_shown(place, released, 'moves-after-release', timeout=1)


def case_close(options, how):
    """A click on the close gadget, and Escape, end the viewer with exit code 0, and its
    window leaves the output."""
    with wayland_session(options) as wayland:
        viewer, place, picture = start_viewer(wayland, options)
        if how == 'gadget':
            wayland.enter_viewer(place, *CLOSE_GADGET)
            wayland.x('xdotool', 'mousedown', '1')
            time.sleep(0.1)
            wayland.x('xdotool', 'mouseup', '1')
        elif how == 'escape':
            wayland.x('xdotool', 'key', 'Escape')
        else:
            raise Failure(f'no way to close called "{how}"')
        code = wait_for_end(viewer, f'the request ({how})')
        expect(code == 0, f'{how}: the viewer ended with exit code {code}')
        wayland.park()
        gone = wait_until(lambda: wayland.locate(picture) is None, 5)
        expect(gone, f'{how}: the output still shows the viewer\'s picture after its end')
        log(f'{how}: the viewer ended with exit code 0 and its window is gone')


def case_window_move(options):
    """A press on the text area or the title bar, and moves with the button held, move the
    window in the compositor with the pointer, step by step; after the release it stays where
    the last step left it, its picture unchanged. A quick sweep of many small moves ends
    where the pointer holds it."""
    with wayland_session(options) as wayland:
        viewer, place, picture = start_viewer(wayland, options)
        for (wx, wy), steps in WINDOW_MOVES:
            start = place
            wayland.enter_viewer(place, wx, wy)
            wayland.x('xdotool', 'mousedown', '1')
            wayland.wait_for_move(place, picture, pointer_box(wx, wy))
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
        sx, sy = sweep_direction(place, (160, 120))
        start = place
        wayland.enter_viewer(place, 300, 200)
        wayland.x('xdotool', 'mousedown', '1')
        wayland.wait_for_move(place, picture, pointer_box(300, 200))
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


def case_late_move(options):
    """A viewer that reads a press on its text area late, here stopped over the press and the
    pointer's first motion as a loaded machine may hold it, still moves its window: weston
    begins the move when the viewer asks for it, and the window joins the pointer at its next
    motion and follows it from then on."""
    with wayland_session(options) as wayland:
        viewer, place, picture = start_viewer(wayland, options)
        hidden = pointer_box(300, 250)
        wayland.enter_viewer(place, 300, 250)
        os.kill(viewer.pid, signal.SIGSTOP)
        try:
            wayland.x('xdotool', 'mousedown', '1')
            wayland.move_by(40, 30)
            # Stopped, the viewer has asked for no move: the window stays.
            wayland.expect_shown(place, picture, 'not-yet-moved',
                                 hidden=hidden[:2] + pointer_box(340, 280)[2:])
        finally:
            os.kill(viewer.pid, signal.SIGCONT)
        moved = (place[0] + 40, place[1] + 30)
        wayland.wait_for_move(moved, picture, hidden)
        wayland.move_by(20, 10)
        wayland.expect_shown((moved[0] + 20, moved[1] + 10), picture, 'moved', hidden=hidden)
        wayland.x('xdotool', 'mouseup', '1')
        expect(viewer.poll() is None, f'the viewer ended with exit code {viewer.returncode}')
        log(f'read late, the press moved the window from {place} with the pointer')


# The find line by keys under weston: each row, the steps of the case, each an input by
# xdotool (a key, or text typed) with the snapshot tool's events for it; the picture is compared
# after each step. The file's lines are numbered_lines(300, FIND_LINE_TEXT): "99 a" is found on
# lines 99, 199 and 299, the first out of sight at the start.
FIND_LINE_TEXT = 'a line to find'
FIND_RUNS = {
    # Ctrl+F opens the line, the typed query finds its first match and brings it into view,
    # Enter goes on to the next match and past the last finds nothing, Shift+Enter goes back.
    'next_previous': [
        ('key', 'ctrl+f', ['key-down:ctrl+F', 'key-up:F']),
        ('type', '99 a', ['text:99 a']),
        ('key', 'Return', ['key-down:Enter', 'key-up:Enter']),
        ('key', 'Return', ['key-down:Enter', 'key-up:Enter']),
        ('key', 'Return', ['key-down:Enter', 'key-up:Enter']),
        ('key', 'shift+Return', ['key-down:shift+Enter', 'key-up:Enter']),
    ],
    # A query that the file does not hold says so; Backspace takes its characters back.
    'not_found': [
        ('key', 'ctrl+f', ['key-down:ctrl+F', 'key-up:F']),
        ('type', 'xq', ['text:xq']),
        ('key', 'BackSpace', ['key-down:Backspace', 'key-up:Backspace']),
        ('key', 'BackSpace', ['key-down:Backspace', 'key-up:Backspace']),
        ('type', 'line', ['text:line']),
    ],
    # A typed '/' opens the line too; Escape closes it, and a second Escape ends the viewer.
    'escape_twice': [
        ('type', '/', ['text:/']),
        ('type', '150', ['text:150']),
        ('key', 'Escape', ['key-down:Escape', 'key-up:Escape']),
    ],
}


def case_find(options, row):
    """The find line driven by real keys and typed text, as the snapshot tool shows the same
    keys and characters after each step (see FIND_RUNS)."""
    if row not in FIND_RUNS:
        raise Failure(f'no find run "{row}"; they are {", ".join(FIND_RUNS)}')
    with wayland_session(options) as wayland:
        viewer, place, path = start_with_file(wayland, options, 'find_lines.txt',
                                              numbered_lines(300, FIND_LINE_TEXT))
        events = []
        before = file_snapshot(options, path)
        for number, (how, what, step_events) in enumerate(FIND_RUNS[row], 1):
            wayland.x('xdotool', how, '--', what)
            events += step_events
            picture = file_snapshot(options, path, events, label=f'step-{number}-snapshot')
            expect(picture != before, f'step {number} ({how} {what}) changes nothing in the '
                                      "snapshot tool's picture: it would show nothing")
            wayland.expect_shown(place, picture, f'step-{number}-{how}')
            before = picture
        if row == 'escape_twice':
            wayland.x('xdotool', 'key', 'Escape')
            code = wait_for_end(viewer, 'the second Escape')
            expect(code == 0, f'the second Escape ended the viewer with exit code {code}')
            log('the second Escape ended the viewer with exit code 0')
        else:
            expect(viewer.poll() is None, f'the viewer ended with exit code {viewer.returncode}')


def copy_lines(count, text):
    """A file of count CR LF lines, each numbered and with text, bytes of glyphs beyond ASCII,
    a control byte, and blank glyphs and spaces at its end, which a copy leaves out."""
    return b''.join(f'{n:4d} {text} '.encode() + b'\x80\xa4\xbc\xc9 \x7f\x01x' +
                    b'\xe5 ' * (n % 3) + b'  \r\n' for n in range(1, count + 1))


def clipboard_text(wayland, wanted, what, timeout=10):
    """Waits until the compositor's clipboard, read as text by wl-paste -n, is wanted; a
    failure saying what it held instead."""
    held = []

    def pasted():
        try:
            result = subprocess.run(['wl-paste', '-n'], env=wayland.client_env(),
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=5)
        except subprocess.TimeoutExpired:
            held[:] = ['no answer: wl-paste waited 5 s for the text']
            return False
        held[:] = [result.stdout.decode('utf-8', errors='replace') if result.returncode == 0
                   else f'nothing (wl-paste: {result.stderr.decode(errors="replace").strip()})']
        return result.returncode == 0 and result.stdout == wanted.encode('utf-8')
    if not wait_until(pasted, timeout, interval=0.2):
        raise Failure(f'{what}: the clipboard does not hold the lines on show within {timeout} s;'
                      f' it holds {held[0]!r}, not {wanted!r}')
    log(f'{what}: the clipboard holds the {wanted.count(chr(10))} lines on show')


# The copies of the lines on show under weston: each row, the inputs before each copy (xdotool
# keys with the snapshot tool's events) and the copy's key, the text that the viewer's file
# starts its lines with and the view's top line at each copy.
COPY_RUNS = {
    # Ctrl+C is the very first input after the start: no key has made text and no button has
    # been pressed.
    'first_input': ('first copied', [([], 'ctrl+c', 'C', 0)]),
    # After other keys and a click on the title bar; then again from another place, with
    # Ctrl+Insert: the new text replaces the first.
    'after_input': ('after input', [(['Next', 'Down', 'click'], 'ctrl+c', 'C', 31),
                                    (['Next'], 'ctrl+Insert', 'Insert', 61)]),
}
KEY_EVENTS = {'Next': 'PageDown', 'Down': 'Down'}
# A click on the title bar, where a press moves the window and a release changes nothing.
TITLE_BAR_CLICK = (330, 10)


def case_copy(options, row):
    """Ctrl+C and Ctrl+Insert put the lines on show on the compositor's clipboard, as UTF-8, and
    another client reads them there, also while another window has the focus and the viewer
    waits for events; the picture does not change."""
    if row not in COPY_RUNS:
        raise Failure(f'no copy run "{row}"; they are {", ".join(COPY_RUNS)}')
    if shutil.which('wl-paste') is None:
        raise Skipped('this machine has no wl-paste (wl-clipboard)')
    text, copies = COPY_RUNS[row]
    data = copy_lines(300, text)
    with wayland_session(options) as wayland:
        viewer, place, path = start_with_file(wayland, options, 'copy_lines.txt', data)
        events = []
        for number, (inputs, copy_key, snapshot_key, top_line) in enumerate(copies, 1):
            for key in inputs:
                if key == 'click':
                    wayland.enter_viewer(place, *TITLE_BAR_CLICK)
                    wayland.x('xdotool', 'click', '1')
                    wayland.park(place)
                    events += [f'press:{TITLE_BAR_CLICK[0]},{TITLE_BAR_CLICK[1]}',
                               f'release:{TITLE_BAR_CLICK[0]},{TITLE_BAR_CLICK[1]}']
                else:
                    wayland.x('xdotool', 'key', key)
                    events += [f'key-down:{KEY_EVENTS[key]}', f'key-up:{KEY_EVENTS[key]}']
            wayland.x('xdotool', 'key', copy_key)
            events += [f'key-down:ctrl+{snapshot_key}', f'key-up:{snapshot_key}']
            wayland.expect_shown(place, file_snapshot(options, path, events), f'copy-{number}')
            wanted = shown_text(data, top_line)
            clipboard_text(wayland, wanted, f'copy {number} ({copy_key})')
            expect(viewer.poll() is None, f'the viewer ended with exit code {viewer.returncode}')
        # Read once more with the keyboard focus on another window: the viewer, waiting for
        # events, gets nothing but the compositor's request for the text (wl-paste takes the
        # focus from the window that has it, here not the viewer's).
        shown = wayland.output_shot()
        wayland.start_client('weston-simple-shm')
        expect(wait_until(lambda: wayland.output_shot() != shown, 10),
               'weston-simple-shm showed no window within 10 s')
        clipboard_text(wayland, wanted, 'read with the focus elsewhere')


def paste(shot, shot_width, picture, width, place):
    """Puts a picture of raw RGB into a screenshot at place, row by row; a row that the right
    edge cuts runs on into the next row of the screenshot."""
    x, y = place
    for row in range(len(picture) // (3 * width)):
        start = ((y + row) * shot_width + x) * 3
        shot[start:start + width * 3] = picture[row * width * 3:(row + 1) * width * 3]


# Each row: the scale, the screenshot's size, where the enlarged picture is put, how it is
# put (whole; with one pixel changed, at its bottom-right corner or inside one block; its rows
# running on past the right edge) and whether the search must find it there.
PICTURE_SEARCHES = [
    (1, (1000, 700), (0, 0), 'whole', True),
    (1, (1000, 700), (337, 194), 'whole', True),
    (2, (1400, 1100), (5, 77), 'whole', True),
    (3, (2000, 1600), (1, 2), 'whole', True),
    (1, (1000, 700), (100, 50), 'last_pixel', False),
    (2, (1400, 1100), (5, 77), 'one_block_pixel', False),
    (1, (1000, 700), (400, 50), 'run_on', False),
]


def case_picture_search(options):
    """The search for the viewer's picture on the output finds it, enlarged by a whole number,
    exactly where it is, and not where one pixel of it differs or where its rows are cut by
    the right edge of the screenshot and run on into the next row."""
    picture = startup_picture(options)
    noise = random.Random(5)
    for scale, (width, height), place, how, found in PICTURE_SEARCHES:
        shot = bytearray(noise.randbytes(width * height * 3))
        wanted = bytearray(enlarge(picture, WINDOW_WIDTH, WINDOW_HEIGHT, scale))
        wide = WINDOW_WIDTH * scale
        if how == 'last_pixel':
            wanted[-1] ^= 1
        elif how == 'one_block_pixel':
            wanted[(300 * scale * wide + 200 * scale + 1) * 3] ^= 0x80
        paste(shot, width, bytes(wanted), wide, place)
        result = find_picture(bytes(shot), width, height, picture, scale=scale)
        label = f'scale {scale}, put {how} at {place} of {width} x {height}'
        expect(result == (place if found else None),
               f'{label}: the search gives {result}, not {place if found else None}')
        log(f'{label}: the search gives {result}')


CASES = {
    'picture_search': case_picture_search,
    'startup': case_startup,
    'keys': case_keys,
    'wheel': case_wheel,
    'arrow_gadget_held': case_arrow_gadget_held,
    'knob_drag': case_knob_drag,
    'close': case_close,
    'window_move': case_window_move,
    'late_move': case_late_move,
    'driver_found': case_driver_found,
    'output_scale': case_output_scale,
    'find': case_find,
    'copy': case_copy,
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

    def run():
        options.program = NativeProgram(options.native)
        log(f'{" ".join([options.case, *options.parameters])}: the native program under '
            f'weston{", with " + str(options.env) if options.env else ""}')
        CASES[options.case](options, *options.parameters)
    return run_case(run)


if __name__ == '__main__':
    sys.exit(main())
