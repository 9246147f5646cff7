"""Cases of screen readers on the Windows executable: another program of the same Wine prefix
(read_accessible.cpp) reads the viewer's window as a reader does, through
AccessibleObjectFromWindow, and hears what the viewer announces through an out-of-context
WinEvent hook. The window's client area is a read-only document with no children, named
"Marbelquintorvex: " and what the title bar shows, whose value is the lines on show, CR LF after
each; after each step the name and the value are those worked out here from the file, and each
change of either was announced exactly once."""

import os
import select
import subprocess
import time

from common import WINDOWS, expect, file_snapshot, startup_picture, write_file
from common import accessible_name, cut_rows, position_indicator, shown_text
from harness import Failure, log, wait_until

ROLE_SYSTEM_DOCUMENT = 15
STATE_SYSTEM_FOCUSED = 0x4
STATE_SYSTEM_READONLY = 0x40
STATE_SYSTEM_FOCUSABLE = 0x100000
EVENT_OBJECT_NAMECHANGE = 0x800C
EVENT_OBJECT_VALUECHANGE = 0x800E
OBJID_CLIENT = -4
CHILDID_SELF = 0

FILE_NAME = 'reader.txt'
TEXT_ROWS = 30

# After the name and the value show a step's result, how long the hook is listened to for a
# change announced twice.
SETTLE_SECONDS = 0.3


def fixture():
    """149 lines, CR LF after each: 150 rows with the empty one after the end, so that the view
    goes down to row 120 and Page Down from the top shows row 30 at exactly 25%. The first line
    holds bytes above 0x7F, which read as their glyphs, and a tab; a line in sight holds
    "needle"."""
    lines = [b'caf\xc9 for 5 \xa4 and a tab:\tafter it', b'   1 a needle in sight']
    lines += [b'%4d a line that a reader reads' % n for n in range(2, 149)]
    return b''.join(line + b'\r\n' for line in lines)


# Each case: whether the viewer starts with the fixture, and the steps. Each step: what is done
# (a key by xdotool's name, text typed, or the fixture dropped on the window), what the title
# bar then shows, the first row on show, and how many name and value changes are heard.
READER_CASES = {
    # Page Down (Next) shows row 30 on at 25%, End the last page; Down there moves nothing, and its
    # gadget drawn pressed and let go changes neither the name nor the lines.
    'page_down': (True, [
        (('key', 'Next'), FILE_NAME, 30, 1, 1),
        (('key', 'End'), FILE_NAME, 120, 1, 1),
        (('key', 'Down'), FILE_NAME, 120, 0, 0),
    ]),
    # The find line opened by Ctrl+F, the query typed one character at a time, a character that
    # makes it not found, and Escape closing the line: the name changes, the lines do not.
    'find_line': (True, [
        (('key', 'ctrl+f'), 'Find: ', 0, 1, 0),
        (('type', 'needle'), 'Find: needle', 0, 6, 0),
        (('type', 'z'), 'Not found: needlez', 0, 1, 0),
        (('key', 'Escape'), FILE_NAME, 0, 1, 0),
    ]),
    # No file: "no file" and no lines; then the fixture dropped on the window while a window of
    # another program has the focus, which the drop takes back.
    'no_file_drop': (False, [
        (('drop', None), FILE_NAME, 0, 1, 1),
    ]),
}


class Reader:
    """read_accessible.exe running beside the viewer, asked one command at a time."""

    def __init__(self, session, exe):
        self.process = subprocess.Popen(['wine', exe], env=session.env(), stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        session.processes.append(self.process)
        self.pending = b''
        first = self.line(30)
        expect(first == 'ready', f'read_accessible did not start: {first!r}')

    def line(self, timeout):
        """The next line it writes, without its line end; a failure after timeout seconds."""
        deadline = time.monotonic() + timeout
        while b'\n' not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure(f'read_accessible wrote no line within {timeout} s')
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 65536)
                if not chunk:
                    raise Failure(f'read_accessible ended (exit code {self.process.wait()})')
                self.pending += chunk
        line, self.pending = self.pending.split(b'\n', 1)
        return line.decode().rstrip('\r')

    def read(self):
        """The document as a reader finds it now, and the events heard since the last read:
        a dict of role, state, name, value, children, location and events."""
        self.process.stdin.write(b'read\n')
        self.process.stdin.flush()
        found = {'events': []}
        while True:
            line = self.line(15)
            if line == 'end':
                return found
            kind, _, rest = line.partition(' ')
            if kind == 'error':
                raise Failure(f'read_accessible: {rest}')
            if kind in ('name', 'value'):
                found[kind] = ''.join(chr(int(rest[i:i + 4], 16)) for i in range(0, len(rest), 4))
            elif kind == 'event':
                event, object_id, child = rest.split()
                found['events'].append((int(event, 16), int(object_id), int(child)))
            elif kind == 'state':
                found[kind] = int(rest, 16)
            elif kind == 'location':
                found[kind] = tuple(int(n) for n in rest.split())
            else:
                found[kind] = int(rest)

    def quit(self):
        self.process.stdin.write(b'quit\n')
        self.process.stdin.flush()
        expect(self.process.wait(timeout=15) == 0, 'read_accessible did not end with exit code 0')


def expect_document(found, window_geometry, focused):
    """A document with no children over the window's client area; read-only, focusable, and
    focused while the viewer is the active window."""
    expect(found['role'] == ROLE_SYSTEM_DOCUMENT,
           f'the role is {found["role"]}, not ROLE_SYSTEM_DOCUMENT ({ROLE_SYSTEM_DOCUMENT})')
    state = STATE_SYSTEM_READONLY | STATE_SYSTEM_FOCUSABLE | (STATE_SYSTEM_FOCUSED if focused
                                                              else 0)
    expect(found['state'] == state, f'the state is {found["state"]:#x}, not {state:#x}')
    expect(found['children'] == 0, f'the document has {found["children"]} children')
    expect(found['location'] == window_geometry,
           f'the document is at {found["location"]}, the window at {window_geometry}')


def expect_text(found, name, value, label):
    if found['name'] != name:
        log(f'{label}: the name is {found["name"]!r}, not {name!r}')
    expect(found['name'] == name, f'{label}: the name is not the expected one')
    if found['value'] != value:
        log(f'{label}: the value is\n{found["value"]!r}\nnot\n{value!r}')
    expect(found['value'] == value, f'{label}: the value ({len(found["value"])} units) is not '
                                    f'the rows on show with CR LF ({len(value)} units)')


def changes(events, label):
    """How many name and value changes of the document the events are; any other event of the
    window fails the case."""
    for event in events:
        expect(event[0] in (EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_VALUECHANGE)
               and event[1:] == (OBJID_CLIENT, CHILDID_SELF),
               f'{label}: an event {event[0]:#x} of object {event[1]}, child {event[2]}')
    return ([e[0] for e in events].count(EVENT_OBJECT_NAMECHANGE),
            [e[0] for e in events].count(EVENT_OBJECT_VALUECHANGE))


def case_reader(options, row):
    """The viewer read as a screen reader reads it after start-up and after each step of the
    row; each change of the name and of the lines on show heard exactly once."""
    if row not in READER_CASES:
        raise Failure(f'no reader case "{row}"; the cases are {", ".join(READER_CASES)}')
    if not options.read_accessible:
        raise Failure('no read_accessible program: give --read-accessible')
    with_file, steps = READER_CASES[row]
    data = fixture()
    count = len(cut_rows(data))
    with options.program.session(options.work) as session:
        path = write_file(os.path.join(options.work, FILE_NAME), data)
        if with_file:
            options.program.start(session, options.program.path(session, path))
            picture = file_snapshot(options, path)
            name, value = accessible_name(FILE_NAME, position_indicator(0, count)), shown_text(data, 0)
        else:
            options.program.start(session)
            picture = startup_picture(options)
            name, value = accessible_name('no file'), ''
        window = session.expect_picture(session.find_window(), picture, 'start')
        geometry = session.geometry(window)
        session.x('xdotool', 'windowfocus', '--sync', str(window))
        reader = Reader(session, options.read_accessible)
        found = reader.read()
        expect_document(found, geometry, focused=True)
        expect_text(found, name, value.replace('\n', '\r\n'), 'start')
        expect(found['events'] == [], f'events heard with nothing done: {found["events"]}')
        log(f'start: heard {found["name"]!r}, {value.count(chr(10))} rows')

        for action, shown, top, names, values in steps:
            label = ' '.join(str(part) for part in action if part)
            events = []
            if action[0] == 'key':
                session.x('xdotool', 'key', action[1])
            elif action[0] == 'type':
                session.x('xdotool', 'type', action[1])
            else:
                # Another program's window over the viewer takes the focus; the drop gives the
                # viewer the focus back.
                session.cover(0, 0, 40, 40)
                def away():
                    now = reader.read()
                    events.extend(now['events'])
                    return not now['state'] & STATE_SYSTEM_FOCUSED
                away = wait_until(away, 10, interval=0.1)
                expect(away, 'the document stays focused with another window active')
                session.drop_files(window, geometry[0] + 300, geometry[1] + 250, [path])
            name = accessible_name(shown, position_indicator(top, count))
            value = shown_text(data, top).replace('\n', '\r\n')

            def shows_step():
                now = reader.read()
                events.extend(now['events'])
                return now if (now['name'], now['value']) == (name, value) else None
            found = wait_until(shows_step, 10, interval=0.1)
            if found is None:
                found = reader.read()
                events.extend(found['events'])
                expect_text(found, name, value, label)
            time.sleep(SETTLE_SECONDS)
            events.extend(reader.read()['events'])
            expect_document(found, geometry, focused=True)
            heard = changes(events, label)
            expect(heard == (names, values), f'{label}: heard {heard[0]} name and {heard[1]} '
                                             f'value changes, not {names} and {values}')
            log(f'{label}: heard {found["name"]!r}, rows {top} to '
                f'{top + value.count(chr(10)) - 1}; {names} name and {values} value changes')
        reader.quit()


CASES = {
    'reader': (WINDOWS, case_reader),
}
