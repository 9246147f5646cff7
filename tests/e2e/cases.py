#!/usr/bin/python3
"""End-to-end cases of the viewer: each real program in a private X server, the Windows
executable under Wine or the native program on SDL2.

    cases.py --exe EXE --template PREFIX --snapshot TOOL --work DIR [--send-close EXE]
             CASE [PARAMETER...]
    cases.py --native PROGRAM --snapshot TOOL --work DIR CASE [PARAMETER...]

Each case runs in a session of its own (X server, for the executable a Wine prefix, processes)
and prints what it checked; the exit code is 0 when every check held. Pictures are compared
pixel for pixel with what the snapshot tool renders for the same start-up, as the program's
home shows titles. The table CASES says which homes each case is for.
"""

import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import time

import pefile

import pe_resources
from harness import (WINDOW_HEIGHT, WINDOW_NAME, WINDOW_WIDTH, Failure, NativeProgram,
                     WindowsProgram, cpu_seconds, ensure_template_prefix, group_members, log,
                     native_environment, resident_kib, shrunk, snapshot, snapshots, wait_until,
                     write_png)

MAX_FILE_SIZE = 0x10000000
# The exit code that tells ctest a test was skipped (SKIP_RETURN_CODE in CMakeLists.txt).
SKIPPED = 77


class Skipped(Exception):
    """A case that cannot be run here, and why."""


def expect(condition, message):
    if not condition:
        raise Failure(message)


# The homes that a case, or a row of a case's table, is for.
BOTH = ('windows', 'native')
WINDOWS = ('windows',)
NATIVE = ('native',)


def render(options, label, arguments=(), events=(), cwd=None):
    """The snapshot tool's picture of a start-up with these arguments and events, as the
    program's home shows it."""
    return snapshot(options.snapshot, os.path.join(options.work, f'{label}.png'), arguments,
                    events, cwd=cwd, flags=options.program.snapshot_flags)


def startup_picture(options):
    """What the window shows after a start-up without a file."""
    return render(options, 'startup-snapshot')


def file_snapshot(options, path, events=(), label='expected'):
    """The snapshot of a start-up with the file at path on the command line, given to the
    tool so that its title shows what the program's title shows for that file."""
    argument, cwd = options.program.reference(path)
    return render(options, label, [argument], events, cwd)


def drop_events(options, paths):
    """Drop events of the snapshot tool for these files, and the folder to run the tool in:
    one folder for all, for the executable, whose title shows the bare name."""
    references = [options.program.reference(path) for path in paths]
    folders = {cwd for _, cwd in references}
    expect(len(folders) == 1, f'the dropped files lie in more than one folder: {folders}')
    return [f'drop:{argument}' for argument, _ in references], folders.pop()


def table_row(table, key, program):
    """The entry of a case's table for this program; a failure when the row is for the other
    home only."""
    if key not in table:
        raise Failure(f'no row "{key}"; the rows are {", ".join(table)}')
    homes, entry = table[key]
    if program.home not in homes:
        raise Failure(f'the row "{key}" is for {" and ".join(homes)} only, not {program.home}')
    return entry


def write_file(path, data):
    with open(path, 'wb') as out:
        out.write(data)
    return path


def case_prefix(options):
    """Creates the template Wine prefix that every other case copies."""
    ensure_template_prefix(options.template)


def case_placement(options, width, height, left, top):
    """The window's client area is 663 x 506 times the scale, centred with the division
    truncated toward zero where it fits and at the screen's edge where it does not; the part of
    it on the screen shows the start-up picture."""
    width, height, left, top = int(width), int(height), int(left), int(top)
    with options.program.session(options.work, width, height) as session:
        expected = (left, top, *session.window_size())
        options.program.start(session)
        window = session.expect_picture(session.find_window(), startup_picture(options),
                                        'placement')
        shown = wait_until(lambda: session.geometry(window) == expected, 5)
        geometry = session.geometry(window)
        expect(shown, f'on a {width} x {height} screen the window is at ({geometry[0]}, '
                      f'{geometry[1]}) with size {geometry[2]} x {geometry[3]}; expected '
                      f'({left}, {top}) and {expected[2]} x {expected[3]}')
        log(f'on a {width} x {height} screen the window is at ({left}, {top}), '
            f'{expected[2]} x {expected[3]}')


def no_arguments(session, options):
    return []


def missing_file(session, options):
    path = os.path.join(options.work, 'missing.txt')
    if os.path.exists(path):
        os.remove(path)
    return [options.program.path(session, path)]


def split_path(session, options):
    # The path of a file that exists, cut at its space as an unquoted command line would be.
    path = write_file(os.path.join(options.work, 'two words.txt'), b'not to be shown\n')
    return options.program.path(session, path).rsplit(' ', 1)


STARTUP_ARGUMENTS = {
    'no_argument': no_arguments,
    'missing_file': missing_file,
    'two_arguments': split_path,
}


def case_startup(options, kind):
    """Started without exactly one argument naming a readable file, the window shows the
    picture of a start-up without a file."""
    expected = startup_picture(options)
    with options.program.session(options.work) as session:
        arguments = STARTUP_ARGUMENTS[kind](session, options)
        log(f'arguments: {arguments}')
        viewer = options.program.start(session, *arguments)
        session.expect_picture(session.find_window(), expected, kind)
        expect(viewer.poll() is None, 'the viewer ended by itself')


def hundred_lines():
    """A text file of 100 CR LF lines, some with a tab, every tenth long enough to be cut."""
    lines = []
    for n in range(1, 101):
        line = f'{n:3d} The quick brown fox jumps over the lazy dog.'
        if n % 7 == 0:
            line += '\tafter a tab'
        if n % 10 == 0:
            line += ' and then a line long enough to be cut at the eightieth column'
        lines.append(line)
    return '\r\n'.join(lines).encode() + b'\r\n'


def case_text_file(options):
    """A file named on the command line is shown as the snapshot tool renders it."""
    path = write_file(os.path.join(options.work, 'hundred_lines.txt'), hundred_lines())
    expected = file_snapshot(options, path, label='text-snapshot')
    expect(expected != startup_picture(options), 'the snapshot of the file shows no file')
    with options.program.session(options.work) as session:
        options.program.start(session, options.program.path(session, path))
        session.expect_picture(session.find_window(), expected, 'text_file')


def case_close(options, how):
    """The system's close request (WM_CLOSE on Windows, the window manager's WM_DELETE_WINDOW
    on X11), Escape and a click on the close gadget end the process with exit code 0."""
    expected = startup_picture(options)
    with options.program.session(options.work) as session:
        viewer = options.program.start(session)
        # Once the start-up picture shows, the frame loop runs and handles the request.
        window = session.expect_picture(session.find_window(), expected, 'before_close')
        if how == 'wm_close':
            options.program.ask_to_close(session, window)
        elif how == 'escape':
            session.press_keys(window, 'Escape')
        elif how == 'gadget':
            x, y, _, _ = session.geometry(window)
            session.move_pointer(x + 8, y + 10)
            session.button('mousedown')
            time.sleep(0.1)
            session.button('mouseup')
        else:
            raise Failure(f'no way to close called "{how}"')
        try:
            code = viewer.wait(timeout=15)
        except subprocess.TimeoutExpired:
            raise Failure(f'the viewer still runs 15 s after the request ({how})')
        expect(code == 0, f'the viewer ended with exit code {code}')
        expect(not session.visible_windows(WINDOW_NAME), 'the window is still shown')
        log(f'{how}: the viewer ended with exit code 0')


def numbered_lines(count, text):
    """A file's bytes: count lines, each starting with its number, CR LF after each."""
    return b''.join(f'{n:4d} {text} {"+" * (n % 23)}\r\n'.encode() for n in range(1, count + 1))


def start_viewer(session, options, name, data):
    """Starts the viewer on a new file of the work folder and waits for its first picture;
    returns the viewer's process, its window, the window's top-left corner on the screen and
    the file's path."""
    path = write_file(os.path.join(options.work, name), data)
    viewer = options.program.start(session, options.program.path(session, path))
    window = session.expect_picture(session.find_window(), file_snapshot(options, path),
                                    'start')
    x, y, _, _ = session.geometry(window)
    return viewer, window, x, y, path


# Each key goes down and then up; the window must show what the snapshot tool renders for
# the same events after each. Up and Down draw their arrow gadget pressed while held.
KEY_SEQUENCE = [('Down', 'Down'), ('Next', 'PageDown'), ('End', 'End'), ('Up', 'Up'),
                ('Prior', 'PageUp'), ('Home', 'Home')]


def case_keys(options):
    """The keys move the view as the snapshot tool shows for the same key presses."""
    with options.program.session(options.work) as session:
        _, window, _, _, path = start_viewer(session, options, 'three_hundred_lines.txt',
                                             numbered_lines(300, 'a line to move through by key'))
        session.x('xdotool', 'windowfocus', '--sync', str(window))
        events = []
        for x_key, snapshot_key in KEY_SEQUENCE:
            for action in ('down', 'up'):
                session.x('xdotool', f'key{action}', x_key)
                events.append(f'key-{action}:{snapshot_key}')
                session.expect_picture(window, file_snapshot(options, path, events),
                                       f'{snapshot_key}-{action}', timeout=5)


def case_wheel(options):
    """Each notch of the wheel moves the view three lines, down or up."""
    with options.program.session(options.work) as session:
        _, window, x, y, path = start_viewer(
            session, options, 'three_hundred_lines.txt',
            numbered_lines(300, 'a line to move through by wheel'))
        session.move_pointer(*session.at(x, y, 300, 250))
        events = []
        for button, delta in ((5, -120), (5, -120), (4, 120)):
            session.button('click', button)
            events.append(f'wheel:{delta}')
            session.expect_picture(window, file_snapshot(options, path, events),
                                   f'wheel-{len(events)}', timeout=5)


def start_with_room_above_left(session, options):
    """Starts the viewer without a file and waits for its start-up picture, with room on the
    screen above and left of the window for the pointer; returns the viewer's process, its
    window, the picture and the window's top-left corner."""
    viewer = options.program.start(session)
    picture = startup_picture(options)
    window = session.expect_picture(session.find_window(), picture, 'start')
    x, y, _, _ = session.geometry(window)
    expect(x >= 30 and y >= 20, f'the window at ({x}, {y}) leaves no room above and left')
    return viewer, window, picture, (x, y)


def case_close_gadget_outside(options):
    """A press on the close gadget follows the pointer with its look and ends nothing when the
    button comes up outside it, here above and left of the window, where the positions are
    negative; a move over the gadget afterwards no longer draws it pressed."""
    with options.program.session(options.work) as session:
        viewer, window, previous, (x, y) = start_with_room_above_left(session, options)
        steps = [('press', 8, 10), ('move', -30, -20), ('move', 10, 12), ('move', -30, -20),
                 ('release', -30, -20), ('move', 8, 10)]
        events = []
        session.move_pointer(x + 8, y + 10)
        for kind, wx, wy in steps:
            if kind == 'move':
                session.move_pointer(x + wx, y + wy)
            else:
                session.button('mousedown' if kind == 'press' else 'mouseup')
            events.append(f'{kind}:{wx},{wy}')
            label = f'{len(events)}-{kind}'
            expected = render(options, label, events=events)
            # The program needs a moment after a press before it is given the first move; a
            # picture that must not change is looked at after a longer while.
            time.sleep(0.1 if expected != previous else 0.4)
            session.expect_picture(window, expected, label, timeout=5)
            previous = expected
        time.sleep(0.3)
        expect(viewer.poll() is None, f'the viewer ended with exit code {viewer.returncode}')
        log('the viewer still runs')


def case_press_outside(options):
    """A left press outside the window, above and left of it, while the right button that was
    pressed on the window is held: the window is not pressed (X11 hands it that press, at
    negative positions, which are left of and above the close gadget), so the close gadget
    stays as it is and the releases end nothing."""
    with options.program.session(options.work) as session:
        viewer, window, picture, (x, y) = start_with_room_above_left(session, options)
        session.move_pointer(x + 200, y + 200)
        session.button('mousedown', 3)
        session.move_pointer(x - 30, y - 20)
        session.button('mousedown', 1)
        time.sleep(0.4)  # a picture that must not change
        session.expect_picture(window, picture, 'left press outside', timeout=5)
        session.button('mouseup', 1)
        session.button('mouseup', 3)
        session.move_pointer(x + 8, y + 10)  # over the close gadget
        time.sleep(0.4)
        session.expect_picture(window, picture, 'released', timeout=5)
        expect(viewer.poll() is None, f'the viewer ended with exit code {viewer.returncode}')
        log('the viewer still runs and shows the start-up picture')


# Lines that a held arrow gadget may move at most per second: one per frame, and a frame
# sleeps 10 ms.
MOST_LINES_PER_SECOND = 100
FEWEST_LINES_HELD = 10

# Where each arrow gadget is pressed, and for how long.
GADGET_HOLDS = [('down', (650, 490), 1.0), ('up', (650, 470), 0.25)]


def held_lines(options, path, shown, before, position, held):
    """The number of frames of a hold of the gadget at position, after the events before,
    for which the snapshot tool renders what the window shows; None when none up to the most
    that the time held allows gives that picture."""
    most = min(270, int(held * MOST_LINES_PER_SECOND) + 10)
    likely = held * MOST_LINES_PER_SECOND * 0.9
    candidates = sorted(range(most + 1), key=lambda n: abs(n - likely))
    press, release = 'press:%d,%d' % position, 'release:%d,%d' % position
    argument, cwd = options.program.reference(path)
    for start in range(0, len(candidates), 12):
        batch = candidates[start:start + 12]
        pictures = snapshots(options.snapshot, options.work, [argument],
                             [before + [press, f'frames:{n}', release] for n in batch],
                             cwd=cwd, flags=options.program.snapshot_flags)
        if shown in pictures:
            return batch[pictures.index(shown)]
    return None


def case_arrow_gadgets_held(options):
    """Holding an arrow gadget scrolls line by line; after the release the view stays, the
    gadget drawn normal, as the snapshot tool shows for the same press and release with some
    number of frames between them."""
    with options.program.session(options.work) as session:
        _, window, x, y, path = start_viewer(
            session, options, 'three_hundred_lines.txt',
            numbered_lines(300, 'a line to move through by gadget'))
        events = []
        for gadget, (wx, wy), hold in GADGET_HOLDS:
            session.move_pointer(*session.at(x, y, wx, wy))
            session.button('mousedown')
            pressed = time.monotonic()
            time.sleep(hold)
            session.button('mouseup')
            held = time.monotonic() - pressed
            time.sleep(0.1)
            screen = session.steady_screenshot(x, y)
            expect(screen is not None, f'the view still moves 10 s after the {gadget} release')
            shown = shrunk(screen, session.scale)
            lines = held_lines(options, path, shown, events, (wx, wy), held) if shown else None
            if lines is None:
                write_png(os.path.join(options.work, f'{gadget}-shown.png'), screen,
                          *session.window_size())
            expect(lines is not None, f'after a {held:.2f} s hold of the {gadget} gadget the '
                                      'window shows no snapshot of that many frames held '
                                      f'(see {gadget}-shown.png)')
            log(f'{gadget} gadget held {held:.2f} s: the view moved {lines} lines and stays')
            expect(lines >= FEWEST_LINES_HELD, f'a {held:.2f} s hold moved only {lines} lines')
            events += [f'press:{wx},{wy}', f'frames:{lines}', f'release:{wx},{wy}']


def case_knob_drag(options):
    """Dragging the knob keeps the grabbed row under the pointer; the view follows the last
    pointer row, and after the release the knob is drawn normal where the drag left it and
    pointer moves change nothing."""
    with options.program.session(options.work) as session:
        _, window, x, y, path = start_viewer(session, options, 'hundred_lines.txt',
                                             numbered_lines(100, 'a line to move through by knob'))
        session.move_pointer(*session.at(x, y, 653, 100))
        session.button('mousedown')
        events = ['press:653,100']
        time.sleep(0.1)
        # Wine may merge moves: each picture is taken at rest, and depends on the last row
        # only. Above the window the rows are negative and the knob goes to the top.
        for row in (120, -20, 300):
            session.move_pointer(*session.at(x, y, 653, row))
            events.append(f'move:653,{row}')
            session.expect_picture(window, file_snapshot(options, path, events), f'move-{row}',
                                   timeout=5)
        session.button('mouseup')
        events.append('release:653,300')
        expected = file_snapshot(options, path, events)
        session.expect_picture(window, expected, 'release', timeout=5)
        session.move_pointer(*session.at(x, y, 653, 400))
        time.sleep(0.2)
        session.expect_picture(window, expected, 'move-after-release', timeout=1)


# Where a press starts, in the window, and where the pointer then goes with the button held,
# step by step, each as its distance from the press.
WINDOW_MOVES = [((300, 250), [(40, 30), (75, 20)]), ((300, 10), [(-20, -35), (-60, -50)])]


def case_window_move(options):
    """A press on the text area or the title bar moves the window with the pointer while the
    button is held, step by step; after the release it stays where the last step left it. The
    steps are in the screen's pixels, whatever the scale."""
    expected = startup_picture(options)
    with options.program.session(options.work) as session:
        options.program.start(session)
        window = session.expect_picture(session.find_window(), expected, 'start')
        for (wx, wy), steps in WINDOW_MOVES:
            x, y, width, height = session.geometry(window)
            px, py = session.at(x, y, wx, wy)
            session.move_pointer(px, py)
            session.button('mousedown')
            time.sleep(0.1)
            for dx, dy in steps:
                session.move_pointer(px + dx, py + dy)
                wanted = (x + dx, y + dy, width, height)
                moved = wait_until(lambda: session.geometry(window) == wanted, 5)
                expect(moved, f'held down after a press at ({wx}, {wy}), the pointer moved by '
                              f'({dx}, {dy}) left the window at {session.geometry(window)[:2]}, '
                              f'not at {wanted[:2]}')
            session.button('mouseup')
            window = session.expect_picture(window, expected, f'after-move-{wx}-{wy}', timeout=5)
            shown = session.geometry(window)
            expect(shown == wanted, f'after the release the window is at {shown[:2]}, not at '
                                    f'{wanted[:2]}')
            log(f'a press at ({wx}, {wy}) moved the window with the pointer through {steps}: '
                f'it is at {wanted[:2]}')
        # A quick sweep: many moves sent at once, faster than the window can follow each one.
        # It ends where the pointer holds it, neither short of that nor beyond.
        x, y, width, height = session.geometry(window)
        px, py = session.at(x, y, 300, 200)
        session.move_pointer(px, py)
        session.button('mousedown')
        time.sleep(0.1)
        sweep = []
        for step in range(1, 41):
            sweep += ['mousemove', str(px - 4 * step), str(py - 3 * step)]
        session.x('xdotool', *sweep)
        wanted = (x - 160, y - 120, width, height)
        moved = wait_until(lambda: session.geometry(window) == wanted, 5)
        time.sleep(0.3)
        session.button('mouseup')
        shown = session.geometry(window)
        expect(moved and shown == wanted, f'after a sweep of the pointer by (-160, -120) the '
                                          f'window is at {shown[:2]}, not at {wanted[:2]}')
        log(f'a sweep of 40 quick moves left the window at {wanted[:2]}')


# _NET_WM_MOVERESIZE's action for a move that the pointer steers.
MOVERESIZE_MOVE = 8


def case_window_manager_move(options):
    """Under a window manager that offers to move windows (openbox), a press on the text area
    or on the title bar hands the move to it: the program asks with _NET_WM_MOVERESIZE, and
    the window follows the pointer while the button is held and stays where it was left,
    showing what it showed."""
    k = options.program.scale
    with options.program.session(options.work, 1000 * k, 800 * k) as session:
        session.start_window_manager()
        _, window, x, y, path = start_viewer(session, options, 'hundred_lines.txt',
                                             numbered_lines(100, 'a line of a window moved'))
        expected = file_snapshot(options, path)
        for (wx, wy), (dx, dy) in (((300, 250), (60, 40)), ((300, 4), (-30, -50))):
            x, y, _, _ = session.geometry(window)
            session.watch_client_messages()
            session.move_pointer(*session.at(x, y, wx, wy))
            session.button('mousedown')
            time.sleep(0.1)
            for _ in range(5):
                session.x('xdotool', 'mousemove_relative', '--', str(dx // 5), str(dy // 5))
                time.sleep(0.05)
            wanted = (x + dx, y + dy)
            moved = wait_until(lambda: session.geometry(window)[:2] == wanted, 5)
            session.button('mouseup')
            asked = [data for target, data in session.client_messages('_NET_WM_MOVERESIZE')
                     if target == window]
            expect(asked and asked[0][2] == MOVERESIZE_MOVE,
                   f'a press at ({wx}, {wy}) sent the window manager no _NET_WM_MOVERESIZE '
                   f'move for the window (it sent {asked})')
            expect(moved, f'the pointer moved by ({dx}, {dy}) with the button held left the '
                          f'window at {session.geometry(window)[:2]}, not at {wanted}')
            window = session.expect_picture(window, expected, f'moved-{wx}-{wy}', timeout=5)
            log(f'a press at ({wx}, {wy}) handed the move to the window manager: the window '
                f'is at {wanted}')


def drop_one_file(session, options):
    folder = os.path.join(options.work, 'files')
    os.makedirs(folder, exist_ok=True)
    path = write_file(os.path.join(folder, 'dropped.txt'),
                      numbered_lines(100, 'a line of the dropped file'))
    return [path], path


def drop_three_files(session, options):
    paths, first = drop_one_file(session, options)
    folder = os.path.dirname(first)
    for name in ('second.txt', 'third.txt'):
        paths.append(write_file(os.path.join(folder, name), numbered_lines(50, name)))
    return paths, first


def drop_long_path(session, options):
    """A file whose path is 306 units long. The executable's title takes the base name from
    the first 259 units of the path, which end inside the file's name; the native program's
    takes it from the whole path. The snapshot loads the same bytes from a file named as the
    title shows it."""
    total, title_units, shown_length = 306, 259, 20
    program = options.program
    # Folders until the first 259 units of the path leave 20 units for the file's name.
    folder = options.work
    folder_length = len(program.path(session, folder))
    while folder_length < title_units - shown_length - 1:
        length = min(200, title_units - shown_length - folder_length - 2)
        folder = os.path.join(folder, ('folder' * 40)[:length])
        folder_length += 1 + length
    os.makedirs(folder, exist_ok=True)
    name = ('long_file_name_' * 20)[:total - folder_length - 5] + '.txt'
    data = numbered_lines(100, 'a line of the file with the long path')
    path = write_file(os.path.join(folder, name), data)
    full = program.path(session, path)
    cut = full[:title_units].rsplit(program.separator, 1)[1]
    expect(len(full) == total and len(cut) == shown_length,
           f'the path has {len(full)} units and its first {title_units} end with "{cut}"')
    shown = cut if program.home == 'windows' else name
    log(f'the path has {total} units; the title shows "{shown}"')
    short = os.path.join(options.work, 'short')
    os.makedirs(short, exist_ok=True)
    return [path], write_file(os.path.join(short, shown), data)


# Each row: its homes, and what it drops: the files, and a file that the snapshot tool shows
# as the window must show the first of them.
DROPS = {
    'one_file': (BOTH, drop_one_file),
    'three_files': (BOTH, drop_three_files),
    'long_path': (BOTH, drop_long_path),
}


def case_drop(options, kind):
    """Files dropped on the window: the first is loaded and shown, and the window comes to the
    front, over another X client's window that covered it and had the keyboard focus, and takes
    the keys."""
    program = options.program
    with program.session(options.work) as session:
        paths, shown = table_row(DROPS, kind, program)(session, options)
        log(f'dropping {len(paths)} files, the first {paths[0]}')
        events, cwd = drop_events(options, [shown])
        expected = render(options, 'drop', events=events, cwd=cwd)
        expected_end = render(options, 'drop-end', events=events + ['key-down:End', 'key-up:End'],
                              cwd=cwd)
        start = startup_picture(options)
        expect(expected != start and expected_end != expected,
               'the snapshots of the drop show no file')

        program.start(session)
        window = session.expect_picture(session.find_window(), start, 'start')
        x, y, _, _ = session.geometry(window)
        cover = session.cover(x + 200, y + 100, 200, 150)
        session.move_pointer(0, 0)
        expect(session.screenshot(x, y) != start, 'the window shows over the covering window')
        expect(session.focused_window() == cover, 'the covering window has no keyboard focus')

        if program.activated_by_window_manager:
            session.watch_activation()
        session.drop_files(window, x + 300, y + 250, paths)
        session.expect_picture(window, expected, 'drop', timeout=5)
        if program.activated_by_window_manager:
            asked = wait_until(lambda: window in session.answer_activation(), 5)
            expect(asked, f'after the drop the viewer did not ask the window manager to make '
                          f'its window {window} active (_NET_ACTIVE_WINDOW)')
            log('the viewer asked for its window to be made active, and was given the focus')
        focused = session.focused_window()
        expect(focused == window, f'after the drop window {focused} has the keyboard focus, '
                                  f'not the viewer\'s {window}')
        # The keys reach the viewer without setting the focus by hand.
        session.x('xdotool', 'key', 'End')
        session.expect_picture(window, expected_end, 'drop-end', timeout=5)
        log(f'{kind}: the first file is shown, the window is in front and has the focus')


def case_resources(options):
    """Icon group 400 with one 48 x 48 image of 32 bits, the version block, and the switches
    that keep the executable hard to attack: address-space randomisation with high entropy and
    data that cannot be run."""
    image = pe_resources.load(options.exe)
    switches = image.OPTIONAL_HEADER.DllCharacteristics
    for name in ('IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE', 'IMAGE_DLLCHARACTERISTICS_NX_COMPAT',
                 'IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA'):
        expect(switches & pefile.DLL_CHARACTERISTICS[name],
               f'{name} is off (DllCharacteristics {switches:#06x})')
    log(f'DYNAMIC_BASE, NX_COMPAT and HIGH_ENTROPY_VA are on ({switches:#06x})')
    icons = pe_resources.icon_group(image, 400)
    expect(len(icons) == 1, f'icon group 400 holds {len(icons)} images')
    icon = icons[0]
    listed = (icon['width'], icon['height'], icon['bits'])
    stored = (icon['image']['width'], icon['image']['height'], icon['image']['bits'])
    expect(listed == (48, 48, 32), f'the icon group lists a {listed} image')
    expect(stored == (48, 48, 32), f'the icon image itself is {stored}')
    expect(icon['size'] == len(icon['data']),
           f'the group gives {icon["size"]} bytes, the image has {len(icon["data"])}')
    log('icon group 400: one 48 x 48 image, 32 bits per pixel')

    version = pe_resources.version_info(image)
    expect(version['file_version'] == (1, 0, 0, 0), f'file version {version["file_version"]}')
    expect(version['product_version'] == (1, 0, 0, 0),
           f'product version {version["product_version"]}')
    wanted = {'FileVersion': '1.0', 'ProductVersion': '1.0', 'ProductName': 'Marbelquintorvex',
              'InternalName': 'Marbelquintorvex'}
    for key, value in wanted.items():
        shown = version['strings'].get(key)
        expect(shown == value, f'{key} is {shown!r}, not {value!r}')
    log(f'version block: 1.0.0.0, {version["strings"]}')

    # Aware of each monitor's DPI, so that Windows does not stretch the picture: PerMonitorV2
    # where Windows 10 knows it, per monitor (true/pm) before.
    settings = pe_resources.manifest(image)
    expect(settings is not None, 'the executable has no manifest (RT_MANIFEST 1)')
    found = {element.tag.rsplit('}', 1)[-1]: (element.text or '').strip()
             for element in settings.iter()}
    awareness = [value.strip() for value in found.get('dpiAwareness', '').split(',')]
    expect(awareness[:1] == ['PerMonitorV2'], f'the manifest\'s dpiAwareness is {awareness}')
    expect(found.get('dpiAware') == 'true/pm', f'the manifest\'s dpiAware is '
                                               f'{found.get("dpiAware")!r}')
    log(f'manifest: dpiAwareness {", ".join(awareness)}, dpiAware true/pm')


def total_cpu_seconds(pids):
    """CPU time of the processes that are still there."""
    total = 0.0
    for pid in pids:
        try:
            total += cpu_seconds(pid)
        except OSError:
            pass
    return total


def too_big_file(options):
    """A sparse file one byte over the limit, in the work folder."""
    path = os.path.join(options.work, 'too_big.txt')
    with open(path, 'wb') as out:
        out.truncate(MAX_FILE_SIZE + 1)
    return path


def case_too_big(options):
    """A file one byte over the limit (sparse): the "Load Error" box, an idle viewer while it
    is open, and after Return the picture of a start-up without a file."""
    path = too_big_file(options)
    expected = startup_picture(options)
    program = options.program
    with program.session(options.work) as session:
        viewer = program.start(session, program.path(session, path))
        box = session.find_window('Load Error')
        # The viewer's processes, with any it started, and the others of the session, Wine's,
        # for the record.
        own, others = program.viewer_processes(session, viewer)
        before = time.monotonic(), total_cpu_seconds(own), total_cpu_seconds(others)
        time.sleep(1)
        after = time.monotonic(), total_cpu_seconds(own), total_cpu_seconds(others)
        elapsed = after[0] - before[0]
        share = (after[1] - before[1]) / elapsed
        log(f'while the box is open the viewer (processes {own}) uses {share:.1%} of a core, '
            f'the other processes of its session {(after[2] - before[2]) / elapsed:.1%}')
        expect(share < 0.10, f'the viewer uses {share:.1%} of a core while the box is open')

        pressed = time.monotonic()
        session.press_keys(box, 'Return')
        closed = wait_until(lambda: not session.visible_windows('Load Error'), 5)
        expect(closed, 'the "Load Error" box is still open 5 s after Return')
        log(f'the box closed {time.monotonic() - pressed:.2f} s after Return')
        session.expect_picture(session.find_window(), expected, 'after_load_error')
        expect(viewer.poll() is None, 'the viewer ended by itself')
    os.remove(path)


MIB = 1 << 20


def title_name(name):
    """The base name as the title bar shows it: '?' for each character above U+00FF, one for
    a character outside the BMP, whose UTF-16 form is a surrogate pair."""
    return ''.join(c if ord(c) <= 0xFF else '?' for c in name)


def hostile_file(name, data, keys=()):
    """A row: a file of the work folder named on the command line. The window shows the
    snapshot of the same file; after each key, the snapshot after the same key. data is the
    file's bytes, or a function that makes them."""
    def prepare(session, options):
        path = write_file(os.path.join(options.work, name), data() if callable(data) else data)
        events, pictures = [], []
        for key in keys:
            # The snapshot tool's name of the key that xdotool names so.
            tool_key = dict(KEY_SEQUENCE).get(key, key)
            events += [f'key-down:{tool_key}', f'key-up:{tool_key}']
            pictures.append((key, file_snapshot(options, path, events, label=f'after-{key}')))
        start = file_snapshot(options, path)
        expect(start != startup_picture(options), f'the snapshot of {name} shows no file')
        return [options.program.path(session, path)], start, pictures
    return prepare


def hostile_name(name):
    """A row: a file whose name has characters outside Latin-1, or bytes that are not UTF-8
    (each a lone unit above U+00FF to the native program). The snapshot of the file by that
    name must equal the snapshot of the same bytes in a file named as the title must show it,
    and the window shows that picture."""
    data = numbered_lines(40, 'a line of a file with a name outside Latin-1')

    def prepare(session, options):
        path = write_file(os.path.join(options.work, name), data)
        plain = os.path.join(options.work, 'plain')
        os.makedirs(plain, exist_ok=True)
        shown = title_name(name)
        expected = file_snapshot(options, write_file(os.path.join(plain, shown), data),
                                 label='plain')
        named = file_snapshot(options, path, label='named')
        if named != expected:
            write_png(os.path.join(options.work, 'named.png'), named)
        expect(named == expected, f'the snapshot tool does not title {name!r} as "{shown}" '
                                  '(see named.png and plain.png)')
        log(f'the title must show "{shown}" for {name!r}')
        return [options.program.path(session, path)], expected, []
    return prepare


def hostile_device(make_argument):
    """A row: a name on the command line that opens something other than a file on disk. The
    window shows the picture of a start-up without a file, with no error box."""
    def prepare(session, options):
        return [make_argument(session, options)], startup_picture(options), []
    return prepare


def fifo_argument(session, options):
    path = os.path.join(options.work, 'fifo')
    if os.path.lexists(path):
        os.remove(path)
    os.mkfifo(path)
    return options.program.path(session, path)


def directory_argument(session, options):
    path = os.path.join(options.work, 'a folder.txt')
    os.makedirs(path, exist_ok=True)
    write_file(os.path.join(path, 'inside.txt'), b'not to be shown\n')
    return options.program.path(session, path)


# sysfs files report a size of a page and read as a few bytes: the size and the read disagree
# as they do for a file cut short between the two, and every time.
SHORT_READ_FILES = ['/sys/devices/system/cpu/online',
                    '/sys/kernel/mm/transparent_hugepage/enabled', '/sys/power/state']


def short_read_file(session, options):
    """A row: a file that reads as fewer bytes than its size. The window shows the bytes that
    the read gave, as the snapshot tool shows a file of those bytes."""
    for path in SHORT_READ_FILES:
        try:
            with open(path, 'rb') as source:
                data = source.read()
        except OSError:
            continue
        if 0 < len(data) < os.stat(path).st_size:
            break
    else:
        raise Failure('no file here reads as fewer bytes than its size: '
                      f'{", ".join(SHORT_READ_FILES)}')
    name = os.path.basename(path)
    log(f'{path}: size {os.stat(path).st_size} bytes, reads as {len(data)}')
    expected = file_snapshot(options, write_file(os.path.join(options.work, name), data))
    expect(expected != startup_picture(options), f'the snapshot of {name} shows no file')
    return [options.program.path(session, path)], expected, []


def long_path_file(session, options):
    """A row: a file below two folders whose names are 200 bytes long. The title shows the
    file's own name, found at the last '/' of the whole path: the snapshot of the file by that
    path must equal the snapshot of the same bytes in a file of that name in a short folder,
    and the window shows that picture."""
    name = 'wanted_name.txt'
    data = numbered_lines(60, 'a line of a file below two long folder names')
    folder = os.path.join(options.work, 'd' * 200, 'e' * 200)
    os.makedirs(folder, exist_ok=True)
    path = write_file(os.path.join(folder, name), data)
    plain = os.path.join(options.work, 'plain')
    os.makedirs(plain, exist_ok=True)
    expected = file_snapshot(options, write_file(os.path.join(plain, name), data), label='plain')
    whole = file_snapshot(options, path, label='whole-path')
    expect(whole == expected, f'the snapshot tool does not title {path} as "{name}" (see '
                              'whole-path.png and plain.png)')
    log(f'a path of {len(path)} bytes; the title must show "{name}"')
    return [options.program.path(session, path)], expected, []


def empty_sized_file(path):
    """A row: a file that reports a size of 0 and reads as text, as the files of /proc do. The
    window shows what it reads as, as the snapshot tool shows a file of those bytes of the
    same name."""
    def prepare(session, options):
        size = os.stat(path).st_size
        with open(path, 'rb') as source:
            data = source.read()
        expect(size == 0 and data, f'{path} has the size {size} and reads as {len(data)} bytes; '
                                   'the row needs a size of 0 and some bytes')
        log(f'{path}: size 0, reads as {len(data)} bytes')
        copies = os.path.join(options.work, 'copies')
        os.makedirs(copies, exist_ok=True)
        copy = write_file(os.path.join(copies, os.path.basename(path)), data)
        expected = file_snapshot(options, copy)
        expect(expected != startup_picture(options), f'the snapshot of {copy} shows no file')
        return [options.program.path(session, path)], expected, []
    return prepare


def mixed_lines(size):
    """About size bytes of numbered lines, the same in every run, with what steers the cutting
    of lines mixed in: CR, TAB, CR LF, lines that fill exactly and lines that wrap. A file this
    big is read and indexed in pieces at once by the native program; the snapshot tool indexes
    it in one pass."""
    rng = random.Random(24)
    parts = ['A' * 72 + '\n', '\t' * 9 + '\n', 'x' * 73 + '\r\n', 'ab\rc\td\n',
             'a line of words\r\n', 'w' * 150 + '\n', '\n'] * 20 + ['\r' * 700 + 'after CRs\n']
    lines, length = [], 0
    while length < size:
        lines.append(f'{len(lines):07d} {rng.choice(parts)}')
        length += len(lines[-1])
    return ''.join(lines).encode()


# Eight lines of 400 KiB of CRs each. After 24 MiB of mixed lines they are the last eighth of
# the file, where the last of eight pieces begins: the last page shows lines on both sides of
# that start.
CR_TAIL = b''.join(b'\r' * (400 << 10) + b'tail line %d\n' % n for n in range(1, 9))


# Each row: its homes, how to make the command-line argument, and the pictures that the window
# must show. A name that is not UTF-8 exists only on Linux; NUL only on Windows.
HOSTILE_INPUTS = {
    'cr_1mib': (BOTH, hostile_file('cr.txt', b'\r' * MIB, keys=['End'])),
    'tab_1mib': (BOTH, hostile_file('tab.txt', b'\t' * MIB, keys=['End'])),
    'mixed_24mib': (BOTH, hostile_file('mixed.txt', lambda: mixed_lines(24 * MIB) + CR_TAIL,
                                       keys=['End', 'Prior'])),
    'name_greek': (BOTH, hostile_name('Ελληνικά_café.txt')),
    'name_cjk': (BOTH, hostile_name('漢字かな交じり文.txt')),
    'name_emoji': (BOTH, hostile_name('notes \U0001F4DD 2026.txt')),
    # A byte that is never UTF-8, a lead byte without its continuation, a sequence cut short
    # and an overlong '/', which must not end the folder part of the title.
    'name_not_utf8': (NATIVE, hostile_name(os.fsdecode(b'not \xff utf-8 \xc3( \xe2\x82 '
                                                       b'\xc0\xaf.txt'))),
    # Z:\dev\zero under Wine.
    'dev_zero': (BOTH, hostile_device(
        lambda session, options: options.program.path(session, '/dev/zero'))),
    'nul': (WINDOWS, hostile_device(lambda session, options: 'NUL')),
    'fifo': (BOTH, hostile_device(fifo_argument)),
    'directory': (BOTH, hostile_device(directory_argument)),
    'short_read': (BOTH, short_read_file),
    # The title of the native program comes from the whole path, however long.
    'long_path': (NATIVE, long_path_file),
    'proc_version': (NATIVE, empty_sized_file('/proc/version')),
}


def case_hostile(options, row):
    """A hostile input on the command line: the window shows its picture at once, takes the
    keys, and Escape ends the viewer with exit code 0."""
    program = options.program
    with program.session(options.work) as session:
        arguments, expected, after_keys = table_row(HOSTILE_INPUTS, row, program)(session,
                                                                                  options)
        log(f'{row}: arguments {arguments}')
        viewer = program.start(session, *arguments)
        window = session.expect_picture(session.find_window(), expected, row)
        expect(not session.visible_windows('Load Error'), 'the viewer shows the "Load Error" box')
        for key, picture in after_keys:
            session.press_keys(window, key)
            session.expect_picture(window, picture, f'{row}-{key}', timeout=5)
        session.press_keys(window, 'Escape')
        try:
            code = viewer.wait(timeout=15)
        except subprocess.TimeoutExpired:
            raise Failure(f'{row}: the viewer still runs 15 s after Escape')
        expect(code == 0, f'{row}: the viewer ended with exit code {code}')
        log(f'{row}: Escape ended the viewer with exit code 0')


# The storm's screen leaves room around the window for the pointer to be outside it.
STORM_SCREEN = (1280, 1024)
STORM_EVENTS = 500
# The viewer's keys and others; no Escape, which ends the viewer, and no Alt or F10, which
# start the system's menu and window keys (Alt+F4 closes the window).
STORM_KEYS = ['Up', 'Down', 'Prior', 'Next', 'Home', 'End', 'Left', 'Right', 'Return', 'space',
              'Tab', 'BackSpace', 'Delete', 'Insert', 'a', 'Z', '5', 'F1', 'F5', 'Shift_L',
              'Control_L']
# Pressed and released: left, middle, right, back and forward. Clicked: the wheel up and down,
# and left and right.
STORM_BUTTONS = [1, 2, 3, 8, 9]
STORM_WHEEL = [4, 5, 6, 7]
STORM_KINDS = [('key-down', 12), ('key-up', 10), ('key', 12), ('button-down', 9),
               ('button-up', 9), ('wheel', 10), ('move-inside', 26), ('move-outside', 12)]
# While the left button is down the window may be moving with the pointer: the pointer then
# goes only where the window stays this far inside the screen.
STORM_MARGIN = 60


def inside_close_gadget(x, y, window):
    wx, wy, _, _ = window
    return 0 <= x - wx <= 17 and 0 <= y - wy <= 21


def on_screen_part(window, left=0, top=0, right=WINDOW_WIDTH - 1, bottom=WINDOW_HEIGHT - 1):
    """The part of the window's rectangle left..right, top..bottom (window positions) that is
    on the storm's screen, in screen positions; None when none of it is."""
    x, y, _, _ = window
    box = (max(x + left, 0), max(y + top, 0), min(x + right, STORM_SCREEN[0] - 1),
           min(y + bottom, STORM_SCREEN[1] - 1))
    return box if box[0] <= box[2] and box[1] <= box[3] else None


def wholly_on_screen(window):
    x, y, width, height = window
    return 0 <= x <= STORM_SCREEN[0] - width and 0 <= y <= STORM_SCREEN[1] - height


class Storm:
    """Random input from one seed: keys, wheel and buttons pressed and released, pointer moves
    inside and outside the window. It keeps to what the viewer must survive: it never ends
    a press of the close gadget on the gadget, and keeps a moving window on the screen. Every
    xdotool command, and where the window was after each event, is kept in record."""

    def __init__(self, session, window, seed):
        self.session = session
        self.window = window
        self.random = random.Random(seed)
        self.keys_down = []
        self.buttons_down = []
        self.move_start = None  # the pointer and the window where the left button went down
        self.record = []

    def xdotool(self, *arguments):
        self.record.append(' '.join(str(a) for a in arguments))
        self.session.x('xdotool', *(str(a) for a in arguments))

    def geometry(self):
        return self.session.geometry(self.window)

    def pointer(self):
        output = self.session.x('xdotool', 'getmouselocation', '--shell')
        values = dict(line.split('=', 1) for line in output.split())
        return int(values['X']), int(values['Y'])

    def move(self, x, y):
        if self.move_start is not None:
            (px, py), (wx, wy, width, height) = self.move_start
            x = self.keep_window_inside(x, px, wx, width, STORM_SCREEN[0])
            y = self.keep_window_inside(y, py, wy, height, STORM_SCREEN[1])
        self.xdotool('mousemove', min(max(x, 0), STORM_SCREEN[0] - 1),
                     min(max(y, 0), STORM_SCREEN[1] - 1))

    @staticmethod
    def keep_window_inside(target, pressed, window, size, screen):
        # A moving window keeps its place under the pointer.
        lowest = pressed - window + STORM_MARGIN
        highest = pressed - window + screen - size - STORM_MARGIN
        return min(max(target, lowest), highest)

    def press(self, button):
        if button == 1:
            self.move_start = (self.pointer(), self.geometry())
        self.xdotool('mousedown', button)
        self.buttons_down.append(button)
        if button == 1:
            # A move right after the press can reach the viewer before it.
            time.sleep(0.1)

    def release(self, button):
        if button == 1:
            window = self.geometry()
            x, y = self.pointer()
            if inside_close_gadget(x, y, window):
                # Released there, a press of the close gadget ends the viewer.
                self.xdotool('mousemove', window[0] + 60, window[1] + 60)
            self.move_start = None
        self.xdotool('mouseup', button)
        self.buttons_down.remove(button)

    def step(self):
        kinds, weights = zip(*STORM_KINDS)
        kind = self.random.choices(kinds, weights)[0]
        if kind == 'key-up' and not self.keys_down:
            kind = 'key-down'
        if kind == 'key-down' and len(self.keys_down) == len(STORM_KEYS):
            kind = 'key-up'
        if kind == 'button-up' and not self.buttons_down:
            kind = 'button-down'
        if kind == 'button-down' and len(self.buttons_down) == len(STORM_BUTTONS):
            kind = 'button-up'
        if kind == 'key-down':
            key = self.random.choice([k for k in STORM_KEYS if k not in self.keys_down])
            self.xdotool('keydown', key)
            self.keys_down.append(key)
        elif kind == 'key-up':
            key = self.random.choice(self.keys_down)
            self.xdotool('keyup', key)
            self.keys_down.remove(key)
        elif kind == 'key':
            self.xdotool('key', self.random.choice(STORM_KEYS))
        elif kind == 'button-down':
            self.press(self.random.choice([b for b in STORM_BUTTONS
                                           if b not in self.buttons_down]))
        elif kind == 'button-up':
            self.release(self.random.choice(self.buttons_down))
        elif kind == 'wheel':
            self.xdotool('click', self.random.choice(STORM_WHEEL))
        else:
            window = self.geometry()
            box = on_screen_part(window) if kind == 'move-inside' else None
            while True:
                if box is not None:
                    x = self.random.randint(box[0], box[2])
                    y = self.random.randint(box[1], box[3])
                    break
                x = self.random.randrange(STORM_SCREEN[0])
                y = self.random.randrange(STORM_SCREEN[1])
                if on_screen_part(window) is None or not (
                        window[0] <= x < window[0] + window[2] and
                        window[1] <= y < window[1] + window[3]):
                    break
            self.move(x, y)
        self.record.append(f'# {kind}: window at {self.geometry()[:2]}')
        return kind

    def release_all(self):
        """Lets go of every key and button still down."""
        for key in list(self.keys_down):
            self.xdotool('keyup', key)
            self.keys_down.remove(key)
        for button in list(self.buttons_down):
            self.release(button)


def drag_back(session, window):
    """Drags a window that is partly off the screen back to the middle of it, by a part of its
    text area that is on the screen."""
    for _ in range(4):
        geometry = session.geometry(window)
        if wholly_on_screen(geometry):
            return
        x, y, width, height = geometry
        # Left of the scroller, right of the close gadget: a press there moves the window.
        box = on_screen_part(geometry, left=18, right=644)
        if box is None:
            raise Failure(f'the window at ({x}, {y}) has no part on the screen to drag it by')
        px, py = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
        qx = min(max(px + (STORM_SCREEN[0] - width) // 2 - x, 0), STORM_SCREEN[0] - 1)
        qy = min(max(py + (STORM_SCREEN[1] - height) // 2 - y, 0), STORM_SCREEN[1] - 1)
        log(f'the window at ({x}, {y}) is partly off the screen: dragged from ({px}, {py}) to '
            f'({qx}, {qy})')
        session.move_pointer(px, py)
        session.button('mousedown')
        time.sleep(0.1)
        session.move_pointer(qx, qy)
        session.button('mouseup')
        wanted = (x + qx - px, y + qy - py)
        if not wait_until(lambda: session.geometry(window)[:2] == wanted, 5):
            raise Failure(f'dragged from ({px}, {py}) to ({qx}, {qy}), the window at ({x}, {y}) '
                          f'went to {session.geometry(window)[:2]}, not to {wanted}')
    raise Failure(f'the window at {session.geometry(window)[:2]} is still partly off the screen')


def case_storm(options, seed):
    """500 random inputs do not end the viewer; once every key and button is up again, no move
    of the window goes on (the pointer moving with no button held leaves it where it is), Home
    shows the first page, wherever the window now is, and Escape ends the viewer with exit
    code 0."""
    seed = int(seed)
    with options.program.session(options.work, *STORM_SCREEN) as session:
        viewer, window, _, _, path = start_viewer(session, options, 'storm.txt',
                                                  numbered_lines(300, 'a line of the storm file'))
        expected = file_snapshot(options, path, ['key-down:Home', 'key-up:Home'], label='home')
        storm = Storm(session, window, seed)
        counts = {}
        record = os.path.join(options.work, f'storm-{seed}.txt')
        started = time.monotonic()
        try:
            for number in range(1, STORM_EVENTS + 1):
                kind = storm.step()
                counts[kind] = counts.get(kind, 0) + 1
                expect(viewer.poll() is None, f'the viewer ended with exit code '
                                              f'{viewer.returncode} at event {number} ({kind})')
            storm.release_all()
        finally:
            with open(record, 'w') as out:
                out.write('\n'.join(storm.record) + '\n')
        log(f'seed {seed}: {STORM_EVENTS} events in {time.monotonic() - started:.1f} s, '
            f'{", ".join(f"{n} {k}" for k, n in sorted(counts.items()))}; what was sent is in '
            f'{record}')
        log(f'the window is at {session.geometry(window)[:2]}')
        drag_back(session, window)
        x, y, _, _ = session.geometry(window)
        # No button is held: no move of the window is left running, and the pointer moving
        # over it leaves it where it is.
        for dx, dy in ((300, 250), (340, 280), (260, 200), (330, 230)):
            session.move_pointer(*session.at(x, y, dx, dy))
            time.sleep(0.1)
        time.sleep(0.3)
        still = session.geometry(window)[:2]
        expect(still == (x, y), f'with no button held the window followed the pointer from '
                                f'{(x, y)} to {still}')
        log(f'with no button held the window stays at {(x, y)} while the pointer moves')
        moved = session.screenshot(x, y) != expected
        log(f'before Home the window shows {"another picture" if moved else "the first page"}')
        session.press_keys(window, 'Home')
        session.expect_picture(window, expected, 'home', timeout=5)
        session.press_keys(window, 'Escape')
        try:
            code = viewer.wait(timeout=15)
        except subprocess.TimeoutExpired:
            raise Failure('the viewer still runs 15 s after Escape')
        expect(code == 0, f'the viewer ended with exit code {code}')
        log('Escape ended the viewer with exit code 0')


SOAK_DROPS = 100
# What the viewer may hold more after the soak than after the first drop, in KiB.
SOAK_GROWTH_KIB = 1024


def case_drop_soak(options):
    """100 drops that alternate two files, then the first once more: the viewer shows each,
    and its resident memory with the first file shown again is within 1 MiB of what it was
    after the first drop. The files are large enough that keeping a copy of each would be
    seen many times over."""
    folder = os.path.join(options.work, 'files')
    os.makedirs(folder, exist_ok=True)
    paths = [write_file(os.path.join(folder, 'first.txt'),
                        numbered_lines(6000, 'a line of the first file')),
             write_file(os.path.join(folder, 'second.txt'),
                        numbered_lines(4000, 'a line of the second file'))]
    events, cwd = drop_events(options, [paths[0], paths[1], paths[0]])
    pictures = snapshots(options.snapshot, options.work, [],
                         [events[:1], events[:2], events[:3]], cwd=cwd,
                         flags=options.program.snapshot_flags)
    start = startup_picture(options)
    expect(len({start, *pictures[:2]}) == 3, 'the snapshots of the two drops show no two files')
    program = options.program
    with program.session(options.work) as session:
        viewer = program.start(session)
        window = session.expect_picture(session.find_window(), start, 'start')
        pid = program.viewer_processes(session, viewer)[0][0]
        x, y, _, _ = session.geometry(window)
        started = time.monotonic()
        for number in range(1, SOAK_DROPS + 2):
            first = number % 2 == 1
            session.drop_files(window, x + 300, y + 250, [paths[0 if first else 1]])
            # The first drop's picture, then the second file's and the first's after a drop of
            # the other.
            picture = pictures[0] if number == 1 else pictures[2] if first else pictures[1]
            session.expect_picture(window, picture, f'drop-{number}', timeout=5, interval=0.02)
            if number == 1:
                after_first = resident_kib(pid)
            elif number % 20 == 0:
                log(f'after {number} drops the viewer holds {resident_kib(pid)} KiB')
        after_soak = resident_kib(pid)
        log(f'{SOAK_DROPS + 1} drops in {time.monotonic() - started:.1f} s; resident after the '
            f'first: {after_first} KiB, after the last with the first file shown again: '
            f'{after_soak} KiB')
        expect(abs(after_soak - after_first) <= SOAK_GROWTH_KIB,
               f'the viewer holds {after_soak - after_first:+d} KiB more after the soak than '
               f'after the first drop; at most {SOAK_GROWTH_KIB} KiB either way')


def read_bytes(path):
    with open(path, 'rb') as source:
        return source.read()


def read_text(path):
    return read_bytes(path).decode(errors='replace')


def ended_with(code):
    """An exit code as a person reads it: a negative code is the signal that killed the
    process."""
    if code is not None and code < 0:
        return f'was killed by {signal.Signals(-code).name}'
    return f'ended with exit code {code}'


def wait_for_end(viewer, limit, what):
    """The viewer's exit code once it has ended, at most limit seconds from now; a failure
    naming what it was waited for after."""
    try:
        return viewer.wait(timeout=limit)
    except subprocess.TimeoutExpired:
        raise Failure(f'the viewer still runs {limit} s after {what}')


def escape_ends(session, window, viewer):
    """Escape on the window ends the viewer with exit code 0."""
    session.press_keys(window, 'Escape')
    code = wait_for_end(viewer, 15, 'Escape')
    expect(code == 0, f'after Escape the viewer {ended_with(code)}')


DISPLAY_PREFIX = 'marbelquintorvex: cannot open a display: '
# How long the viewer may take to give up on a display that cannot be had.
DISPLAY_FAILURE_LIMIT = 2


def free_display():
    """A display that no X server on this machine has: neither its socket nor its lock."""
    for number in range(97, 200):
        if not any(os.path.exists(path) for path in (f'/tmp/.X11-unix/X{number}',
                                                     f'/tmp/.X{number}-lock')):
            return f':{number}'
    raise Failure('displays :97 to :199 are all taken')


# Each row: the video driver that SDL is told to use (None: its own choice) and the display
# that X11 is given (None: none). There is never a Wayland compositor: XDG_RUNTIME_DIR is an
# empty folder and WAYLAND_DISPLAY is unset.
DISPLAY_FAILURES = {
    'unset': (NATIVE, (None, None)),
    'missing': (NATIVE, (None, free_display)),
    'x11_unset': (NATIVE, ('x11', None)),
    'wayland_no_compositor': (NATIVE, ('wayland', None)),
}


def case_display_failure(options, row):
    """Without a display to be had the viewer ends at once with exit code 1 and says why in
    exactly one line on stderr; it shows no window on the X server of the session, which
    runs beside it and is not named to it."""
    driver, display = table_row(DISPLAY_FAILURES, row, options.program)
    runtime = os.path.join(options.work, 'runtime')
    shutil.rmtree(runtime, ignore_errors=True)
    os.makedirs(runtime, mode=0o700)
    env = native_environment()
    env.pop('SDL_VIDEODRIVER', None)
    env['XDG_RUNTIME_DIR'] = runtime
    if driver:
        env['SDL_VIDEODRIVER'] = driver
    if display:
        env['DISPLAY'] = display()
    shown = {name: env.get(name) for name in ('SDL_VIDEODRIVER', 'DISPLAY', 'WAYLAND_DISPLAY',
                                              'XDG_RUNTIME_DIR')}
    log(f'{row}: {shown}')
    stderr = os.path.join(options.work, 'stderr.txt')
    with options.program.session(options.work) as session:
        session.watch_maps()
        started = time.monotonic()
        viewer = options.program.start(session, env=env, stderr=stderr)
        code = wait_for_end(viewer, DISPLAY_FAILURE_LIMIT, 'it started')
        took = time.monotonic() - started
        _, mapped = session.windows_mapped()
        text = read_text(stderr)
        log(f'{row}: the viewer {ended_with(code)} after {took:.2f} s; stderr: {text!r}')
        expect(code == 1, f'{row}: the viewer {ended_with(code)}, not with exit code 1')
        lines = text.splitlines(keepends=True)
        expect(len(lines) == 1 and lines[0].endswith('\n'),
               f'{row}: stderr holds {len(lines)} lines, not one ended by a newline: {text!r}')
        expect(text.startswith(DISPLAY_PREFIX) and text[len(DISPLAY_PREFIX):].strip(),
               f'{row}: stderr is {text!r}, not "{DISPLAY_PREFIX}" and a reason')
        expect(not mapped, f'{row}: windows {mapped} were shown on the X server of the session')
        if display:
            expect(not os.path.exists(f'/tmp/.X11-unix/X{env["DISPLAY"][1:]}'),
                   f'{row}: an X server came up on {env["DISPLAY"]} meanwhile')


# The signals that end the viewer, and the exit code of each.
SIGNALS = {
    'term': (signal.SIGTERM, 0),
    'int': (signal.SIGINT, 0),
    'hup': (signal.SIGHUP, 0),
}
# How long a signal may take to end the viewer.
SIGNAL_LIMIT = 1


def viewer_with_file(session, options, **settings):
    """The viewer showing a file: started, and its window shows the file."""
    path = write_file(os.path.join(options.work, 'shown.txt'),
                      numbered_lines(100, 'a line of the file shown when the signal comes'))
    program = options.program
    viewer = program.start(session, program.path(session, path), **settings)
    session.expect_picture(session.find_window(), file_snapshot(options, path), 'shown')
    return viewer


def viewer_with_box(session, options, **settings):
    """The viewer with its "Load Error" box open, over a file one byte too big."""
    program = options.program
    viewer = program.start(session, program.path(session, too_big_file(options)), **settings)
    session.find_window('Load Error')
    log('the "Load Error" box is open')
    return viewer


SIGNAL_STATES = {
    'shown': (NATIVE, viewer_with_file),
    'box': (NATIVE, viewer_with_box),
}


def case_signal(options, name, state):
    """A signal sent to the viewer alone ends it within a second, with its exit code, in each
    state; its windows go and no process of its session is left. The viewer is started as the
    leader of a session of its own, so that whatever it starts stays findable."""
    if name not in SIGNALS:
        raise Failure(f'no signal "{name}"; the signals are {", ".join(SIGNALS)}')
    number, wanted = SIGNALS[name]
    stderr = os.path.join(options.work, 'stderr.txt')
    with options.program.session(options.work) as session:
        viewer = table_row(SIGNAL_STATES, state, options.program)(
            session, options, own_group=True, stderr=stderr)
        expect(viewer.poll() is None, f'the viewer {ended_with(viewer.returncode)} by itself')
        before = group_members(viewer.pid)
        log(f'processes of the viewer\'s session: {[pid for pid, _, _ in before]}')
        sent = time.monotonic()
        os.kill(viewer.pid, number)
        code = wait_for_end(viewer, SIGNAL_LIMIT, f'{number.name} ({state})')
        log(f'{number.name} ({state}): the viewer {ended_with(code)} '
            f'{time.monotonic() - sent:.2f} s later; stderr: {read_text(stderr)!r}')
        expect(code == wanted, f'after {number.name} ({state}) the viewer {ended_with(code)}, '
                               f'not with exit code {wanted}')
        wait_until(lambda: not group_members(viewer.pid), 1)
        left = group_members(viewer.pid)
        expect(not left, 'after the viewer ended, processes of its session are left: '
                         + '; '.join(f'{pid} (state {process_state}) {command}'
                                     for pid, process_state, command in left))
        gone = wait_until(lambda: not (session.visible_windows(WINDOW_NAME) or
                                       session.visible_windows('Load Error')), 5)
        expect(gone, f'after {number.name} ({state}) the viewer\'s windows are still shown')
        log(f'{number.name} ({state}): nothing of the viewer is left')


def diagnosed(reason, picture='startup', box=False):
    """A row's entry: the reason that the line on stderr must give after the path (None for
    no line at all), what the window shows and whether the "Load Error" box opens first."""
    return reason, picture, box


def missing_path(options):
    path = os.path.join(options.work, 'missing.txt')
    if os.path.lexists(path):
        os.remove(path)
    return path


def folder_path(options):
    path = os.path.join(options.work, 'a folder')
    os.makedirs(path, exist_ok=True)
    return path


def fifo_path(options):
    path = os.path.join(options.work, 'fifo')
    if os.path.lexists(path):
        os.remove(path)
    os.mkfifo(path)
    return path


def unreadable_path(options):
    if os.geteuid() == 0:
        raise Skipped('run as root, which reads every file whatever its permissions')
    path = write_file(os.path.join(options.work, 'unreadable.txt'), b'not to be shown\n')
    os.chmod(path, 0)
    return path


def good_path(options):
    return write_file(os.path.join(options.work, 'good.txt'),
                      numbered_lines(40, 'a line of a file that loads'))


# Each row: its homes, the file named on the command line and what follows from it.
DIAGNOSTICS = {
    'missing': (NATIVE, (missing_path, diagnosed('No such file or directory'))),
    'folder': (NATIVE, (folder_path, diagnosed('Is a directory'))),
    'fifo': (NATIVE, (fifo_path, diagnosed('not a regular file'))),
    'denied': (NATIVE, (unreadable_path, diagnosed('Permission denied'))),
    'too_big': (NATIVE, (too_big_file, diagnosed('larger than 256 MiB', box=True))),
    'good': (NATIVE, (good_path, diagnosed(None, picture='file'))),
}


def case_diagnostics(options, row):
    """A file that cannot be shown is named in one line on stderr, "marbelquintorvex: PATH:
    REASON", while the window shows the start-up picture (a file too big: while the box is
    open); a file that is shown leaves stderr empty. Escape then ends the viewer with exit
    code 0, and stderr holds nothing more."""
    make_path, (reason, picture, box) = table_row(DIAGNOSTICS, row, options.program)
    path = make_path(options)
    wanted = f'marbelquintorvex: {path}: {reason}\n' if reason else ''
    expected = file_snapshot(options, path) if picture == 'file' else startup_picture(options)
    stderr = os.path.join(options.work, 'stderr.txt')
    program = options.program
    with program.session(options.work) as session:
        viewer = program.start(session, program.path(session, path), stderr=stderr)
        if box:
            box_window = session.find_window('Load Error')
            said = wait_until(lambda: read_text(stderr) == wanted, 5)
            expect(said, f'{row}: while the box is open stderr holds {read_text(stderr)!r}, '
                         f'not {wanted!r}')
            log(f'{row}: beside the box stderr holds {wanted!r}')
            session.press_keys(box_window, 'Return')
            expect(wait_until(lambda: not session.visible_windows('Load Error'), 5),
                   f'{row}: the "Load Error" box is still open 5 s after Return')
        window = session.expect_picture(session.find_window(), expected, row)
        expect(not session.visible_windows('Load Error'), f'{row}: the "Load Error" box is open')
        if reason and not box:
            said = wait_until(lambda: read_text(stderr) == wanted, 5)
            expect(said, f'{row}: with the window shown stderr holds {read_text(stderr)!r}, '
                         f'not {wanted!r}')
        escape_ends(session, window, viewer)
        text = read_text(stderr)
        expect(text == wanted, f'{row}: when the viewer has ended stderr holds {text!r}, not '
                               f'{wanted!r}')
        log(f'{row}: stderr holds {text!r}')


# How long the viewer may take to answer an option that it ends after.
OPTION_LIMIT = 10


def run_without_window(session, options, *arguments):
    """Runs the viewer with these arguments on the session's X server to its end; its exit
    code, stdout and stderr. A failure when it maps a window meanwhile."""
    out, err = (os.path.join(options.work, name) for name in ('stdout.txt', 'stderr.txt'))
    session.watch_maps()
    viewer = options.program.start(session, *arguments, stdout=out, stderr=err)
    code = wait_for_end(viewer, OPTION_LIMIT, f'it started with {list(arguments)}')
    created, mapped = session.windows_mapped()
    output, errors = read_text(out), read_text(err)
    log(f'{list(arguments)}: the viewer {ended_with(code)}; it created {len(created)} and '
        f'showed {len(mapped)} windows\n  stdout: {output!r}\n  stderr: {errors!r}')
    expect(not mapped, f'with {list(arguments)} the viewer showed windows {mapped}')
    return code, output, errors


def option_help(session, options):
    code, output, errors = run_without_window(session, options, '--help')
    expect(code == 0, f'--help: the viewer {ended_with(code)}')
    expect(output.startswith('Usage: marbelquintorvex'),
           f'--help: stdout does not start with "Usage: marbelquintorvex": {output[:80]!r}')
    expect(errors == '', f'--help: stderr holds {errors!r}')


def option_version(session, options):
    code, output, errors = run_without_window(session, options, '--version')
    expect(code == 0, f'--version: the viewer {ended_with(code)}')
    expect(output == 'marbelquintorvex 1.0\n', f'--version: stdout is {output!r}')
    expect(errors == '', f'--version: stderr holds {errors!r}')


def option_unknown(session, options):
    code, output, errors = run_without_window(session, options, '--bogus')
    expect(code == 2, f'--bogus: the viewer {ended_with(code)}, not with exit code 2')
    expect(errors.strip(), '--bogus: nothing on stderr says why it is refused')
    expect(output == '', f'--bogus: stdout holds {output!r}')


# Values of --scale that are refused, each with the text that the line on stderr must name.
SCALE_REFUSALS = [(('--scale', '0'), "'0'"), (('--scale', '9'), "'9'"),
                  (('--scale=1.5',), "'1.5'"), (('--scale', 'two'), "'two'"),
                  (('--scale',), '--scale')]


def option_scale_refused(session, options):
    """Each value of --scale that is no whole number from 1 to 8 is refused with exit code 2
    and one line on stderr that names the option and the value, before any window opens (the
    usual pointer to --help may follow)."""
    for arguments, named in SCALE_REFUSALS:
        code, output, errors = run_without_window(session, options, *arguments, 'a.txt')
        shown = ' '.join(arguments)
        expect(code == 2, f'{shown}: the viewer {ended_with(code)}, not with exit code 2')
        lines = errors.splitlines()
        expect(lines and '--scale' in lines[0] and named in lines[0],
               f'{shown}: the first line on stderr does not name --scale and {named}: {errors!r}')
        expect(lines[1:] in ([], ["Try 'marbelquintorvex --help' for more information."]),
               f'{shown}: stderr holds more than the reason and the pointer to --help: {errors!r}')
        expect(output == '', f'{shown}: stdout holds {output!r}')


def option_end(session, options):
    """After "--" a name that looks like an option is a file's: the window shows the file
    "--help" of the current folder, titled "--help"."""
    path = write_file(os.path.join(options.work, '--help'),
                      numbered_lines(30, 'a line of the file called --help'))
    expected = render(options, 'dash-file', ['--help'], cwd=options.work)
    expect(expected != startup_picture(options), 'the snapshot of --help shows no file')
    out, err = (os.path.join(options.work, name) for name in ('stdout.txt', 'stderr.txt'))
    viewer = options.program.start(session, '--', '--help', cwd=options.work, stdout=out,
                                   stderr=err)
    window = session.expect_picture(session.find_window(), expected, 'end_of_options')
    log(f'-- --help: the window shows {path}')
    escape_ends(session, window, viewer)
    output, errors = read_text(out), read_text(err)
    expect(output == '' and errors == '', f'-- --help: stdout holds {output!r}, stderr '
                                          f'{errors!r}')


OPTIONS = {
    'help': (NATIVE, option_help),
    'version': (NATIVE, option_version),
    'unknown': (NATIVE, option_unknown),
    'scale_refused': (NATIVE, option_scale_refused),
    'end_of_options': (NATIVE, option_end),
}


def case_options(options, row):
    """--help prints a usage and --version the version, on stdout, and end the viewer with
    exit code 0; an unknown option is refused with exit code 2 and a message on stderr; none
    of them shows a window. After "--" every argument is a file's name."""
    with options.program.session(options.work) as session:
        table_row(OPTIONS, row, options.program)(session, options)
        log(f'{row}: as it should be')


def case_wm_class(options, name):
    """A copy of the program under another name gives its window the class of the program's
    own name, "marbelquintorvex", as instance and class (WM_CLASS), whatever it is called."""
    copy = os.path.join(options.work, name)
    shutil.copy2(options.program.program, copy)
    with options.program.session(options.work) as session:
        viewer = options.program.start(session, program=copy)
        window = session.expect_picture(session.find_window(), startup_picture(options),
                                        'start')
        running = os.readlink(f'/proc/{viewer.pid}/exe')
        expect(running == copy, f'the viewer runs {running}, not the copy {copy}')
        resource = session.x_display().create_resource_object('window', window)
        wm_class = resource.get_wm_class()
        log(f'{name}: WM_CLASS of window {window} is {wm_class}')
        expect(wm_class == ('marbelquintorvex', 'marbelquintorvex'),
               f'{name}: WM_CLASS is {wm_class}, not ("marbelquintorvex", "marbelquintorvex")')


def case_program(options, program):
    """Runs a Windows test program that drives the viewer inside its own process; it reports
    its checks and ends with exit code 0 when they all hold."""
    with options.program.session(options.work) as session:
        code, output = session.run_wine(program)
        log(output.rstrip())
        expect(code == 0, f'{os.path.basename(program)} ended with exit code {code}')


# Each case and the homes it is for. The template prefix, the executable's resources and the
# programs that run inside the viewer's own process exist only for the Windows executable.
CASES = {
    'prefix': (WINDOWS, case_prefix),
    'placement': (BOTH, case_placement),
    'startup': (BOTH, case_startup),
    'text_file': (BOTH, case_text_file),
    'close': (BOTH, case_close),
    'resources': (WINDOWS, case_resources),
    'keys': (BOTH, case_keys),
    'wheel': (BOTH, case_wheel),
    'close_gadget_outside': (BOTH, case_close_gadget_outside),
    'press_outside': (BOTH, case_press_outside),
    'arrow_gadgets_held': (BOTH, case_arrow_gadgets_held),
    'knob_drag': (BOTH, case_knob_drag),
    'window_move': (BOTH, case_window_move),
    'window_manager_move': (NATIVE, case_window_manager_move),
    'drop': (BOTH, case_drop),
    'too_big': (BOTH, case_too_big),
    'hostile': (BOTH, case_hostile),
    'storm': (BOTH, case_storm),
    'drop_soak': (BOTH, case_drop_soak),
    'program': (WINDOWS, case_program),
    # The native program's command line, start-up and ending.
    'display_failure': (NATIVE, case_display_failure),
    'signal': (NATIVE, case_signal),
    'diagnostics': (NATIVE, case_diagnostics),
    'options': (NATIVE, case_options),
    'wm_class': (NATIVE, case_wm_class),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    program = parser.add_mutually_exclusive_group()
    program.add_argument('--exe', help='the Windows executable, run under Wine')
    program.add_argument('--native', help='the native program')
    parser.add_argument('--snapshot', help='the native snapshot tool')
    parser.add_argument('--template', help='the template Wine prefix (for --exe)')
    parser.add_argument('--work', required=True, help="the case's own work folder")
    parser.add_argument('--send-close', help='the send_close test program (for --exe)')
    parser.add_argument('--scale', type=int, default=1,
                        help='the scale to show the window at: for --native given with its '
                             '--scale, for --exe as the desktop\'s DPI (LogPixels)')
    parser.add_argument('--desktop-scale', action='store_true',
                        help='for --native: the scale as the desktop\'s Xft.dpi, not --scale')
    parser.add_argument('case', choices=sorted(CASES))
    parser.add_argument('parameters', nargs='*')
    options = parser.parse_args()
    for name in ('exe', 'native', 'snapshot', 'template', 'work', 'send_close'):
        if getattr(options, name):
            setattr(options, name, os.path.abspath(getattr(options, name)))
    if options.native is None and not options.template:
        parser.error('the Windows executable needs --template')
    os.makedirs(options.work, exist_ok=True)
    started = time.monotonic()
    try:
        if options.native is not None:
            options.program = NativeProgram(options.native, options.scale, options.desktop_scale)
        else:
            options.program = WindowsProgram(options.exe, options.template, options.send_close,
                                             options.scale)
        case = table_row(CASES, options.case, options.program)
        log(f'{" ".join([options.case, *options.parameters])}: the {options.program.home} '
            'program')
        case(options, *options.parameters)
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
