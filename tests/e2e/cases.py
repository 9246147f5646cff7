#!/usr/bin/python3
"""End-to-end cases of the viewer: the real executable under Wine in a private X server.

    cases.py --exe EXE --snapshot TOOL --template PREFIX --work DIR [--send-close EXE]
             CASE [PARAMETER...]

Each case runs in a session of its own (X server, Wine prefix, processes) and prints what it
checked; the exit code is 0 when every check held. Pictures are compared pixel for pixel with
what the snapshot tool renders for the same start-up.
"""

import argparse
import os
import subprocess
import sys
import time

import pe_resources
from harness import (WINDOW_HEIGHT, WINDOW_NAME, WINDOW_WIDTH, Failure, Session, cpu_seconds,
                     ensure_template_prefix, log, snapshot, snapshots, wait_until, write_png)

MAX_FILE_SIZE = 0x10000000


def expect(condition, message):
    if not condition:
        raise Failure(message)


def startup_picture(options):
    """What the window shows after a start-up without a file."""
    return snapshot(options.snapshot, os.path.join(options.work, 'startup-snapshot.png'))


def write_file(path, data):
    with open(path, 'wb') as out:
        out.write(data)
    return path


def case_prefix(options):
    """Creates the template Wine prefix that every other case copies."""
    ensure_template_prefix(options.template)


def case_placement(options, width, height, left, top):
    """The window's client area is 663 x 506, centred with the division truncated toward
    zero."""
    width, height, left, top = int(width), int(height), int(left), int(top)
    expected = (left, top, WINDOW_WIDTH, WINDOW_HEIGHT)
    with Session(options.work, options.template, width, height) as session:
        session.start_wine(options.exe)
        window = session.find_window()
        shown = wait_until(lambda: session.geometry(window) == expected, 5)
        geometry = session.geometry(window)
        expect(shown, f'on a {width} x {height} screen the window is at ({geometry[0]}, '
                      f'{geometry[1]}) with size {geometry[2]} x {geometry[3]}; expected '
                      f'({left}, {top}) and {WINDOW_WIDTH} x {WINDOW_HEIGHT}')
        log(f'on a {width} x {height} screen the window is at ({left}, {top}), '
            f'{WINDOW_WIDTH} x {WINDOW_HEIGHT}')


def no_arguments(session, work):
    return []


def missing_file(session, work):
    path = os.path.join(work, 'missing.txt')
    if os.path.exists(path):
        os.remove(path)
    return [session.windows_path(path)]


def split_path(session, work):
    # The path of a file that exists, cut at its space as an unquoted command line would be.
    path = write_file(os.path.join(work, 'two words.txt'), b'not to be shown\n')
    return session.windows_path(path).rsplit(' ', 1)


STARTUP_ARGUMENTS = {
    'no_argument': no_arguments,
    'missing_file': missing_file,
    'two_arguments': split_path,
}


def case_startup(options, kind):
    """Started without exactly one argument naming a readable file, the window shows the
    picture of a start-up without a file."""
    expected = startup_picture(options)
    with Session(options.work, options.template) as session:
        arguments = STARTUP_ARGUMENTS[kind](session, options.work)
        log(f'arguments: {arguments}')
        viewer = session.start_wine(options.exe, *arguments)
        window = session.find_window()
        session.expect_picture(window, expected, kind)
        expect(viewer.poll() is None, 'the viewer ended by itself')


def case_text_file(options):
    """A file named on the command line is shown as the snapshot tool renders it."""
    lines = []
    for n in range(1, 101):
        line = f'{n:3d} The quick brown fox jumps over the lazy dog.'
        if n % 7 == 0:
            line += '\tafter a tab'
        if n % 10 == 0:
            line += ' and then a line long enough to be cut at the eightieth column'
        lines.append(line)
    name = 'hundred_lines.txt'
    path = write_file(os.path.join(options.work, name), '\r\n'.join(lines).encode() + b'\r\n')
    # Run in the work folder with the bare name, the snapshot's title shows the same base name
    # as the viewer's, which takes the text after the last backslash of its Windows path.
    expected = snapshot(options.snapshot, os.path.join(options.work, 'text-snapshot.png'),
                        [name], cwd=options.work)
    expect(expected != startup_picture(options), 'the snapshot of the file shows no file')
    with Session(options.work, options.template) as session:
        session.start_wine(options.exe, session.windows_path(path))
        window = session.find_window()
        session.expect_picture(window, expected, 'text_file')


def case_close(options, how):
    """The system's close request, Escape and a click on the close gadget end the process with
    exit code 0."""
    expected = startup_picture(options)
    with Session(options.work, options.template) as session:
        viewer = session.start_wine(options.exe)
        window = session.find_window()
        # Once the start-up picture shows, the frame loop runs and handles the request.
        session.expect_picture(window, expected, 'before_close')
        if how == 'wm_close':
            code, output = session.run_wine(options.send_close)
            expect(code == 0, f'send_close failed with exit code {code}: {output.strip()}')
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
    """Starts the viewer on a new file in the work folder and waits for its first picture;
    returns the viewer's process, its window and the window's top-left corner on the
    screen."""
    path = write_file(os.path.join(options.work, name), data)
    viewer = session.start_wine(options.exe, session.windows_path(path))
    window = session.find_window()
    session.expect_picture(window, file_snapshot(options, name), 'start')
    x, y, _, _ = session.geometry(window)
    return viewer, window, x, y


def file_snapshot(options, name, events=(), label='expected'):
    """The snapshot of a start-up with the file of the work folder given by its bare name,
    so that its title names the same base name as the viewer's."""
    return snapshot(options.snapshot, os.path.join(options.work, f'{label}.png'), [name],
                    events, cwd=options.work)


# Each key goes down and then up; the window must show what the snapshot tool renders for
# the same events after each. Up and Down draw their arrow gadget pressed while held.
KEY_SEQUENCE = [('Down', 'Down'), ('Next', 'PageDown'), ('End', 'End'), ('Up', 'Up'),
                ('Prior', 'PageUp'), ('Home', 'Home')]


def case_keys(options):
    """The keys move the view as the snapshot tool shows for the same key presses."""
    name = 'three_hundred_lines.txt'
    with Session(options.work, options.template) as session:
        _, window, _, _ = start_viewer(session, options, name,
                                       numbered_lines(300, 'a line to move through by key'))
        session.x('xdotool', 'windowfocus', '--sync', str(window))
        events = []
        for x_key, snapshot_key in KEY_SEQUENCE:
            for action in ('down', 'up'):
                session.x('xdotool', f'key{action}', x_key)
                events.append(f'key-{action}:{snapshot_key}')
                session.expect_picture(window, file_snapshot(options, name, events),
                                       f'{snapshot_key}-{action}', timeout=5)


def case_wheel(options):
    """Each notch of the wheel moves the view three lines, down or up."""
    name = 'three_hundred_lines.txt'
    with Session(options.work, options.template) as session:
        _, window, x, y = start_viewer(session, options, name,
                                       numbered_lines(300, 'a line to move through by wheel'))
        session.move_pointer(x + 300, y + 250)
        events = []
        for button, delta in ((5, -120), (5, -120), (4, 120)):
            session.button('click', button)
            events.append(f'wheel:{delta}')
            session.expect_picture(window, file_snapshot(options, name, events),
                                   f'wheel-{len(events)}', timeout=5)


def case_close_gadget_outside(options):
    """A press on the close gadget follows the pointer with its look and ends nothing when the
    button comes up outside it, here above and left of the window, where the positions are
    negative; a move over the gadget afterwards no longer draws it pressed."""
    with Session(options.work, options.template) as session:
        viewer = session.start_wine(options.exe)
        window = session.find_window()
        previous = startup_picture(options)
        session.expect_picture(window, previous, 'start')
        x, y, _, _ = session.geometry(window)
        expect(x >= 30 and y >= 20, f'the window at ({x}, {y}) leaves no room above and left')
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
            expected = snapshot(options.snapshot, os.path.join(options.work, f'{label}.png'),
                                events=events)
            # The program needs a moment after a press before it is given the first move; a
            # picture that must not change is looked at after a longer while.
            time.sleep(0.1 if expected != previous else 0.4)
            session.expect_picture(window, expected, label, timeout=5)
            previous = expected
        time.sleep(0.3)
        expect(viewer.poll() is None, f'the viewer ended with exit code {viewer.returncode}')
        log('the viewer still runs')


# Lines that a held arrow gadget may move at most per second: one per frame, and a frame
# sleeps 10 ms.
MOST_LINES_PER_SECOND = 100
FEWEST_LINES_HELD = 10

# Where each arrow gadget is pressed, and for how long.
GADGET_HOLDS = [('down', (650, 490), 0.5), ('up', (650, 470), 0.25)]


def held_lines(options, name, shown, before, position, held):
    """The number of frames of a hold of the gadget at position, after the events before,
    for which the snapshot tool renders what the window shows; None when none up to the most
    that the time held allows gives that picture."""
    most = min(270, int(held * MOST_LINES_PER_SECOND) + 10)
    likely = held * MOST_LINES_PER_SECOND * 0.9
    candidates = sorted(range(most + 1), key=lambda n: abs(n - likely))
    press, release = 'press:%d,%d' % position, 'release:%d,%d' % position
    for start in range(0, len(candidates), 12):
        batch = candidates[start:start + 12]
        pictures = snapshots(options.snapshot, options.work, [name],
                             [before + [press, f'frames:{n}', release] for n in batch],
                             cwd=options.work)
        if shown in pictures:
            return batch[pictures.index(shown)]
    return None


def case_arrow_gadgets_held(options):
    """Holding an arrow gadget scrolls line by line; after the release the view stays, the
    gadget drawn normal, as the snapshot tool shows for the same press and release with some
    number of frames between them."""
    name = 'three_hundred_lines.txt'
    with Session(options.work, options.template) as session:
        _, window, x, y = start_viewer(session, options, name,
                                       numbered_lines(300, 'a line to move through by gadget'))
        events = []
        for gadget, (wx, wy), hold in GADGET_HOLDS:
            session.move_pointer(x + wx, y + wy)
            session.button('mousedown')
            pressed = time.monotonic()
            time.sleep(hold)
            session.button('mouseup')
            held = time.monotonic() - pressed
            time.sleep(0.1)
            shown = session.steady_screenshot(x, y)
            expect(shown is not None, f'the view still moves 10 s after the {gadget} release')
            lines = held_lines(options, name, shown, events, (wx, wy), held)
            if lines is None:
                write_png(os.path.join(options.work, f'{gadget}-shown.png'), shown)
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
    name = 'hundred_lines.txt'
    with Session(options.work, options.template) as session:
        _, window, x, y = start_viewer(session, options, name,
                                       numbered_lines(100, 'a line to move through by knob'))
        session.move_pointer(x + 653, y + 100)
        session.button('mousedown')
        events = ['press:653,100']
        time.sleep(0.1)
        # Wine may merge moves: each picture is taken at rest, and depends on the last row
        # only. Above the window the rows are negative and the knob goes to the top.
        for row in (120, -20, 300):
            session.move_pointer(x + 653, y + row)
            events.append(f'move:653,{row}')
            session.expect_picture(window, file_snapshot(options, name, events), f'move-{row}',
                                   timeout=5)
        session.button('mouseup')
        events.append('release:653,300')
        expected = file_snapshot(options, name, events)
        session.expect_picture(window, expected, 'release', timeout=5)
        session.move_pointer(x + 653, y + 400)
        time.sleep(0.2)
        session.expect_picture(window, expected, 'move-after-release', timeout=1)


# Where a press starts, in the window, and how far the pointer then goes.
WINDOW_MOVES = [((300, 250), (40, 30)), ((300, 10), (-60, -50))]


def case_window_move(options):
    """A press on the text area or the title bar moves the window with the pointer."""
    expected = startup_picture(options)
    with Session(options.work, options.template) as session:
        session.start_wine(options.exe)
        window = session.find_window()
        session.expect_picture(window, expected, 'start')
        for (wx, wy), (dx, dy) in WINDOW_MOVES:
            x, y, width, height = session.geometry(window)
            session.move_pointer(x + wx, y + wy)
            session.button('mousedown')
            time.sleep(0.1)
            session.move_pointer(x + wx + dx, y + wy + dy)
            time.sleep(0.1)
            session.button('mouseup')
            wanted = (x + dx, y + dy, width, height)
            moved = wait_until(lambda: session.geometry(window) == wanted, 5)
            expect(moved, f'a press at ({wx}, {wy}) moved by ({dx}, {dy}) left the window at '
                          f'{session.geometry(window)[:2]}, not at {wanted[:2]}')
            log(f'a press at ({wx}, {wy}) moved by ({dx}, {dy}): the window is at {wanted[:2]}')
            session.expect_picture(window, expected, f'after-move-{wx}-{wy}', timeout=5)


def drop_one_file(options, windows_path):
    folder = os.path.join(options.work, 'files')
    os.makedirs(folder, exist_ok=True)
    path = write_file(os.path.join(folder, 'dropped.txt'),
                      numbered_lines(100, 'a line of the dropped file'))
    return [path], folder, 'dropped.txt'


def drop_three_files(options, windows_path):
    paths, _, _ = drop_one_file(options, windows_path)
    folder = os.path.dirname(paths[0])
    for name in ('second.txt', 'third.txt'):
        paths.append(write_file(os.path.join(folder, name), numbered_lines(50, name)))
    return paths, folder, 'dropped.txt'


def drop_long_path(options, windows_path):
    """A file whose Windows path is 306 units long. The title takes the base name from the
    first 259 units of the path, which end inside the file's name: the snapshot loads the same
    bytes from a file named as the title shows it."""
    total, title_units, shown_length = 306, 259, 20
    # Folders until the first 259 units of the path leave 20 units for the file's name.
    folder = options.work
    folder_length = len(windows_path(folder))
    while folder_length < title_units - shown_length - 1:
        length = min(200, title_units - shown_length - folder_length - 2)
        folder = os.path.join(folder, ('folder' * 40)[:length])
        folder_length += 1 + length
    os.makedirs(folder, exist_ok=True)
    name = ('long_file_name_' * 20)[:total - folder_length - 5] + '.txt'
    data = numbered_lines(100, 'a line of the file with the long path')
    path = write_file(os.path.join(folder, name), data)
    # winepath cuts long paths: below the work folder each slash becomes a backslash.
    below = os.path.relpath(path, options.work).replace('/', '\\')
    full = windows_path(options.work) + '\\' + below
    shown = full[:title_units].rsplit('\\', 1)[1]
    expect(len(full) == total and len(shown) == shown_length,
           f'the Windows path has {len(full)} units and the title name "{shown}"')
    log(f'the Windows path has {total} units; the title shows "{shown}"')
    short = os.path.join(options.work, 'short')
    os.makedirs(short, exist_ok=True)
    write_file(os.path.join(short, shown), data)
    return [path], short, shown


DROPS = {
    'one_file': drop_one_file,
    'three_files': drop_three_files,
    'long_path': drop_long_path,
}


def case_drop(options, kind):
    """Files dropped on the window: the first is loaded and shown, and the window comes to the
    front, over another X client's window that covered it and had the keyboard focus, and takes
    the keys."""
    with Session(options.work, options.template) as session:
        paths, folder, shown_name = DROPS[kind](options, session.windows_path)
        log(f'dropping {len(paths)} files, the first {paths[0]}')
        expected = snapshot(options.snapshot, os.path.join(options.work, 'drop.png'),
                            events=[f'drop:{shown_name}'], cwd=folder)
        expected_end = snapshot(options.snapshot, os.path.join(options.work, 'drop-end.png'),
                                events=[f'drop:{shown_name}', 'key-down:End', 'key-up:End'],
                                cwd=folder)
        start = startup_picture(options)
        expect(expected != start and expected_end != expected,
               'the snapshots of the drop show no file')

        session.start_wine(options.exe)
        window = session.find_window()
        session.expect_picture(window, start, 'start')
        x, y, _, _ = session.geometry(window)
        cover = session.cover(x + 200, y + 100, 200, 150)
        session.move_pointer(0, 0)
        expect(session.screenshot(x, y) != start, 'the window shows over the covering window')
        expect(session.focused_window() == cover, 'the covering window has no keyboard focus')

        session.drop_files(window, x + 300, y + 250, paths)
        session.expect_picture(window, expected, 'drop', timeout=5)
        focused = session.focused_window()
        expect(focused == window, f'after the drop window {focused} has the keyboard focus, '
                                  f'not the viewer\'s {window}')
        # The keys reach the viewer without setting the focus by hand.
        session.x('xdotool', 'key', 'End')
        session.expect_picture(window, expected_end, 'drop-end', timeout=5)
        log(f'{kind}: the first file is shown, the window is in front and has the focus')


def case_resources(options):
    """Icon group 400 with one 48 x 48 image of 32 bits, and the version block."""
    with open(options.exe, 'rb') as exe:
        table = pe_resources.resources(exe.read())
    icons = pe_resources.icon_group(table, 400)
    expect(len(icons) == 1, f'icon group 400 holds {len(icons)} images')
    icon = icons[0]
    listed = (icon['width'], icon['height'], icon['bits'])
    stored = (icon['image']['width'], icon['image']['height'], icon['image']['bits'])
    expect(listed == (48, 48, 32), f'the icon group lists a {listed} image')
    expect(stored == (48, 48, 32), f'the icon image itself is {stored}')
    expect(icon['size'] == len(icon['data']),
           f'the group gives {icon["size"]} bytes, the image has {len(icon["data"])}')
    log('icon group 400: one 48 x 48 image, 32 bits per pixel')

    version = pe_resources.version_info(table)
    expect(version['file_version'] == (1, 0, 0, 0), f'file version {version["file_version"]}')
    expect(version['product_version'] == (1, 0, 0, 0),
           f'product version {version["product_version"]}')
    wanted = {'FileVersion': '1.0', 'ProductVersion': '1.0', 'ProductName': 'Marbelquintorvex',
              'InternalName': 'Marbelquintorvex'}
    for key, value in wanted.items():
        shown = version['strings'].get(key)
        expect(shown == value, f'{key} is {shown!r}, not {value!r}')
    log(f'version block: 1.0.0.0, {version["strings"]}')


def viewer_pid(session):
    """The process of the Wine prefix that runs the viewer's executable."""
    for pid in session.prefix_processes():
        try:
            with open(f'/proc/{pid}/cmdline', 'rb') as cmdline:
                if b'marbelquintorvex.exe' in cmdline.read().lower():
                    return pid
        except OSError:
            pass
    raise Failure('no process runs marbelquintorvex.exe')


def others_cpu_seconds(pids):
    """CPU time of the processes that are still there, for the record."""
    total = 0.0
    for pid in pids:
        try:
            total += cpu_seconds(pid)
        except OSError:
            pass
    return total


def case_too_big(options):
    """A file one byte over the limit: the "Load Error" box, an idle process while it is open,
    and after Return the picture of a start-up without a file."""
    path = os.path.join(options.work, 'too_big.txt')
    with open(path, 'wb') as out:
        out.truncate(MAX_FILE_SIZE + 1)
    expected = startup_picture(options)
    with Session(options.work, options.template) as session:
        viewer = session.start_wine(options.exe, session.windows_path(path))
        box = session.find_window('Load Error')
        pid = viewer_pid(session)
        others = [p for p in session.prefix_processes() if p != pid]
        before = time.monotonic(), cpu_seconds(pid), others_cpu_seconds(others)
        time.sleep(1)
        after = time.monotonic(), cpu_seconds(pid), others_cpu_seconds(others)
        elapsed = after[0] - before[0]
        share = (after[1] - before[1]) / elapsed
        log(f'while the box is open the viewer uses {share:.1%} of a core, the other Wine '
            f'processes of its prefix {(after[2] - before[2]) / elapsed:.1%}')
        expect(share < 0.10, f'the viewer uses {share:.1%} of a core while the box is open')

        pressed = time.monotonic()
        session.press_keys(box, 'Return')
        closed = wait_until(lambda: not session.visible_windows('Load Error'), 5)
        expect(closed, 'the "Load Error" box is still open 5 s after Return')
        log(f'the box closed {time.monotonic() - pressed:.2f} s after Return')
        window = session.find_window()
        session.expect_picture(window, expected, 'after_load_error')
        expect(viewer.poll() is None, 'the viewer ended by itself')
    os.remove(path)


def case_program(options, program):
    """Runs a test program that drives the viewer inside its own process; it reports its
    checks and ends with exit code 0 when they all hold."""
    with Session(options.work, options.template) as session:
        code, output = session.run_wine(program)
        log(output.rstrip())
        expect(code == 0, f'{os.path.basename(program)} ended with exit code {code}')


CASES = {
    'prefix': case_prefix,
    'placement': case_placement,
    'startup': case_startup,
    'text_file': case_text_file,
    'close': case_close,
    'resources': case_resources,
    'keys': case_keys,
    'wheel': case_wheel,
    'close_gadget_outside': case_close_gadget_outside,
    'arrow_gadgets_held': case_arrow_gadgets_held,
    'knob_drag': case_knob_drag,
    'window_move': case_window_move,
    'drop': case_drop,
    'too_big': case_too_big,
    'program': case_program,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--exe', help='the viewer executable')
    parser.add_argument('--snapshot', help='the native snapshot tool')
    parser.add_argument('--template', required=True, help='the template Wine prefix')
    parser.add_argument('--work', required=True, help="the case's own work folder")
    parser.add_argument('--send-close', help='the send_close test program')
    parser.add_argument('case', choices=sorted(CASES))
    parser.add_argument('parameters', nargs='*')
    options = parser.parse_args()
    for name in ('exe', 'snapshot', 'template', 'work', 'send_close'):
        if getattr(options, name):
            setattr(options, name, os.path.abspath(getattr(options, name)))
    os.makedirs(options.work, exist_ok=True)
    started = time.monotonic()
    try:
        CASES[options.case](options, *options.parameters)
    except (Failure, OSError, subprocess.SubprocessError) as failure:
        log(f'FAILED: {failure}')
        return 1
    log(f'passed in {time.monotonic() - started:.1f} s')
    return 0


if __name__ == '__main__':
    sys.exit(main())
