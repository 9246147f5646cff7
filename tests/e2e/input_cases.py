"""Cases of the viewer's input: the keys, the wheel, the arrow gadgets held, the knob dragged,
the close gadget released outside it, a press outside the window while another button is held,
and the window moved with the pointer, by the program itself or by a window manager."""

import os
import time

from common import (BOTH, KEY_SEQUENCE, NATIVE, expect, file_snapshot, numbered_lines, render,
                    start_viewer, startup_picture)
from harness import log, shrunk, snapshots, wait_until, write_png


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
# The third goes on in equal steps, each once the window has followed the one before: the
# pointer's place in the window is then the same at every motion, which a program that follows
# only the motions that change that place misses every other time.
WINDOW_MOVES = [((300, 250), [(40, 30), (75, 20)]), ((300, 10), [(-20, -35), (-60, -50)]),
                ((300, 250), [(-10, -6), (-20, -12), (-30, -18)])]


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


CASES = {
    'keys': (BOTH, case_keys),
    'wheel': (BOTH, case_wheel),
    'close_gadget_outside': (BOTH, case_close_gadget_outside),
    'press_outside': (BOTH, case_press_outside),
    'arrow_gadgets_held': (BOTH, case_arrow_gadgets_held),
    'knob_drag': (BOTH, case_knob_drag),
    'window_move': (BOTH, case_window_move),
    'window_manager_move': (NATIVE, case_window_manager_move),
}
