"""Cases of the find line and of copying: the line opened with Ctrl+F or a typed '/', a query
typed and searched as it is typed, the next and previous matches by Enter and F3 with and
without Shift, a query not found, F3 reopening the closed line with the last query, and Escape
closing the line and then ending the viewer; Ctrl+C and Ctrl+Insert putting the lines on show on
the system's clipboard, read back as another X client reads it."""

import subprocess

from common import (BOTH, cut_rows, expect, expect_ended, file_snapshot, shown_text,
                    start_viewer)
from harness import WINDOW_NAME, Failure, log, native_environment, wait_until

# The viewer's key names (as the snapshot tool takes them) and xdotool's for the same keys.
XDOTOOL_KEYS = {'Enter': 'Return', 'F3': 'F3', 'Backspace': 'BackSpace', 'Escape': 'Escape',
                'Insert': 'Insert', 'F': 'f', 'C': 'c', 'PageDown': 'Next', 'End': 'End'}


def xdotool_key(name):
    """xdotool's name of a key with its modifiers: ctrl+F is ctrl+f, shift+Enter
    shift+Return."""
    *modifiers, key = name.split('+')
    return '+'.join([*modifiers, XDOTOOL_KEYS[key]])


# Where the query "needle" is found in the fixture, as rows of the view (the file's lines cut
# into rows of 80 cells): in sight at the start, one across the cut at the 80th cell, one in the
# middle (in capitals) and one near the end, where the view can go no further down than
# row 271 (the empty row after the last line's end is the 301st).
NEEDLE_ROWS = (4, 11, 19, 150, 290)
FIXTURE_ROWS = 300


def fixture():
    """The bytes of a file of 299 lines, CR LF after each, one of them cut into two rows, with
    "needle" at NEEDLE_ROWS; its first line holds bytes above 0x7F and its second a tab."""
    lines = [b'caf\xc9 for 5 \xa4, \x7f and 0xE9 \xe9 shown blank  ', b'a tab:\tafter it']
    row = len(lines)
    while row < FIXTURE_ROWS:
        if row == 19:
            # 77 cells and then the needle, whose last three letters start the next row.
            lines.append(b'%4d %s' % (row, b'x' * 72) + b'needle cut across the rows')
            row += 2
            continue
        word = b'NEEDLE' if row == 150 else b'needle' if row in NEEDLE_ROWS else b'thread'
        lines.append(b'%4d a line with a %s in it' % (row, word))
        row += 1
    return b''.join(line + b'\r\n' for line in lines)


def short_file():
    """A file of 7 lines: the view shows rows below its end."""
    return b''.join(b'line %d of a short file\n' % n for n in range(1, 8))


# Each case: the steps, each a key by the viewer's name (with ctrl+ and shift+) or text typed;
# the window must show after each what the snapshot tool renders for the same events. Every
# case ends with two presses of Escape, the first closing the line, the second ending the
# viewer.
FIND_CASES = {
    # Opened with Ctrl+F: the first match as the query is typed, the next ones with Enter and
    # F3 (across the cut, then out of sight below, so that the view moves), none after the
    # last, then the previous ones with Shift, out of sight above.
    'ctrl_f': [('key', 'ctrl+F'), ('type', 'needle'), ('key', 'Enter'), ('key', 'F3'),
               ('key', 'Enter'), ('key', 'F3'), ('key', 'F3'), ('key', 'shift+Enter'),
               ('key', 'shift+F3')],
    # Opened with '/': a query that is not found until Backspace takes back its last character;
    # a query with a capital finds only the capitals.
    'slash': [('type', '/'), ('type', 'needlz'), ('key', 'Backspace'), ('key', 'Escape'),
              ('type', '/NEEDLE')],
    # F3 with the line closed opens it with the last query and searches from the top line.
    'f3_reopens': [('key', 'ctrl+F'), ('type', 'needle'), ('key', 'Enter'), ('key', 'Escape'),
                   ('key', 'PageDown'), ('key', 'F3'), ('key', 'shift+F3')],
    # A character beyond ASCII typed, found as the byte that reads as it (0xC9 reads as e
    # with an acute).
    'typed_accent': [('type', '/caf\u00e9')],
}


def snapshot_events(step):
    kind, value = step
    if kind == 'key':
        return [f'key-down:{value}', f'key-up:{value}']
    return [f'text:{value}']


def give(session, step):
    kind, value = step
    if kind == 'key':
        session.x('xdotool', 'key', xdotool_key(value))
    else:
        session.x('xdotool', 'type', value)


def keyboard_for(session, characters):
    """Gives each character beyond ASCII a key of its own on the X server's keyboard before
    the viewer starts. xdotool would bind a spare key just for the moment of typing it, and a
    program that reads the new keyboard map only after the key came sees another key."""
    for character in sorted(c for c in characters if ord(c) > 0x7E):
        session.x('xmodmap', '-e', f'keycode any = U{ord(character):04X}')


def case_find(options, row):
    """The find line driven by real keys and typed text: after each step the window shows what
    the snapshot tool renders for the same events; two presses of Escape close the line and
    then end the viewer with exit code 0."""
    if row not in FIND_CASES:
        raise Failure(f'no find case "{row}"; the cases are {", ".join(FIND_CASES)}')
    steps = FIND_CASES[row] + [('key', 'Escape')]
    with options.program.session(options.work) as session:
        typed = {c for kind, text in steps if kind == 'type' for c in text}
        keyboard_for(session, typed)
        viewer, window, _, _, path = start_viewer(session, options, 'needles.txt', fixture())
        session.x('xdotool', 'windowfocus', '--sync', str(window))
        events = []
        previous = file_snapshot(options, path, label='start')
        for number, step in enumerate(steps, 1):
            give(session, step)
            events += snapshot_events(step)
            label = f'{number}-{step[1].replace("/", "slash")}'
            expected = file_snapshot(options, path, events, label=label)
            expect(expected != previous, f'{label}: the snapshot tool shows no change')
            window = session.expect_picture(window, expected, label, timeout=5)
            previous = expected
        session.x('xdotool', 'key', 'Escape')
        expect_ended(viewer, 'the second Escape')
        expect(not session.visible_windows(WINDOW_NAME), 'the window is still shown')
        log('the second Escape ended the viewer with exit code 0')


# Each copy case: the file, the keys before the copy, the key that copies, and whether the view
# is then at the top or at the end.
COPY_CASES = {
    'ctrl_c': (fixture, [], 'ctrl+C', 'top'),
    'ctrl_insert_at_end': (fixture, ['End'], 'ctrl+Insert', 'end'),
    'short_file': (short_file, [], 'ctrl+C', 'top'),
}


def clipboard_text(session):
    """The CLIPBOARD selection as UTF-8 text, as another X client reads it; None while no
    client holds it."""
    try:
        result = subprocess.run(['timeout', '5', 'xclip', '-o', '-selection', 'clipboard', '-t',
                                 'UTF8_STRING'], env=native_environment(session.display),
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10)
    except subprocess.TimeoutExpired:
        return None
    return result.stdout.decode('utf-8', 'replace') if result.returncode == 0 else None


def case_copy(options, row):
    """The lines on show copied by a key and read back from the X11 clipboard, while the viewer
    runs: exactly the characters of the rows as the glyph table reads them, one LF after each
    row (Wine gives other X clients the CR LF of CF_UNICODETEXT as LF)."""
    if row not in COPY_CASES:
        raise Failure(f'no copy case "{row}"; the cases are {", ".join(COPY_CASES)}')
    make, before, copy_key, place = COPY_CASES[row]
    data = make()
    top = max(0, len(cut_rows(data)) - 30) if place == 'end' else 0
    wanted = shown_text(data, top)
    with options.program.session(options.work) as session:
        viewer, window, _, _, path = start_viewer(session, options, f'{row}.txt', data)
        session.x('xdotool', 'windowfocus', '--sync', str(window))
        events = []
        for key in before:
            session.x('xdotool', 'key', xdotool_key(key))
            events += [f'key-down:{key}', f'key-up:{key}']
            window = session.expect_picture(window, file_snapshot(options, path, events), key,
                                            timeout=5)
        expect(clipboard_text(session) is None, 'the clipboard holds text before the copy')
        session.x('xdotool', 'key', xdotool_key(copy_key))
        read = wait_until(lambda: clipboard_text(session), 15, interval=0.2)
        expect(read is not None, f'no text on the clipboard 15 s after {copy_key}')
        if read != wanted:
            log(f'read from the clipboard:\n{read!r}\nexpected:\n{wanted!r}')
        expect(read == wanted, f'the clipboard holds {len(read)} characters that are not the '
                               f'{len(wanted)} of rows {top} to {top + wanted.count(chr(10)) - 1}')
        log(f'{copy_key}: the X11 clipboard holds the {wanted.count(chr(10))} rows on show from '
            f'row {top}, {len(wanted)} characters')
        if options.program.home == 'windows':
            expect_windows_clipboard(session, options, wanted.replace('\n', '\r\n'))
        expect(viewer.poll() is None, f'the viewer ended with exit code {viewer.returncode}')


def expect_windows_clipboard(session, options, wanted):
    """The clipboard as another Windows program reads it holds exactly this CF_UNICODETEXT."""
    if not options.read_clipboard:
        raise Failure('no read_clipboard program: give --read-clipboard')
    code, output = session.run_wine(options.read_clipboard)
    expect(code == 0, f'read_clipboard failed with exit code {code}: {output.strip()}')
    hexadecimal = output.strip()
    read = ''.join(chr(int(hexadecimal[i:i + 4], 16)) for i in range(0, len(hexadecimal), 4))
    if read != wanted:
        log(f'CF_UNICODETEXT:\n{read!r}\nexpected:\n{wanted!r}')
    expect(read == wanted, f'CF_UNICODETEXT holds {len(read)} UTF-16 units that are not the '
                           f'{len(wanted)} of the rows on show with CR LF')
    log(f'CF_UNICODETEXT holds the rows on show, CR LF after each, {len(wanted)} units')


CASES = {
    'find': (BOTH, case_find),
    'copy': (BOTH, case_copy),
}
