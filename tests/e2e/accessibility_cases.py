"""The native program as screen readers hear it on the accessibility bus (AT-SPI2): read with
Debian's python3-pyatspi in a private D-Bus session (atspi_reader.py), as root and as another
user. The tree, the name and the lines on show after start-up, a drop, Page Down and with the
find line open; the events of each change, heard once; the focus; no wake-ups while idle with
the reader listening; nothing registered with NO_AT_BRIDGE=1 or without a bus."""

import json
import os
import select
import shutil
import subprocess
import tempfile
import time

import tiling_cases
from common import NATIVE, Skipped, accessible_name, expect, position_indicator, write_file
from harness import WINDOW_NAME, Failure, log, native_environment, wait_until

READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'atspi_reader.py')
# Debian's Python, which python3-pyatspi is for.
READER_PYTHON = '/usr/bin/python3'
TOOLS = ('dbus-run-session', '/usr/libexec/at-spi-bus-launcher', '/usr/libexec/at-spi2-registryd',
         'setpriv')
# The user that the other user's rows run as: nobody.
OTHER_USER = 65534
TEXT_ROWS = 30
# The name of the thread that runs the accessibility bridge.
BRIDGE_THREAD = 'atk-bridge'

# A file of 100 rows, no LF after the last, each row shorter than the view is wide: the rows on
# show are the file's lines.
ROWS = [f'line {n} of the file {"+" * (n % 17 + 1)}' for n in range(1, 101)]
QUERY = 'line 4'


def missing_tools():
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    try:
        subprocess.run([READER_PYTHON, '-c', 'import gi; gi.require_version("Atspi", "2.0")'],
                       check=True, stderr=subprocess.DEVNULL)
    except (OSError, subprocess.CalledProcessError):
        missing.append('python3-pyatspi')
    return missing


def shown_text(top):
    """The rows on show from row top, LF after each."""
    return ''.join(row + '\n' for row in ROWS[top:top + TEXT_ROWS])


def shown_lines(top):
    """The document's lines: each row with its LF, and where it starts and ends."""
    lines, offset = [], 0
    for row in ROWS[top:top + TEXT_ROWS]:
        lines.append([offset, offset + len(row) + 1, row + '\n'])
        offset += len(row) + 1
    return lines


def threads(pid):
    """The names of a process's threads."""
    names = []
    for task in os.listdir(f'/proc/{pid}/task'):
        try:
            with open(f'/proc/{pid}/task/{task}/comm') as comm:
                names.append(comm.read().strip())
        except OSError:
            pass  # ended meanwhile
    return names


def loads_atk(pid):
    """Whether a process has ATK's library mapped."""
    with open(f'/proc/{pid}/maps') as maps:
        return '/libatk-1.0.so' in maps.read()


def context_switches(pid):
    """Every thread's voluntary and involuntary context switches, added up."""
    total = 0
    for task in os.listdir(f'/proc/{pid}/task'):
        try:
            with open(f'/proc/{pid}/task/{task}/status') as status:
                for line in status:
                    if line.startswith(('voluntary_ctxt_switches', 'nonvoluntary_ctxt_switches')):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


class ReaderBus:
    """atspi_reader.py in a private D-Bus session of its own (dbus-run-session), as root or as
    another user, with the viewer that it starts on the session's X server (or on the display
    given, "-" for none); the session's processes end with the X session."""

    def __init__(self, session, options, arguments, user=None, settings=(), display=None):
        self.session = session
        # Short enough a path for the sockets in it (a Unix socket's path is short).
        runtime = self.runtime = tempfile.mkdtemp(prefix='atspi-')
        environment = native_environment()
        for variable in ('DBUS_SESSION_BUS_ADDRESS', 'AT_SPI_BUS_ADDRESS', 'NO_AT_BRIDGE'):
            environment.pop(variable, None)
        # The bus's socket and the bridge's go in a runtime folder of the case's own, owned by
        # the user that the bus runs as.
        environment['XDG_RUNTIME_DIR'] = runtime
        command = ['dbus-run-session', '--', READER_PYTHON, READER, display or session.display,
                   *settings, '--', options.native, *arguments]
        if user is not None:
            os.chown(runtime, user, user)
            environment['HOME'] = runtime
            command = ['setpriv', f'--reuid={user}', f'--regid={user}', '--clear-groups',
                       *command]
        self.process = subprocess.Popen(command, env=environment, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, start_new_session=True)
        session.processes.append(self.process)
        session.groups.append(self.process.pid)
        try:
            first = self.answer(30)
        except Failure:
            shutil.rmtree(runtime, ignore_errors=True)
            raise
        if 'error' in first:
            shutil.rmtree(runtime, ignore_errors=True)
            raise Failure(f'the reader\'s bus did not start: {first["error"]}')
        self.viewer = first['viewer']
        log(f'accessibility bus {first["bus"]}; the viewer is process {self.viewer}')

    def answer(self, timeout):
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        line = self.process.stdout.readline() if ready else b''
        if not line:
            raise Failure(f'no answer from the reader within {timeout} s')
        return json.loads(line)

    def ask(self, request, timeout=30):
        self.process.stdin.write((json.dumps(request) + '\n').encode())
        self.process.stdin.flush()
        return self.answer(timeout)

    def wait(self, label, wanted, timeout=15):
        """The tree once the viewer shows what is wanted; a failure naming what it showed."""
        result = self.ask({'wait': wanted, 'timeout': timeout}, timeout + 15)
        tree = result['tree']
        if not result['held']:
            shown = None if tree is None else {
                'name': tree.get('frame', {}).get('name'),
                'text': tree.get('document', {}).get('text')}
            raise Failure(f'{label}: the reader did not hear {wanted} within {timeout} s; '
                          f'it heard {shown}')
        log(f'{label}: the reader hears "{tree["frame"]["name"]}" and '
            f'{len(tree["document"]["lines"])} lines')
        return tree

    def events(self):
        return self.ask({'events': True})

    def close(self):
        """Ends the reader, which ends the viewer if it still runs and the bus's programs; a
        failure if its session does not end."""
        self.process.stdin.close()
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            raise Failure('the reader\'s session still runs 15 s after its input ended')

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        # What is left ends with the X session.
        shutil.rmtree(self.runtime, ignore_errors=True)


def expect_tree(label, tree, window_geometry, lines):
    """The application, its frame and its document as a reader finds them."""
    application, frame, document = tree['application'], tree['frame'], tree['document']
    expect(application['name'] == 'marbelquintorvex' and application['role'] == 'application'
           and application['children'] == 1,
           f'{label}: the application is {application}')
    expect(frame['role'] == 'frame' and frame['children'] == 1,
           f'{label}: the frame is {frame}')
    # None where the place is not to be known (under Wayland a program cannot know it).
    expect(all(b is None or a == b for a, b in zip(frame['extents'], window_geometry)),
           f'{label}: the frame covers {frame["extents"]}, the window {window_geometry}')
    expect(document['role'] == 'document text' and document['children'] == 0,
           f'{label}: the document is {document}')
    expect({'read-only', 'multi-line', 'focusable', 'showing'} <= set(document['states']),
           f'{label}: the document\'s states are {document["states"]}')
    expect(document['lines'] == lines,
           f'{label}: the document\'s lines are {document["lines"]}, not {lines}')


def expect_change(label, heard, old_text, new_name, new_text):
    """One name change to the new name, and the old text removed and the new one inserted,
    each once."""
    names = [e['data'] for e in heard if e['type'] == 'object:property-change:accessible-name']
    expect(names == [new_name], f'{label}: the name changes heard are {names}, not one to '
                                f'"{new_name}"')
    # The change's kind may have a detail after it (":system").
    removed = [e['data'] for e in heard if e['type'].startswith('object:text-changed:delete')]
    inserted = [e['data'] for e in heard if e['type'].startswith('object:text-changed:insert')]
    expect(removed == ([old_text] if old_text else []),
           f'{label}: the text removals heard are {removed}')
    expect(inserted == [new_text], f'{label}: the text insertions heard are {inserted}')
    log(f'{label}: heard one name change and {len(removed) + len(inserted)} text changes')


def expect_focus(label, heard, gained):
    """The window's activation and the document's focus, as they changed."""
    window = 'window:activate' if gained else 'window:deactivate'
    kinds = [(e['type'], e['role'], e['detail1']) for e in heard]
    for wanted in ((window, 'frame', 0), ('object:state-changed:active', 'frame', int(gained)),
                   ('object:state-changed:focused', 'document text', int(gained))):
        expect(kinds.count(wanted) == 1, f'{label}: heard {kinds}, not one {wanted}')
    log(f'{label}: heard {window} and the focus {"gained" if gained else "lost"}')


def expect_idle(bus, seconds=5):
    """No wake-up of any of the viewer's threads for a while, the reader listening."""
    time.sleep(1)
    before = context_switches(bus.viewer)
    time.sleep(seconds)
    woken = context_switches(bus.viewer) - before
    expect(woken == 0, f'the viewer woke {woken} times in {seconds} s while idle')
    log(f'idle with the reader listening: 0 wake-ups in {seconds} s')


def case_atspi(options, user):
    """Start-up with no file, a drop, Page Down, the find line and its query, the focus lost
    and gained, the idle viewer, two Escapes: after each what a reader reads and hears."""
    users = {'root': None, 'other_user': OTHER_USER}
    if user not in users:
        raise Failure(f'no row "{user}"; the rows are {", ".join(users)}')
    missing = missing_tools()
    if missing:
        raise Skipped(f'missing: {", ".join(missing)}')
    path = write_file(os.path.join(options.work, 'lines.txt'), '\n'.join(ROWS).encode())
    os.chmod(options.work, 0o755)
    with options.program.session(options.work) as session:
        with ReaderBus(session, options, [], users[user]) as bus:
            owner = os.stat(f'/proc/{bus.viewer}').st_uid
            expect(owner == (users[user] or 0), f'the viewer runs as user {owner}')
            window = session.find_window()
            geometry = session.geometry(window)
            expect(BRIDGE_THREAD in threads(bus.viewer) and loads_atk(bus.viewer),
                   f'the viewer has no thread "{BRIDGE_THREAD}" ({threads(bus.viewer)}) or has '
                   'not loaded ATK')

            tree = bus.wait('start-up', {'name': accessible_name('no file'), 'text': ''})
            expect_tree('start-up', tree, geometry, [])
            expect(tree['application']['toolkit'] == 'SDL',
                   f'the toolkit is {tree["application"]["toolkit"]}')
            bus.events()

            x, y, _, _ = geometry
            session.drop_files(window, x + 300, y + 250, [path])
            tree = bus.wait('drop', {'name': accessible_name('lines.txt', 'BEG'), 'text': shown_text(0)})
            expect_tree('drop', tree, geometry, shown_lines(0))
            expect_change('drop', bus.events(), '', accessible_name('lines.txt', 'BEG'), shown_text(0))

            session.press_keys(window, 'Next')
            paged = accessible_name('lines.txt', position_indicator(TEXT_ROWS, len(ROWS)))
            tree = bus.wait('Page Down', {'name': paged, 'text': shown_text(TEXT_ROWS)})
            expect_tree('Page Down', tree, geometry, shown_lines(TEXT_ROWS))
            expect_change('Page Down', bus.events(), shown_text(0), paged, shown_text(TEXT_ROWS))

            # The query's first match from the top row is on show: the view stays.
            session.x('xdotool', 'key', 'ctrl+f')
            session.x('xdotool', 'type', QUERY)
            finding = accessible_name(f'Find: {QUERY}', position_indicator(TEXT_ROWS, len(ROWS)))
            tree = bus.wait('find', {'name': finding, 'text': shown_text(TEXT_ROWS)})
            expect_tree('find', tree, geometry, shown_lines(TEXT_ROWS))
            heard = bus.events()
            names = [e['data'] for e in heard
                     if e['type'] == 'object:property-change:accessible-name']
            # Each name on the way, from the empty query to the whole one, heard at most once.
            typed = [accessible_name(f'Find: {QUERY[:n]}', position_indicator(TEXT_ROWS, len(ROWS)))
                     for n in range(len(QUERY) + 1)]
            expect(names and names[-1] == finding and all(n in typed for n in names) and
                   all(a != b for a, b in zip(names, names[1:])),
                   f'find: the name changes heard are {names}')
            expect(not [e for e in heard if e['type'].startswith('object:text-changed')],
                   'find: a text change was heard, and the lines on show are the same')
            log(f'find: heard {len(names)} name changes, each once, and no text change')

            # Another client's window takes the focus, then the viewer's has it back.
            session.cover(0, 0, 20, 20)
            wait_until(lambda: session.focused_window() != window, 5)
            time.sleep(0.5)
            expect_focus('focus lost', bus.events(), False)
            tree = bus.wait('focus lost', {'name': finding})
            expect('active' not in tree['frame']['states'] and
                   'focused' not in tree['document']['states'],
                   f'focus lost: the states are {tree["frame"]["states"]}, '
                   f'{tree["document"]["states"]}')
            session.x('xdotool', 'windowfocus', '--sync', str(window))
            time.sleep(0.5)
            expect_focus('focus gained', bus.events(), True)
            tree = bus.wait('focus gained', {'name': finding})
            expect('active' in tree['frame']['states'] and 'focused' in tree['document']['states'],
                   f'focus gained: the states are {tree["frame"]["states"]}, '
                   f'{tree["document"]["states"]}')

            expect_idle(bus)

            session.x('xdotool', 'key', 'Escape')
            bus.wait('Escape', {'name': paged})
            session.x('xdotool', 'key', 'Escape')
            ended = bus.ask({'exit': 15}, 45)
            expect(ended['code'] == 0, f'the viewer ended with {ended["code"]}')
            expect(ended['gone'], 'the registry still lists the viewer after it ended')
            expect(not session.visible_windows(WINDOW_NAME), 'the window is still shown')
            log('two Escapes ended the viewer with exit code 0, and the registry lists it no more')
            bus.close()


def case_atspi_off(options, row):
    """With NO_AT_BRIDGE=1, a reader's bus running, and with no bus to be had: the viewer shows
    its window, starts no bridge and registers nothing."""
    rows = {'no_at_bridge': True, 'no_bus': False}
    if row not in rows:
        raise Failure(f'no row "{row}"; the rows are {", ".join(rows)}')
    if rows[row] and missing_tools():
        raise Skipped(f'missing: {", ".join(missing_tools())}')
    with options.program.session(options.work) as session:
        if not rows[row]:
            environment = native_environment(session.display)
            for variable in ('DBUS_SESSION_BUS_ADDRESS', 'AT_SPI_BUS_ADDRESS',
                             'XDG_RUNTIME_DIR'):
                environment.pop(variable, None)
            viewer = options.program.start(session, env=environment).pid
            session.find_window()
            expect(BRIDGE_THREAD not in threads(viewer),
                   f'the viewer runs a thread "{BRIDGE_THREAD}": {threads(viewer)}')
            expect(not loads_atk(viewer), 'the viewer has loaded ATK')
            log('no bus: the window is shown, no bridge runs and ATK is not loaded')
            return
        with ReaderBus(session, options, [], settings=['NO_AT_BRIDGE=1']) as bus:
            session.find_window()
            deadline = time.monotonic() + 3
            while time.monotonic() < deadline:
                expect(bus.ask({'read': True}) is None, 'the registry lists the viewer')
                time.sleep(0.2)
            expect(BRIDGE_THREAD not in threads(bus.viewer),
                   f'the viewer runs a thread "{BRIDGE_THREAD}": {threads(bus.viewer)}')
            expect(not loads_atk(bus.viewer), 'the viewer has loaded ATK')
            log('NO_AT_BRIDGE=1: the window is shown, no bridge runs, ATK is not loaded and the '
                'registry lists no viewer for 3 s')
            bus.close()


# The window under Wayland: its size, and no place that the program can know.
WAYLAND_WINDOW = (None, None, 663, 506)


def case_atspi_wayland(options):
    """Under Wayland (sway, as another user): the name and the lines on show after start-up with
    a file and after Page Down typed into the window, the change heard once; Escape ends it."""
    missing = missing_tools() + [tool for tool in tiling_cases.SWAY_TOOLS
                                 if shutil.which(tool) is None]
    if missing:
        raise Skipped(f'missing: {", ".join(missing)}')
    path = write_file(os.path.join(options.work, 'lines.txt'), '\n'.join(ROWS).encode())
    os.chmod(options.work, 0o755)
    sway = tiling_cases.Sway(options.work, (1400, 1100), 1)
    try:
        with options.program.session(options.work) as session:
            wayland = os.path.join(sway.runtime, sway.wayland_display)
            with ReaderBus(session, options, [path], OTHER_USER, display='-',
                           settings=['SDL_VIDEODRIVER=wayland',
                                     f'WAYLAND_DISPLAY={wayland}']) as bus:
                shown = accessible_name('lines.txt', 'BEG')
                tree = bus.wait('start-up', {'name': shown, 'text': shown_text(0)})
                expect_tree('start-up', tree, WAYLAND_WINDOW, shown_lines(0))
                bus.events()
                typing = dict(sway.environment, WAYLAND_DISPLAY=sway.wayland_display)
                # A pause after wtype has made its keyboard, until the viewer has its map.
                sway.start(['wtype', '-s', '1000', '-k', 'Next'], typing)
                paged = accessible_name('lines.txt', position_indicator(TEXT_ROWS, len(ROWS)))
                tree = bus.wait('Page Down', {'name': paged, 'text': shown_text(TEXT_ROWS)})
                expect_tree('Page Down', tree, WAYLAND_WINDOW, shown_lines(TEXT_ROWS))
                expect_change('Page Down', bus.events(), shown_text(0), paged,
                              shown_text(TEXT_ROWS))
                sway.start(['wtype', '-s', '1000', '-k', 'Escape'], typing)
                ended = bus.ask({'exit': 15}, 45)
                expect(ended['code'] == 0, f'the viewer ended with {ended["code"]}')
                expect(ended['gone'], 'the registry still lists the viewer after it ended')
                log('Escape ended the viewer with exit code 0, and the registry lists it no more')
                bus.close()
    finally:
        sway.close()


CASES = {
    'atspi': (NATIVE, case_atspi),
    'atspi_off': (NATIVE, case_atspi_off),
    'atspi_wayland': (NATIVE, case_atspi_wayland),
}
