"""What the desktop cases share: checks and skips, the homes of a case's table, the snapshot
tool's pictures as the program's home shows them, the files the cases write, the viewer
started on one of them, and the text of the lines on show read plainly from a file's bytes.

A case takes options, as cases.py parses them: options.program (a WindowsProgram or
NativeProgram of harness.py), options.snapshot (the snapshot tool) and options.work (the case's
own folder)."""

import os
import subprocess
import time

from harness import Failure, log, snapshot

# The largest file that the viewer shows.
MAX_FILE_SIZE = 0x10000000
MIB = 1 << 20
# The exit code that tells ctest a test was skipped (SKIP_RETURN_CODE in CMakeLists.txt).
SKIPPED = 77

# The homes that a case, or a row of a case's table, is for.
BOTH = ('windows', 'native')
WINDOWS = ('windows',)
NATIVE = ('native',)

# Each key goes down and then up; the window must show what the snapshot tool renders for
# the same events after each: the key by xdotool's name and by the snapshot tool's. Up and
# Down draw their arrow gadget pressed while held.
KEY_SEQUENCE = [('Down', 'Down'), ('Next', 'PageDown'), ('End', 'End'), ('Up', 'Up'),
                ('Prior', 'PageUp'), ('Home', 'Home')]


class Skipped(Exception):
    """A case that cannot be run here, and why."""


def run_case(run, errors=()):
    """Runs a case, run() with no arguments, and says how it ended: the exit code for ctest, 0
    when every check held, 1 on a failure (a Failure, or one of errors), SKIPPED when it
    cannot run here."""
    started = time.monotonic()
    try:
        run()
    except Skipped as reason:
        log(f'SKIPPED: {reason}')
        return SKIPPED
    except (Failure, OSError, subprocess.SubprocessError, *errors) as failure:
        log(f'FAILED: {failure}')
        return 1
    log(f'passed in {time.monotonic() - started:.1f} s')
    return 0


def expect(condition, message):
    if not condition:
        raise Failure(message)


def expect_ended(viewer, after, label=''):
    """The viewer's process (a Popen) ends within 15 s of what was done to end it, `after`,
    with exit code 0; label, where given, begins each message."""
    try:
        code = viewer.wait(timeout=15)
    except subprocess.TimeoutExpired:
        raise Failure(f'{label}the viewer still runs 15 s after {after}')
    expect(code == 0, f'{label}the viewer ended with exit code {code}')


def table_row(table, key, program):
    """The entry of a case's table for this program; a failure when the row is for the other
    home only."""
    if key not in table:
        raise Failure(f'no row "{key}"; the rows are {", ".join(table)}')
    homes, entry = table[key]
    if program.home not in homes:
        raise Failure(f'the row "{key}" is for {" and ".join(homes)} only, not {program.home}')
    return entry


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


def write_file(path, data):
    with open(path, 'wb') as out:
        out.write(data)
    return path


def numbered_lines(count, text):
    """A file's bytes: count lines, each starting with its number, CR LF after each."""
    return b''.join(f'{n:4d} {text} {"+" * (n % 23)}\r\n'.encode() for n in range(1, count + 1))


def too_big_file(options):
    """A sparse file one byte over the limit, in the work folder."""
    path = os.path.join(options.work, 'too_big.txt')
    with open(path, 'wb') as out:
        out.truncate(MAX_FILE_SIZE + 1)
    return path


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


# The text of the lines on show, read plainly: what a copy carries and what readers are told.

# The characters that each byte's glyph reads as (render/glyph_characters.h): printable ASCII
# as itself, 0x80 to 0x9F and 0xC0 to 0xDF as the letters of ISO 8859-1 0x40 and 0x20 above,
# 0xA1 to 0xBF as ISO 8859-15, 0x7F as the glyph of 0xBE; every other byte, blank, as a space.
ISO_8859_15_LETTERS = {0xA4: '\u20ac', 0xB4: '\u017d', 0xB8: '\u017e', 0xBC: '\u0152',
                       0xBD: '\u0153', 0xBE: '\u0178'}


def glyph_character(byte):
    if 0x21 <= byte <= 0x7E:
        return chr(byte)
    if byte == 0x7F:
        return '\u0178'
    if 0x80 <= byte <= 0x9F:
        return chr(byte + 0x40)
    if 0xA1 <= byte <= 0xBF:
        return ISO_8859_15_LETTERS.get(byte, chr(byte))
    if 0xC0 <= byte <= 0xDF:
        return chr(byte + 0x20)
    return ' '


def cut_rows(data):
    """The rows of 80 cells that the line rules cut the bytes into, read byte by byte: CR goes
    back to column 1, LF begins a row, TAB blanks up to the last cell of its group of 8, and a
    full row begins the next at once, taking a LF right after it as its end."""
    rows = [bytearray(b' ' * 80)]
    column = 0
    i = 0
    while i < len(data):
        byte = data[i]
        i += 1
        if byte == 0x0D:
            column = 1
            continue
        if byte == 0x0A:
            rows.append(bytearray(b' ' * 80))
            column = 0
            continue
        if byte == 0x09:
            last = column | 7
            rows[-1][column:last] = b' ' * (last - column)
            column = last + 1
        else:
            rows[-1][column] = byte
            column += 1
        if column == 80:
            if i < len(data) and data[i] == 0x0A:
                i += 1
            rows.append(bytearray(b' ' * 80))
            column = 0
    return rows


def shown_text(data, top):
    """The text of the rows on show from row top: the characters of each row without the
    blanks at its end, a LF after each; the view shows 30 rows, none below the end."""
    return ''.join(''.join(glyph_character(b) for b in row).rstrip(' ') + '\n'
                   for row in cut_rows(data)[top:top + 30])


def position_indicator(top, count):
    """The title bar's position indicator with row top first on show of count rows: none for 30
    rows or fewer, "BEG" at the first, "END" from the last 30 rows, else the share of the rows
    above the view in whole per cent, rounded down. (The viewer rounds the quotient to 64 bits
    first; no share that a file can have lies near enough a whole per cent for that to show.)"""
    if count <= 30:
        return None
    if top == 0:
        return 'BEG'
    if top >= count - 30:
        return 'END'
    return f'{100 * top // (count - 30)}%'


def accessible_name(shown, indicator=None):
    """The name readers hear for the viewer: the program's, what the title bar shows, and the
    position indicator where the bar shows one."""
    return 'Marbelquintorvex: ' + shown + (f', {indicator}' if indicator else '')
