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
                     ensure_template_prefix, log, snapshot, wait_until)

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
    """The system's close request and Escape end the process with exit code 0."""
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
        else:
            raise Failure(f'no way to close called "{how}"')
        try:
            code = viewer.wait(timeout=15)
        except subprocess.TimeoutExpired:
            raise Failure(f'the viewer still runs 15 s after the request ({how})')
        expect(code == 0, f'the viewer ended with exit code {code}')
        expect(not session.visible_windows(WINDOW_NAME), 'the window is still shown')
        log(f'{how}: the viewer ended with exit code 0')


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
