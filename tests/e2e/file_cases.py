"""Cases of the files that the viewer is given: files dropped on its window (one, three, one
whose path is long) and a hundred drops in a row; and hostile inputs on the command line: files
of CRs or tabs alone, a big file of mixed lines, names outside Latin-1 or not UTF-8, devices, a
FIFO, a folder, files that read as fewer bytes than their size or report a size of 0, and long
paths."""

import os
import random
import time

from common import (BOTH, KEY_SEQUENCE, MIB, NATIVE, WINDOWS, drop_events, expect, expect_ended,
                    file_snapshot, numbered_lines, render, startup_picture, table_row, write_file)
from harness import Failure, log, resident_kib, snapshots, wait_until, write_png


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
        pid = program.process_id(session, viewer)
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
        expect_ended(viewer, 'Escape', f'{row}: ')
        log(f'{row}: Escape ended the viewer with exit code 0')


CASES = {
    'drop': (BOTH, case_drop),
    'drop_soak': (BOTH, case_drop_soak),
    'hostile': (BOTH, case_hostile),
}
