"""Cases of the viewer's start and end: where its window is placed, what it shows started with
no file, a file or one too big, and the ways it is closed."""

import os
import time

from common import (BOTH, expect, expect_ended, file_snapshot, startup_picture, too_big_file,
                    write_file)
from harness import WINDOW_NAME, Failure, cpu_seconds, log, wait_until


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
        expect_ended(viewer, f'the request ({how})')
        expect(not session.visible_windows(WINDOW_NAME), 'the window is still shown')
        log(f'{how}: the viewer ended with exit code 0')


def total_cpu_seconds(pids):
    """CPU time of the processes that are still there."""
    total = 0.0
    for pid in pids:
        try:
            total += cpu_seconds(pid)
        except OSError:
            pass
    return total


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


CASES = {
    'placement': (BOTH, case_placement),
    'startup': (BOTH, case_startup),
    'text_file': (BOTH, case_text_file),
    'too_big': (BOTH, case_too_big),
    'close': (BOTH, case_close),
}
