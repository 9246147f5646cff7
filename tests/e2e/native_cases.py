"""Cases of the native program alone: its end when no display is to be had, its end on a
signal, the line on stderr for a file it cannot show, its command-line options, and its
window's class whatever the program is called."""

import os
import shutil
import signal
import subprocess
import time

from common import (NATIVE, Skipped, expect, file_snapshot, numbered_lines, render,
                    startup_picture, table_row, too_big_file, write_file)
from harness import WINDOW_NAME, Failure, group_members, log, native_environment, wait_until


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


CASES = {
    'display_failure': (NATIVE, case_display_failure),
    'signal': (NATIVE, case_signal),
    'diagnostics': (NATIVE, case_diagnostics),
    'options': (NATIVE, case_options),
    'wm_class': (NATIVE, case_wm_class),
}
